// The texts the window draws at its default size, read off the glyphs its
// paint routines draw, against the type floor (theme::kCapitalsFloor).

#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "look/DrawerTab.h"
#include "look/DumpPicture.h"
#include "look/TextInkTesting.h"
#include "look/Knob.h"
#include "master/MasterBar.h"
#include "master/FxMorePanel.h"
#include "master/MasterEqPanel.h"
#include "master/MasterFxBar.h"
#include "browser/SamplesPanel.h"
#include "create/CreatePanel.h"
#include "look/Pill.h"
#include "render/SharePanel.h"
#include "settings/GuideController.h"
#include "shell/MainComponentTesting.h"
#include "edit/EditLayout.h"
#include "create/SynthPages.h"
#include "scenes/KitFace.h"

#include "deck/TrackFace.h"
#include "passes/TrackPass.h"

#include "AudioPump.h"
#include "kobu/fx/Rack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace
{
class WindowTextTest : public kobu::test::MainComponentFixture
{
protected:
    /** A keyed three-minute song on each of the screen's rows, played as a
        track on a 124 BPM grid with cues on bars 1, 9, 17 and 33, its deck
        holding it as the audio thread left it. */
    void putTracksOn (std::initializer_list<int> rows)
    {
        if (pump == nullptr)
            pump = std::make_unique<kobu::test::AudioPump> (rig.engine, rig.transport);
        for (const int row : rows)
        {
            const std::string path = "/music/0" + std::to_string (row + 1) + "_Night_Drive - The Band.wav";
            kobu::ui::TrackPass::Result r;
            r.path = path;
            r.key = kobu::contentKeyText (0xbeef, (uint64_t) row + 1);
            r.isTrack = true;
            r.hasBpm = true;
            r.bpm = 124.0;
            r.analysed = true;
            r.barsEnd = 64;
            for (const int bar : { 0, 8, 16, 32 })
            {
                kobu::TrackAnalysis::Cue cue;
                cue.bar = bar;
                r.cues.push_back (cue);
            }
            main->passes().trackResults()[path] = r;
            const auto frames = (size_t) (180.0 * 8000.0);
            std::vector<float> wave (frames);
            for (size_t i = 0; i < frames; ++i)
                wave[i] = 0.3f * (float) std::sin (0.05 * (double) i);
            main->players().loadStrip (row, juce::String (path), false,
                                       std::make_shared<const kobu::SampleData> ("s", path, wave, wave, 8000.0f));
        }
        for (int i = 0; i < 3; ++i)
        {
            main->decks().syncDecks();
            pump->runBlocks (2);
        }
        main->decks().syncDecks();
        for (const int row : rows)
            ASSERT_TRUE (main->stripRow (row).controlRow().trackMode) << "row " << row << " plays a track";
    }

    std::unique_ptr<kobu::test::AudioPump> pump;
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
/** The visible children of a component lie whole inside it and clear of
    one another (two cells of a row share the rule pixel between them). */
void childrenApart (juce::Component& parent, const juce::String& where)
{
    std::vector<juce::Rectangle<int>> taken;
    for (auto* child : parent.getChildren())
    {
        const auto b = child->getBounds();
        if (! child->isVisible() || b.isEmpty())
            continue;
        EXPECT_TRUE (parent.getLocalBounds().contains (b)) << where << ": " << typeid (*child).name() << " at "
                                                           << b.toString() << " is cut";
        for (const auto& other : taken)
        {
            const auto both = other.getIntersection (b);
            EXPECT_TRUE (both.getWidth() <= 1 || both.getHeight() <= 1)
                << where << ": " << typeid (*child).name() << " at " << b.toString() << " lies over "
                << other.toString();
        }
        taken.push_back (b);
    }
}

/** The panel lies inside the window, and its children apart inside it. */
void childrenLieApart (juce::Component& panel, juce::Component& window, const juce::String& where)
{
    EXPECT_TRUE (window.getLocalBounds().contains (panel.getBounds())) << where << " runs out of the window";
    childrenApart (panel, where);
}

// Each master effect's MORE panel and the delay's and the reverb's colour
// EQ as the window opens them over the bottom row at its default size, with
// the edit window closed and open, the EQ's numbers at their widest: the
// titles, FLAT, the curve's decades, the handles' letters and every field's
// caption and number read at the floor, whole (a word cut ends in an
// ellipsis, which is no longer the word), and no control lies over another.
TEST_F (WindowTextTest, TheMasterEffectsMoreAndColourEqPanelsReachTheTypeFloorWhole)
{
    using kobu::ui::ColourEq;
    auto& fx = main->getMasterFxBar();
    const auto check = [&] (juce::Component& panel, const juce::String& where, std::vector<juce::String> words) {
        main->resized();
        ASSERT_TRUE (panel.isVisible()) << where;
        childrenLieApart (panel, *main, where);
        std::multiset<juce::String> seen;
        for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (panel)))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << where << ": " << t.component << " \"" << t.text << "\" at height " << t.height;
            seen.insert (t.text);
        }
        for (const auto& word : words)
            EXPECT_GE (seen.count (word), 1u) << where << ": \"" << word << "\" is read whole";
    };
    for (const bool editOpen : { false, true })
    {
        if (editOpen)
            main->editDock().openEditWindow (0);
        const juce::String view = editOpen ? ", the edit window open" : "";
        for (int device = 0; device < fx.deviceCount(); ++device)
            if (auto* more = fx.morePanel (device))
            {
                fx.openMore (device);
                check (*more, "the MORE panel of " + more->getTitle() + view,
                       { more->getTitle().removeCharacters (" ") + "?MORE" });
            }
        fx.openMore (-1);
        for (const int bus : { 0, 1 })
        {
            fx.openEq (bus);
            auto& panel = fx.eqPanel (bus);
            auto& eq = panel.editor();
            const std::pair<ColourEq::Value, float> widest[] = { { ColourEq::Hp, 1500.0f }, { ColourEq::Lo, 1999.0f },
                                                                 { ColourEq::LoGain, -12.0f }, { ColourEq::Hi, 9900.0f },
                                                                 { ColourEq::HiGain, -11.5f }, { ColourEq::Lp, 9000.0f } };
            for (const auto& [value, x] : widest)
                eq.setValue (value, x, false);
            check (panel, juce::String (bus == 0 ? "the delay's" : "the reverb's") + " colour EQ" + view,
                   { bus == 0 ? "DELAYEQ" : "REVERBEQ", "FLAT", "1001k10k", "LO", "HI", "LOGAIN", "-12.0dB", "HIGAIN",
                     "-11.5dB", "1.5kHz", "2.0kHz", "9.9kHz", "9.0kHz" });
            childrenLieApart (eq, *main, "the colour EQ's fields" + view);
            panel.refresh();
        }
        fx.openEq (-1);
    }
}

/** Every text the panel draws reaches the floor; the lines it draws, blanks
    left out, joined with "|". */
