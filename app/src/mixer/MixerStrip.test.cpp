// The mixer strip: its height budget, the player and EXTRA looks, what a
// setter repaints, clicks on the title and the close box (with the strip
// deleted inside its own callback), the scale ticks, the short input names,
// and a sheet of strips in both themes (golden PNGs; KOBU_UPDATE_GOLDEN=1
// rewrites them).

#include "MixerStrip.h"

#include "mixer/ChannelTexts.h"
#include "mixer/MixerPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::MixerStrip;

// A mouse-up with a chosen click count at p. Press and release share place and time, and the last
// argument says the mouse did not move, so mouseUp() does not discard the event as a drag.
juce::MouseEvent clicks (juce::Component& c, juce::Point<int> p, int count)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p.toFloat(), now, count,
        false);
}

// Paints into an off-screen image at once, without a window or the message loop; this is what
// fills drawnTicks().
void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}

// Each test gets a strip of 130 by 700 px with six slots wanted, a height at which fitRows() shows
// all six and leaves 296 px for the fader.
class MixerStripTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<MixerStrip> strip;

    void SetUp() override
    {
        UiTest::SetUp();
        strip = std::make_unique<MixerStrip> (theme::stripHues[1]);
        // Set before setBounds(), whose layout reads slotRows; set afterwards it would wait for
        // the next layout.
        strip->slotRows = 6;
        strip->setBounds (0, 0, 130, 700);
    }
    void TearDown() override
    {
        strip.reset();
        UiTest::TearDown();
    }
};

struct FitCase
{
    int height, slots;
    bool inputs;
    int wave, slotsShown, fader;
};

// The first two rows pin the wave height step at 600, where one more pixel of height makes the
// fader shorter: 319 becomes 304. The 500 row falls back from 6 slots to 4, the 480 row with
// inputs to 2, and the 400 row stays short at 84 px with none. A negative slot count is taken as
// 0.
TEST (MixerStripFit, TheBudgetOfAHeight)
{
    const FitCase cases[] = {
        { 599, 0, false, 36, 0, 599 - 36 - 244 },
        { 600, 0, false, 52, 0, 600 - 52 - 244 },
        { 700, 6, false, 52, 6, 296 },
        { 500, 6, false, 36, 4, 148 },
        { 400, 6, true, 36, 0, 84 },
        { 480, 6, true, 36, 2, 480 - 36 - 280 - 36 },
        { 700, -3, false, 52, 0, 404 },
    };
    for (const auto& c : cases)
    {
        const auto b = MixerStrip::fitRows (c.height, c.slots, c.inputs);
        EXPECT_EQ (b.waveHeight, c.wave) << c.height;
        EXPECT_EQ (b.slotsShown, c.slotsShown) << c.height << " " << c.inputs;
        EXPECT_EQ (b.faderHeight, c.fader) << c.height << " " << c.inputs;
        EXPECT_EQ (b.faderFits, c.fader >= 120) << c.height;
    }
}

TEST_F (MixerStripTest, TheColumnShowsTheSlotsTheBudgetAllows)
{
    int visible = 0;
    for (auto& s : strip->inserts)
        visible += s->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 6);
    EXPECT_TRUE (strip->inserts[0]->addable);
    EXPECT_FALSE (strip->inserts[1]->addable);
    strip->setSize (130, 500);
    visible = 0;
    for (auto& s : strip->inserts)
        visible += s->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 4);
    // A laid out child is 2 px larger than the size given to its row, hence 36 + 2 here and 22 + 2
    // for solo below.
    EXPECT_EQ (strip->wave.getHeight(), 36 + 2);
    EXPECT_EQ (strip->volume.getBottom(), 500);
    // The rows sit in order under the title.
    EXPECT_LT (strip->rowFaders[MixerStrip::High]->getY(), strip->rowFaders[MixerStrip::Sidechain]->getY());
    EXPECT_LT (strip->pitch.getY(), strip->inserts[0]->getY());
    EXPECT_LT (strip->inserts[3]->getY(), strip->rowFaders[MixerStrip::Pan]->getY());
    EXPECT_LT (strip->rowFaders[MixerStrip::Pan]->getY(), strip->solo.getY());
    EXPECT_EQ (strip->solo.getWidth(), 22 + 2);
}

