/*
 * Checks the page against a real engine: that building it writes no engine value, that each
 * control reaches all strips, and that the value texts, layout and wording hold. The tests work
 * the controls by calling onClick or setting a field with notification, then read the strips back
 * through all. The PIPELINE text is compared with a stretcher the fixture builds itself from
 * player 0, so measured has to be called after the control has written. The last test needs no
 * engine and holds the help text against the README.
 */
#include "settings/TimeStretchPage.h"
#include "common/UiTestKit.h"

#include "kobu/Engine.h"
#include "kobu/IStretcher.h"
#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::TimeStretchPage;

// GoogleTest makes a new fixture for each test, so values stored in one never reach the next. The
// page keeps a reference to this engine; each test holds its page as a local, which is gone before
// the engine is.
class TimeStretchPageTest : public kobu::test::UiTest
{
protected:
    kobu::PlayerState& player (int p) { return engine.strip (p); }

    /** Every strip player's value of a field. */
    template <typename Get>
    std::vector<decltype (std::declval<Get>() (std::declval<kobu::PlayerState&>()))> all (Get get)
    {
        // The element type follows the getter, so the expected vector must match it: int32_t for
        // engines and block sizes, float for the tonality and formant values, bool for COMPENSATE.
        std::vector<decltype (get (player (0)))> values;
        for (int p = 0; p < kobu::Engine::kStrips; ++p)
            values.push_back (get (player (p)));
        return values;
    }

    /** The latency of a stretcher built as the page measures it. */
    int measured()
    {
        // These figures repeat the ones in the page's refreshPipeline. Change them together, or
        // the two latencies describe different requests.
        auto request = player (0).stretchRequest (120.0, 48000.0, 48000.0, 0.0f);
        request.engine = player (0).engine.load();
        return (int) kobu::makeStretcher (48000, request)->latency();
    }

    /** Types a number into a field as the user does. */
    static void type (kobu::ui::NumField& field, float v) { field.setValue (v, true); }

    kobu::Engine engine;
};

TEST_F (TimeStretchPageTest, BuildingThePageLeavesEveryPlayersEngineAndLightsThePillThatPlaysIt)
{
    // The stored engine of player 0 and whether the one pill is lit: the
    // spectral stretcher plays every value but the resampler's.
    const std::pair<int, bool> cases[] = { { 0, true }, { 2, true }, { 3, true }, { 7, true }, { 1, false } };
    for (const auto& [stored, lit] : cases)
    {
        SCOPED_TRACE (stored);
        std::vector<int32_t> before;
        for (int p = 0; p < kobu::Engine::kStrips; ++p)
        {
            // The other strips get a mix of 0, 1, 2 and 3, so a page that wrote one value to all
            // of them would be caught. Storing again in each round also undoes the click that
            // ended the round before.
            player (p).engine.store (p == 0 ? stored : p % 4);
            before.push_back (player (p).engine.load());
        }
        TimeStretchPage page (engine);
        EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.engine.load(); }), before)
            << "a page that is only built changes no player";
        ASSERT_EQ (page.enginePills.size(), 1u);
        EXPECT_EQ (page.enginePills[0].first, 0);
        EXPECT_EQ (page.enginePills[0].second->getText(), "SPECTRAL");
        EXPECT_EQ (page.enginePills[0].second->isActive(), lit);
        // Measured with the stored engine, so the case of 1 expects the latency of the resampler
        // even though no pill is lit.
        EXPECT_TRUE (page.pipelineText().startsWith (juce::String (measured()) + " frames"))
            << "the cost of what plays";

        // A click on the pill is what switches every player.
        page.enginePills[0].second->onClick();
        // Every strip ends at 0 whatever it held, including the ones that differed from player 0.
        EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.engine.load(); }),
                   std::vector<int32_t> (kobu::Engine::kStrips, 0));
        EXPECT_TRUE (page.enginePills[0].second->isActive());
    }
}

TEST_F (TimeStretchPageTest, TheFieldsStartFromPlayerZero)
{
    auto& first = player (0);
    first.engine.store (0);
    // None of the numbers stored here is the default the page gives that field, so a field that
    // showed its default instead of the player's value would fail.
    first.sigBlock.store (2048);
    first.sigInterval.store (256);
    first.sigTonality.store (0.25f);
    first.sigFormant.store (-3.0f);
    first.sigFormantBase.store (220.0f);
    first.sigFormantComp.store (true);
    // A window unlike player 0's 2048, to catch a page that takes its start value from another
    // strip.
    player (1).sigBlock.store (8192); // never read
    TimeStretchPage page (engine);
    EXPECT_EQ (page.windowField.value, 2048.0f);
    EXPECT_EQ (page.hopField.value, 256.0f);
    EXPECT_EQ (page.tonalityField.value, 0.25f);
    EXPECT_EQ (page.formantField.value, -3.0f);
    EXPECT_EQ (page.baseField.value, 220.0f);
    EXPECT_TRUE (page.compensatePill.isActive());
    EXPECT_EQ (page.pipelineText(), TimeStretchPage::pipelineTextFor (measured()));
}