juce::String textsAtTheFloor (juce::Component& panel, const juce::String& where)
{
    juce::StringArray runs;
    for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (panel)))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor) << where << ": " << t.component << " \"" << t.text << "\" at height "
                                                 << t.height;
        runs.add (t.text);
    }
    return runs.joinIntoString ("|");
}

/** Every pill of the panel is wider than its word in the bold face of its
    box, so that no word of a pill is cut. */
void pillsHoldTheirWords (juce::Component& panel, const juce::String& where)
{
    for (auto* child : panel.getChildren())
        if (auto* pill = dynamic_cast<kobu::ui::Pill*> (child); pill != nullptr && pill->isVisible())
        {
            const float height = pill->getStyle() == kobu::ui::Pill::styleBox ? pill->boxFontHeight (pill->getHeight())
                                                                               : pill->getFontSize();
            EXPECT_LE (theme::textWidth (theme::mono (height, juce::Font::bold), pill->getText()),
                       (float) pill->getWidth() - 4.0f)
                << where << ": \"" << pill->getText() << "\" is cut in " << pill->getBounds().toString();
        }
}

// The share panel as the window opens it at its default size, with the
// edit window closed and open: ready to send a long song, part-way through
// sending and done. Its header, labels, the song's title and the artist in
// their fields, the counts, two lines of sections, the dry and the rights
// sentences, the message band and every pill read at the floor, whole, and
// no control lies over another.
TEST_F (WindowTextTest, TheSharePanelReachesTheTypeFloorWholeInEachState)
{
    using kobu::share::What;
    auto& panel = main->getSharePanel();
    const auto sections = juce::String::fromUTF8 ("Intro 8 \xe2\x86\x92 Verse 16 \xe2\x86\x92 Chorus 8 \xe2\x86\x92 "
                                                  "Verse 16 \xe2\x86\x92 Chorus 8 \xe2\x86\x92 Bridge 8 \xe2\x86\x92 "
                                                  "Chorus 8 \xe2\x86\x92 Outro 8 bars");
    for (const bool editOpen : { false, true })
    {
        if (editOpen)
            main->editDock().openEditWindow (0);
        panel.setVisible (true);
        panel.setSiteHost ("share.example");
        panel.open ({ What::Row, 2, "Night Drive Extended" }, "Someone Else");
        panel.setCounts (12, 8, 24, 3, 45.25, sections, {}, false);
        panel.toggleTick();
        const juce::String view = editOpen ? ", the edit window open" : "";
        const struct
        {
            const char* state;
            std::vector<const char*> words;
        } cases[] = {
            { "ready", { "SHARETOKOBUCOMMUNITY", "SEND", "TITLE", "ARTIST", "WHATGOESUP", "NightDriveExtended",
                         "SomeoneElse", "12sections?8players?24loops?3MIDI??45.2MB", "Intro8?Verse16?Chorus8?Verse16",
                         "Outro8bars", "Dry:noeffects,nofills.NothingissentuntilyoupressSHARE.",
                         "Ihavetherightstoeverysamplehere,anditwillbepublic.",
                         "Ready.Anyonewiththelinkwillbeabletoplayitonshare.example/play.", "SONG", "ROW", "COLUMN",
                         "CANCEL", "SHARE" } },
            { "sending", { "SENDING1.5of3.0MB", "SHARING", "CANCEL" } },
            { "done", { "Shared.Anyonewiththislinkcanplayit:", "https://share.example/play/w1", "COPY", "OPEN", "DONE" } },
        };
        for (const auto& c : cases)
        {
            const auto where = juce::String ("the share panel ") + c.state + view;
            if (juce::String (c.state) == "sending")
                panel.showSending (1572864.0, 3145728.0);
            else if (juce::String (c.state) == "done")
                panel.showDone ("https://share.example/play/w1");
            main->resized();
            childrenLieApart (panel, *main, where);
            pillsHoldTheirWords (panel, where);
            const auto read = textsAtTheFloor (panel, where);
            for (const char* word : c.words)
                EXPECT_TRUE (read.contains (word)) << where << ": \"" << word << "\" is not read whole in " << read;
            EXPECT_FALSE (read.contains ("...")) << where << ": a text is cut in " << read;
        }
        panel.setVisible (false);
    }
}

// The CREATE drawer as the window opens it at its default size, with the
// edit window closed and open, its rows holding the longest words their
// instrument pills show: every heading, caption, the summary and every
// pill read at the floor and whole, no control lies over another, and the
// drawer stays clear of the edit window.
TEST_F (WindowTextTest, TheCreateDrawerReachesTheTypeFloorWhole)
{
    auto& settings = main->getCreateSettings();
    settings.rows[1].mode = 2;
    settings.rows[1].instrument = 12; // keys/piano – mono, rolled
    settings.rows[2].shelf = 3;       // ALL DRUMS-OTHERS
    settings.rows[3].kit = true;
    settings.rows[4].preset = "PLUCK";
    settings.rows[5].on = false;
    settings.rows[6].mode = 1;
    settings.keepBpm = true;
    auto& panel = main->getCreatePanel();
    for (const bool editOpen : { false, true })
    {
        if (editOpen)
            main->editDock().openEditWindow (0);
        main->toggleCreatePanel();
        settle();
        const juce::String where = juce::String ("the CREATE drawer") + (editOpen ? ", the edit window open" : "");
        ASSERT_TRUE (panel.isVisible()) << where;
        main->resized();
        childrenLieApart (panel, *main, where);
        pillsHoldTheirWords (panel, where);
        const auto read = textsAtTheFloor (panel, where);
        for (const char* word : { "CREATESETTINGS", "1?THETRACK", "2?THEFILLS", "3?THEPLAYERS", "EVERYPLAYER?", "ENERGY",
                                  "AONE-BARIDEAATEACHSEAM", "7on?5AI?1MIDI?1RND", "ALLON", "ALLOFF", "KEEPBPM",
                                  "AIPICKSKEY", "LOOP", "SONG", "INTRO", "BUILD-UP", "POST", "BRIDGE", "6", "1?ON",
                                  "6?OFF", "KEYS/PIANO?MONO", "ALLDRUMS-OTHERS", "DRUMKIT", "SYNTHPLUCK", "SAMPLES",
                                  "KOBU", "RENDER" })
            EXPECT_TRUE (read.contains (word)) << where << ": \"" << word << "\" is not read whole in " << read;
        EXPECT_FALSE (read.contains ("...")) << where << ": a text is cut in " << read;
        if (editOpen)
        {
            const auto& window = main->editDock().getEditWindow();
            EXPECT_LE (panel.getBottom(), main->getLocalArea (window.getParentComponent(), window.getBounds()).getY())
                << "the drawer reaches over the edit window";
        }
        main->toggleCreatePanel();
        settle();
    }
}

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

