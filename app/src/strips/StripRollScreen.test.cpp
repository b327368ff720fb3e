// The strip roll on a real window of the test display: keyboard focus and
// keys, wheel and pinch arriving through the window's peer as the window
// system delivers them, and pictures of the piano, KIT and SLICE layouts in
// both themes. With KOBU_ROLL_SHOTS naming a folder, the pictures are saved
// there to be looked at.

#include "StripRoll.h"

#include "NoteOps.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::Note;
using kobu::ui::StripRoll;
using Mods = juce::ModifierKeys;

const juce::Colour kHue (0xffd579dc);
constexpr int kRollX = 10, kRollY = 10;

/** Channel distance of two colours, alpha ignored. */
int distance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int)a.getRed () - b.getRed ()),
        std::abs ((int)a.getGreen () - b.getGreen ()), std::abs ((int)a.getBlue () - b.getBlue ()) });
}

class RollScreen : public kobu::test::UiTest
{
protected:
    juce::Component window;
    juce::Component other;
    kobu::PlayerState player;
    StripRoll roll { &player, kHue };
    juce::ComponentPeer* peer = nullptr;
    juce::int64 clock = 0;

    void SetUp () override
    {
        UiTest::SetUp ();
        window.setWantsKeyboardFocus (true);
        other.setWantsKeyboardFocus (true);
        window.setBounds (0, 0, 720, 200);
        roll.setBounds (kRollX, kRollY, 674, 174);
        other.setBounds (700, 0, 20, 20);
        window.addAndMakeVisible (roll);
        window.addAndMakeVisible (other);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (kobu::test::dispatchUntil (
            [this] { return window.getPeer () != nullptr && window.isShowing (); }));
        peer = window.getPeer ();
    }

    void TearDown () override
    {
        if (window.isOnDesktop ())
            window.removeFromDesktop ();
        for (kobu::PatternPtr p; player.partRing.pop (p);)
            p.reset ();
        UiTest::TearDown ();
    }

    juce::Point<float> inWindow (juce::Point<int> inRoll) const
    {
        return inRoll.translated (kRollX, kRollY).toFloat ();
    }

    int yOf (int pitch) const
    {
        const int i = roll.lowestShownRow () + roll.shownRows () - 1 - pitch;
        return roll.rowTop (i) + roll.rowHeight (i) / 2;
    }

    juce::Point<int> at (double beat, int pitch) const { return { roll.beatToX (beat) + 1, yOf (pitch) }; }

    /** A press and release of the left button as the window system reports
        them; each a second after the last, so two never make a double-click. */
    void clickThroughPeer (juce::Point<int> inRoll)
    {
        clock = std::max (clock + 1000, juce::Time::currentTimeMillis ());
        const auto t = clock;
        peer->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, inWindow (inRoll), {}, 0.0f, 0.0f, t);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (inRoll),
            Mods::leftButtonModifier, 1.0f, 0.0f, t + 1);
        peer->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, inWindow (inRoll), {}, 0.0f, 0.0f, t + 2);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    }

    /** The test display is shared with other test programs whose windows
        take the focus too: the roll is given the focus and the key sent
        until done() holds, a few times at most. */
    bool pressWithFocus (const juce::KeyPress& key, const std::function<bool ()>& done)
    {
        for (int attempt = 0; attempt < 10 && !done (); ++attempt)
        {
            if (kobu::test::takeFocus (roll))
                peer->handleKeyPress (key);
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
        }
        return done ();
    }

    /** A shift-press at from dragged to to: a rubber band held open. */
    void openBand (juce::Point<int> from, juce::Point<int> to)
    {
        roll.mouseDown (shiftEvent (from, from));
        roll.mouseDrag (shiftEvent (to, from));
    }

    void closeBand (juce::Point<int> from, juce::Point<int> to) { roll.mouseUp (shiftEvent (to, from)); }

    juce::MouseEvent shiftEvent (juce::Point<int> p, juce::Point<int> from)
    {
        const auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (),
            Mods (Mods::leftButtonModifier | Mods::shiftModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll,
            now, from.toFloat (), now, 1, p != from);
    }

    /** A pixel inside a held band, away from its edges: the row's colour
        under the band's tint. */
    bool tintedByBand (const juce::Image& image, juce::Point<int> p, juce::Colour row) const
    {
        return distance (
                   image.getPixelAt (p.x, p.y), row.overlaidWith (theme::blue.withAlpha ((juce::uint8)26)))
            <= 3;
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const char* shots = std::getenv ("KOBU_ROLL_SHOTS");
        if (shots == nullptr || *shots == 0)
            return;
        const auto file = juce::File (shots).getChildFile ("roll-" + name + ".png");
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (image, out);
    }
};