TEST_F (MixerStripTest, UnchangedChannelValuesRepaintNothing)
{
    strip->setChannel (3, "Bass", kobu::ModeSynth, "SUB");
    EXPECT_EQ (strip->wave.mode, kobu::ui::MiniWave::History);
    const int before = strip->repaintCount();
    strip->setChannel (3, "Bass", kobu::ModeSynth, "SUB");
    EXPECT_EQ (strip->repaintCount(), before);
    // A new kind brings one changed(); the wave's own repaint for its new mode is not part of the
    // strip's count.
    strip->setChannel (3, "Bass", kobu::ModeKit, "SUB");
    EXPECT_EQ (strip->repaintCount(), before + 1);
    EXPECT_EQ (strip->wave.mode, kobu::ui::MiniWave::Pads);
    EXPECT_EQ (strip->instrument.name, "Bass");
    EXPECT_EQ (strip->instrument.shortName, "SUB");
}

TEST_F (MixerStripTest, AnExtraStripAlwaysGoesBackToThePlayerLook)
{
    strip->setChannel (3, "Bass", kobu::ModeLoop, "");
    strip->setExtra (2);
    EXPECT_TRUE (strip->isExtra());
    EXPECT_TRUE (strip->closable);
    EXPECT_TRUE (strip->inputRowsShown());
    EXPECT_FALSE (strip->instrument.isVisible() || strip->stepper.isVisible() || strip->play.isVisible());
    EXPECT_TRUE (strip->pitch.locked);
    EXPECT_EQ (strip->colour(), theme::liveInput);
    EXPECT_FALSE (strip->closeBox().isEmpty());
    EXPECT_NEAR (strip->solo.getWidth(), strip->mute.getWidth(), 1);

    const int before = strip->repaintCount();
    // setExtra() overwrote the number but kept name, kind and subtitle. The count rises twice,
    // once for leaving the EXTRA look and once for the channel values, so the test asks only for
    // an increase.
    strip->setChannel (3, "Bass", kobu::ModeLoop, ""); // the same values as before
    EXPECT_GT (strip->repaintCount(), before);
    EXPECT_FALSE (strip->isExtra());
    EXPECT_FALSE (strip->closable);
    EXPECT_TRUE (strip->instrument.isVisible() && strip->stepper.isVisible() && strip->play.isVisible());
    EXPECT_FALSE (strip->pitch.locked);
    EXPECT_EQ (strip->liveButton.getTint(), theme::mint);
    EXPECT_EQ (strip->channelNumber(), 3);
}

// mouseUp() is called directly with counts 1 and 2, the way the two releases of a double click
// arrive. Point (10, 10) lies in the 35 px title, y 200 well below it.
TEST_F (MixerStripTest, TitleClicksAndDoubleClicks)
{
    int single = 0, twice = 0;
    strip->onTitleClick = [&] { ++single; };
    strip->onTitleDoubleClick = [&] { ++twice; };
    const juce::Point<int> title (10, 10);
    strip->mouseUp (clicks (*strip, title, 1));
    strip->mouseUp (clicks (*strip, title, 2));
    EXPECT_EQ (single, 1);
    EXPECT_EQ (twice, 1);
    strip->mouseUp (clicks (*strip, { 10, 200 }, 1));
    EXPECT_EQ (single, 1) << "outside the title";

    strip->setExtra (1);
    strip->mouseUp (clicks (*strip, title, 1));
    strip->mouseUp (clicks (*strip, title, 2));
    EXPECT_EQ (single, 2) << "only the first click of an EXTRA double click";
    EXPECT_EQ (twice, 1);
}