namespace
{
// The edit window's roll on a KIT, a one-shot and a SLICE player, the edit
// window full width, beside the tracks view and beside the samples panel:
// every key name reads at the floor inside its own key cell, none over
// another text, and the roll names all its keys (the eight pads, the C's in
// view, each slice) at the window's default size.
TEST_F (WindowTextTest, TheEditRollsKeyNamesReachTheTypeFloorWholeInsideTheirKeys)
{
    using kobu::ui::EditWindow;
    main->players().loadStrip (0, wav ("pad.wav", 96000).getFullPathName(), true);
    auto& window = main->editDock().getEditWindow();
    struct Kind
    {
        int mode;
        int rows; // shown, from the lowest; 0: as the mode resets them
        std::vector<const char*> names;
    };
    const std::vector<Kind> kinds {
        { kobu::ModeKit, 0, { "KICK", "SNARE", "CLAP", "CLOSEDHAT", "OPENHAT", "PERC", "TOM", "CYMBAL" } },
        { kobu::ModeOneShot, 0, { "C0", "C1" } },
        { kobu::ModeOneShot, 17, { "C-3", "C-2" } },
        { kobu::ModeSlice, 8, { "1", "2", "3", "4", "5", "6", "7", "8" } },
    };
    for (const char* beside : { "full width", "beside the tracks view", "beside the samples panel" })
    {
        if (juce::String (beside).contains ("tracks"))
            main->openTracksView();
        else if (juce::String (beside).contains ("samples"))
            main->openSamples();
        for (const auto& kind : kinds)
        {
            const juce::String where = juce::String (beside) + ", mode " + juce::String (kind.mode) + ", "
                                       + juce::String (kind.rows) + " rows";
            main->editDock().openEditWindow (0);
            window.controlRow().chooseMode (kind.mode);
            window.setView (EditWindow::Roll);
            main->resized();
            window.resized();
            if (kind.rows > 0)
            {
                window.changeVisibleRows (kind.rows - window.getVisibleRows());
                window.scrollRows (-100);
                ASSERT_EQ (window.getFirstRow(), window.lowestRowValue()) << where;
            }
            ASSERT_EQ (window.getHeight(), 255) << where << ": the edit window at the window's default size";
            ASSERT_EQ (window.isKitRows(), kind.mode == kobu::ModeKit) << where;

            const auto roll = window.rollBox();
            const auto notes = window.noteBox();
            const int keyX = roll.getX() + 8;
            std::set<juce::String> seen;
            std::vector<juce::Rectangle<float>> drawn;
            for (const auto& t : kobu::test::drawnTexts (window))
            {
                if (t.area != window.getLocalBounds() || ! roll.toFloat().contains (t.inkArea.getCentre())
                    || t.inkArea.getCentreX() >= (float) notes.getX())
                    continue; // not a key's name
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << where << ": \"" << t.text << "\" at height " << t.height;
                for (const auto& other : drawn)
                    EXPECT_FALSE (other.intersects (t.inkArea))
                        << where << ": \"" << t.text << "\" at " << t.inkArea.toString() << " over a text at "
                        << other.toString();
                drawn.push_back (t.inkArea);
                seen.insert (t.text);
                bool inAKey = false;
                for (int i = 0; i < window.getVisibleRows(); ++i)
                {
                    const juce::Rectangle<float> key ((float) keyX, (float) window.rowTop (i),
                        (float) window.keyColumnWidth() - 10.0f, (float) (window.rowTop (i + 1) - window.rowTop (i) - 1));
                    inAKey = inAKey || key.expanded (0.5f).contains (t.inkArea);
                }
                EXPECT_TRUE (inAKey) << where << ": \"" << t.text << "\" at " << t.inkArea.toString()
                                     << " is cut or leaves its key";
            }
            for (const char* name : kind.names)
                EXPECT_EQ (seen.count (name), 1u) << where << ": \"" << name << "\" is drawn whole";
            EXPECT_EQ (seen.size(), kind.names.size()) << where << ": only the keys' whole names";
        }
        main->editDock().closeEditWindow();
        if (juce::String (beside).contains ("samples"))
            main->toggleSamples();
    }
}
} // namespace

namespace
{
// The window as it opens, then with the edit window open: which rows have
// their EDIT row open (the first of each column, a plain and a mirrored one).
struct RowsCase
{
    const char* name;
    bool editWindow;
    bool editRows;
};
constexpr RowsCase kRowsCases[] = {
    { "the edit window closed", false, false },
    { "the edit window closed, two EDIT rows open", false, true },
    { "the edit window open", true, false },
    { "the edit window open, two EDIT rows open", true, true },
};

class StripRowsTextTest : public kobu::test::MainComponentFixture
{
protected:
    void arrange (const RowsCase& c)
    {
        for (int p : { 0, 1 })
            main->stripRow (p).setEditRowOpen (c.editRows);
        if ((main->editDock().editWindowChannel() >= 0) != c.editWindow)
            main->editDock().toggleEditWindowForSelected();
        ASSERT_EQ (main->editDock().editWindowChannel() >= 0, c.editWindow) << c.name;
    }
};

// Every text of the eight rows, the header's kinds, tempo and STRETCH, the
// rail's EQ, filter, sends, pitch and VOL, the view chips and the grid, and
// the EDIT row's knobs, pills and roll faders, reads at the floor whether
// the rows have 191 pixels or, under the edit window, 127, and whether they
// take the window's width or stand beside the tracks view; and each is still
// drawn there. Beside the tracks view the header hands the view switch and
// the tempo to the rail, which under the edit window has room for the EQ,
// the filter, the pitch and the tempo only (the edit window holds the sends
// of the strip it shows).
TEST_F (StripRowsTextTest, EveryTextOfTheStripRowsReachesTheTypeFloor)
{
    ASSERT_EQ (main->getWidth(), 1420);
    for (const bool beside : { false, true })
    {
        if (beside)
            main->openTracksView();
        for (const auto& c : kRowsCases)
        {
            arrange (c);
            const juce::String where = juce::String (c.name) + (beside ? ", beside the tracks view" : "");
            for (int p = 0; p < 8; ++p)
            {
                // Each run reads at the floor; the words are looked for in
                // the lines the runs make, whichever way the framework split them.
                std::set<juce::String> seen;
                auto& row = main->stripRow (p);
                const auto runs = kobu::test::drawnTexts (row);
                for (const auto& t : runs)
                    EXPECT_GE (t.ink, theme::kCapitalsFloor) << where << ", row " << p << ": " << t.component << " at "
                                                             << t.area.toString() << ": \"" << t.text
                                                             << "\" at height " << t.height;
                for (const auto& line : kobu::test::linesOf (runs))
                    seen.insert (line.text);
                EXPECT_EQ (row.tempoFieldInRail(), beside) << where << ", row " << p;
                EXPECT_EQ (row.viewSwitchInRail(), beside) << where << ", row " << p;
                std::vector<const char*> expected { "HIGH0.0", "MID0.0", "LOW0.0", "FILTEROFF", "PITCH+0.00st", "VOL",
                    "EDIT" };
                if (!(beside && c.editWindow))
                    for (const char* send : { "DLY0%", "REV0%", "DRV0%", "SC0%" })
                        expected.push_back (send);
                if (beside)
                    expected.push_back ("BPM124.0");
                else
                    for (const char* tempo : { "BPM", "124.0" })
                        expected.push_back (tempo);
                const bool editRow = c.editRows && p < 2;
                if (editRow)
                    for (const char* more : { "LOOP", "AUDIO", "1234", "FREE" })
                        expected.push_back (more);
                // Beside the tracks view the EDIT row's pills and knobs give way
                // to the take controls (the edit window holds them too).
                if (editRow && !beside)
                    for (const char* setting : { "GATE", "MONO", "REL", "IN", "OUT" })
                        expected.push_back (setting);
                // Under the edit window an EDIT row leaves the view too low for the chips.
                if (!(editRow && c.editWindow))
                    for (const char* chip : { "+", "G", "1/16" })
                        expected.push_back (chip);
                for (const char* text : expected)
                    EXPECT_EQ (seen.count (text), 1u) << where << ", row " << p << ": \"" << text << "\" is drawn";
            }
        }
    }
}

// The rail's PITCH opened for typing, in a plain and a mirrored row, in
// every arrangement of the rows: the typed value reads at the floor as the
// number it stands in for does, inside the field and clear of its caption.
TEST_F (StripRowsTextTest, ThePitchFieldsTypingBoxReadsAtTheFloor)
{
    for (const bool beside : { false, true })
    {
        if (beside)
            main->openTracksView();
        for (const auto& c : kRowsCases)
        {
            arrange (c);
            for (int p : { 0, 1 })
            {
                const juce::String where = juce::String (c.name) + (beside ? ", beside the tracks view" : "") + ", row "
                                           + juce::String (p);
                auto& row = main->stripRow (p);
                auto& field = *row.controlRow().pitchField;
                ASSERT_TRUE (field.isShowing() || field.isVisible()) << where;
                field.setValue (-7.5f, false);
                field.beginEdit();
                ASSERT_TRUE (field.editor.isVisible()) << where;
                const auto fieldArea = row.getLocalArea (&field, field.getLocalBounds()).toFloat();
                std::vector<kobu::test::DrawnText> caption, typed;
                for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (row)))
                {
                    if (! fieldArea.contains (t.inkArea))
                        continue;
                    (t.text == "-7.5" ? typed : caption).push_back (t);
                }
                ASSERT_EQ (typed.size(), 1u) << where << ": the typed value is drawn in the field";
                EXPECT_GE (typed[0].ink, theme::kCapitalsFloor) << where << ": at height " << typed[0].height;
                ASSERT_EQ (caption.size(), 1u) << where;
                EXPECT_EQ (caption[0].text, "PITCH") << where;
                EXPECT_FALSE (caption[0].inkArea.intersects (typed[0].inkArea)) << where << ": the caption at "
                                                                                 << caption[0].inkArea.toString()
                                                                                 << " under the typed value at "
                                                                                 << typed[0].inkArea.toString();
                field.endEdit (false);
                EXPECT_FLOAT_EQ (field.value, -7.5f) << where << ": Escape keeps the value";
            }
        }
    }
}