TEST_F (RollScreen, KeysReachTheFocusedRollAndEscapeHandsTheFocusToTheWindow)
{
    roll.setNotes ({ { 1.0, 0.5, 0, 0.8f }, { 2.0, 0.5, 2, 0.8f } });
    ASSERT_TRUE (pressWithFocus (juce::KeyPress ('a', Mods::commandModifier, 'a'),
        [this] { return roll.selectedNotes ().size () == 2; }));
    ASSERT_TRUE (pressWithFocus (
        juce::KeyPress (juce::KeyPress::deleteKey), [this] { return roll.noteList ().empty (); }));
    ASSERT_TRUE (pressWithFocus (
        juce::KeyPress ('z', Mods::commandModifier, 'z'), [this] { return roll.noteList ().size () == 2; }));

    EXPECT_TRUE (pressWithFocus (juce::KeyPress (juce::KeyPress::escapeKey),
        [this] { return window.hasKeyboardFocus (false) && !roll.hasKeyboardFocus (true); }));
}

TEST_F (RollScreen, AClickInTheNoteAreaTakesTheFocusAndWritesANote)
{
    roll.setNotes ({});
    bool focused = false;
    for (int attempt = 0; attempt < 10 && !focused; ++attempt)
    {
        if (!kobu::test::takeFocus (other))
            continue;
        roll.setNotes ({});
        clickThroughPeer (at (1.0, 0));
        focused = roll.hasKeyboardFocus (false);
    }
    EXPECT_TRUE (focused);
    ASSERT_EQ (roll.noteList ().size (), 1u);
    EXPECT_DOUBLE_EQ (roll.noteList ()[0].start, 1.0);
    EXPECT_EQ (roll.noteList ()[0].pitch, 0);
}

TEST_F (RollScreen, WheelAndPinchFromTheWindowSystemMoveTheView)
{
    player.seqLengthBarsX100 = 100;
    roll.setNotes ({ { 0.0, 0.5, 0, 0.8f } });
    const int bottom = roll.lowestShownRow ();
    juce::MouseWheelDetails wheel { 0.0f, 0.35f, false, false, false };
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inWindow (at (2.0, 0)),
        juce::Time::currentTimeMillis (), wheel);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return roll.lowestShownRow () == bottom + 2; }));
    EXPECT_FALSE (roll.fitsRows ());

    const auto pointer = at (1.5, 0);
    const double beat = roll.xToBeat (pointer.x);
    peer->handleMagnifyGesture (juce::MouseInputSource::InputSourceType::mouse, inWindow (pointer),
        juce::Time::currentTimeMillis (), 2.0f);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return std::abs (roll.zoomFactor () - 2.0) < 1e-9; }));
    EXPECT_NEAR (roll.xToBeat (pointer.x), beat, 1e-9);

    wheel = { 0.4f, 0.0f, false, false, false };
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inWindow (pointer),
        juce::Time::currentTimeMillis () + 50, wheel);
    EXPECT_TRUE (
        kobu::test::dispatchUntil ([&] { return roll.scrollPosition () < beat - 0.375 * 2.0 - 0.5; }));
}

