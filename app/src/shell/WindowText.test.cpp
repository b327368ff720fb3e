// The texts the window draws at its default size, read off the glyphs its
// paint routines draw, against the type floor (theme::kCapitalsFloor).

#include "browser/SamplesTab.h"
#include "look/DrawerTab.h"
#include "look/TextInkTesting.h"
#include "master/MasterBar.h"
#include "shell/MainComponentTesting.h"
#include "edit/EditLayout.h"
#include "create/SynthPages.h"
#include "scenes/KitFace.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
class WindowTextTest : public kobu::test::MainComponentFixture
{
};

// The master bar as the window opens at 1420 x 900, a note on the status
// line: its captions ("MASTER BPM", "CLICK", "KEY", "OCT"), the key and
// scale, AUTO, the click, view and screen tabs, the chords screen, the
// prompt with the status line's note, and CREATE each read at the floor.
TEST_F (WindowTextTest, TheMasterBarAndTheStatusLineReachTheTypeFloor)
{
    ASSERT_EQ (main->getWidth(), 1420);
    main->status().notice ("audio: back on");
    std::set<juce::String> seen;
    for (const auto& t : kobu::test::drawnTexts (main->getMasterBar()))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor)
            << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
        seen.insert (t.text);
    }
    // The blanks between words draw no glyph.
    for (const char* text : { "SAMPLES", "TRACKS", "MASTERBPM", "CLICK", "KEY", "OCT", "OFF", "C", "min", "AUTO", "A", "MIX", "CHORDS",
                              "noneyet", "describethetrackyouwant?", "audio:backon", "CREATE" })
        EXPECT_EQ (seen.count (text), 1u) << "\"" << text << "\" is read";
}
} // namespace


namespace
{
/** Whether the area lies inside one of the regions. */
bool inside (juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& regions)
{
    for (const auto& r : regions)
        if (r.contains (area))
            return true;
    return false;
}

// The bottom row (the EDIT tab and the master effects with their knobs,
// meters and pills), the SAMPLES tab up the left edge and, with the edit
// window open, its NOTES column and roll: every text reads at the floor, with
// the edit window closed and open, the rows holding a loop, a one-shot and a
// synth. The captions the strip's EDIT row paints into the edit window (BPM,
// PITCH, STRETCH) are the row's and left to it.
TEST_F (WindowTextTest, TheBottomRowTheSamplesTabAndTheEditWindowsNotesReachTheTypeFloor)
{
    main->players().loadStrip (0, wav ("pad.wav").getFullPathName(), true);
    main->players().loadStrip (3, wav ("kick.wav").getFullPathName(), true);
    ASSERT_TRUE (main->sounds().loadSynthPreset (2, "PAD"));
    for (const bool editOpen : { false, true })
    {
        SCOPED_TRACE (editOpen ? "edit window open" : "edit window closed");
        if (editOpen)
            main->editDock().openEditWindow (0);
        main->resized();
        std::vector<juce::Rectangle<int>> regions { main->getMasterFxBar().getBounds(),
                                                    main->getDrawerTab().getBounds(),
                                                    main->getSamplesTab().getBounds() };
        juce::Component* edit = nullptr;
        if (editOpen)
        {
            auto& window = main->editDock().getEditWindow();
            ASSERT_TRUE (window.isVisible());
            edit = &window;
            // The NOTES column: from its VIEW fader down to CLEAR.
            const auto view = window.viewFaderView().getBounds();
            regions.push_back (main->getLocalArea (&window, view.withHeight (window.getHeight() - view.getY())));
        }
        // A component's paint that draws several words in one font reads as one run.
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (*main))
        {
            const bool rowCaption = t.text == "BPM" || t.text == "PITCH" || t.text == "STRETCH";
            const bool ownPaint = edit != nullptr && t.area == main->getLocalArea (edit, edit->getLocalBounds());
            if (! inside (t.area, regions) && ! (ownPaint && ! rowCaption))
                continue;
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("|");
        for (const char* text : { "EDIT", "SAMPLES", "SIDECHAIN", "THR", "RELEASE", "DUCK", "STRAIGHT", "MASTER" })
            EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read";
        if (editOpen)
        {
            for (const char* text : { "NOTES", "SNAP", "CLEAR", "1BAR" })
                EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read";
        }
    }
}
} // namespace