// Every row switched to its ROLL view, as a one-shot's piano keys, a KIT's
// pads and a SLICE's slices, in every arrangement of the rows: each name
// reads at the floor inside its own key cell, nothing lies over another
// text, a roll names all its keys or none, and where the rows are as the
// window opens every name is drawn.
TEST_F (StripRowsTextTest, TheRollViewsKeyNamesReachTheTypeFloorInsideTheirKeys)
{
    struct Kind
    {
        int mode;
        std::vector<const char*> names;
    };
    const std::vector<Kind> kinds {
        { kobu::ModeOneShot, { "C0" } },
        { kobu::ModeKit, { "KICK", "SNARE", "CLAP", "CLOSEDHAT", "OPENHAT", "PERC", "TOM", "CYMBAL" } },
        { kobu::ModeSlice, { "1", "2", "3", "4" } },
    };
    for (const bool beside : { false, true })
    {
        if (beside)
            main->openTracksView();
        for (const auto& c : kRowsCases)
        {
            arrange (c);
            for (const auto& kind : kinds)
            {
                for (int p = 0; p < 8; ++p)
                {
                    auto& row = main->stripRow (p);
                    row.controlRow().chooseMode (kind.mode);
                    row.setSlices (kind.mode == kobu::ModeSlice ? std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f }
                                                                : std::vector<float> {},
                                   true);
                    row.showRoll (true);
                }
                main->resized();
                for (int p = 0; p < 8; ++p)
                {
                    const juce::String where = juce::String (c.name) + (beside ? ", beside the tracks view" : "")
                                               + ", mode " + juce::String (kind.mode) + ", row " + juce::String (p);
                    auto* roll = main->stripRow (p).pianoRoll();
                    ASSERT_NE (roll, nullptr) << where;
                    if (! roll->isVisible())
                    {
                        EXPECT_TRUE (c.editRows && p < 2) << where << ": the roll is shown";
                        continue;
                    }
                    std::set<juce::String> seen;
                    std::vector<juce::Rectangle<float>> drawn;
                    for (const auto& t : kobu::test::drawnTexts (*roll))
                    {
                        EXPECT_GE (t.ink, theme::kCapitalsFloor)
                            << where << ": \"" << t.text << "\" at height " << t.height;
                        for (const auto& other : drawn)
                            EXPECT_FALSE (other.intersects (t.inkArea))
                                << where << ": \"" << t.text << "\" at " << t.inkArea.toString() << " over a text at "
                                << other.toString();
                        drawn.push_back (t.inkArea);
                        if (roll->noteArea().toFloat().contains (t.inkArea))
                            continue; // the empty roll's hint
                        seen.insert (t.text);
                        bool inAKey = false;
                        for (int i = 0; i < roll->shownRows(); ++i)
                        {
                            const juce::Rectangle<float> key (8.0f, (float) roll->rowTop (i), (float) roll->keyWidth(),
                                (float) roll->rowHeight (i) - 1.0f);
                            inAKey = inAKey || key.expanded (0.5f).contains (t.inkArea);
                        }
                        EXPECT_TRUE (inAKey) << where << ": \"" << t.text << "\" at " << t.inkArea.toString()
                                             << " is cut or leaves its key";
                    }
                    // Every name or none: none goes missing among the others.
                    size_t named = 0;
                    for (const char* name : kind.names)
                        named += seen.count (name);
                    EXPECT_TRUE (named == 0 || named == kind.names.size()) << where << ": " << named << " names drawn";
                    if (! c.editWindow && ! c.editRows)
                    {
                        EXPECT_EQ (named, kind.names.size()) << where << ": every name is drawn";
                    }
                }
            }
        }
    }
}