// Covers both orders of deletion: by the handler itself, and before the posted call has run.
TEST_F (MixerStripTest, TheCloseBoxRemovesLaterAndTheStripMayBeDeletedInside)
{
    strip->setExtra (4);
    int removed = 0;
    strip->onRemove = [&]
    {
        ++removed;
        strip.reset();
    };
    const auto box = strip->closeBox().getCentre();
    strip->mouseUp (mouseAt (*strip, box, box));
    EXPECT_EQ (removed, 0) << "never inside the mouse handling";
    kobu::test::dispatchUntil ([&] { return removed > 0; });
    EXPECT_EQ (removed, 1);
    EXPECT_EQ (strip, nullptr);

    // A strip gone before the posted call runs: nothing runs.
    strip = std::make_unique<MixerStrip> (theme::stripHues[0]);
    strip->setBounds (0, 0, 130, 700);
    strip->setExtra (5);
    strip->onRemove = [&] { ++removed; };
    strip->mouseUp (mouseAt (*strip, strip->closeBox().getCentre(), strip->closeBox().getCentre()));
    strip.reset();
    // Runs the message loop for 50 ms so that the posted call gets its turn, finds its weak
    // reference null and leaves removed at 1.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (removed, 1);
}

// Six ticks 5 px apart, with travel worked out the way paint() does it. The tick at offset 0 is
// drawn, those at 5, 10 and 15 fall within kTickGap, 20 is drawn and 25 is too near again, so two
// remain.
TEST_F (MixerStripTest, CloselySpacedTicksAreThinnedOut)
{
    const auto f = strip->volume.getBounds();
    const int c = f.getHeight() - 2, travel = c - 18 - 10;
    std::vector<MixerStrip::Tick> ticks;
    for (int i = 0; i < 6; ++i)
        ticks.push_back ({ (float) (5 * i) / (float) travel, juce::String (i) });
    strip->setScaleTicks (ticks);
    const int repaints = strip->repaintCount();
    strip->setScaleTicks (ticks);
    EXPECT_EQ (strip->repaintCount(), repaints) << "the same list is dropped";
    paintOnce (*strip);
    const auto& drawn = strip->drawnTicks();
    ASSERT_GE (drawn.size(), 2u);
    EXPECT_LT (drawn.size(), 6u);
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GT (std::abs (drawn[i] - drawn[i - 1]), 10) << i;
}

// A name wider than the field is cut at the separator, here from the blank before the middle dot,
// and left whole if it has none. An empty shownText stands for no shortened form.
TEST_F (MixerStripTest, LongInputNamesShortenOnlyAtTheirSeparator)
{
    strip->showInputRows (true);
    const juce::String longName = juce::String::fromUTF8 ("IN 1/2 \xc2\xb7 Focusrite Scarlett 18i20 USB");
    const juce::String plain = "A very long input name without any separator";
    strip->inputChoice.setItems ({ "a", "b", "c" });
    strip->inputNames = { longName, plain, juce::String::fromUTF8 ("3 \xc2\xb7 X") };
    strip->inputChoice.setSelectedIndex (0);
    strip->updateInputText();
    EXPECT_EQ (strip->inputChoice.shownText, "IN 1/2");
    strip->inputChoice.setSelectedIndex (1);
    strip->updateInputText();
    EXPECT_TRUE (strip->inputChoice.shownText.isEmpty()) << "never shortened";
    strip->inputChoice.setSelectedIndex (2);
    strip->updateInputText();
    EXPECT_TRUE (strip->inputChoice.shownText.isEmpty()) << "fits whole";
    // An index beyond the three items: whatever the field makes of it, no short text may remain.
    strip->inputChoice.setSelectedIndex (7);
    strip->updateInputText();
    EXPECT_TRUE (strip->inputChoice.shownText.isEmpty());
}

TEST_F (MixerStripTest, InputGainReportsDecibelsAndLiveAsksForTheOtherState)
{
    strip->showInputRows (true);
    std::vector<float> gains;
    std::vector<bool> lives;
    strip->onInputGain = [&] (float db) { gains.push_back (db); };
    strip->onLive = [&] (bool on) { lives.push_back (on); };
    // Fader value 0.75 is (0.75 - 0.5) * 48 = 12 dB; the double click then returns to the middle
    // and adds a single report of 0 dB.
    strip->inputGain.setValue (0.75f, true);
    strip->inputGain.onDoubleClick();
    EXPECT_FLOAT_EQ (strip->inputGain.value, 0.5f);
    EXPECT_EQ (gains, (std::vector<float> { 12.0f, 0.0f }));
    strip->liveButton.onClick();
    // Plays the owner's part: the click left liveOn as it was, so the next one asks for false only
    // because of this write.
    strip->liveOn = true;
    strip->liveButton.onClick();
    EXPECT_EQ (lives, (std::vector<bool> { true, false }));
}

