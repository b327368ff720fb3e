// The synth macro face off-screen: the layout table, which macros show and
// in which colour, the edits and map targets, the tabs, and its pictures.

#include "SynthMacroFace.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace
{
namespace p = kobu::synth::param;
using kobu::ui::SynthMacroFace;
using Rect = juce::Rectangle<int>;

constexpr int kOsc = 0, kFilter = 1;

class SynthMacroFaceTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        player = std::make_unique<kobu::PlayerState> ();
        player->mode = kobu::ModeSynth;
    }

    kobu::synth::Patch& patch () { return player->synth; }

    /** A face of the size bound to the player; every macro is bare until
        the test labels or routes one. */
    std::unique_ptr<SynthMacroFace> face (int w, int h)
    {
        auto f = std::make_unique<SynthMacroFace> (theme::stripHues[2]);
        f->setSize (w, h);
        f->onChange = [this] { ++changes; };
        f->bind (player.get ());
        return f;
    }

    void route (int macro, int slot, int id)
    {
        const auto& s = kobu::synth::kParams[id];
        patch ().routes[macro][slot].store ({ (int16_t)id, s.min, s.max, false });
    }

    std::unique_ptr<kobu::PlayerState> player;
    int changes = 0;
};

const std::array<bool, 8> kAll { true, true, true, true, true, true, true, true };
} // namespace

TEST_F (SynthMacroFaceTest, TheSizeDecidesBetweenPageBlockAndRow)
{
    struct Case
    {
        int w, h;
        bool pageWanted;
        bool page, block;
    };
    const Case cases[] = {
        { 633, 120, true, true, true }, // the smallest face with the page
        { 633, 119, true, false, false }, // a pixel too low: one row has larger rings
        { 632, 200, true, false, true }, // a pixel too narrow: the block's rings are as large
        { 633, 120, false, false, false }, // the page not wanted
        { 2000, 73, true, false, false }, // below 74 never the block
        { 300, 73, false, false, false },
        { 100, 74, false, false, true }, // narrow: the row's rings would be smaller
        { 100, 73, false, false, false },
        { 300, 200, false, false, true },
        { 400, 80, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto g = SynthMacroFace::layoutFor (c.w, c.h, c.pageWanted, kAll);
        EXPECT_EQ (g.pageShown, c.page);
        EXPECT_EQ (g.block, c.block);
    }

    // Page mode at 633 x 120: rows 53 high, centred.
    const auto g = SynthMacroFace::layoutFor (633, 120, true, kAll);
    EXPECT_EQ (g.knobs[0], Rect (4, 4, 50, 53));
    EXPECT_EQ (g.knobs[7], Rect (166, 63, 50, 53));
    EXPECT_EQ (g.macroArea, Rect (4, 4, 212, 112));
    EXPECT_EQ (g.divider, Rect (224, 4, 1, 112));
    EXPECT_EQ (g.tabs[0], Rect (233, 4, 48, 20));
    EXPECT_EQ (g.tabs[3], Rect (233, 73, 48, 20));
    EXPECT_EQ (g.page, Rect (289, 4, 340, 112));
    EXPECT_EQ (g.rows[1], Rect (4, 63, 212, 53));

    // The block at 300 x 200: columns centred on the eighths, rows centred.
    const auto b = SynthMacroFace::layoutFor (300, 200, false, kAll);
    EXPECT_EQ (b.knobs[0], Rect (2, 25, 71, 72));
    EXPECT_EQ (b.knobs[5], Rect (77, 103, 71, 72));

    // One row at 400 x 80: eight slots 45 wide with gaps of 4, centred.
    const auto r = SynthMacroFace::layoutFor (400, 80, false, kAll);
    EXPECT_EQ (r.knobs[0], Rect (6, 4, 45, 72));
    EXPECT_EQ (r.knobs[7], Rect (349, 4, 45, 72));

    // No larger than its inset: nothing anywhere.
    for (const auto& [w, h] : { std::pair { 8, 200 }, std::pair { 300, 4 }, std::pair { 4, 40 } })
    {
        const auto e = SynthMacroFace::layoutFor (w, h, false, kAll);
        for (const auto& r : e.knobs)
            EXPECT_TRUE (r.isEmpty ()) << w << "x" << h;
        EXPECT_TRUE (e.page.isEmpty ());
    }
}

TEST_F (SynthMacroFaceTest, TheReportTellsWhyThereIsNoPage)
{
    patch ().setLabelText (0, "BITE");
    auto f = face (632, 200);
    EXPECT_TRUE (f->describeLayout ().endsWith (" | no page: the face is too small for both"))
        << f->describeLayout ();
    f->setPageAllowed (false);
    f->setSize (633, 120);
    EXPECT_TRUE (f->describeLayout ().endsWith (" | no page: EDIT open"));
    f->setPageAllowed (true);
    const auto line = f->describeLayout ();
    EXPECT_TRUE (line.startsWith ("block 2x4 face 633x120 pad 4 words ")) << line;
    EXPECT_TRUE (line.contains (
        " | block 4,4 212x112 | cut 224,4 1x112 | tabs 233,4 48x20 x4 on OSC | page 289,4 340x112 || card "))
        << line;
    EXPECT_TRUE (f->getPages ().isVisible ());
    f->setSize (633, 119);
    EXPECT_FALSE (f->getPages ().isVisible ());
}

TEST_F (SynthMacroFaceTest, OnlyMacrosInUseShowAndALoneOneStandsInTheMiddle)
{
    auto f = face (400, 80);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (f->knob (i).isVisible ()) << i;
    EXPECT_TRUE (f->describeLayout ().contains (" words - rings"));
    const auto shot = kobu::test::snapshot (*f);
    EXPECT_GT (kobu::test::countColour (shot, f->getLocalBounds (), theme::text), 0)
        << "the no-macros message";

    patch ().setLabelText (2, "GRIT");
    f->refresh ();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f->knob (i).isVisible (), i == 2) << i;
    const auto r = f->knob (2).getBounds ();
    EXPECT_EQ (r.getCentreX (), 200);
    EXPECT_EQ (r.getWidth (), 56);
    EXPECT_FALSE (f->geometry ().block);
    EXPECT_EQ (f->knob (2).word, "GRIT");
    EXPECT_EQ (f->knob (2).label, "GRIT");

    // A route alone also puts a macro in use; its word is its number.
    route (5, 3, p::ampRel);
    f->refresh ();
    EXPECT_TRUE (f->knob (5).isVisible ());
    EXPECT_EQ (f->knob (5).word, "MACRO 6");
}