// The EDIT row of a plain and a mirrored row in each kind, the edit window
// closed and open, alone and beside the samples panel and the tracks view:
// every control it shows lies whole inside the row, clear of the last pixel
// the next row's frame covers, none over another, its words at the floor
// and none cut, and a knob keeps its name's strip at the floor and a dial
// under it. What has no room is left to the edit window.
TEST_F (StripRowsTextTest, NoControlOfTheEditRowIsCut)
{
    for (const int browser : { 0, 1, 2 })
    {
        if (browser == 1)
            main->openSamples();
        if (browser == 2)
        {
            main->toggleSamples();
            main->openTracksView();
        }
        for (const auto& c : kRowsCases)
        {
            if (!c.editRows)
                continue;
            // A SLICE row cut at its transients (with CUTS) and on the beat (with its grid).
            const std::pair<int, int> kinds[] { { kobu::ModeLoop, -1 }, { kobu::ModeOneShot, -1 },
                { kobu::ModeSlice, 2 }, { kobu::ModeSlice, 1 }, { kobu::ModeSynth, -1 }, { kobu::ModeKit, -1 } };
            for (const auto& [mode, sliceType] : kinds)
                for (int p : { 0, 1 })
                {
                    auto& row = main->stripRow (p);
                    row.controlRow().chooseMode (mode);
                    if (sliceType >= 0)
                        row.controlRow().sliceTypeSelect->onChange (sliceType);
                    arrange (c);
                    row.resized();
                    const juce::String where = juce::String (c.name) + ", mode " + juce::String (mode) + ", slices "
                                               + juce::String (sliceType) + ", row " + juce::String (p) + ", browser "
                                               + juce::String (browser);
                    if (p == 1)
                        kobu::test::dumpPicture (
                            kobu::test::snapshot (*main), "edit-row-" + where.replaceCharacters (" ,", "--"));
                    auto& k = row.controlRow();
                    std::vector<juce::Component*> parts { k.releaseKnob.get(), k.fadeInKnob.get(), k.fadeOutKnob.get(),
                        k.cutsKnob.get(), k.gatePill.get(), k.polyPill.get(), k.keysPill.get(), k.sustainPill.get(),
                        k.sliceTypeSelect.get(), k.sliceGridSelect.get(), k.barsSelect.get(), k.countInPill.get(),
                        k.takeSourcePill.get(), k.takeModePill.get(), k.recordButton.get() };
                    for (int i = 0; i < 5; ++i)
                        parts.push_back (&row.rollRowControl (i));
                    const auto room = row.getLocalBounds().withTrimmedBottom (1);
                    std::vector<juce::Rectangle<int>> placed;
                    int shown = 0;
                    for (auto* part : parts)
                    {
                        if (!part->isVisible())
                            continue;
                        ++shown;
                        const auto b = part->getBounds();
                        EXPECT_TRUE (room.contains (b)) << where << ": " << part->getComponentID() << " "
                                                          << typeid (*part).name() << " at " << b.toString();
                        for (const auto& other : placed)
                            EXPECT_FALSE (other.intersects (b)) << where << ": " << b.toString() << " over "
                                                                << other.toString();
                        placed.push_back (b);
                        for (const auto& line : kobu::test::linesOf (kobu::test::drawnTexts (*part)))
                        {
                            EXPECT_GE (line.ink, theme::kCapitalsFloor) << where << ": \"" << line.text << "\"";
                            EXPECT_FALSE (line.text.contains ("...")
                                          || line.text.contains (juce::String::fromUTF8 ("\xe2\x80\xa6")))
                                << where << ": \"" << line.text << "\" is cut";
                        }
                        if (auto* knob = dynamic_cast<kobu::ui::Knob*> (part))
                        {
                            const auto dial = knob->dialArea();
                            EXPECT_GE (dial.labelArea.getHeight(), (int) theme::kFloorFontHeight) << where;
                            EXPECT_GE (dial.dial.getWidth(), 16.0f) << where << ": " << knob->label;
                        }
                    }
                    EXPECT_GE (shown, 5) << where << ": the take controls at least";
                    if (mode == kobu::ModeSlice && browser == 0)
                    {
                        EXPECT_EQ (k.cutsKnob->isVisible(), sliceType == 2) << where;
                        EXPECT_EQ (k.sliceGridSelect->isVisible(), sliceType == 1) << where;
                    }
                    if (mode == kobu::ModeLoop && browser == 0)
                    {
                        for (auto* knob : { k.releaseKnob.get(), k.fadeInKnob.get(), k.fadeOutKnob.get() })
                            EXPECT_TRUE (knob->isVisible()) << where << ": " << knob->label;
                    }
                }
        }
    }
}

// A KIT and a SYNTH row, a plain and a mirrored one each way round, beside
// the samples panel and beside the tracks view, in every arrangement of the
// rows (the edit window and the rows' own EDIT rows open or closed): every
// word of the kit's pads and of the macro knobs reads at the floor and
// whole, none ending in "..." nor over another; every pad's name is drawn;
// the macro knobs shown lie inside the face and apart, each word under its
// own knob, and
// any left out for want of room are the last in use (the edit window's
// pages move them through the controls they drive); no pad's control
// leaves its pad or lies over another.
TEST_F (StripRowsTextTest, BesideABrowserTheKitsPadNamesAndTheSynthsMacroWordsStayWhole)
{
    const char* pads[] = { "KICK", "SNARE", "CLAP", "CLOSEDHAT", "OPENHAT", "PERC", "TOM", "CYMBAL" };
    for (const int browser : { 0, 1 })
    {
        if (browser == 0)
            main->openSamples();
        else
        {
            main->toggleSamples();
            main->openTracksView();
        }
        for (const int kitRow : { 0, 1 })
        {
            const int synthRow = 1 - kitRow;
            main->stripRow (kitRow).controlRow().chooseMode (kobu::ModeKit);
            ASSERT_TRUE (main->sounds().loadSynthPreset (synthRow, "PAD"));
            for (const auto& c : kRowsCases)
            {
                arrange (c);
                main->resized();
                const juce::String where = juce::String (c.name) + (browser == 0 ? ", beside the samples panel" : ", beside the tracks view")
                                           + ", the kit on row " + juce::String (kitRow);
                auto& kit = main->stripRow (kitRow).kitFace();
                auto& synth = main->stripRow (synthRow).synthFaceView();
                std::set<juce::String> kitLines, synthLines;
                for (auto [face, lines] : { std::pair<juce::Component*, std::set<juce::String>*> { &kit, &kitLines },
                                            { &synth, &synthLines } })
                {
                    ASSERT_TRUE (face->isVisible()) << where;
                    EXPECT_TRUE (face->getParentComponent()->getLocalBounds().contains (face->getBounds())) << where;
                    const auto runs = kobu::test::drawnTexts (*face);
                    for (const auto& t : runs)
                        EXPECT_GE (t.ink, theme::kCapitalsFloor) << where << ": \"" << t.text << "\" at height " << t.height;
                    std::vector<juce::Rectangle<float>> drawn;
                    for (const auto& line : kobu::test::linesOf (runs))
                    {
                        EXPECT_FALSE (line.text.contains ("...") || line.text.containsChar ('?'))
                            << where << ": \"" << line.text << "\" at " << line.inkArea.toString() << " is cut";
                        for (const auto& other : drawn)
                            EXPECT_FALSE (other.intersects (line.inkArea))
                                << where << ": \"" << line.text << "\" at " << line.inkArea.toString() << " over a text at "
                                << other.toString();
                        drawn.push_back (line.inkArea);
                        lines->insert (line.text);
                    }
                    childrenApart (*face, where);
                }
                for (int pad = 0; pad < 8; ++pad)
                {
                    const bool drawn = std::any_of (kitLines.begin(), kitLines.end(), [&] (const juce::String& line) {
                        return line == pads[pad] || line == juce::String (pad + 1) + pads[pad];
                    });
                    EXPECT_TRUE (drawn) << where << ": " << pads[pad] << " is drawn";
                    childrenApart (kit.tile (pad), where + ", pad " + juce::String (pad + 1));
                }
                int shown = 0;
                bool leftOut = false;
                for (int i = 0; i < 8; ++i)
                {
                    auto& knob = synth.knob (i);
                    ASSERT_TRUE (synth.isInUse (i)) << where;
                    if (! knob.isVisible())
                    {
                        leftOut = true;
                        continue;
                    }
                    ++shown;
                    EXPECT_FALSE (leftOut) << where << ": " << knob.word << " is shown after a knob left out";
                    EXPECT_EQ (synthLines.count (knob.word), 1u) << where << ": " << knob.word << " is drawn";
                    EXPECT_GE (knob.dialArea().dial.getWidth(), 20.0f) << where << ": " << knob.word;
                }
                EXPECT_GE (shown, 4) << where;
                if (! (c.editWindow && c.editRows))
                {
                    EXPECT_EQ (shown, 8) << where << ": every macro has room";
                }
            }
        }
    }
}
} // namespace