namespace
{
/** The texts of an edit window: what its own paint and its children draw,
    leaving out the SYNTH and KIT faces, which are their own screens. */
std::vector<kobu::test::DrawnText> editWindowTexts (kobu::ui::EditWindow& window)
{
    std::vector<kobu::test::DrawnText> texts;
    for (const auto& t : kobu::test::drawnTexts (window))
    {
        bool face = false;
        for (juce::Component* c : { (juce::Component*) &window.getSynthPages(), (juce::Component*) &window.kitFace() })
            face = face || (c->isVisible() && c->getBounds().contains (t.area));
        if (! face)
            texts.push_back (t);
    }
    return texts;
}

// The edit window opened on a strip at the window's default size, on its
// SAMPLE and ROLL pages for each kind of player: every text of its tabs,
// its control panel (captions, fields, mode pills, settings, knob captions,
// take row), its roll toolbar, the waveform's zoom and grid column and the
// slice numbers reads at the floor and fits its control; no control of the
// side panel leaves the window or lies over another or over the title and
// the captions; and the waveform draws nothing under its column of chips.
TEST_F (WindowTextTest, TheEditWindowsTabsPanelAndWaveformReachTheTypeFloorAndNothingLiesOverThem)
{
    using kobu::ui::EditWindow;
    main->players().loadStrip (0, wav ("pad.wav", 96000).getFullPathName(), true);
    auto& window = main->editDock().getEditWindow();
    struct Case
    {
        int mode, sliceType;
        std::vector<const char*> words; // read on both pages
    };
    const std::vector<Case> cases {
        { kobu::ModeLoop, 0, { "BPM", "PITCH", "STRETCH", "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT", "GATE", "MONO", "REL", "IN", "OUT", "1234", "FREE", "AUDIO" } },
        { kobu::ModeOneShot, 0, { "SUSTAIN", "XFADE", "REL", "MIDI", "REP" } },
        { kobu::ModeSlice, 1, { "1/4", "GATE" } },
        { kobu::ModeSlice, 2, { "TRNS", "CUTS" } },
        { kobu::ModeSynth, 0, { "PITCH", "MONO", "MIDI" } },
        { kobu::ModeKit, 0, { "PITCH", "KIT" } },
    };
    for (const auto& c : cases)
        for (const int page : { (int) EditWindow::Sample, (int) EditWindow::Roll })
        {
            SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + " slice type " + juce::String (c.sliceType)
                          + (page == EditWindow::Sample ? " SAMPLE" : " ROLL"));
            main->editDock().openEditWindow (0);
            auto& controls = window.controlRow();
            controls.chooseMode (c.mode);
            controls.player->sliceType = c.sliceType;
            controls.refresh();
            window.setView (page);
            main->resized();
            window.resized();
            ASSERT_EQ (window.getHeight(), 255) << "the edit window at the window's default size";

            juce::StringArray seen;
            for (const auto& t : editWindowTexts (window))
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor)
                    << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
                // A control's word fits it (the window's own paint covers the whole window).
                if (t.area != window.getLocalBounds())
                {
                    EXPECT_LE (theme::textWidth (theme::mono (t.height, juce::Font::bold), t.text), (float) t.area.getWidth())
                        << t.component << ": \"" << t.text << "\" is cut";
                }
                seen.add (t.text);
            }
            const auto read = seen.joinIntoString ("|");
            std::vector<const char*> words = c.words;
            words.insert (words.end(), { "ROLL", "CLOSE", "1234", "LOOP" });
            if (page == EditWindow::Roll)
                words.insert (words.end(), { "NOTES", "SNAP", "CLEAR", "PART", "FILL" });
            else if (c.mode != kobu::ModeSynth && c.mode != kobu::ModeKit)
                words.insert (words.end(), { "+", "G" });
            for (const char* word : words)
                EXPECT_TRUE (read.contains (word)) << "\"" << word << "\" is read in " << read;

            // The side panel: no control out of the window, none over another,
            // the title or a caption.
            const int side = kobu::ui::sidePanelWidth (window.getWidth(), page == EditWindow::Roll, window.currentSplit().on);
            std::vector<juce::Rectangle<int>> taken { controls.titleArea, controls.bpmCaption, controls.pitchCaption,
                                                      controls.stretchCaption };
            for (auto* child : window.getChildren())
            {
                const auto b = child->getBounds();
                if (! child->isVisible() || b.isEmpty() || b.getX() >= side)
                    continue;
                EXPECT_TRUE (window.getLocalBounds().contains (b)) << typeid (*child).name() << " at " << b.toString() << " is cut";
                for (const auto& other : taken)
                    EXPECT_FALSE (other.intersects (b)) << typeid (*child).name() << " at " << b.toString() << " lies over "
                                                        << other.toString();
                taken.push_back (b);
            }

            if (auto* wave = window.waveformView(); wave != nullptr && wave->isVisible())
            {
                EXPECT_LE (wave->getRight() - wave->coveredRightPixels(), window.zoomInButton().getX())
                    << "the sample is drawn under the zoom and grid column";
            }
        }
}
} // namespace