TEST_F (TimeStretchPageTest, WindowAndHopReachEveryPlayerRoundedWithTheHopAtMostHalfTheWindow)
{
    // The extra channels get a pair that no step below produces, so the check at the end notices
    // if any write reached them.
    for (int k = 0; k < 32; ++k)
        engine.extra (k).sigBlock.store (1536), engine.extra (k).sigInterval.store (384);
    player (0).engine.store (0);
    TimeStretchPage page (engine);
    const auto blocks = [this] { return all ([] (kobu::PlayerState& s) { return s.sigBlock.load(); }); };
    const auto hops = [this] { return all ([] (kobu::PlayerState& s) { return s.sigInterval.load(); }); };
    const auto every = [] (int v) { return std::vector<int32_t> (kobu::Engine::kStrips, v); };

    type (page.windowField, 4150.0f);
    // 4150 / 128 is 32.4, which rounds to 32 steps of 128.
    EXPECT_EQ (blocks(), every (4096));
    EXPECT_EQ (page.windowField.numberText(), "4150"); // the field shows what was typed
    EXPECT_EQ (page.pipelineText(), TimeStretchPage::pipelineTextFor (measured()));
    type (page.windowField, 4160.0f); // 32.5 rounds away from zero
    EXPECT_EQ (blocks(), every (4224));

    type (page.hopField, 0.0f); // clamped to its minimum
    // The field's minimum of 128 is exactly one step, so rounding leaves it alone.
    EXPECT_EQ (hops(), every (128));

    // A hop longer than half the window reaches the players as half.
    type (page.windowField, 2048.0f);
    type (page.hopField, 4096.0f);
    EXPECT_EQ (page.hopField.numberText(), "4096");
    EXPECT_EQ (hops(), every (1024));
    // The maximum hop needs a window of 8192 or more.
    type (page.windowField, 8192.0f);
    // HOP was not typed again. The field still holds 4096, and half of 8192 now allows all of it.
    EXPECT_EQ (hops(), every (4096));
    // Shrinking the window again takes the hop down with it.
    type (page.windowField, 512.0f);
    EXPECT_EQ (blocks(), every (512));
    // Half of 512, although the field still asks for 4096.
    EXPECT_EQ (hops(), every (256));
    EXPECT_EQ (page.pipelineText(), TimeStretchPage::pipelineTextFor (measured()));

    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ (engine.extra (k).sigBlock.load(), 1536);
        EXPECT_EQ (engine.extra (k).sigInterval.load(), 384);
    }
}

TEST_F (TimeStretchPageTest, ValueTexts)
{
    struct Case
    {
        // A plain function pointer is enough because the text functions are static.
        juce::String (*text) (float);
        float value;
        const char* expected;
    };
    // The values sit at the edges: 0.004 is not OFF although two decimals show it as 0.00, 0.5 and
    // 1.0 lie on either side of the AUTO limit, and 220.7 and 4150.9 show that fractions are cut,
    // not rounded.
    const Case cases[] = {
        { &TimeStretchPage::tonalityText, 0.0f, "OFF" },    { &TimeStretchPage::tonalityText, 0.004f, "0.00" },
        { &TimeStretchPage::tonalityText, 0.35f, "0.35" },  { &TimeStretchPage::formantText, -12.0f, "-12.0 st" },
        { &TimeStretchPage::formantText, -3.0f, "-3.0 st" }, { &TimeStretchPage::baseText, 0.5f, "AUTO" },
        { &TimeStretchPage::baseText, 1.0f, "1 Hz" },       { &TimeStretchPage::baseText, 220.7f, "220 Hz" },
        { &TimeStretchPage::blockText, 4096.0f, "4096" },   { &TimeStretchPage::blockText, 4150.9f, "4150" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value), c.expected) << c.value;
    // 2048 * 1000 / 48000 = 42.67, shown with one decimal.
    EXPECT_EQ (TimeStretchPage::pipelineTextFor (2048), juce::String::fromUTF8 ("2048 frames  \xc2\xb7  42.7 ms"));
}