namespace
{
/** Every text the component draws reads at the floor, and each expected
    one (blanks left out) is among them. */
void readsAtTheFloor (juce::Component& c, std::initializer_list<const char*> expected)
{
    juce::StringArray seen;
    for (const auto& t : kobu::test::drawnTexts (c))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor)
            << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
        seen.add (t.text);
    }
    const auto read = seen.joinIntoString ("|");
    for (const char* text : expected)
        EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read in " << read;
}

// The mixer as it opens at 1420 x 900 in place of the rows: first with no
// channel (its two lines and the add column), then with a loop, a one-shot,
// a synth with an effect in a slot and an EXTRA input that clipped, each
// strip with its input rows, and the header's warning. Every word of the
// header, the strips (badges, names, kinds, rows, PITCH, slots, S and M,
// LIVE, CLIP, the wave's file name, VOL and the scale) reads at the floor.
TEST_F (WindowTextTest, TheMixerReachesTheTypeFloor)
{
    const auto check = [&] (std::initializer_list<const char*> expected) {
        main->resized();
        readsAtTheFloor (main->getMixer(), expected);
    };
    rig.inputRouting.setInputCount (4);
    main->openMixer();
    check ({ "Nochannelsyet.", "PressCREATE,dropasampleonacard,or+foraliveinput.", "ADD" });
    main->closeMixer();

    main->players().loadStrip (0, wav ("pad.wav", 48000).getFullPathName(), true);
    main->players().loadStrip (3, wav ("kick.wav").getFullPathName(), true);
    ASSERT_TRUE (main->sounds().loadSynthPreset (2, "PAD"));
    main->getMixer().stateOf (2).fx.setKind (0, kobu::FxComp);
    ASSERT_EQ (main->mixer().addExtraChannel(), 24);
    settle();
    main->openMixer();
    settle();
    auto& mixer = main->getMixer();
    ASSERT_EQ (mixer.shownChannels(), (std::vector<int> { 0, 2, 3, 24 }));
    mixer.stripAt (24)->lamp.clipped = true;
    mixer.setNotice ("IN 1 is too hot");
    check ({ "BANKA", "EXTRA", "IN1istoohot", "1", "E1", "PAD", "KICK", "1-SHOT", "SYNTH", "INPUT", "HIGH",
             "FILTER", "SC", "PITCH", "COMP", "PAN", "S", "M", "LIVE", "GAIN", "CLIP", "pad.wav", "dB", "-12" });

    // A value typed into a strip's PITCH reads at the floor like the field.
    auto& pitch = mixer.stripAt (0)->pitch;
    pitch.setValue (-7.5f, false);
    pitch.beginEdit();
    ASSERT_TRUE (pitch.editor.isVisible());
    int typed = 0;
    for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (pitch)))
        if (t.text == "-7.5")
        {
            ++typed;
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "the typed value at height " << t.height;
        }
    EXPECT_EQ (typed, 1) << "the typed value is drawn";
    pitch.endEdit (false);
}
} // namespace

namespace
{
kobu::ui::TrackSong song (const juce::String& path, const juce::String& title, double bpm, int pitchClass, int state)
{
    kobu::ui::TrackSong s;
    s.path = path;
    s.slashPath = path.toStdString();
    s.folder = path.upToLastOccurrenceOf ("/", false, false);
    s.title = title;
    s.artist = "The Band";
    s.seconds = 754.0;
    s.bpm = bpm;
    s.pitchClass = pitchClass;
    s.state = state;
    return s;
}

// The tracks view as it opens at 1420 x 900: with no song folder its two
// lines, then with songs read and still being read, a status line and TIME
// as the sorted column. Its header and pills, FOLDERS with the folder rows
// and their counts, the summary, the column names and every row's title,
// artist, tempo, key and length read at the floor, and each value column
// holds its widest value and its heading with the sort mark.
TEST_F (WindowTextTest, TheTracksViewReachesTheTypeFloor)
{
    auto& panel = main->getTracksPanel();
    const auto check = [&] (std::initializer_list<const char*> expected) {
        main->resized();
        readsAtTheFloor (panel, expected);
    };
    main->openTracksView();
    settle();
    panel.setContent ({}, {});
    check ({ "TRACKS", "Nosongfoldersyet.", "+ADDFOLDER,ordropafolderofsongshere.", "RESCAN" });

    panel.setContent ({ juce::File ("/music") }, { song ("/music/house/one.wav", "One More Time", 124.5, 6, 1),
                                                   song ("/music/house/two.wav", "Two Steps", 0.0, -1, 0),
                                                   song ("/music/three.wav", "Three", 98.0, 4, 1) });
    panel.setStatus ("SCANNING music");
    panel.sortColumn = 4;
    panel.refreshRows();
    check ({ "FOLDERS", "music", "ALLFOLDERS", "TITLE", "ARTIST", "BPM", "KEY", "TIME", "OneMoreTime", "TheBand",
             "124.5", "12:34", "SCANNINGmusic" });

    const auto& value = theme::mono (theme::kFloorFontHeight);
    const auto& heading = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    const auto columns = kobu::ui::TracksPanel::columnAreas (panel.columnHeaderArea());
    const struct
    {
        int column;
        const char* name;
        const char* widest;
    } cases[] = { { 2, "BPM", "124.5" }, { 3, "KEY", "F#m" }, { 4, "TIME", "12:34" } };
    for (const auto& c : cases)
    {
        const int room = columns[(size_t) c.column].getWidth() - 6;
        EXPECT_LE ((int) std::ceil (theme::textWidth (value, c.widest)), room) << c.widest;
        // A sorted heading's chevron sits 9 px left of its word, 6 px wide.
        EXPECT_LE ((int) std::ceil (theme::textWidth (heading, c.name)) + 9, room) << c.name;
    }
}
} // namespace