// ---- the sheet ---------------------------------------------------------------------------------

class StripSheet : public juce::Component
{
public:
    std::vector<std::unique_ptr<MixerStrip>> strips;

    // Four looks side by side: a selected loop channel, a synth with moved faders, a kit with
    // input rows and an EXTRA strip. add() builds each at its place, lets set change it and hands
    // it to the sheet.
    StripSheet()
    {
        auto add = [this] (juce::Colour c, std::function<void (MixerStrip&)> set)
        {
            auto s = std::make_unique<MixerStrip> (c);
            s->slotRows = 6;
            // Strips are 130 wide but 129 apart, so the left edge line of one lies on the last
            // column of the strip before it. That is why the last strip alone asks for a right
            // edge.
            s->setBounds (8 + 129 * (int) strips.size(), 8, 130, 640);
            // Tick positions are linear gain over 1.5: 0 dB sits at 1 / 1.5 = 0.667, +3 dB at
            // 1.413 / 1.5 = 0.942 and -6 dB at 0.501 / 1.5 = 0.334.
            s->setScaleTicks ({ { std::pow (10.0f, 3.0f / 20.0f) / 1.5f, "+3" }, { 1.0f / 1.5f, "0" },
                { std::pow (10.0f, -6.0f / 20.0f) / 1.5f, "-6" }, { std::pow (10.0f, -12.0f / 20.0f) / 1.5f, "-12" },
                { std::pow (10.0f, -24.0f / 20.0f) / 1.5f, "-24" } });
            set (*s);
            // set writes inputNames and the slots directly, and the layout is what reads them for
            // the short name and the addable slot, so it is run once more.
            s->resized();
            addAndMakeVisible (*s);
            strips.push_back (std::move (s));
        };
        add (theme::stripHues[0], [] (MixerStrip& s)
        {
            s.setChannel (1, "Drums", kobu::ModeLoop, "break 01");
            s.selected = true;
            s.inserts[0]->setEffect (1, "COMP");
            s.inserts[1]->setEffect (2, "EQ8");
        });
        add (theme::stripHues[1], [] (MixerStrip& s)
        {
            s.setChannel (10, "Bass", kobu::ModeSynth, "SUB");
            s.rowFaders[MixerStrip::Delay]->setValue (0.4f, false);
            s.rowFaders[MixerStrip::High]->setValue (0.0f, false);
            s.volume.setValue (0.66f, false);
        });
        add (theme::stripHues[2], [] (MixerStrip& s)
        {
            s.setChannel (19, "Kit", kobu::ModeKit, "808");
            s.showInputRows (true);
            s.inputChoice.setItems ({ "IN 1" });
            s.inputNames = { "IN 1" };
            s.liveOn = true;
            s.liveButton.setActive (true);
        });
        add (theme::stripHues[3], [] (MixerStrip& s)
        {
            s.setExtra (2);
            s.inputChoice.setItems ({ "IN 2" });
            s.inputNames = { "IN 2" };
            s.lamp.setLevel (0.6f);
            s.rightEdge = true;
        });
        // The fourth strip ends at 8 + 3 * 129 + 130 = 525, so a width of 533 leaves the same 8 px
        // margin as on the left.
        setSize (8 + 129 * (int) strips.size() + 9, 656);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
};

TEST_F (MixerStripTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        // Built after useMode(), since the strips take their theme colours while they are
        // constructed.
        StripSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/mixer/golden")
                .getChildFile (m == 0 ? "strip-dark.png" : "strip-light.png")));
        auto at = [&image] (MixerStrip& s, juce::Point<int> p) { return image.getPixelAt (s.getX() + p.x, s.getY() + p.y); };
        auto& s = sheet.strips;
        // The selected badge is filled with the strip colour.
        EXPECT_EQ (at (*s[0], s[0]->badgeArea().getTopLeft() + juce::Point<int> (2, 2)), theme::stripHues[0]);
        EXPECT_EQ (at (*s[1], s[1]->badgeArea().getTopLeft() + juce::Point<int> (2, 2)), theme::surface);
        // Edges in the strip colour; the right one only where asked.
        EXPECT_EQ (at (*s[1], { 0, 300 }), theme::stripHues[1]);
        EXPECT_EQ (at (*s[3], { 0, 300 }), theme::liveInput);
        EXPECT_EQ (at (*s[3], { s[3]->getWidth() - 1, 300 }), theme::liveInput);
        // The EXTRA strip's close box draws its cross.
        const auto box = s[3]->closeBox();
        // The box is in strip coordinates, so it is moved by the strip's position. A box without
        // its cross would hold nothing but the surface colour.
        EXPECT_GT (kobu::test::countPixels (image, box + s[3]->getPosition(),
                       [] (juce::Colour c) { return c != theme::surface; }),
            5);
    }
}
} // namespace