TEST_F (TimeStretchPageTest, TonalityFormantBaseAndCompensateWriteThroughWithoutMeasuring)
{
    player (0).engine.store (0);
    TimeStretchPage page (engine);
    // Taken after the page is built, so the constructor's own measurement is already counted.
    const int measures = page.pipelineMeasures();
    type (page.tonalityField, 0.5f);
    type (page.formantField, 4.0f);
    type (page.baseField, 300.0f);
    EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.sigTonality.load(); }),
               std::vector<float> (kobu::Engine::kStrips, 0.5f));
    EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.sigFormant.load(); }),
               std::vector<float> (kobu::Engine::kStrips, 4.0f));
    EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.sigFormantBase.load(); }),
               std::vector<float> (kobu::Engine::kStrips, 300.0f));
    // The count is compared and not the text, because measuring again could well give the same
    // text.
    EXPECT_EQ (page.pipelineMeasures(), measures);

    // The test does not assume how COMPENSATE starts. Two clicks check both directions and end
    // where it began.
    const bool first = player (0).sigFormantComp.load();
    page.compensatePill.onClick();
    EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.sigFormantComp.load(); }),
               std::vector<bool> (kobu::Engine::kStrips, ! first));
    page.compensatePill.onClick();
    EXPECT_EQ (all ([] (kobu::PlayerState& s) { return s.sigFormantComp.load(); }),
               std::vector<bool> (kobu::Engine::kStrips, first));

    // A click on the lit pill writes the engine again and measures again.
    player (3).engine.store (1);
    // The page does not notice that player 3 changed behind its back, and its pill is still lit.
    // The click must write all the same and measure exactly once.
    page.enginePills[0].second->onClick();
    EXPECT_EQ (player (3).engine.load(), 0);
    EXPECT_EQ (page.pipelineMeasures(), measures + 1);
}

TEST_F (TimeStretchPageTest, AShortPageLosesItsSectionsFromTheBottom)
{
    player (0).engine.store (0);
    TimeStretchPage page (engine);
    page.setSize (700, 520);
    // The top is the margin of 12, the heading of 18 and a gap of 8. The width is the cap of 150,
    // as a single pill could otherwise fill the 668 of the row.
    EXPECT_EQ (page.enginePills[0].second->getBounds(), juce::Rectangle<int> (16, 38, 150, 30));
    // The pill row ends at 68, the PIPELINE section with its gaps takes it to 138, the engine
    // heading to 162 and the labels to 182. The width is (668 - 40) / 5 = 125, held to 92.
    EXPECT_EQ (page.windowField.getBounds(), juce::Rectangle<int> (16, 182, 92, 30));
    EXPECT_EQ (page.hopField.getX(), 16 + 92 + 10);
    // The fields end at 212, and a gap of 8 follows.
    EXPECT_EQ (page.compensatePill.getBounds(), juce::Rectangle<int> (16, 220, 140, 30));

    // The content now ends at y = 138, just where the engine heading would begin. Everything from
    // there down gets no height but stays inside the margin.
    page.setSize (700, 150);
    EXPECT_GT (page.enginePills[0].second->getHeight(), 0);
    EXPECT_LT (page.windowField.getHeight(), 30);
    EXPECT_EQ (page.compensatePill.getHeight(), 0);
    EXPECT_LE (page.compensatePill.getBottom(), 150 - 12);
}

TEST_F (TimeStretchPageTest, ScreenshotShowsTheSpectralEngineAndTheRewrittenLastLine)
{
    // Engine 0 lights the SPECTRAL pill in the picture.
    player (0).engine.store (0);
    TimeStretchPage page (engine);
    page.setSize (900, 620);
    const auto picture = kobu::test::snapshot (page);
    EXPECT_TRUE (kobu::test::matchesGolden (
        picture, kobu::test::goldenFolder ("app/src/settings/golden").getChildFile ("time-stretch-dark.png")));
    // Fixes the closing sentence word for word, so a change to the end of the help text has to be
    // made here as well.
    EXPECT_TRUE (TimeStretchPage::helpText().endsWith (
        "SPECTRAL runs on Rubber Band in this build; a project that names another engine plays through it."));
}
} // namespace

// The README quotes what the page says of PIPELINE, WINDOW and HOP: each of
// the three paragraphs stands there word for word (its line breaks aside),
// so a change of the page's words that leaves the README behind fails here.
TEST (TimeStretchPageWords, TheReadmeQuotesThePipelineWindowAndHopParagraphs)
{
    const auto readme = juce::File (kobu::test::sourceRoot()).getChildFile ("README.md");
    // Stops here if the README is missing; otherwise its text would be empty and every paragraph
    // would be reported as not quoted.
    ASSERT_TRUE (readme.existsAsFile());
    const auto flat = [] (const juce::String& text) {
        // Splits at spaces and line breaks and joins the words with single spaces, so the README
        // may wrap its lines anywhere. The empty last argument turns off the special handling of
        // quotation marks, which must survive as ordinary characters.
        auto words = juce::StringArray::fromTokens (text, " \n", "");
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    };
    const auto quoted = flat (readme.loadFileAsString());
    int found = 0;
    for (const auto& paragraph : juce::StringArray::fromLines (TimeStretchPage::helpText()))
        for (const char* word : { "PIPELINE ", "WINDOW ", "HOP " })
            if (paragraph.startsWith (word))
            {
                ++found;
                // The quotation marks are part of the search, so the README must quote the
                // paragraph from its first word to its last, not just contain a piece of it.
                EXPECT_TRUE (quoted.contains ("\"" + flat (paragraph) + "\"")) << paragraph;
            }
    // Without this count, a paragraph that no longer starts with its word would go unchecked and
    // the test would still pass.
    EXPECT_EQ (found, 3);
}