TEST_F (RollScreen, ThePianoLayoutShowsKeysNotesSelectionBandPlayheadAndLoopWindow)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        player.seqLengthBarsX100 = 100;
        roll.setNotes (
            { { 0.0, 1.0, 0, 0.9f }, { 1.0, 0.5, 3, 0.4f }, { 2.0, 0.5, 7, 0.7f }, { 5.0, 1.0, 4, 0.8f } });
        roll.setViewFader (0.25f); // eight beats across
        ASSERT_DOUBLE_EQ (roll.span (), 8.0);
        roll.setPlayheadBeat (2.75);
        roll.selectRow (3, false);
        // A rubber band held open from beat 3 over the rows of 1 to 2.
        const auto from = at (3.0, 2), to = at (4.5, 1);
        openBand (from, to);
        const auto image = kobu::test::snapshot (roll);
        save (image, juce::String ("piano-") + (mode == 0 ? "dark" : "light"));
        closeBand (from, to);

        const auto rowColour
            = [&] (int pitch) { return kobu::ui::isBlackKey (pitch) ? theme::window : theme::surfaceRaised; };
        EXPECT_EQ (kobu::test::mostCommonColour (image, { 0, 0, 8, 174 }), theme::surface) << "the panel";
        const int r0 = roll.lowestShownRow () + roll.shownRows () - 1;
        const juce::Rectangle<int> keyOfC0 (8, roll.rowTop (r0 - 0), roll.keyWidth (), roll.rowHeight (r0) - 1);
        EXPECT_EQ (kobu::test::mostCommonColour (image, keyOfC0), theme::accent) << "C0 in the accent colour";

        // The selected note: highlight outline, brighter fill.
        const int x1 = roll.beatToX (1.0), y3 = roll.rowTop (r0 - 3) + 1;
        EXPECT_EQ (image.getPixelAt (x1, y3), theme::textBright);
        // An unselected note: the strip colour over its row at its velocity's alpha.
        const auto hue = theme::adapt (kHue);
        const int x0 = roll.beatToX (0.0), y0 = roll.rowTop (r0) + 1;
        const auto expected = rowColour (0).overlaidWith (hue.withAlpha (0.9f * 0.6f + 0.35f));
        EXPECT_LE (distance (image.getPixelAt (x0 + 3, y0 + 1), expected), 3);
        // The note after the loop window is dimmed.
        const int x5 = roll.beatToX (5.0), y4 = roll.rowTop (r0 - 4) + 1;
        const auto dimmedBase = rowColour (4).overlaidWith (theme::shade.withAlpha (0.42f));
        EXPECT_LE (distance (image.getPixelAt (x5 + 3, y4 + 1),
                       dimmedBase.overlaidWith (hue.withAlpha ((0.8f * 0.6f + 0.35f) * 0.34f))),
            3);

        // The playhead: one opaque line across the rows.
        const int xp = roll.beatToX (2.75);
        EXPECT_EQ (image.getPixelAt (xp, yOf (5)), theme::contrast);
        EXPECT_NE (image.getPixelAt (xp + 1, yOf (5)), theme::contrast);
        // The rubber band: tinted inside, outlined at its edge.
        const auto inside = juce::Point<int> { (from.x + to.x) / 2, to.y - 3 };
        EXPECT_TRUE (tintedByBand (image, inside, rowColour (1)));
        EXPECT_LE (distance (image.getPixelAt (inside.x, to.y - 1),
                       rowColour (1)
                           .overlaidWith (theme::blue.withAlpha ((juce::uint8)26))
                           .overlaidWith (theme::blue.withAlpha ((juce::uint8)166))),
            3);
        // Outside the loop window the rows are shaded.
        const int past = roll.beatToX (6.6);
        EXPECT_LE (distance (image.getPixelAt (past, yOf (6) + 2),
                       rowColour (6).overlaidWith (theme::shade.withAlpha (0.42f))),
            3);
    }
}

TEST_F (RollScreen, TakeNotesShowInTheTakeColourOverThePart)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        player.seqLengthBarsX100 = 100;
        roll.setNotes ({ { 0.0, 1.0, 0, 0.9f }, { 2.0, 1.0, 4, 0.6f } });
        // One played over the part's note, two of their own.
        roll.setTakeNotes ({ { 0.5, 1.0, 0, 1.0f }, { 1.5, 0.25, 2, 0.2f }, { 3.0, 0.5, 4, 0.6f } });
        const auto image = kobu::test::snapshot (roll);
        save (image, juce::String ("take-") + (mode == 0 ? "dark" : "light"));

        const auto rowColour
            = [&] (int pitch) { return kobu::ui::isBlackKey (pitch) ? theme::window : theme::surfaceRaised; };
        const int r0 = roll.lowestShownRow () + roll.shownRows () - 1;
        const auto topOf = [&] (int pitch) { return roll.rowTop (r0 - pitch) + 1; };
        // Filled at 0.45 plus half the velocity, outlined opaque.
        const int x2 = roll.beatToX (1.5);
        EXPECT_EQ (image.getPixelAt (x2, topOf (2) + 2), theme::red);
        EXPECT_LE (distance (image.getPixelAt (x2 + 3, topOf (2) + 2),
                       rowColour (2).overlaidWith (theme::red.withAlpha (0.45f + 0.2f * 0.5f))),
            3);
        // Over the part's note the take lies on top.
        const auto hue = theme::adapt (kHue);
        const auto part = rowColour (0).overlaidWith (hue.withAlpha (0.9f * 0.6f + 0.35f));
        EXPECT_LE (distance (image.getPixelAt (roll.beatToX (0.75), topOf (0) + 2),
                       part.overlaidWith (theme::red.withAlpha (0.95f))),
            3);
        EXPECT_EQ (roll.noteList ().size (), 2u) << "the part keeps its own notes";
    }
}