TEST_F (SynthMacroFaceTest, AMacroTakesItsPagesAccentOnlyWhenAllItsTargetsShareOnePage)
{
    route (0, 0, p::o1Pos);
    route (0, 1, p::fltCutoff);
    route (1, 0, p::o1Shape);
    route (1, 1, p::o1Bank);
    route (2, 2, p::fltReso);
    auto f = face (633, 120);
    EXPECT_EQ (f->pageOfMacro (0), -1);
    EXPECT_EQ (f->knob (0).colour, theme::stripHues[2]);
    EXPECT_EQ (f->pageOfMacro (1), kOsc);
    EXPECT_EQ (f->knob (1).colour, theme::cyan);
    EXPECT_EQ (f->pageOfMacro (2), kFilter);
    const auto line = f->describeLayout ();
    EXPECT_TRUE (line.contains (":player 2:")) << line;
    EXPECT_TRUE (line.contains (":OSC 3:")) << line;
    EXPECT_TRUE (line.contains (":FILTER 4:")) << line;
}

TEST_F (SynthMacroFaceTest, KnobsMoveOnlyTheirMacroAndTargetsExistForEveryMacro)
{
    auto f = face (400, 80);
    kobu::ui::MapRegistry registry;
    f->registerMapTargets (registry, "s3.", "SCREEN POSITION 4");
    ASSERT_EQ (registry.targets ().size (), 8u);
    for (int n = 1; n <= 8; ++n)
    {
        const auto* t = registry.find ("s3.macro" + std::to_string (n));
        ASSERT_NE (t, nullptr) << n;
        EXPECT_EQ (t->label, "MACRO " + std::to_string (n));
        EXPECT_EQ (t->group, "SCREEN POSITION 4");
        EXPECT_EQ (t->widget, &f->knob (n - 1));
    }

    // Macro 5 is not in use; its target still moves it.
    route (4, 0, p::fltCutoff);
    const float cutoff = patch ().values[p::fltCutoff].value.load ();
    patch ().setLabelText (4, "");
    registry.set ("s3.macro5", 0.75f);
    EXPECT_FLOAT_EQ (patch ().values[p::macro5].value.load (), 0.75f);
    EXPECT_FLOAT_EQ (patch ().values[p::fltCutoff].value.load (), cutoff) << "the engine moves the routes";
    EXPECT_EQ (changes, 1);

    // The label stays "MACRO n" whatever the patch calls it.
    patch ().setLabelText (4, "WOBBLE");
    f->refresh ();
    EXPECT_EQ (registry.find ("s3.macro5")->label, "MACRO 5");
    EXPECT_EQ (f->knob (4).word, "WOBBLE");

    // A position written elsewhere comes back at the refresh; the text is a percentage.
    kobu::synth::setParamTarget (patch (), p::macro5, 0.3f);
    f->refresh ();
    EXPECT_FLOAT_EQ (f->knob (4).value, 0.3f);
    EXPECT_EQ (f->knob (4).textFromValue (0.304f), "30%");

    // Unbound: the knob writes nothing.
    SynthMacroFace loose (theme::stripHues[0]);
    loose.knob (0).setValue (0.9f, true);
    loose.refresh ();
}