namespace
{
// The whole window at its default size in each view a musician opens from
// it: the rows holding a loop, a kit, a synth, a one-shot and a track on a
// plain and a mirrored row, a row showing its roll; the edit window on each
// of them (a track's on its TRACK page), full width and beside the tracks
// view; the mixer with and without an effect's editor; the CREATE drawer;
// each master effect's MORE panel and colour EQ; the share panel; the MIDI
// map; the guide; the samples panel as a list and a map; the scenes panel;
// the tracks view. Every text any component draws,
// wherever it lies, reads at the floor. The tests above name the words each
// part must show; this one holds that nothing anywhere is left under the
// floor, so a control added or moved later in any part of the window is
// caught.
TEST_F (WindowTextTest, EveryTextOfTheWholeWindowReachesTheTypeFloorInEveryView)
{
    main->players().loadStrip (0, wav ("pad.wav").getFullPathName(), true);
    main->players().loadStrip (3, wav ("kick.wav").getFullPathName(), true);
    ASSERT_TRUE (main->sounds().loadSynthPreset (2, "PAD"));
    main->stripRow (1).controlRow().chooseMode (kobu::ModeKit);
    main->getMixer().stateOf (2).fx.setKind (0, kobu::FxComp);
    putTracksOn ({ 4, 5 });
    settle();
    ASSERT_EQ (main->getWidth(), 1420);

    const auto under = [&] (const juce::String& view) {
        main->resized();
        juce::StringArray found;
        for (const auto& t : kobu::test::drawnTexts (*main))
            if (t.ink < theme::kCapitalsFloor)
                found.add (t.component + " at " + t.area.toString() + ": \"" + t.text + "\" at height "
                           + juce::String (t.height));
        EXPECT_TRUE (found.isEmpty()) << view << ", under the floor:\n" << found.joinIntoString ("\n");
    };
    const auto editWindowOnEachRow = [&] (const juce::String& where) {
        for (const int row : { 0, 1, 2, 3, 4 })
        {
            main->editDock().openEditWindow (row);
            main->decks().syncDecks();
            under ("the edit window on row " + juce::String (row) + where);
        }
        main->editDock().closeEditWindow();
    };

    under ("the rows");
    main->stripRow (0).showRoll (true);
    under ("the rows, the first showing its roll");
    editWindowOnEachRow ({});
    main->stripRow (0).showRoll (false);

    main->openMixer();
    under ("the mixer");
    main->openFxEditor (2, 0, main->getLocalBounds().withSizeKeepingCentre (40, 20));
    under ("the mixer with an effect's editor open");
    main->closeFxEditor();
    main->closeMixer();

    main->toggleCreatePanel();
    settle();
    under ("the CREATE drawer");
    main->toggleCreatePanel();
    settle();
    auto& fx = main->getMasterFxBar();
    for (const int device : { 0, 1, 2, 3 })
    {
        fx.openMore (device);
        under ("the MORE panel of master effect " + juce::String (device));
    }
    for (const int eq : { 0, 1 })
    {
        fx.openEq (eq);
        under ("colour EQ " + juce::String (eq));
    }
    fx.openEq (-1);
    main->getSharePanel().setVisible (true);
    under ("the share panel");
    main->getSharePanel().setVisible (false);
    main->midi().setMapMode (true);
    under ("the MIDI map");
    main->midi().setMapMode (false);
    main->guide().startGuide();
    settle();
    under ("the guide");

    main->openSamples();
    under ("the samples panel");
    main->getSamplesPanel().setMapView (true);
    under ("the samples panel's map");
    main->getSamplesPanel().setMapView (false);
    main->toggleSamples();
    main->toggleScenesPanel();
    under ("the scenes panel");
    main->toggleScenesPanel();
    main->openTracksView();
    under ("the tracks view");
    editWindowOnEachRow (", beside the tracks view");
}
} // namespace


namespace
{
/** The visible components of a type under the top component. */
template <typename T> std::vector<T*> visibleOf (juce::Component& top)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* t = dynamic_cast<T*> (child))
                found.push_back (t);
            walk (*child);
        }
    };
    walk (top);
    return found;
}