namespace
{
// Rounded up, so a word that needs a fraction of a pixel more counts as needing the whole one.
int floorWidth (const juce::String& text, bool bold = true)
{
    return (int) std::ceil (
        theme::textWidth (theme::mono (theme::kFloorFontHeight, bold ? juce::Font::bold : juce::Font::plain), text));
}

// The narrowest strip the panel lays out keeps every word whole at the type
// floor: the kind beside the stepper, the widest badge, PITCH beside its
// widest number, CLIP in its lamp, LIVE in its pill, and a centred row's
// longest label short of the middle, where the centre mark runs.
TEST_F (MixerStripTest, AtTheNarrowestWidthEveryWordIsWholeAtTheTypeFloor)
{
    strip->setBounds (0, 0, kobu::ui::MixerPanel::kMinStrip + 2, 700);
    // Shown for the player pass too, so that the LIVE pill and the lamp have been laid out when
    // their widths are measured.
    strip->showInputRows (true);
    for (const bool extra : { false, true })
    {
        SCOPED_TRACE (extra ? "EXTRA" : "player");
        if (extra)
            strip->setExtra (32);
        else
            strip->setChannel (24, "KICK", kobu::ModeOneShot, {});
        // Each room is a width less the space its word cannot use. kindArea() has already given up
        // 10 px and, on a player strip, the stepper's width; PITCH also loses the width of its
        // number at -24; a centred row counts one half only.
        const struct
        {
            juce::String text;
            int room;
        } words[] = {
            { "1-SHOT", strip->kindArea().getWidth() },
            { "SYNTH", strip->kindArea().getWidth() },
            { "INPUT", strip->kindArea().getWidth() },
            { "PITCH", strip->pitch.getWidth() - 10 - 4 - floorWidth (kobu::ui::pitchText (-24.0f)) },
            { "CLIP", strip->lamp.getWidth() - 2 },
            { "LIVE", strip->liveButton.getWidth() - 4 },
            { "CUTOFF", strip->rowFaders[MixerStrip::Filter]->getWidth() / 2 - 1 - 5 },
            { "FILTER", strip->rowFaders[MixerStrip::Filter]->getWidth() / 2 - 1 - 5 },
        };
        for (const auto& w : words)
            EXPECT_LE (floorWidth (w.text), w.room) << w.text;
        const auto badgeFont = theme::font (theme::kFloorFontHeight, juce::Font::bold);
        // Uses the same 2 px allowance as paint() does for the E text, tried with the highest
        // EXTRA number.
        EXPECT_LE ((int) std::ceil (theme::textWidth (badgeFont, "E32")), strip->badgeArea().getWidth() - 2);
        EXPECT_GE (strip->instrument.getHeight() - 2, (int) std::ceil (badgeFont.getHeight())) << "the name's line";
    }
}
} // namespace
