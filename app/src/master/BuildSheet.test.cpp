// The chord screen, the build button and the prompt bar on one sheet in
// both themes: "none yet", disabled arrows, the building dots, ROOTS and
// ROOT, " · FROM LOOP" with its padlock, the counters on and off while a
// change waits, the button idle, hovered, busy and marked, and a focused
// and an unfocused prompt. Golden PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them)
// plus assertions on what shows.

#include "ChordScreen.h"
#include "PromptBar.h"
#include "look/Icons.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace kobu::ui;
using Entry = ChordEntry;

/** A build button painted in a fixed hover state. */
class ShownButton : public juce::Component
{
public:
    BuildButton button;
    bool hover = false, overZone = false;
    ShownButton() { button.setSize (113, 28); }
    void paint (juce::Graphics& g) override { button.paintButton (g, hover, overZone); }
};

/** A prompt bar painted as focused or not, whoever holds the focus. */
class ShownPrompt : public PromptBar
{
public:
    bool focused = false;
    void paint (juce::Graphics& g) override { paintBar (g, focused); }
};

std::vector<Entry> chordsOf (std::initializer_list<const char*> names, bool roots = false)
{
    std::vector<Entry> out;
    for (const auto* n : names)
        out.push_back ({ n, 4.0, roots });
    return out;
}

class BuildSheet : public juce::Component
{
public:
    std::vector<std::unique_ptr<ChordScreen>> screens;
    std::vector<std::unique_ptr<ShownButton>> buttons;
    ShownPrompt focusedPrompt, plainPrompt;

    BuildSheet()
    {
        auto screen = [this] (int x, int y, int w, std::function<void (ChordScreen&)> set)
        {
            auto s = std::make_unique<ChordScreen>();
            s->setBounds (x, y, w, 40);
            set (*s);
            s->layoutRows();
            s->updateCaption();
            addAndMakeVisible (*s);
            screens.push_back (std::move (s));
        };
        // 0: none yet.
        screen (8, 8, 206, [] (ChordScreen& s) { s.progressionCount = 3; });
        // 1: first of three choices, the second chord sounding; a disabled < arrow.
        screen (222, 8, 206,
            [] (ChordScreen& s)
            {
                s.progressionCount = 3;
                s.setChords (chordsOf ({ "Am7", "Fmaj7", "C", "G/B" }));
                s.setCurrentChord (1);
            });
        // 2: roots only, several spans, from a loop.
        screen (8, 56, 206,
            [] (ChordScreen& s)
            {
                s.fromLoop = true;
                s.loopName = "Keys 01";
                s.setChords (chordsOf ({ "C", "F", "G" }, true));
                s.setCurrentChord (2);
                s.highlightColour = theme::darkPalette().stripHues[2];
            });
        // 3: one root.
        screen (222, 56, 206, [] (ChordScreen& s) { s.setChords (chordsOf ({ "E" }, true)); });
        // 4: options, the next still being built; a change waits, counters shown.
        screen (8, 104, 306,
            [] (ChordScreen& s)
            {
                s.progressionCount = 2;
                s.progressionIndex = 1;
                s.optionCount = 3;
                s.optionIndex = 1;
                s.optionReady = { true, true, false };
                s.optionName = "WARM KEYS";
                s.pending = true;
                s.blinkOn = true;
                s.setChords (chordsOf ({ "Dm9", "G13", "Cmaj9", "A7b9" }));
                s.setCurrentChord (0);
            });
        // 5: the same with the counters blinked off, from a loop.
        screen (322, 104, 306,
            [] (ChordScreen& s)
            {
                s.progressionCount = 2;
                s.optionCount = 2;
                s.fromLoop = true;
                s.pending = true;
                s.blinkOn = false;
                s.setChords (chordsOf ({ "Dm9", "G13" }));
            });

        auto button = [this] (int x, std::function<void (ShownButton&)> set)
        {
            auto b = std::make_unique<ShownButton>();
            b->button.drawIcon = drawNoteIcon;
            b->button.iconInset = 5.0f;
            set (*b);
            b->setBounds (x, 152, 113, 28);
            addAndMakeVisible (*b);
            buttons.push_back (std::move (b));
        };
        button (8, [] (ShownButton&) {});
        button (129, [] (ShownButton& b) { b.hover = true; });
        button (250,
            [] (ShownButton& b)
            {
                b.hover = true;
                b.overZone = true;
            });
        button (371, [] (ShownButton& b) { b.button.busy = true; });
        button (492,
            [] (ShownButton& b)
            {
                b.button.settingsMarked = true;
                b.button.settingsOpen = true;
            });

        for (auto* p : { &focusedPrompt, &plainPrompt })
        {
            p->setCompact (true);
            p->editor.setCaretVisible (false);
            addAndMakeVisible (*p);
        }
        focusedPrompt.focused = true;
        focusedPrompt.setBounds (8, 188, 300, 30);
        focusedPrompt.setText ("deep house, warm pads");
        plainPrompt.setBounds (322, 188, 306, 30);
        plainPrompt.setNote ("saved take.wav", "");
        plainPrompt.noteDot = true;
        plainPrompt.noteColour = theme::darkPalette().mint;
        plainPrompt.resized();
        setSize (636, 226);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::window); }
};

class BuildSheetTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<BuildSheet> sheet;

    void show (int m)
    {
        useMode (m);
        sheet = std::make_unique<BuildSheet>();
    }

    void TearDown() override
    {
        sheet.reset();
        UiTest::TearDown();
    }
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/master/golden"); }

TEST_F (BuildSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        show (m);
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*sheet),
            goldenFolder().getChildFile (m == 0 ? "build-dark.png" : "build-light.png")));
    }
}

TEST_F (BuildSheetTest, ShowsEachStateInItsColours)
{
    for (const int m : { 0, 1 })
    {
        show (m);
        const auto image = kobu::test::snapshot (*sheet);
        auto at = [&image] (juce::Component& c, int x, int y) { return image.getPixelAt (c.getX() + x, c.getY() + y); };
        auto count = [&image] (juce::Component& c, juce::Rectangle<int> r, juce::Colour colour)
        { return kobu::test::countColour (image, r + c.getPosition(), colour); };
        auto& s = sheet->screens;

        // "none yet" in text, no arrows.
        EXPECT_GT (count (*s[0], { 1, 13, 204, 26 }, theme::text), 5);
        EXPECT_EQ (at (*s[0], 23, 20), theme::surface);
        // The sounding chord outlined in the highlight colour, its cell filled.
        const auto& sounding = s[1]->cells[3].bounds; // after the two arrows
        ASSERT_EQ (s[1]->cells[3].first, 1);
        EXPECT_EQ (at (*s[1], sounding.getX() + sounding.getWidth() / 2, sounding.getY()), theme::stripHues[0]);
        EXPECT_EQ (at (*s[1], sounding.getX() + 2, sounding.getY() + 2), theme::panel);
        // The disabled < arrow is drawn faded: no pixel of the full text colour.
        EXPECT_EQ (count (*s[1], { 1, 1, 22, 38 }, theme::text), 0);
        EXPECT_GT (count (*s[1], { 183, 1, 22, 38 }, theme::text), 5);
        // ROOTS with the padlock in front of the caption.
        EXPECT_GT (count (*s[2], { 5, 4, 7, 8 }, theme::text), 20);
        // The building dots of the option still being built: three 2 × 2 squares.
        const auto next = s[4]->cells[1].bounds;
        ASSERT_EQ (s[4]->cells[1].kind, ChordScreen::nextOption);
        EXPECT_EQ (count (*s[4], next, theme::text), 12);
        // Pending: nothing is marked as sounding.
        for (const auto& cell : s[4]->cells)
        {
            if (cell.kind == ChordScreen::chord)
            {
                EXPECT_NE (at (*s[4], cell.bounds.getX() + 2, cell.bounds.getY() + 2), theme::panel);
            }
        }
        // Counters shown (blink on) and hidden (blink off).
        const auto shownCounter = std::find_if (s[4]->cells.begin(), s[4]->cells.end(),
            [] (const ChordScreen::Cell& c) { return c.kind == ChordScreen::counter; });
        ASSERT_NE (shownCounter, s[4]->cells.end());
        EXPECT_GT (count (*s[4], shownCounter->bounds.reduced (2), theme::textBright), 5);
        const auto hiddenCounter = std::find_if (s[5]->cells.begin(), s[5]->cells.end(),
            [] (const ChordScreen::Cell& c) { return c.kind == ChordScreen::counter; });
        ASSERT_NE (hiddenCounter, s[5]->cells.end());
        EXPECT_EQ (count (*s[5], hiddenCounter->bounds.reduced (2), theme::textBright), 0);
        EXPECT_GT (count (*s[5], hiddenCounter->bounds.reduced (2), theme::text), 20); // its padlock

        // Buttons: idle violet, hovered lilac, the zone lit when hovered or
        // open, busy at alpha 0x99, the mark in the zone's corner.
        auto& b = sheet->buttons;
        EXPECT_EQ (at (*b[0], 2, 2), theme::accent);
        EXPECT_EQ (at (*b[0], 100, 2), theme::accent);
        EXPECT_EQ (at (*b[1], 2, 2), theme::accentSoft);
        EXPECT_EQ (at (*b[2], 2, 2), theme::accent);
        EXPECT_EQ (at (*b[2], 100, 2), theme::accentSoft);
        const auto busyFill = theme::window.overlaidWith (theme::accent.withAlpha ((juce::uint8) 0x99));
        EXPECT_NEAR (at (*b[3], 2, 2).getRed(), busyFill.getRed(), 2);
        EXPECT_NEAR (at (*b[3], 2, 2).getBlue(), busyFill.getBlue(), 2);
        EXPECT_EQ (at (*b[0], 86, 2), theme::window); // the gap
        EXPECT_EQ (at (*b[4], 110, 2), theme::onAccent);
        EXPECT_EQ (at (*b[4], 91, 26), theme::accentSoft); // the open zone, beside its icon

        // The focused prompt's 2-px lilac frame, the other's 1-px violet.
        EXPECT_EQ (at (sheet->focusedPrompt, 1, 15), theme::accentSoft);
        EXPECT_EQ (at (sheet->focusedPrompt, 150, 28), theme::well); // the bottom stays 1 px
        EXPECT_EQ (at (sheet->plainPrompt, 0, 15), theme::accent);
        EXPECT_EQ (at (sheet->plainPrompt, 1, 15), theme::well);
    }
}
} // namespace