TEST_F (SynthMacroFaceTest, PagesAreSelectedByTabClickAndByName)
{
    auto f = face (700, 150);
    ASSERT_TRUE (f->geometry ().pageShown);
    const auto tab2 = f->geometry ().tabs[2];

    // A press on a tab dragged off it changes nothing.
    f->mouseUp (kobu::test::mouseAt (*f, { 400, 140 }, tab2.getCentre ()));
    EXPECT_EQ (f->getSelectedPage (), 0);
    f->mouseUp (kobu::test::mouseAt (*f, tab2.getCentre (), tab2.getCentre ().translated (30, 0)));
    EXPECT_EQ (f->getSelectedPage (), 0) << "dragged back onto the tab";
    f->mouseUp (kobu::test::mouseAt (*f, tab2.getCentre (), tab2.getCentre ()));
    EXPECT_EQ (f->getSelectedPage (), 2);
    EXPECT_EQ (f->getPages ().getCurrentPage (), 2);

    f->mouseMove (kobu::test::mouseAt (*f, f->geometry ().tabs[1].getCentre ()));
    EXPECT_EQ (f->getHoveredTab (), 1);
    f->mouseExit (kobu::test::mouseAt (*f, { 1, 1 }));
    EXPECT_EQ (f->getHoveredTab (), -1);

    EXPECT_TRUE (f->selectPageByName ("filter"));
    EXPECT_EQ (f->getSelectedPage (), 1);
    EXPECT_FALSE (f->selectPageByName ("lfo"));
    EXPECT_EQ (f->getSelectedPage (), 1);
    f->selectPage (9);
    EXPECT_EQ (f->getSelectedPage (), 3);
}

