/*
 * Checks that what the picker shows and sends follows from the StemState it is given. Tests build
 * states with make, hand them over through setState and read back cell states, texts, rectangles,
 * tooltips or pixels. The mouse tests call the handlers directly and collect the masks from
 * onChange in a vector. Since the picker does not apply its own choices, a test that needs a new
 * mask has to set it with setState, and several clicks in a row all start from the same mask.
 */
#include "StemPicker.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::StemPicker;
using kobu::ui::StemState;

// Builds an available state, as an unavailable one paints nothing and takes no clicks. In the
// masks 1 is DRUMS, 2 BASS, 4 VOCALS and 8 MUSIC, so make (5, 1) has drums and vocals chosen with
// drums alone sounding yet.
StemState make (int mask, int sounding = 0, bool memoryFull = false, bool failed = false, bool preparing = false,
                int ready = 0, int total = 0)
{
    StemState s;
    s.available = true;
    s.mask = mask;
    s.soundingMask = sounding;
    s.memoryFull = memoryFull;
    s.failed = failed;
    s.preparing = preparing;
    s.readyChunks = ready;
    s.totalChunks = total;
    return s;
}

class StemPickerTest : public kobu::test::UiTest
{
protected:
    // The picker passes its colour through theme::adapt before painting, so expected pixels need
    // the same step.
    juce::Colour tint() const { return theme::adapt (theme::stripHues[2]); }
};