TEST_F (RollScreen, TheKitLayoutNamesItsPadsAndTheSliceLayoutDimsRowsWithoutSlices)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        player.seqLengthBarsX100 = 100;
        roll.setRowMode (true, 8);
        roll.setKitRows (true);
        roll.setNotes ({ { 0.0, 0.25, 0, 0.9f }, { 1.0, 0.25, 1, 0.8f }, { 0.5, 0.25, 3, 0.6f },
            { 1.5, 0.25, 2, 0.7f }, { 3.0, 0.25, 7, 1.0f } });
        roll.selectRow (1, false);
        roll.setPlayheadBeat (1.25);
        ASSERT_EQ (roll.shownRows (), 8);
        ASSERT_EQ (roll.noteLeft (), kobu::ui::RollGeometry::keyColumnFor (true));
        const auto kitFrom = at (2.2, 5), kitTo = at (3.8, 4);
        openBand (kitFrom, kitTo);
        auto image = kobu::test::snapshot (roll);
        save (image, juce::String ("kit-") + (mode == 0 ? "dark" : "light"));
        closeBand (kitFrom, kitTo);
        EXPECT_TRUE (tintedByBand (image, { roll.beatToX (2.6), yOf (5) + 4 }, theme::surfaceRaised));
        EXPECT_EQ (roll.selectedNotes (), std::set<int> { 1 }) << "the band touched no note";
        EXPECT_EQ (image.getPixelAt (roll.noteLeft () - 1, yOf (2)), theme::surface) << "the wide key column ends at the notes";
        for (int pad = 0; pad < 8; ++pad)
        {
            const int i = 7 - pad;
            const juce::Rectangle<int> box (8, roll.rowTop (i), roll.keyWidth (), roll.rowHeight (i) - 1);
            const auto fill = kobu::test::mostCommonColour (image, box);
            EXPECT_GT (kobu::test::countPixels (
                           image, box, [&] (juce::Colour c) { return distance (c, fill) > 40; }),
                10)
                << "pad " << pad << " is named";
        }

        roll.setKitRows (false);
        roll.setRowMode (true, 3);
        roll.setNotes (
            { { 0.0, 0.5, 0, 0.8f }, { 1.0, 0.5, 1, 0.8f }, { 2.0, 0.5, 2, 0.8f }, { 3.0, 0.5, 3, 0.8f } });
        ASSERT_EQ (roll.shownRows (), 5);
        roll.selectRow (2, false);
        const auto sliceFrom = at (0.6, 1), sliceTo = at (0.9, 0);
        openBand (sliceFrom, sliceTo);
        image = kobu::test::snapshot (roll);
        save (image, juce::String ("slice-") + (mode == 0 ? "dark" : "light"));
        closeBand (sliceFrom, sliceTo);
        EXPECT_TRUE (tintedByBand (image, { roll.beatToX (0.75) + 3, yOf (0) - 3 }, theme::window));
        roll.selectAll ();
        image = kobu::test::snapshot (roll);
        const auto rowBand = [&] (int p)
        {
            const int i = 4 - p;
            return juce::Rectangle<int> (roll.beatToX (0.6), roll.rowTop (i) + 2, 40, roll.rowHeight (i) - 4);
        };
        EXPECT_EQ (kobu::test::mostCommonColour (image, rowBand (1)), theme::surfaceRaised);
        EXPECT_NE (kobu::test::mostCommonColour (image, rowBand (3)), theme::surfaceRaised)
            << "a row past the slices is dimmed";
        // The note on a row without a slice is drawn dimmed: less of the strip colour.
        const auto hue = theme::adapt (kHue);
        const auto live = image.getPixelAt (roll.beatToX (1.0) + 3, roll.rowTop (3) + 2);
        const auto dimmed = image.getPixelAt (roll.beatToX (3.0) + 3, roll.rowTop (1) + 2);
        EXPECT_LT (distance (live, hue), distance (dimmed, hue));
        roll.setRowMode (false, 0);
    }
}