// A track on a plain and a mirrored row: its deck view with the ruler's
// tags, the pads (START, bars, + SET), the deck controls (QUANT, LOOP, ½,
// BARS, ×2, the jumps, JUMP, the clock's BAR and LEFT, STRETCH, CUE), with
// the edit window closed and open on the track's TRACK page (the ruler's
// numbers, the zoom label, the overview's tags, the large pads, the deck
// panel and its KEY, LINK and MASTER), full width and beside the tracks
// view, the grid edit open in the row and in the edit window, full width
// and in the narrow rows beside the samples panel and the tracks view, and
// a track still being read. Every word reads at the floor and fits its
// control; no face leaves its row, no control of a face or of the deck
// controls leaves it or lies over another, and the grid edit's labels lie
// inside their face and over none of its widgets.
TEST_F (WindowTextTest, TheTrackPlayerReadsAtTheTypeFloorAndNothingLiesOverItsWords)
{
    putTracksOn ({ 4, 5 });
    auto& window = main->editDock().getEditWindow();
    enum class Beside { nothing, tracks, samples };
    struct Case
    {
        const char* name;
        Beside beside;
        bool editWindow, gridEdit, reading;
        std::vector<const char*> words;
    };
    const std::vector<const char*> gridWords { "THE1?BEAT", "FINE", "BPM", "124.00", "RESET" };
    const std::vector<Case> cases {
        { "the rows", Beside::nothing, false, false, false,
          { "QUANT", "BAR", "LOOP", "BARS", "JUMP", "32", "LEFT", "1.1", "STRETCH", "TS", "CUE", "START", "SET", "33" } },
        { "the edit window open", Beside::nothing, true, false, false,
          { "QUANT", "LOOP", "BARS", "JUMP", "LEFT", "EDIT", "CUE", "KEY", "LINK", "MASTER", "8BARS", "SETHERE",
            "BAR33", "32BARS", "STRETCH" } },
        { "the grid edit open", Beside::nothing, false, true, false, gridWords },
        { "the grid edit open, the edit window open", Beside::nothing, true, true, false, gridWords },
        { "still being read", Beside::nothing, false, false, true, { "READINGTHETRACK" } },
        { "beside the samples panel", Beside::samples, false, false, false,
          { "QUANT", "BAR", "LOOP", "BARS", "JUMP", "CUE", "33" } },
        { "beside the samples panel, the edit window open", Beside::samples, true, false, false,
          { "QUANT", "JUMP", "EDIT", "CUE", "KEY", "MASTER", "8BARS" } },
        { "beside the samples panel, the grid edit open", Beside::samples, false, true, false, gridWords },
        { "beside the samples panel, the grid edit and the edit window open", Beside::samples, true, true, false,
          gridWords },
        { "beside the tracks view", Beside::tracks, false, false, false, { "QUANT", "BAR", "LOOP", "BARS", "CUE" } },
        { "beside the tracks view, the edit window open", Beside::tracks, true, false, false,
          { "QUANT", "JUMP", "EDIT", "CUE", "KEY", "MASTER", "8BARS" } },
        { "beside the tracks view, the grid edit open", Beside::tracks, false, true, false, gridWords },
        { "beside the tracks view, the grid edit and the edit window open", Beside::tracks, true, true, false,
          gridWords },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.beside == Beside::tracks)
            main->openTracksView();
        else if (c.beside == Beside::samples)
            main->openSamples();
        else if (main->getSamplesPanel().isVisible())
            main->toggleSamples();
        if (c.editWindow)
            main->editDock().openEditWindow (4);
        else
            main->editDock().closeEditWindow();
        main->decks().syncDecks();
        settle(); // the faces' lamps follow their decks on the window's timer
        main->resized();
        auto* full = window.trackFaceView();
        if (c.editWindow)
        {
            ASSERT_TRUE (window.isVisible());
            ASSERT_NE (full, nullptr);
            ASSERT_TRUE (full->isVisible()) << "the TRACK page shows the track's face";
        }
        auto& rowFace = main->stripRow (5).trackFaceView();
        for (auto* face : { &rowFace, full })
            if (face != nullptr)
                face->setGridEdit (c.gridEdit);
        if (c.gridEdit)
        {
            ASSERT_TRUE (rowFace.isGridEditOn());
            ASSERT_TRUE (! c.editWindow || full->isGridEditOn());
        }
        if (c.reading)
        {
            auto state = rowFace.shownState();
            state.reading = true;
            state.readProgress = 0.5f;
            rowFace.setState (state);
        }

        std::vector<juce::Rectangle<int>> deck;
        for (auto* face : visibleOf<kobu::ui::TrackFace> (*main))
        {
            deck.push_back (main->getLocalArea (face, face->getLocalBounds()));
            childrenApart (*face, juce::String (c.name) + ", a face");
            EXPECT_TRUE (face->getParentComponent()->getLocalBounds().contains (face->getBounds()))
                << c.name << ": a face at " << face->getBounds().toString() << " runs out of its row";
            if (face->isGridEditOn())
                for (int k = 0; k < 3; ++k)
                {
                    EXPECT_TRUE (face->getLocalBounds().contains (face->gridLabelBox (k)))
                        << c.name << ": the grid edit's label " << k << " at " << face->gridLabelBox (k).toString()
                        << " runs out of its face, " << face->getLocalBounds().toString();
                    for (auto* child : face->getChildren())
                        if (child->isVisible() && child != &face->deckView() && child != &face->trackView())
                        {
                            EXPECT_FALSE (face->gridLabelBox (k).intersects (child->getBounds()))
                                << c.name << ": the grid edit's label " << k << " lies over " << child->getBounds().toString();
                        }
                }
        }
        for (auto* controls : visibleOf<kobu::ui::DeckControls> (*main))
        {
            deck.push_back (main->getLocalArea (controls, controls->getLocalBounds()));
            childrenApart (*controls, juce::String (c.name) + ", the deck controls");
        }
        if (c.editWindow)
        {
            auto& pitch = *window.controlRow().pitchBlock;
            ASSERT_TRUE (pitch.isVisible());
            deck.push_back (main->getLocalArea (&pitch, pitch.getLocalBounds()));
            childrenApart (pitch, juce::String (c.name) + ", the key block");
        }
        ASSERT_FALSE (deck.empty());

        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (*main))
        {
            if (! inside (t.area, deck))
                continue;
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            EXPECT_LE (theme::textWidth (theme::mono (t.height, juce::Font::bold), t.text), (float) t.area.getWidth())
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" is cut";
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("|");
        for (const char* word : c.words)
            EXPECT_TRUE (seen.contains (word) || read.contains (word))
                << "\"" << word << "\" is read in " << read;
        kobu::test::dumpPicture (kobu::test::snapshot (*main), juce::String ("track-player-") + c.name);

        if (c.reading)
        {
            auto state = rowFace.shownState();
            state.reading = false;
            rowFace.setState (state);
        }
    }
}
} // namespace

namespace
{
// A synth row's face in windows larger than the default, from the least
// that shows its page beside the macros (1774 x 1000 for these patches) to
// 3840 x 2160, with the rows full width, under the edit window, with an
// EDIT row open and beside the tracks view: wherever the face shows its
// page, its tabs, macro words, choices, captions, knob words and badges
// read at the floor, whole (none ends in an ellipsis or leaves the
// component that draws it), and the face lies whole in its row.
TEST_F (WindowTextTest, ASynthRowsPagesReachTheTypeFloorInEveryWindowThatShowsThem)
{
    for (const int row : { 0, 1 })
        ASSERT_TRUE (main->sounds().loadSynthPreset (row, "PAD"));
    settle();
    const auto check = [&] (const juce::String& where) {
        main->resized();
        int shown = 0;
        for (const int r : { 0, 1 })
        {
            auto& strip = main->stripRow (r);
            auto& face = strip.synthFaceView();
            if (! face.isVisible() || ! face.geometry().pageShown)
                continue;
            ++shown;
            EXPECT_TRUE (strip.getLocalBounds().contains (face.getBounds())) << where << ", row " << r << ": the face is cut";
            for (const int page : { 0, 1, 2, 3 })
            {
                face.selectPage (page);
                for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (face)))
                {
                    const auto text = where + ", row " + juce::String (r) + ", page " + juce::String (page) + ": \""
                                      + t.text + "\" of " + t.component;
                    EXPECT_GE (t.ink, theme::kCapitalsFloor) << text << " at height " << t.height;
                    EXPECT_FALSE (t.text.contains ("...") || t.text.contains ("?")) << text << " is cut";
                    EXPECT_TRUE (t.area.toFloat().contains (t.inkArea)) << text << " leaves " << t.area.toString();
                }
            }
            face.selectPage (0);
        }
        return shown;
    };
    for (const auto& [w, h] : { std::pair { 1774, 1000 }, { 1920, 1080 }, { 1920, 1200 }, { 2560, 1440 }, { 3840, 2160 } })
    {
        const juce::String size = juce::String (w) + " x " + juce::String (h);
        main->setSize (w, h);
        EXPECT_EQ (check (size), 2) << size << ": both rows show their pages";
        main->editDock().openEditWindow (0);
        check (size + ", the edit window open");
        main->editDock().closeEditWindow();
        main->stripRow (0).setEditRowOpen (true);
        check (size + ", an EDIT row open");
        main->stripRow (0).setEditRowOpen (false);
        main->openTracksView();
        check (size + ", beside the tracks view");
        main->openSamples();
        main->toggleSamples();
    }
}
} // namespace