TEST_F (StemPickerTest, CellStatesFollowMaskSoundingAndFlags)
{
    struct Case
    {
        StemState s;
        std::array<int, 9> expected; ///< ALL, DRUMS..MUSIC, mute DRUMS..MUSIC
    };
    // In make (5, 1) the VOCALS cell waits with 4 while its mute shows 3, because mutes go by what
    // is missing from the sound. The memory full case with sounding 5 keeps its 3s: a flag does
    // not hide audible stems. In make (0, 8) ALL is off although the mask is 0, as MUSIC is still
    // heard.
    const std::vector<Case> cases = {
        { make (0), { 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { make (5), { 2, 4, 0, 4, 0, 0, 4, 0, 4 } },
        { make (5, 5), { 0, 3, 0, 3, 0, 0, 3, 0, 3 } },
        { make (5, 1), { 0, 3, 0, 4, 0, 0, 3, 3, 3 } },
        { make (5, 0, true), { 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { make (5, 0, false, true), { 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { make (5, 5, true), { 0, 3, 0, 3, 0, 0, 3, 0, 3 } },
        { make (0, 8), { 0, 0, 0, 0, 3, 3, 3, 3, 0 } },
        { make (14, 0, false, false, true), { 2, 0, 4, 4, 4, 4, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        // A new picker for each case, so no state carries over from the one before.
        StemPicker p (theme::stripHues[2], StemPicker::row);
        p.setState (c.s);
        // Mute cells start at 11, so the nine expected values do not have consecutive indices.
        const int indices[9] = { 0, 1, 2, 3, 4, 11, 12, 13, 14 };
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (p.cellState (indices[i]), c.expected[(size_t) i])
                << "mask " << c.s.mask << " sounding " << c.s.soundingMask << " full " << c.s.memoryFull
                << " failed " << c.s.failed << " index " << indices[i];
    }
}

TEST_F (StemPickerTest, ProgressAndHeaderText)
{
    struct Case
    {
        StemState s;
        float progress;
        const char* header;
    };
    // The rows cover the edges of progress: no mask, a negative count held at 0, a complete set,
    // and a total of 0 that must not reach the division. The three flag rows drop one flag at a
    // time to show that FULL outranks FAILED and FAILED outranks PREPARING.
    const std::vector<Case> cases = {
        { make (0, 0, false, false, false, 1, 4), -1.0f, "STEMS" },
        { make (1, 0, false, false, false, 1, 4), 0.25f, "DRUMS" },
        { make (1, 0, false, false, false, -3, 4), 0.0f, "DRUMS" },
        { make (5, 0, false, false, false, 4, 4), -1.0f, "DRM+VOX" },
        { make (1, 0, false, false, false, 1, 0), -1.0f, "DRUMS" },
        { make (1, 0, true, true, true, 1, 4), -1.0f, "FULL" },
        { make (1, 0, false, true, true, 1, 4), -1.0f, "FAILED" },
        { make (1, 0, false, false, true, 1, 4), -1.0f, "PREPARING" },
        { make (7, 0, false, false, false, 3, 4), 0.75f, "3 STEMS" },
    };
    for (const auto& c : cases)
    {
        StemPicker p (theme::stripHues[2], StemPicker::headerButton);
        p.setState (c.s);
        EXPECT_FLOAT_EQ (p.progress(), c.progress) << c.header;
        EXPECT_EQ (p.headerText(), c.header);
    }
}

TEST_F (StemPickerTest, CaptionsShortenWhereTheyDoNotFitAndTakeTheirColours)
{
    // This has to be the font captionText measures with in the row layout, or the widths below
    // would miss the exact point where the text changes.
    const auto& f8 = theme::mono (8.0f, juce::Font::bold);
    // Rounding up gives the smallest whole width that fits; one pixel less is below the text width
    // and forces the short word.
    const int full = (int) std::ceil (theme::textWidth (f8, "MEMORY FULL"));
    const int prep = (int) std::ceil (theme::textWidth (f8, "PREPARING"));
    StemPicker p (theme::stripHues[2], StemPicker::row);
    p.setState (make (1, 0, true));
    EXPECT_EQ (p.captionText (full), "MEMORY FULL");
    EXPECT_EQ (p.captionText (full - 1), "FULL");
    EXPECT_EQ (p.captionColour(), theme::darkPalette().entries()[39]);
    p.setState (make (1, 0, false, true));
    // A width of 1 still gives FAILED, since that word is returned without being measured.
    EXPECT_EQ (p.captionText (1), "FAILED");
    EXPECT_EQ (p.captionColour(), theme::darkPalette().entries()[39]);
    p.setState (make (1, 0, false, false, true));
    EXPECT_EQ (p.captionText (prep), "PREPARING");
    EXPECT_EQ (p.captionText (prep - 1), "WAIT");
    EXPECT_EQ (p.captionColour(), theme::darkPalette().entries()[7]);
    p.setState (make (1));
    EXPECT_EQ (p.captionText (200), "STEM");
    EXPECT_EQ (p.captionColour(), theme::darkPalette().entries()[8]);
}

TEST_F (StemPickerTest, CellGeometryOfTheColumnAndTheRow)
{
    StemPicker column (theme::stripHues[2], StemPicker::column);
    column.setSize (73, 152);
    const auto cells = column.cellRects();
    const auto mutes = column.muteRects();
    // The caption takes the top 16 pixels, (152 - 16 - 5) / 5 is 26, and 2 more make 28. Cells
    // start 27 apart, so the last one is at 16 + 4 * 27 = 124.
    EXPECT_EQ (cells[0], juce::Rectangle<int> (0, 16, 73, 28));
    EXPECT_EQ (cells[1], juce::Rectangle<int> (0, 43, 60, 28));
    EXPECT_EQ (cells[4], juce::Rectangle<int> (0, 124, 60, 28));
    EXPECT_EQ (cells[4].getBottom(), 152) << "the last cell ends with the column";
    EXPECT_EQ (mutes[0], juce::Rectangle<int> (59, 43, 14, 28));

    StemPicker row (theme::stripHues[2], StemPicker::row);
    row.setSize (218, 40);
    // Cell 1 starts at 24, one pixel inside ALL, which ends at 25. Each later start is the
    // previous end plus 12, as in 60 + 12 = 72.
    const int starts[5] = { 0, 24, 72, 115, 169 }, ends[5] = { 25, 60, 103, 157, 205 };
    const auto r = row.cellRects();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (r[(size_t) i].getX(), starts[i]) << i;
        EXPECT_EQ (r[(size_t) i].getRight(), ends[i]) << i;
        EXPECT_EQ (r[(size_t) i].getY(), 11);
        EXPECT_EQ (r[(size_t) i].getHeight(), 29);
    }
    // Five spare pixels are one for each cell with no remainder, so all five widths grow alike.
    row.setSize (223, 40);
    const auto wider = row.cellRects();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (wider[(size_t) i].getWidth(), r[(size_t) i].getWidth() + 1) << i;
}

// The edit window's column, as wide as the window gives it, in each state
// that changes its words: every caption, stem name and mute reads at the
// type floor and fits the cell it stands in.
TEST_F (StemPickerTest, TheColumnsWordsReachTheTypeFloorAndFitTheirCells)
{
    StemPicker column (theme::stripHues[2], StemPicker::column);
    column.setSize (73, 152);
    const auto cells = column.cellRects();
    const auto mutes = column.muteRects();
    // Whole sample, a chosen pair with one stem sounding, preparing, and memory full: the cells
    // change weight and the caption changes its words between them.
    for (const auto& state : { make (0), make (6, 2), make (1, 0, false, false, true, 3, 8), make (1, 0, true) })
    {
        column.setState (state);
        juce::StringArray words;
        for (const auto& t : kobu::test::drawnTexts (column))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
            words.add (t.text);
        }
        const auto read = words.joinIntoString ("|");
        for (const char* word : { "ALL", "DRUMS", "BASS", "VOCALS", "MUSIC", "M" })
            EXPECT_TRUE (read.contains (word)) << word << " in " << read;
        // StringArray compares whole strings, so the caption must have been drawn complete. The
        // width passed is the one paintCells uses.
        EXPECT_TRUE (words.contains (column.captionText (column.getWidth() - 2))) << read;
    }
    // Bold is the weight paintCells gives to cells that are not off, and it draws their names
    // inside the cell reduced by one pixel.
    const auto& f = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    for (int i = 0; i <= 4; ++i)
        EXPECT_LE (theme::textWidth (f, kobu::ui::stemmask::longName (i)), (float) cells[(size_t) i].reduced (1).getWidth()) << i;
    // One mute is enough here, as the four in a column have the same size.
    EXPECT_LE (theme::textWidth (f, "M"), (float) mutes[0].reduced (1).getWidth());
    for (const auto& state : { make (1, 0, false, false, true), make (1, 0, true) })
    {
        column.setState (state);
        EXPECT_LE (theme::textWidth (f, column.captionText (column.getWidth() - 2)), (float) column.getWidth() - 2);
    }
}

TEST_F (StemPickerTest, OnlyWhatIsShownClaimsTheMouse)
{
    StemPicker p (theme::stripHues[2], StemPicker::headerButton);
    p.setSize (120, 60);
    EXPECT_FALSE (p.hitTest (5, 55)) << "not available yet";
    // Without an available state paint returns at once, so the snapshot must stay fully
    // transparent.
    const auto blank = kobu::test::snapshot (p);
    EXPECT_EQ (kobu::test::countPixels (blank, blank.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }),
               0);
    p.setState (make (0));
    const auto button = p.headerButtonRect();
    // The button stands on the bottom edge: 60 - 14 = 46. The next checks probe inside it, above
    // it and to its right.
    EXPECT_EQ (button, juce::Rectangle<int> (0, 46, p.headerWidth(), 14));
    EXPECT_TRUE (p.hitTest (2, 58));
    EXPECT_FALSE (p.hitTest (2, 40));
    EXPECT_FALSE (p.hitTest (110, 58));

    // A layout 3 picker over a component: a click off its button reaches that component.
    struct Below : juce::Component
    {
        int presses = 0;
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
    } below;
    below.setBounds (0, 0, 120, 60);
    // getComponentAt passes over invisible components, so the parent has to be made visible even
    // though no window is open.
    below.setVisible (true);
    below.addAndMakeVisible (p);
    p.setBounds (below.getLocalBounds());
    // The picker covers the whole parent, yet its hitTest refuses this point above the button, so
    // the search falls back to the parent.
    EXPECT_EQ (below.getComponentAt (60, 20), &below);
    EXPECT_EQ (below.getComponentAt (2, 58), &p);

    StemPicker rowPicker (theme::stripHues[2], StemPicker::row);
    rowPicker.setSize (218, 40);
    EXPECT_FALSE (rowPicker.hitTest (30, 20));
    rowPicker.setState (make (0));
    EXPECT_TRUE (rowPicker.hitTest (30, 20));
    EXPECT_FALSE (rowPicker.hitTest (0, 20)) << "a one-pixel border is left free";
}

// Holds a row picker of 218 pixels, where the cells have their base widths, and records each mask
// it sends. No state is set here, so a test has to call setState before its clicks can do
// anything.
class StemPickerMouse : public StemPickerTest
{
protected:
    void SetUp() override
    {
        StemPickerTest::SetUp();
        picker.setSize (218, 40);
        picker.onChange = [this] (int m) { sent.push_back (m); };
    }

    // Takes the picker's own cell index. Mute 11 is the first entry of muteRects, hence the index
    // less kMuteBase and one more.
    juce::Point<int> centre (int index)
    {
        if (index > StemPicker::kMuteBase)
            return picker.muteRects()[(size_t) (index - StemPicker::kMuteBase - 1)].getCentre();
        return picker.cellRects()[(size_t) index].getCentre();
    }

    // Calls the handlers directly, so hitTest plays no part; the press and the release may name
    // different cells.
    void click (int from, int to)
    {
        const auto a = centre (from), b = centre (to);
        picker.mouseDown (kobu::test::mouseAt (picker, a, a));
        picker.mouseUp (kobu::test::mouseAt (picker, b, a));
    }

    void hover (int index) { picker.mouseMove (kobu::test::mouseAt (picker, centre (index), centre (index))); }

    StemPicker picker { theme::stripHues[2], StemPicker::row };
    std::vector<int> sent;
};

TEST_F (StemPickerMouse, PressesAndReleasesOnTheSameCellAct)
{
    picker.setState (make (0));
    click (1, 1);
    click (11, 11);
    click (0, 0);
    // The mask stays 0 throughout, so muting DRUMS from the whole sample leaves the other three:
    // 15 - 1 = 14.
    EXPECT_EQ (sent, (std::vector<int> { 1, 14, 0 }));

    sent.clear();
    click (1, 2); // released on another cell
    const auto a = centre (1);
    picker.mouseDown (kobu::test::mouseAt (picker, a, a));
    // x 300 lies beyond the 218 pixel width, so mouseUp stops at its bounds check.
    picker.mouseUp (kobu::test::mouseAt (picker, { 300, 20 }, a)); // outside
    EXPECT_TRUE (sent.empty());

    picker.onChange = nullptr;
    click (1, 1); // nothing to tell: no crash, nothing happens
    EXPECT_TRUE (sent.empty());
}

TEST_F (StemPickerMouse, FlagsAndTheLastStem)
{
    picker.setState (make (1, 0, true));
    click (1, 1);
    click (2, 2);
    picker.setState (make (1, 0, false, true));
    click (1, 1);
    // Under a flag the chosen DRUMS is asked for again and not switched off, while BASS is added
    // to it: 1 + 2 = 3.
    EXPECT_EQ (sent, (std::vector<int> { 1, 3, 1 }));

    sent.clear();
    picker.setState (make (8, 8));
    // MUSIC is the one stem in the mask, so muting it would leave nothing to play and the click is
    // dropped.
    click (14, 14);
    EXPECT_TRUE (sent.empty());
    // The tooltip depends on the hovered cell, so the move has to come before the text is read.
    hover (14);
    EXPECT_EQ (picker.getTooltip(), "The last stem playing - press ALL for the whole sample, or pull the fader");
    // DRUMS is not in mask 8, yet its mute still counts as possible, so the normal text appears.
    hover (11);
    EXPECT_EQ (picker.getTooltip(), "Mute DRUMS - the other stems keep playing");
}

TEST_F (StemPickerMouse, TheWheelPicksOneStemOnlyOnTheMenuButton)
{
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;
    parent.setSize (300, 100);
    // The local parent is destroyed before the fixture's picker. juce::Component detaches its
    // children on destruction without deleting them.
    parent.addAndMakeVisible (picker);
    juce::MouseWheelDetails down {}, up {};
    down.deltaY = -0.5f;
    up.deltaY = 0.5f;
    const auto at = kobu::test::mouseAt (picker, { 10, 20 });

    picker.setState (make (0));
    picker.mouseWheelMove (at, down);
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (parent.wheels, 1) << "a row passes the wheel on";

    // From ALL a step down picks DRUMS, from DRUMS a step down picks BASS, and a step up returns
    // to 0. The last step up starts at ALL and is clamped, so it sends nothing.
    picker.setLayout (StemPicker::menuButton);
    picker.mouseWheelMove (at, down);
    picker.setState (make (1));
    picker.mouseWheelMove (at, down);
    picker.mouseWheelMove (at, up);
    picker.setState (make (0));
    picker.mouseWheelMove (at, up); // already ALL
    EXPECT_EQ (sent, (std::vector<int> { 1, 2, 0 }));
    // The menu button keeps even the clamped wheel step to itself, so the parent's count stays at
    // the one from the row.
    EXPECT_EQ (parent.wheels, 1);
}

TEST_F (StemPickerTest, MenuItemsAndLateResults)
{
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };
    const auto items = [] (const juce::PopupMenu& menu) {
        std::vector<Item> out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            // The iterator also returns the two separators; without them nine items remain.
            if (! i.isSeparator)
                out.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked });
        }
        return out;
    };
    // Held by pointer so that it can be destroyed before the last menu result arrives.
    auto picker = std::make_unique<StemPicker> (theme::stripHues[2], StemPicker::menuButton);
    std::vector<int> sent;
    picker->onChange = [&sent] (int m) { sent.push_back (m); };

    picker->setState (make (8, 8));
    auto list = items (picker->buildMenu());
    ASSERT_EQ (list.size(), 9u);
    const char* texts[9] = { "ALL", "DRUMS", "BASS", "VOCALS", "MUSIC", "MUTE DRUMS", "MUTE BASS", "MUTE VOCALS",
                             "MUTE MUSIC" };
    const int ids[9] = { 1, 2, 3, 4, 5, 12, 13, 14, 15 };
    // With MUSIC alone chosen, its own item is ticked and so are the mutes of the other three
    // stems.
    const bool ticked[9] = { false, false, false, false, true, true, true, true, false };
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ (list[i].text, texts[i]);
        EXPECT_EQ (list[i].id, ids[i]);
        EXPECT_EQ (list[i].ticked, ticked[i]) << texts[i];
        EXPECT_EQ (list[i].enabled, i != 8) << texts[i] << ": only the last stem's mute is refused";
    }
    picker->setState (make (8, 0, true));
    list = items (picker->buildMenu());
    EXPECT_TRUE (list[0].ticked) << "ALL is ticked while a flag is set";
    EXPECT_FALSE (list[4].ticked);

    juce::Component::SafePointer<StemPicker> safe (picker.get());
    // 0 is what JUCE reports for a menu closed without a choice, and it must send nothing.
    StemPicker::handleMenuResult (safe, 0);
    StemPicker::handleMenuResult (safe, 3);  // BASS, added while memory is full
    StemPicker::handleMenuResult (safe, 1);  // ALL
    StemPicker::handleMenuResult (safe, 12); // mute DRUMS of all four
    // The mask stays 8 with memory full: BASS is added as 8 + 2 = 10, and muting DRUMS counts from
    // all four stems, 15 - 1 = 14.
    EXPECT_EQ (sent, (std::vector<int> { 10, 0, 14 }));
    // Deleting the picker clears the SafePointer, so the result that follows must be ignored and
    // leave the count at three.
    picker.reset();
    StemPicker::handleMenuResult (safe, 2);
    EXPECT_EQ (sent.size(), 3u);
}