TEST_F (SynthMacroFaceTest, TheFaceMatchesItsPicturesAndItsReportMatchesTheRectangles)
{
    // Five macros: two on OSC, one on FILTER, one on two pages, one labelled only.
    patch ().setLabelText (0, "SHAPE");
    route (0, 0, p::o1Pos);
    patch ().setLabelText (1, "DETUNE");
    route (1, 0, p::o1Detune);
    patch ().setLabelText (2, "CUT");
    route (2, 0, p::fltCutoff);
    route (3, 0, p::ampRel);
    route (3, 1, p::fltReso);
    patch ().setLabelText (6, "SPACE");
    kobu::synth::setParamTarget (patch (), p::macro1, 0.25f);
    kobu::synth::setParamTarget (patch (), p::macro3, 0.8f);

    const juce::File folder = kobu::test::goldenFolder ("app/src/create/golden");
    for (const auto& [w, h, name] :
        { std::tuple { 633, 120, "synth-macro-face-page" }, std::tuple { 400, 80, "synth-macro-face-row" } })
    {
        SCOPED_TRACE (name);
        auto f = face (w, h);
        const auto g = f->geometry ();
        const auto line = f->describeLayout ();
        // Every shown knob sits in its rectangle of the layout, and the
        // report gives its ring where the knob draws it.
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (f->knob (i).getBounds (), g.knobs[(size_t)i]) << i;
            EXPECT_EQ (f->knob (i).isVisible (), f->isInUse (i)) << i;
            const auto dial = f->knob (i).dialArea ().dial;
            const auto ring = " " + juce::String (i + 1) + ":" + juce::String ((int)dial.getWidth ()) + "@"
                + juce::String (g.knobs[(size_t)i].getX () + (int)dial.getX ()) + ","
                + juce::String (g.knobs[(size_t)i].getY () + (int)dial.getY ());
            EXPECT_TRUE (line.contains (ring)) << ring << " in " << line;
        }
        EXPECT_EQ (f->getPages ().isVisible (), g.pageShown);
        EXPECT_EQ (f->getPages ().getBounds (), g.page);
        if (g.pageShown)
            EXPECT_TRUE (line.startsWith ("block 2x4 face 633x120 pad 4 words 10pt rings 1:40@9,4:OSC "
                                          "2:40@63,4:OSC 3:40@117,4:FILTER 4:40@171,4:player"))
                << line;
        else
            EXPECT_TRUE (line.startsWith ("row face 400x80 pad 4 words 10pt rings")) << line;
        EXPECT_TRUE (kobu::test::matchesGolden (
            kobu::test::snapshot (*f), folder.getChildFile (juce::String (name) + ".png")));
    }
}

// The face in every size the strip rows give it at the window's default size
// (full width, beside the samples or tracks panel, under the edit window,
// with the row's EDIT row open), eight macros in use with words up to the
// eight letters a label holds: every word reads at the floor and whole under
// its ring, and no knob lies over another or leaves the face. Under the
// edit window with the EDIT row open, and in a face too narrow for the
// block, eight words do not stand side by side: the row shows the first
// knobs, as many as hold the widest word, and no word is cut.
TEST_F (SynthMacroFaceTest, InEverySizeOfTheRowsEachWordReachesTheFloorWholeUnderItsRing)
{
    const char* words[] = { "CUTOFF", "MORPH", "ATTACK", "RELEASE", "FEEDBACK", "WIDTH", "CHORUS", "DETUNE" };
    for (int i = 0; i < 8; ++i)
        patch ().setLabelText (i, words[i]);
    struct Case
    {
        int w, h;
        int shown;
    } cases[] = { { 573, 155, 8 }, { 363, 155, 8 }, { 273, 155, 8 }, { 573, 110, 8 }, { 363, 110, 8 },
        { 273, 110, 8 }, { 494, 91, 8 }, { 363, 91, 8 }, { 273, 91, 8 }, { 494, 46, 7 }, { 363, 46, 5 },
        { 273, 46, 4 }, { 150, 120, 2 } };
    const auto& font = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        auto f = face (c.w, c.h);
        f->setPageAllowed (false);
        for (const auto& t : kobu::test::drawnTexts (*f))
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
        for (int i = 0; i < 8; ++i)
        {
            const auto& k = f->knob (i);
            ASSERT_EQ (k.isVisible (), i < c.shown) << words[i];
            if (i >= c.shown)
                continue;
            EXPECT_TRUE (f->getLocalBounds ().contains (k.getBounds ())) << words[i];
            EXPECT_LE (theme::textWidth (font, words[i]), (float)k.getWidth ()) << words[i] << " is cut";
            EXPECT_GE (k.dialArea ().dial.getWidth (), 20.0f) << words[i];
            for (int j = i + 1; j < c.shown; ++j)
                EXPECT_FALSE (k.getBounds ().intersects (f->knob (j).getBounds ())) << words[i] << " and " << words[j];
        }
    }
    // Seven letters at most hold under the edit window in one row.
    patch ().setLabelText (4, "SPREAD");
    auto f = face (494, 91);
    EXPECT_FALSE (f->geometry ().block);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE (theme::textWidth (font, f->knob (i).word), (float)f->knob (i).getWidth ()) << f->knob (i).word;
}