// The key names at the type floor, each inside its own key cell: a C's note
// name where its lane holds it, and where the lanes are too low for a name
// (a part spanning four octaves) none, a mark at the right of each C's key
// instead; the KIT's pads and the slices' numbers likewise.
TEST_F (RollScreen, KeyNamesReadAtTheFloorInsideTheirKeysOrLeaveAnOctaveMark)
{
    struct Case
    {
        const char* name;
        bool kit;
        int slices;
        std::vector<Note> notes;
        std::vector<const char*> names; // drawn where the lanes hold them
        int height = 174;
    };
    const std::vector<Case> cases {
        { "a part around C0", false, 0, { { 0.0, 1.0, -3, 0.8f }, { 1.0, 1.0, 4, 0.8f } }, { "C0" } },
        { "a part from C-2 to C2", false, 0, { { 0.0, 1.0, -24, 0.8f }, { 1.0, 1.0, 24, 0.8f } }, {} },
        { "a KIT", true, 8, {}, { "KICK", "SNARE", "CLAP", "CLOSEDHAT", "OPENHAT", "PERC", "TOM", "CYMBAL" } },
        // Lanes of 10 and 11 pixels: no pad's name goes missing among the others.
        { "a KIT in a low roll", true, 8, {}, {}, 91 },
        { "four slices", false, 4, {}, { "1", "2", "3", "4", "5" } },
    };
    for (const int mode : { 0, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == 0 ? ", dark" : ", light"));
            useMode (mode);
            roll.setRowMode (c.slices > 0, c.slices);
            roll.setKitRows (c.kit);
            roll.setSize (roll.getWidth (), c.height);
            roll.setNotes (c.notes);
            const bool tall = roll.noteHeight () / roll.shownRows () >= theme::kCapitalsFloor + 2;
            EXPECT_EQ (tall, ! c.names.empty ()) << roll.shownRows () << " rows";

            std::set<juce::String> seen;
            const auto texts = kobu::test::drawnTexts (roll);
            for (const auto& t : texts)
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
                if (roll.noteArea ().toFloat ().contains (t.inkArea))
                    continue; // the empty roll's hint
                seen.insert (t.text);
                bool inAKey = false;
                for (int i = 0; i < roll.shownRows (); ++i)
                {
                    const juce::Rectangle<float> key (8.0f, (float) roll.rowTop (i), (float) roll.keyWidth (),
                        (float) roll.rowHeight (i) - 1.0f);
                    inAKey = inAKey || key.expanded (0.5f).contains (t.inkArea);
                }
                EXPECT_TRUE (inAKey) << "\"" << t.text << "\" at " << t.inkArea.toString () << " stays in its key";
            }
            EXPECT_EQ (seen.size (), c.names.size ()) << "one name a key, no other text beside the notes";
            for (const char* name : c.names)
                EXPECT_EQ (seen.count (name), 1u) << "\"" << name << "\" is drawn";

            if (c.kit || c.slices > 0 || tall)
                continue;
            const auto image = kobu::test::snapshot (roll);
            save (image, juce::String ("octaves-") + (mode == 0 ? "dark" : "light"));
            const int top = roll.lowestShownRow () + roll.shownRows () - 1;
            for (int pitch = roll.lowestShownRow (); pitch <= top; ++pitch)
            {
                const int i = top - pitch;
                const int x = 8 + roll.keyWidth () - 1, y = roll.rowTop (i) + (roll.rowHeight (i) - 1) / 2;
                const auto key = image.getPixelAt (12, y), mark = image.getPixelAt (x, y);
                EXPECT_EQ (distance (key, mark) > 40, ((pitch % 12) + 12) % 12 == 0)
                    << "pitch " << pitch << ": only a C carries the mark";
            }
        }
}
} // namespace