TEST_F (StemPickerTest, TooltipsInTheirOrder)
{
    StemPicker p (theme::stripHues[2], StemPicker::row);
    p.setSize (218, 40);
    EXPECT_EQ (p.getTooltip(), "");
    // All three flags are set at first, then taken away one by one, so each message shows it had
    // been hidden by the one before.
    p.setState (make (1, 0, true, true, true));
    EXPECT_EQ (p.getTooltip(), "Not enough memory for another set of stems - press again after closing a track");
    p.setState (make (1, 0, false, true, true));
    EXPECT_EQ (p.getTooltip(), "These stems could not be made - press again to try once more");
    p.setState (make (1, 0, false, false, true));
    EXPECT_EQ (p.getTooltip(),
               "The first time on this computer takes a few seconds - it plays the full mix meanwhile");
    const juce::String general (
        "STEMS - turn on any of the drums, bass, vocals or the rest of the music; none on is the whole sample");
    p.setState (make (1));
    EXPECT_EQ (p.getTooltip(), general) << "nothing hovered";
    const auto at = [&p] (int i) {
        const auto c = p.cellRects()[(size_t) i].getCentre();
        p.mouseMove (kobu::test::mouseAt (p, c, c));
        return p.getTooltip();
    };
    EXPECT_EQ (at (0), "Play the whole sample");
    EXPECT_EQ (at (1), "DRUMS on or off - with none on, the whole sample plays");
    // These pickers have neither a size nor a hovered cell; the general text comes from the layout
    // alone.
    for (int layout : { StemPicker::menuButton, StemPicker::headerButton })
    {
        StemPicker b (theme::stripHues[2], layout);
        b.setState (make (0));
        EXPECT_EQ (b.getTooltip(), general);
    }
}

TEST_F (StemPickerTest, AnEqualStateDoesNotRepaint)
{
    StemPicker p (theme::stripHues[2], StemPicker::row);
    p.setState (make (5, 1));
    // Read after the first setState, which already asked for a repaint of its own.
    const int before = p.repaintCount();
    p.setState (make (5, 1));
    EXPECT_EQ (p.repaintCount(), before);
    p.setState (make (5, 5));
    EXPECT_EQ (p.repaintCount(), before + 1);
}

TEST_F (StemPickerTest, DarkSnapshotShowsASoundingStemAndItsProgress)
{
    StemPicker p (theme::stripHues[2], StemPicker::row);
    p.setSize (218, 40);
    p.setState (make (1, 1, false, false, false, 3, 8)); // DRUMS sounding, 3/8 separated
    const auto image = kobu::test::snapshot (p);
    // The picture is written to disk when the environment variable names a path, and is otherwise
    // just examined in memory.
    if (const char* out = std::getenv ("KOBU_SHOT"))
    {
        juce::File f (out);
        // FileOutputStream appends to an existing file, so an older picture has to go first.
        f.deleteFile();
        juce::FileOutputStream s (f);
        juce::PNGImageFormat().writeImageToStream (image, s);
    }
    const auto drums = p.cellRects()[1];
    const auto inner = drums.reduced (1);
    // The cell is filled with the tint, the bar drawn in ink along its bottom.
    EXPECT_EQ (kobu::test::mostCommonColour (image, inner), tint());
    // The DRUMS cell is 36 wide and 34 inside its border; 34 * 3 / 8 is 12.75, which rounds to 13
    // pixels.
    const int barWidth = juce::roundToInt ((float) inner.getWidth() * 3.0f / 8.0f);
    // Covers the two pixel rows of the bar. The cell's name is drawn in the same ink, so the exact
    // count also requires the letters to stay clear of them.
    for (int y = inner.getBottom() - 2; y < inner.getBottom(); ++y)
        EXPECT_EQ (kobu::test::countColour (image, { inner.getX(), y, inner.getWidth(), 1 }, theme::onAccent),
                   barWidth)
            << "row " << y;
    // BASS is neither chosen nor sounding: no fill.
    EXPECT_EQ (kobu::test::countColour (image, p.cellRects()[2].reduced (1), tint()), 0);
}
} // namespace
