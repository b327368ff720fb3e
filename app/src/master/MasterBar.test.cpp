// The master bar without a window: screen tabs and MIX, CLICK and its level,
// the row of cells, play and the transport look, the dropped-block note, the
// key spelling and the AUTO lamp.

#include "MasterBar.h"
#include "common/DragPayloads.h"

#include "look/GrabCursor.h"
#include "midi/MapRegistry.h"
#include "scenes/ScenesPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/Diagnostics.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::KeyAuto;
using kobu::ui::MapRegistry;
using kobu::ui::MasterBar;
using kobu::ui::DragPayloads;
using kobu::ui::ScenesPanel;

// Calls the mouse handlers directly, so whether the component is enabled, what lies on top of it
// and its hitTest play no part. Press and release share one point: the second argument of mouseAt
// is where the pointer is, the third where it was pressed.
void click (juce::Component& c, juce::Point<int> p)
{
    c.mouseDown (mouseAt (c, p, p));
    c.mouseUp (mouseAt (c, p, p));
}

void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre()); }

// Counts by searching again from one character after the last hit, so overlapping hits count too:
// "aa" occurs twice in "aaa".
int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;
    return n;
}

// Builds a bar on a real transport and logs its callbacks as text in one list, so that a test can
// check their order across different callbacks as well as their number. An empty list proves that
// a setter stayed silent.
class MasterBarTest : public kobu::test::UiTest
{
protected:
    // Declared before the bar, which keeps a reference to it, so the transport also outlives the
    // bar when the members are destroyed.
    kobu::Transport transport;
    std::unique_ptr<MasterBar> bar;
    std::vector<juce::String> events;

    void SetUp() override
    {
        UiTest::SetUp();
        bar = std::make_unique<MasterBar> (transport);
        // As the desktop main component builds it: SAMPLES and TRACKS, no SETUP.
        bar->setSettingsVisible (false);
        // 1420 is past kWideFrom (1240), so by default the tests see the wide row with its OCT
        // cell.
        bar->setBounds (0, 0, 1420, 53);
        bar->onScreen = [this] (int s) { events.push_back ("screen " + juce::String (s)); };
        bar->onScreenTab = [this] (int s) { events.push_back ("tab " + juce::String (s)); };
        bar->onClickToggle = [this] (bool on) { events.push_back (on ? "click on" : "click off"); };
        bar->onKeyAuto = [this] (bool on) { events.push_back (on ? "auto on" : "auto off"); };
        // Logged as old>new, so a change from C to G reads "key 0>7".
        bar->onKeyChange = [this] (int a, int b) { events.push_back ("key " + juce::String (a) + ">" + juce::String (b)); };
        bar->onBuild = [this] (const juce::String& s) { events.push_back ("build " + s); };
    }

    void TearDown() override
    {
        // The bar goes while the transport, the event list its callbacks write to and the base
        // fixture's set-up all still exist.
        bar.reset();
        UiTest::TearDown();
    }

    // Returns the three lights together, so one comparison also catches a second tab that stayed
    // lit.
    std::vector<bool> litTabs() const
    {
        return { bar->screenTabA.isActive(), bar->screenTabB.isActive(), bar->screenTabC.isActive() };
    }
};

// ---- tabs, MIX and CLICK ---------------------------------------------------------------

TEST_F (MasterBarTest, ScreenTabsCallBackAndLightOnlyThroughTheScreen)
{
    // A new bar shows screen 0, so A is lit before any press.
    EXPECT_EQ (litTabs(), (std::vector<bool> { true, false, false }));
    click (bar->screenTabB);
    // The press is reported before the screen change it causes. The two callbacks are separate
    // because a press on the tab already shown still has to reach the main component.
    EXPECT_EQ (events, (std::vector<juce::String> { "tab 1", "screen 1" }));
    events.clear();
    click (bar->screenTabB);
    EXPECT_EQ (events, (std::vector<juce::String> { "tab 1" })) << "the shown screen only reports the press";
    EXPECT_EQ (litTabs(), (std::vector<bool> { false, true, false }));

    events.clear();
    // Opening the mixer darkens all three tabs but leaves the chosen screen alone, so closing it
    // can light the right tab again.
    bar->setMixerOpen (true);
    EXPECT_TRUE (bar->mixTab.isActive());
    EXPECT_EQ (litTabs(), (std::vector<bool> { false, false, false }));
    // The screen changes behind the open mixer. The callback comes at once; the light for C waits
    // until the mixer closes.
    bar->setScreen (2);
    EXPECT_EQ (events, (std::vector<juce::String> { "screen 2" }));
    EXPECT_EQ (bar->screenShown(), 2);
    EXPECT_EQ (litTabs(), (std::vector<bool> { false, false, false })) << "no tab lights while the mixer shows";
    bar->setMixerOpen (false);
    EXPECT_FALSE (bar->mixTab.isActive());
    EXPECT_EQ (litTabs(), (std::vector<bool> { false, false, true }));

    events.clear();
    // 3 and -1 are outside 0..2 and 2 is the screen already shown, so all three calls fall through
    // without a callback.
    for (const int s : { 3, -1, 2 })
        bar->setScreen (s);
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (bar->screenShown(), 2);
}

TEST_F (MasterBarTest, TheTabsOnlyReportTheirPresses)
{
    int samples = 0, tracks = 0, mixer = 0;
    bar->onSamples = [&] { ++samples; };
    bar->onTracks = [&] { ++tracks; };
    bar->onMixer = [&] { ++mixer; };
    click (bar->samplesTab);
    click (bar->tracksTab);
    click (bar->mixTab);
    // Sum and product together pin each counter to 1. One callback fired three times would also
    // give the sum 3, but the product 0.
    EXPECT_EQ (samples + tracks + mixer, 3);
    EXPECT_EQ (samples * tracks * mixer, 1);
    // A press does not light these tabs by itself. Their light is state that the main component
    // pushes back with setSamplesLit, setTracksLit and setMixerOpen.
    EXPECT_FALSE (bar->samplesTab.isActive() || bar->tracksTab.isActive() || bar->mixTab.isActive());
    EXPECT_EQ (bar->mixTab.getTooltip(), juce::String::fromUTF8 ("Mixer \xe2\x80\x94 \xe2\x8c\x83M"));
    EXPECT_EQ (bar->samplesTab.getTooltip(), juce::String::fromUTF8 ("Samples \xe2\x80\x94 \xe2\x8c\x83L"));
}

// The pill flips its own state and label before any answer from outside, while setClick sets the
// same look silently, so pushing the state back cannot echo.
TEST_F (MasterBarTest, ClickFlipsAndRelabelsAndTheLevelReadsTruncatedPercent)
{
    click (bar->clickPill);
    EXPECT_EQ (bar->clickPill.getText(), "ON");
    click (bar->clickPill);
    EXPECT_EQ (bar->clickPill.getText(), "OFF");
    EXPECT_EQ (events, (std::vector<juce::String> { "click on", "click off" }));

    bar->setClick (true);
    EXPECT_TRUE (bar->clickPill.isActive());
    EXPECT_EQ (bar->clickPill.getText(), "ON");
    EXPECT_EQ (events.size(), 2u) << "setClick never calls back";

    // 0.999 is 99.9 percent; rounding would show 100% for a level that is not quite full.
    EXPECT_EQ (bar->clickLevel.textFromValue (0.999f), "99%");
    EXPECT_EQ (bar->clickLevel.textFromValue (0.5f), "50%");
    std::vector<float> levels;
    bar->onClickLevel = [&] (float v) { levels.push_back (v); };
    // The second argument asks for the change callback, so this takes the path of a hand edit.
    bar->clickLevel.setValue (0.25f, true);
    EXPECT_EQ (levels, (std::vector<float> { 0.25f }));
}

// ---- the row -----------------------------------------------------------------------------

TEST_F (MasterBarTest, TheLevelKnobSitsInItsCellUnderTheCaption)
{
    // One width on either side of kWideFrom, since the chord screen and the OCT cell change there
    // and shift the cells of the row.
    for (const int w : { 1100, 1420 })
    {
        bar->setSize (w, 53);
        const auto knob = bar->clickLevel.getBounds();
        EXPECT_EQ (knob.getWidth(), 34) << w;
        EXPECT_EQ (knob.getHeight(), 34) << w;
        EXPECT_EQ (knob.getY(), 14) << w;
        // For "level" cellArea answers with the knob's own bounds, which are laid out within the
        // cell and not equal to it.
        EXPECT_EQ (bar->cellArea ("level"), knob) << w;
        const auto cell = bar->cellInner ("level");
        EXPECT_EQ (knob.getCentreX(), cell.getCentreX()) << w;
    }
}

struct RowCase
{
    // The bar's width, followed by what the row should make of it. The chord screen's number is 2
    // px less than its component's width, which the test adds back.
    int width;
    bool settings;
    int prompt;
    int chordScreen;
    bool octave;
};

// The prompt takes the slack. From 1100 to 1239 it grows by the full 139 px, 162 to 301. At 1240
// the chord screen takes 100 px more and OCT appears, so the prompt falls to 165, then grows again
// by 180 to reach 345 at 1420. SETUP in place of SAMPLES and TRACKS frees 77 px, 162 to 239. At
// 800 nothing is left and the width stops at 0 instead of going negative.
TEST_F (MasterBarTest, TheRowGivesThePromptWhatTheFixedCellsLeave)
{
    const RowCase cases[] = {
        { 1100, false, 162, 206, false },
        { 1100, true, 239, 206, false },
        { 1239, false, 301, 206, false },
        { 1240, false, 165, 306, true },
        { 1420, false, 345, 306, true },
        { 800, false, 0, 206, false },
    };
    for (const auto& c : cases)
    {
        // The second case keeps the width of the first, and setSize with an unchanged size causes
        // no resized(). The new cells therefore have to come from this call or from layoutRow
        // below.
        bar->setSettingsVisible (c.settings);
        bar->setSize (c.width, 53);
        EXPECT_EQ (bar->layoutRow(), c.prompt) << c.width << " " << c.settings;
        EXPECT_EQ (bar->chordScreen().getWidth(), c.chordScreen + 2) << c.width;
        EXPECT_EQ (bar->cellArea ("OCT").isEmpty(), ! c.octave) << c.width;
        EXPECT_EQ (bar->octaveBounds().isEmpty(), ! c.octave) << c.width;
        EXPECT_EQ (bar->samplesTab.isVisible(), ! c.settings);
        EXPECT_EQ (bar->tracksTab.isVisible(), ! c.settings);
        EXPECT_EQ (bar->cells().contains ("SETUP"), c.settings);
        EXPECT_EQ (bar->cells().contains ("SAMPLES"), ! c.settings);
    }
    bar->setSettingsVisible (false);
    bar->setSize (1420, 53);
    // A name not in the row gives an empty rectangle, which is also how a caller can tell that OCT
    // is absent from a narrow row.
    EXPECT_TRUE (bar->cellArea ("nothing").isEmpty());
    EXPECT_TRUE (bar->cellInner ("nothing").isEmpty());
    EXPECT_EQ (bar->cellInner ("BPM"), kobu::ui::RowLayout::inner (bar->cellArea ("BPM")));
    EXPECT_EQ (bar->bpmField.getBounds(), bar->cellArea ("BPM"));
    // The caption strip is 10 px high and starts 3 px below the top of the inner cell. The tempo
    // field fills the whole cell, so the two overlap; the grip cover exists for that reason.
    EXPECT_EQ (bar->bpmCaptionBounds(), bar->cellInner ("BPM").withHeight (10).translated (0, 3));
    // MIX ends exactly at the bar's right edge, so the widths of all cells add up without a gap or
    // an overrun.
    EXPECT_EQ (bar->cellArea ("MIX").getRight(), bar->getWidth());
}

TEST_F (MasterBarTest, TheHintFollowsTheWidth)
{
    // 1239 and 1240 are the last narrow and the first wide width; an off-by-one in the comparison
    // would fail here.
    bar->setSize (1239, 53);
    EXPECT_EQ (bar->promptBar.hint, juce::String::fromUTF8 ("describe the track\xe2\x80\xa6"));
    bar->setSize (1240, 53);
    EXPECT_EQ (bar->promptBar.hint, juce::String::fromUTF8 ("describe the track you want\xe2\x80\xa6"));
    // The hint is held twice, in the prompt bar and as the editor's placeholder, and a resize has
    // to update both.
    EXPECT_EQ (bar->promptBar.editor.getTextToShowWhenEmpty(), bar->promptBar.hint);
}

TEST_F (MasterBarTest, OctaveTexts)
{
    EXPECT_EQ (kobu::ui::octaveText (0), "0");
    EXPECT_EQ (kobu::ui::octaveText (1), "+1");
    // The literal is split because a hex escape takes in every hex digit that follows: with the 2
    // in the same literal, \x92 and 2 would be read as one escape.
    EXPECT_EQ (kobu::ui::octaveText (-2), juce::String::fromUTF8 ("\xe2\x88\x92") + "2");
    bar->setOctave (-2);
    EXPECT_EQ (bar->octaveShown(), -2);
}

// ---- transport -------------------------------------------------------------------------------

TEST_F (MasterBarTest, PlayStopsWithALogLineAndStartsWithout)
{
    // The first click starts the transport and must leave no "transport:" line; the second stops
    // it and must leave exactly one.
    click (bar->playButton);
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_FALSE (kobu::readDiagnostics().contains ("transport:"));
    click (bar->playButton);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (occurrences (kobu::readDiagnostics(), "transport: stopped by the bar's play button"), 1);
    EXPECT_TRUE (events.empty()) << "play calls no callback";
}

TEST_F (MasterBarTest, RefreshShowsTheBeatAndNoneDuringThePreRoll)
{
    // Stopped, the beat is -1, the value for no beat lit.
    bar->refreshTransport();
    EXPECT_FALSE (bar->playButton.playing);
    EXPECT_EQ (bar->playButton.beat, -1);

    transport.setPlaying (true);
    // Rounded up so that a whole multiple never falls just short of its beat. At 48 kHz and 124
    // BPM a beat is 23225.8 samples: 7 × 23226 lies just past beat 7, while 7 × 23225 would still
    // be in beat 6.
    const auto beat = (int64_t) std::ceil (transport.samplesPerBeat());
    struct Case
    {
        int64_t position;
        int beat;
    };
    // The beat is the count of whole beats modulo 4: 6 gives 2 and 7 gives 3. Any position below 0
    // is pre-roll and gives -1, also at whole beats and beyond a full bar, where a plain division
    // or remainder could yield a valid looking beat.
    for (const auto& c : { Case { -beat / 2, -1 }, Case { -3 * beat, -1 }, Case { -4 * beat - 1, -1 }, Case { 0, 0 }, Case { beat + 10, 1 },
             Case { 6 * beat + 1, 2 }, Case { 7 * beat, 3 } })
    {
        transport.setPosition (c.position);
        // The bar polls: a new position shows only after the next refresh.
        bar->refreshTransport();
        EXPECT_TRUE (bar->playButton.playing);
        EXPECT_EQ (bar->playButton.beat, c.beat) << c.position;
        EXPECT_EQ (bar->playButton.beatCount, 4);
    }
    transport.setPlaying (false);
    bar->refreshTransport();
    EXPECT_FALSE (bar->playButton.playing);
    EXPECT_EQ (bar->playButton.beat, -1);
}

TEST_F (MasterBarTest, RefreshRepaintsOnlyOnAChange)
{
    bar->refreshTransport();
    // The first refresh may repaint to settle the look, so the counts below are taken relative to
    // this one.
    const int settled = bar->transportRepaints();
    // 120 calls are one second of the bar's normal polling, and none may cost a repaint while
    // nothing changes.
    for (int i = 0; i < 120; ++i)
        bar->refreshTransport();
    EXPECT_EQ (bar->transportRepaints(), settled) << "stopped and unchanged";

    transport.setPlaying (true);
    bar->refreshTransport();
    // Starting changes both the play state and the lit beat, yet costs a single repaint.
    EXPECT_EQ (bar->transportRepaints(), settled + 1) << "the play look";
    bar->refreshTransport();
    EXPECT_EQ (bar->transportRepaints(), settled + 1);
    // The cast drops the fraction and the 1 steps over the border: 23225.8 becomes 23226, the
    // first sample of beat 1.
    transport.setPosition ((int64_t) transport.samplesPerBeat() + 1);
    bar->refreshTransport();
    EXPECT_EQ (bar->transportRepaints(), settled + 2) << "the beat";
}

TEST_F (MasterBarTest, TheTempoFieldWritesTheTransportAndFollowsIt)
{
    EXPECT_FLOAT_EQ (bar->bpmField.value, 124.0f);
    EXPECT_EQ (bar->bpmField.numberText(), "124.0");
    EXPECT_TRUE (bar->bpmField.hasDefault);
    EXPECT_FLOAT_EQ (bar->bpmField.defaultValue, 124.0f);
    bar->bpmField.setValue (131.5f, true);
    // The edit arrives as the transport's pending tempo, so that is what is read here rather than
    // tempo(). 131.5 is exact in a float, which lets the doubles be compared without a tolerance.
    EXPECT_DOUBLE_EQ (transport.getPendingTempo(), 131.5);
    EXPECT_TRUE (events.empty());
}

// Sync has to turn play and tempo off in two ways, by disabling the components and by setting
// their dimmed and muted looks. Clearing it has to bring them back.
TEST_F (MasterBarTest, SyncTakesTheMouseFromPlayAndTempo)
{
    EXPECT_EQ (bar->bpmCaption(), "MASTER BPM");
    bar->setSync (true);
    EXPECT_FALSE (bar->playButton.isEnabled());
    EXPECT_FALSE (bar->bpmField.isEnabled());
    EXPECT_TRUE (bar->playButton.dimmed);
    EXPECT_TRUE (bar->bpmField.muted);
    EXPECT_EQ (bar->bpmCaption(), "SYNC");
    // The grip needs the scenes panel open and sync off. The open state is remembered under sync,
    // so the grip returns below without a second setScenesOpen.
    bar->setScenesOpen (true);
    EXPECT_FALSE (bar->gripOn()) << "no grip while following an outside clock";
    bar->setSync (false);
    EXPECT_TRUE (bar->playButton.isEnabled());
    EXPECT_TRUE (bar->gripOn());
}

// ---- audio state and notes -------------------------------------------------------------------

TEST_F (MasterBarTest, DroppedBlocksOverrideTheNoteWithTheCountTheEngineHas)
{
    bar->setNote ("saved take.wav", theme::mint);
    EXPECT_EQ (bar->promptBar.note, "saved take.wav");
    EXPECT_EQ (bar->promptBar.noteColour, theme::mint);
    EXPECT_TRUE (bar->promptBar.noteDot);

    // A dropped count takes over the note line but not the stored note, which is what makes the
    // way back to it possible.
    bar->setAudioState (3, "device A");
    EXPECT_EQ (bar->promptBar.note, "DROPPED 3");
    EXPECT_EQ (bar->promptBar.noteColour, theme::red);
    // The new note is stored although the line goes on showing the count; it comes up further
    // down, once the count is 0.
    bar->setNote ("another note", theme::amber);
    EXPECT_EQ (bar->promptBar.note, "DROPPED 3") << "whatever note is set";
    EXPECT_EQ (bar->promptBar.noteColour, theme::red);

    bar->setAudioState (5, "device A");
    EXPECT_EQ (bar->promptBar.note, "DROPPED 5");
    EXPECT_EQ (bar->droppedBlocks(), 5);

    // Back at 0 the line shows the latest note, "another note", not the one that was visible when
    // the drops began.
    bar->setAudioState (0, "device B");
    EXPECT_EQ (bar->promptBar.note, "another note");
    EXPECT_EQ (bar->promptBar.noteColour, theme::amber);
    EXPECT_EQ (bar->deviceInfo(), "device B");

    // An empty text clears the note and its dot, whatever colour comes with it.
    bar->setNote ({}, theme::amber);
    EXPECT_TRUE (bar->promptBar.note.isEmpty());
    EXPECT_FALSE (bar->promptBar.noteDot);
}

TEST_F (MasterBarTest, TheBuildButtonAndReturnHandTheBriefOn)
{
    bar->setPromptText ("dark disco");
    EXPECT_TRUE (events.empty()) << "setting the text is no change message";
    // The button carries no text of its own, so the brief comes from the prompt at the time of the
    // click.
    bar->buildButton.onClick();
    int settings = 0;
    bar->onCreateSettings = [&] { ++settings; };
    bar->buildButton.onSettings();
    // Submitting hands over the text it is given. The prompt still holds "dark disco", yet "typed"
    // is what gets built.
    bar->promptBar.onSubmit ("typed");
    EXPECT_EQ (events, (std::vector<juce::String> { "build dark disco", "build typed" }));
    EXPECT_EQ (settings, 1);
    EXPECT_TRUE (bar->isBuildOrSnapshot (&bar->buildButton));
    EXPECT_TRUE (bar->isBuildOrSnapshot (&bar->snapshotButton));
    // Null is a valid question with the answer false, so a caller can pass on a focused component
    // that may not exist.
    EXPECT_FALSE (bar->isBuildOrSnapshot (nullptr));
    EXPECT_TRUE (bar->isInPrompt (&bar->promptBar.editor));
    EXPECT_FALSE (bar->isInPrompt (&bar->buildButton));
    bar->setCreateSettingsOpen (true);
    EXPECT_TRUE (bar->buildButton.settingsOpen);
    bar->setCreateSettingsBadge (true);
    EXPECT_TRUE (bar->buildButton.settingsMarked);
}

// ---- key -----------------------------------------------------------------------------------------

struct SpellCase
{
    int key;
    // Index into the five names below: 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian.
    int scale;
    bool flats;
};

TEST_F (MasterBarTest, KeyNamesSpellWithFlatsOrSharpsToSuitTheKey)
{
    // Both lists are indexed by pitch class and differ only at 1, 3, 6, 8 and 10, so respelling
    // never moves an entry.
    const juce::StringArray flatNames { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const juce::StringArray sharpNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The spelling follows the key signature, not the tonic alone. D major has two sharps and D
    // mixolydian one; D minor has one flat and D phrygian two. D dorian has neither and counts as
    // a flat key here.
    std::vector<SpellCase> cases {
        { 5, 1, true }, { 5, 2, true }, { 4, 0, false },                   // F major, F dorian, E minor
        { 2, 1, false }, { 2, 4, false }, { 2, 0, true }, { 2, 2, true }, { 2, 3, true }, // D
    };
    // B has a signature of sharps in all five scales, from one in phrygian to five in major.
    for (int s = 0; s < 5; ++s)
        cases.push_back ({ 11, s, false }); // B in every scale
    const char* scales[] = { "minor", "major", "dorian", "phrygian", "mixolydian" };
    for (const auto& c : cases)
    {
        bar->showKey (c.key, scales[c.scale]);
        // The whole list is respelled, not just the chosen entry, so the open menu and the field
        // agree.
        EXPECT_EQ (bar->keyField.items, c.flats ? flatNames : sharpNames) << c.key << " " << scales[c.scale];
        EXPECT_EQ (bar->keyField.selectedIndex, c.key);
        EXPECT_EQ (bar->scaleName(), scales[c.scale]);
    }
    EXPECT_TRUE (events.empty()) << "showKey calls nothing";
}

TEST_F (MasterBarTest, ShowKeyWrapsThePitchAndKeepsAnUnknownScale)
{
    bar->setKeyAuto (true);
    // -1 wraps to 11, where the % of C++ alone would give -1, an index outside the list. The scale
    // name is matched without regard to case or surrounding spaces.
    bar->showKey (-1, "Major ");
    EXPECT_EQ (bar->key(), 11);
    EXPECT_EQ (bar->keyField.currentText(), "B");
    EXPECT_EQ (bar->scaleName(), "major");
    // 14 wraps to 2. The unknown scale does not reject the call: the pitch changes and the scale
    // stays major.
    bar->showKey (14, "lydian");
    EXPECT_EQ (bar->key(), 2);
    EXPECT_EQ (bar->keyField.currentText(), "D");
    EXPECT_EQ (bar->scaleName(), "major");
    EXPECT_TRUE (bar->keyAuto.on) << "AUTO untouched";
    EXPECT_TRUE (events.empty());
}

TEST_F (MasterBarTest, TouchingKeyOrScaleTakesTheKeyBackFromAuto)
{
    click (bar->keyAuto);
    EXPECT_EQ (events, (std::vector<juce::String> { "auto on" }));
    events.clear();
    // AUTO goes off and is reported before the key change, so the listener hears that the key is
    // the user's before it gets the new one.
    bar->keyField.choose (7);
    EXPECT_EQ (events, (std::vector<juce::String> { "auto off", "key 0>7" }));
    EXPECT_FALSE (bar->keyAuto.on);

    bar->setKeyAuto (true);
    EXPECT_EQ (events.size(), 2u) << "setKeyAuto never calls back";
    events.clear();
    bar->scaleField.choose (1);
    // A scale choice reports no key change, as the pitch class stays the same; releasing AUTO is
    // the one event.
    EXPECT_EQ (events, (std::vector<juce::String> { "auto off" }));
    // The field shows the short name and its tooltip the long one, which is also the form
    // scaleName() gives.
    EXPECT_EQ (bar->scaleField.currentText(), "maj");
    EXPECT_EQ (bar->scaleField.getTooltip(), "SCALE: major");

    events.clear();
    // The old key is 7, left by the first choice: setKeyAuto and the scale change in between did
    // not touch it.
    bar->keyField.choose (2);
    EXPECT_EQ (events, (std::vector<juce::String> { "key 7>2" })) << "with AUTO off only the key change";
}

TEST_F (MasterBarTest, TheKeyFieldStartsAtCMinorAndScrubsAllTwelve)
{
    EXPECT_EQ (bar->key(), 0);
    EXPECT_EQ (bar->scaleName(), "minor");
    EXPECT_EQ (bar->scaleField.currentText(), "min");
    // C minor is a flat key.
    EXPECT_EQ (bar->keyField.items[10], "Bb");
    EXPECT_TRUE (bar->keyField.scrubbable);
    // The scrub range covers all twelve entries, 0 to 11, and a double click goes back to 0, the C
    // that the bar starts with.
    EXPECT_EQ (bar->keyField.lowerIndex(), 0);
    EXPECT_EQ (bar->keyField.upperIndex(), 11);
    EXPECT_EQ (bar->keyField.doubleClickIndex, 0);
}

// ---- the AUTO lamp -------------------------------------------------------------------------------

TEST_F (MasterBarTest, TheLampTooltipsTellWhatTheKeyFollows)
{
    auto& lamp = bar->keyAuto;
    EXPECT_EQ (lamp.getTooltip(), "AUTO: let the MASTER track set the key");
    // AUTO can be on with no MASTER track (number 0), and then the tooltip says why the key does
    // not move.
    bar->setKeyAuto (true);
    EXPECT_EQ (lamp.getTooltip(), "AUTO: no track is MASTER yet - the key stays where it is");
    // The track number counts from 1 and the colour table from 0, so track 3 has the hue at index
    // 2.
    bar->setKeyAutoTrack (3, theme::stripHues[2]);
    EXPECT_EQ (lamp.getTooltip(), "AUTO: the key follows track 3 - touch NOTE or SCALE to take it back");
    // The track number stays set, but an unlit lamp explains what it would do and does not name
    // the track.
    bar->setKeyAuto (false);
    EXPECT_EQ (lamp.getTooltip(), "AUTO: let the MASTER track set the key");
    EXPECT_TRUE (events.empty());
}

TEST_F (MasterBarTest, TheLampTakesNoClickOnItsBorderNorAReleaseOutside)
{
    auto& lamp = bar->keyAuto;
    const int w = lamp.getWidth(), h = lamp.getHeight();
    // More than 3 px wide, so that (1, 1) and (w - 2, h - 2) below are different pixels.
    ASSERT_GT (w, 3);
    // The middle of each of the four edges, each on the 1-px border.
    for (const auto p : { juce::Point<int> (0, h / 2), juce::Point<int> (w - 1, h / 2), juce::Point<int> (w / 2, 0),
             juce::Point<int> (w / 2, h - 1) })
        EXPECT_FALSE (lamp.hitTest (p.x, p.y)) << p.toString();
    EXPECT_TRUE (lamp.hitTest (1, 1));
    EXPECT_TRUE (lamp.hitTest (w - 2, h - 2));

    const juce::Point<int> in (w / 2, h / 2), out (w + 4, h / 2);
    lamp.mouseDown (mouseAt (lamp, in, in));
    // Released 4 px beyond the right edge. This must also disarm the press, or the release inside
    // that follows would count as a click.
    lamp.mouseUp (mouseAt (lamp, out, in));
    EXPECT_FALSE (lamp.on);
    lamp.mouseUp (mouseAt (lamp, in, in));
    EXPECT_FALSE (lamp.on) << "a release without a press";
    EXPECT_TRUE (events.empty());

    // A lamp of 2 × 2 px is all border, so its inner area is empty and it takes no click at all.
    KeyAuto small;
    small.setSize (2, 2);
    EXPECT_FALSE (small.hitTest (1, 1));
    EXPECT_FALSE (small.hitTest (0, 0));
}
// ---- controller targets ----------------------------------------------------------------------

class MasterBarMapTest : public MasterBarTest
{
protected:
    MapRegistry registry;
    int mixer = 0, samples = 0, tracks = 0, snapshot = 0, settings = 0, createSettings = 0;

    void SetUp() override
    {
        MasterBarTest::SetUp();
        // SETUP hides the SAMPLES and TRACKS tabs, yet their targets are registered and work all
        // the same in the tests below.
        bar->setSettingsVisible (true);
        bar->onMixer = [this] { ++mixer; };
        bar->onSamples = [this] { ++samples; };
        bar->onTracks = [this] { ++tracks; };
        bar->onSnapshot = [this] { ++snapshot; };
        bar->onSettings = [this] { ++settings; };
        bar->onCreateSettings = [this] { ++createSettings; };
        bar->registerMapTargets (registry);
    }
};

TEST_F (MasterBarMapTest, EveryControlIsATargetInTheBarsOrder)
{
    using Kind = MapRegistry::Kind;
    struct Row
    {
        const char* id;
        const char* label;
        Kind kind;
    };
    // The registry keeps the order of registration, so this table also fixes the order of the
    // bar's targets.
    const std::vector<Row> rows {
        { "t.play", "PLAY / STOP", Kind::Toggle },       { "t.bpm", "MASTER BPM", Kind::Continuous },
        { "t.key", "KEY", Kind::Continuous },             { "t.scale", "SCALE", Kind::Continuous },
        { "t.keyauto", "KEY AUTO", Kind::Toggle },        { "t.click", "CLICK", Kind::Toggle },
        { "t.clicklevel", "CLICK LEVEL", Kind::Continuous }, { "t.screena", "SCREEN A (1-8)", Kind::Press },
        { "t.screenb", "SCREEN B (9-16)", Kind::Press },  { "t.screenc", "SCREEN C (17-24)", Kind::Press },
        { "t.scenes", "SNAPSHOT", Kind::Toggle },         { "t.mixer", "MIXER", Kind::Toggle },
        { "t.samples", "SAMPLES", Kind::Toggle },         { "t.tracks", "TRACKS", Kind::Toggle },
        { "t.createsettings", "CREATE SETTINGS", Kind::Toggle }, { "t.settings", "SETTINGS", Kind::Press },
        { "t.create", "CREATE", Kind::Press },
    };
    // The offset skips targets that others registered first. The assertion on the size leaves just
    // this lambda when it fails, before the loop could index past the end.
    auto check = [&] (const MapRegistry& r, size_t offset)
    {
        const auto& t = r.targets();
        ASSERT_EQ (t.size(), rows.size() + offset);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& x = t[i + offset];
            EXPECT_EQ (x.id, rows[i].id);
            EXPECT_EQ (x.label, rows[i].label) << rows[i].id;
            EXPECT_EQ (x.group, "TRANSPORT") << rows[i].id;
            EXPECT_EQ (x.kind, rows[i].kind) << rows[i].id;
        }
    };
    check (registry, 0);

    // Registering again, as a rebuilt mapping page does, moves nothing.
    MapRegistry again;
    // A foreign target in front shows that registering again replaces in place: after two rounds
    // there are 1 + 17 targets, not 1 + 34, and the foreign one is still first.
    again.addAction ("x.first", "FIRST", "OTHER", [] {});
    bar->registerMapTargets (again);
    bar->registerMapTargets (again);
    check (again, 1);
    EXPECT_EQ (again.targets().front().id, "x.first");
}

TEST_F (MasterBarMapTest, PlayAndAutoActOnlyAgainstTheirState)
{
    // Toggles read 0.3 as off and 0.7 as on. Off while stopped must not act, as a blind click
    // would start playback.
    registry.set ("t.play", 0.3f);
    EXPECT_FALSE (transport.isPlaying()) << "already stopped";
    registry.set ("t.play", 0.7f);
    EXPECT_TRUE (transport.isPlaying());
    // The value read back is the state, 1 for playing, not the 0.7 that was sent.
    EXPECT_FLOAT_EQ (registry.value ("t.play"), 1.0f);
    registry.set ("t.play", 0.7f);
    EXPECT_TRUE (transport.isPlaying()) << "a second on keeps playing";
    registry.set ("t.play", 0.3f);
    EXPECT_FALSE (transport.isPlaying());
    // One line for the one real stop; the first "off", sent while stopped, logged nothing.
    EXPECT_EQ (occurrences (kobu::readDiagnostics(), "transport: stopped by the bar's play button"), 1);

    // setKeyAuto is silent, so an event after it can only come from the registry.
    bar->setKeyAuto (true);
    registry.set ("t.keyauto", 1.0f);
    EXPECT_TRUE (events.empty()) << "AUTO is on already";
    EXPECT_FLOAT_EQ (registry.value ("t.keyauto"), 1.0f);
    registry.set ("t.keyauto", 0.0f);
    EXPECT_EQ (events, (std::vector<juce::String> { "auto off" }));
    EXPECT_FALSE (bar->keyAutoOn());
}

TEST_F (MasterBarMapTest, CreateBuildsTheTypedBriefOnlyFromHalfWayUp)
{
    // Set after the targets were registered, so the brief has to be read when the target is
    // pressed, not when it was made.
    bar->setPromptText ("slow dub");
    registry.set ("t.create", 0.4f);
    EXPECT_TRUE (events.empty());
    registry.set ("t.create", 0.6f);
    EXPECT_EQ (events, (std::vector<juce::String> { "build slow dub" }));
    registry.set ("t.settings", 1.0f);
    EXPECT_EQ (settings, 1);
}

TEST_F (MasterBarMapTest, TogglesPressOnlyWhenTheLitStateDiffers)
{
    struct Case
    {
        // One toggle target: how the main component would light its widget, and how many presses
        // have come through so far.
        const char* id;
        std::function<void (bool)> light;
        std::function<int()> presses;
    };
    const std::vector<Case> cases {
        { "t.samples", [this] (bool on) { bar->setSamplesLit (on); }, [this] { return samples; } },
        { "t.tracks", [this] (bool on) { bar->setTracksLit (on); }, [this] { return tracks; } },
        { "t.mixer", [this] (bool on) { bar->setMixerOpen (on); }, [this] { return mixer; } },
        { "t.scenes", [this] (bool on) { bar->setScenesOpen (on); }, [this] { return snapshot; } },
        { "t.click", [this] (bool on) { bar->setClick (on); },
          [this] { return (int) std::count_if (events.begin(), events.end(),
                                               [] (const juce::String& e) { return e.startsWith ("click"); }); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.light (false);
        const int before = c.presses();
        registry.set (c.id, 0.2f);
        EXPECT_EQ (c.presses(), before) << "off while off";
        EXPECT_FLOAT_EQ (registry.value (c.id), 0.0f);
        // For the first four targets the press only calls back and the lit state stays off until
        // it is pushed in; the light(true) below plays that part.
        registry.set (c.id, 0.8f);
        EXPECT_EQ (c.presses(), before + 1) << "on while off presses";
        c.light (true);
        EXPECT_FLOAT_EQ (registry.value (c.id), 1.0f);
        registry.set (c.id, 0.9f);
        EXPECT_EQ (c.presses(), before + 1) << "on while on";
        // Switching off uses the same press as switching on. The comparison with the lit state is
        // what keeps a repeated value from undoing the last one.
        registry.set (c.id, 0.1f);
        EXPECT_EQ (c.presses(), before + 2) << "off while on presses";
    }
}

TEST_F (MasterBarMapTest, ScreenTargetsPressTheirTabs)
{
    registry.set ("t.screenb", 1.0f);
    // Below one half, so C is not pressed, while A at exactly 0.5 is.
    registry.set ("t.screenc", 0.3f);
    registry.set ("t.screena", 0.5f);
    EXPECT_EQ (events, (std::vector<juce::String> { "tab 1", "screen 1", "tab 0", "screen 0" }))
        << "as a click: the tab, then the screen";
}

TEST_F (MasterBarMapTest, ValuesSweepTheirWholeRangesAsAHandEditDoes)
{
    registry.set ("t.bpm", 0.0f);
    EXPECT_FLOAT_EQ ((float) transport.getPendingTempo(), bar->bpmField.minValue);
    registry.set ("t.bpm", 1.0f);
    EXPECT_FLOAT_EQ ((float) transport.getPendingTempo(), bar->bpmField.maxValue);

    const int keys = bar->keyField.items.size();
    ASSERT_EQ (keys, 12);
    // Starts at the top because the key is already 0. The log reads "key 0>11", "key 11>0", "key
    // 0>5".
    registry.set ("t.key", 1.0f);
    registry.set ("t.key", 0.0f);
    registry.set ("t.key", 5.2f / 11.0f); // nearest step: F
    EXPECT_EQ (bar->keyField.selectedIndex, 5);
    // Guards the index below: with fewer than three events the unsigned size() - 3 would wrap to a
    // huge number.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events[events.size() - 3], "key 0>11");
    EXPECT_EQ (events.back(), "key 0>5");

    const int scales = bar->scaleField.items.size();
    ASSERT_GT (scales, 2);
    registry.set ("t.scale", 1.0f);
    EXPECT_EQ (bar->scaleField.selectedIndex, scales - 1);
    registry.set ("t.scale", 0.0f);
    EXPECT_EQ (bar->scaleField.selectedIndex, 0);

    // Lies outside the knob's range of 0 to 1, so a callback that never came cannot pass for a
    // level.
    float level = -1.0f;
    bar->onClickLevel = [&] (float v) { level = v; };
    registry.set ("t.clicklevel", 1.0f);
    EXPECT_FLOAT_EQ (level, bar->clickLevel.maxValue);
    registry.set ("t.clicklevel", 0.0f);
    EXPECT_FLOAT_EQ (level, bar->clickLevel.minValue);
}
// ---- drag and drop -------------------------------------------------------------------------------

struct DragHost : public juce::Component, public juce::DragAndDropContainer
{
};

// Puts the bar into a drag container, which a tempo drag needs, and opens the scenes panel, which
// wakes the grip. The helpers play the pointer's part.
class MasterBarDragTest : public MasterBarTest
{
protected:
    DragHost host;
    int hovers = 0;

    void SetUp() override
    {
        MasterBarTest::SetUp();
        host.setBounds (0, 0, 1420, 53);
        host.addAndMakeVisible (*bar);
        bar->setScenesOpen (true);
        bar->onSamplesHover = [this] { ++hovers; };
    }

    void TearDown() override
    {
        // Taken out of the host first, since the base class destroys the bar next.
        host.removeChildComponent (bar.get());
        MasterBarTest::TearDown();
    }

    juce::Point<int> grip() const { return bar->bpmCaptionBounds().getCentre(); }

    // Press and drag as the pointer does: through whatever lies on top there.
    void press (juce::Point<int> at)
    {
        // Finds the topmost component at the point, as the real pointer would. Over the caption
        // this is the cover and not the number field, so the test also proves the stacking order.
        auto* c = bar->getComponentAt (at);
        ASSERT_NE (c, nullptr);
        const auto local = c->getLocalPoint (bar.get(), at);
        c->mouseDown (kobu::test::mouseAt (*c, local, local));
        pressedOn = c;
        pressedAt = local;
    }

    void dragBy (juce::Point<int> d)
    {
        // The offset counts from the press, not from the last drag, so successive calls do not add
        // up. A press has to come first, as it sets the component used here.
        pressedOn->mouseDrag (kobu::test::mouseAt (*pressedOn, pressedAt + d, pressedAt));
    }

    juce::DragAndDropTarget::SourceDetails over (const juce::var& description, juce::Point<int> at)
    {
        return { description, &host, at };
    }

    juce::Point<int> samples() const { return bar->cellArea ("SAMPLES").getCentre(); }

    void waitMs (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        // Runs the message loop in slices of 5 ms instead of sleeping, because the hover's delayed
        // call arrives through that loop.
        while (juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    juce::Component* pressedOn = nullptr;
    juce::Point<int> pressedAt;
};

TEST_F (MasterBarDragTest, TheCaptionStartsOneTempoDragFromSixPixels)
{
    ASSERT_NE (bar->getComponentAt (grip()), &bar->bpmField) << "the caption lies over the tempo field";
    press (grip());
    EXPECT_TRUE (bar->isGripArmed());
    // The distance is the straight line: 3 and 4 make 5, under the 6 px needed. Adding the two
    // would give 7 and start the drag too early.
    dragBy ({ 3, 4 });
    EXPECT_FALSE (bar->hasTempoDragStarted()) << "5 pixels";
    dragBy ({ 6, 0 });
    EXPECT_TRUE (bar->hasTempoDragStarted());
    // The description is made from the tempo at the moment of asking.
    EXPECT_DOUBLE_EQ (DragPayloads::draggedBpm (bar->tempoDragDescription()), 124.0);
    EXPECT_DOUBLE_EQ (transport.tempo(), 124.0) << "dragging the caption is no tempo edit";

    press (grip());
    EXPECT_FALSE (bar->hasTempoDragStarted()) << "a new press, a new drag";
    const auto below = juce::Point<int> (grip().x, bar->bpmCaptionBounds().getBottom() + 8);
    // Sent straight to the bar, since press() would hand it to the number field lying there. It
    // has to clear the armed state that the press on the caption left.
    bar->mouseDown (kobu::test::mouseAt (*bar, below, below));
    EXPECT_FALSE (bar->isGripArmed()) << "the number itself is no grip";
}

TEST_F (MasterBarDragTest, TheGripSleepsWithTheScenesPanelClosedOrSyncOn)
{
    bar->mouseMove (kobu::test::mouseAt (*bar, grip()));
    EXPECT_TRUE (bar->isGripHovered());
    EXPECT_EQ (bar->getMouseCursor(), kobu::ui::grabCursor());
    bar->mouseExit (kobu::test::mouseAt (*bar, grip()));
    EXPECT_FALSE (bar->isGripHovered());
    EXPECT_EQ (bar->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // First pass: panel closed, sync off. Second pass: panel open, sync on. Either condition alone
    // has to keep the grip asleep.
    for (int closedOrSync = 0; closedOrSync < 2; ++closedOrSync)
    {
        SCOPED_TRACE (closedOrSync == 0 ? "closed" : "sync");
        bar->setScenesOpen (closedOrSync != 0);
        bar->setSync (closedOrSync != 0);
        bar->mouseMove (kobu::test::mouseAt (*bar, grip()));
        EXPECT_FALSE (bar->isGripHovered()) << "no brightening";
        press (grip());
        dragBy ({ 20, 0 });
        EXPECT_FALSE (bar->isGripArmed());
        EXPECT_FALSE (bar->hasTempoDragStarted());
    }
}

TEST_F (MasterBarDragTest, WithoutAContainerNothingStarts)
{
    // Outside the host the bar has no drag container above it, so even a move of 10 px must not
    // mark a drag as started.
    host.removeChildComponent (bar.get());
    press (grip());
    dragBy ({ 10, 0 });
    EXPECT_FALSE (bar->hasTempoDragStarted());
    // Back in the host, as the fixture's TearDown expects to find it.
    host.addAndMakeVisible (*bar);
}

TEST_F (MasterBarDragTest, TheDragImageIsAnAmberTagOfTheTempo)
{
    // Drawn at the screen's scale: three pixels a unit on a 3x screen.
    const auto dense = MasterBar::tempoDragImage (124.0, 3.0f);
    // 40 × 18 units at three pixels each.
    EXPECT_EQ (dense.getBounds(), juce::Rectangle<int> (120, 54));
    EXPECT_TRUE (kobu::test::nearColour (dense.getPixelAt (110, 50), theme::amber));
    const auto image = MasterBar::tempoDragImage (124.0, 2.0f);
    ASSERT_EQ (image.getWidth(), 80);
    ASSERT_EQ (image.getHeight(), 36);
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (4, 4), theme::amber));
    EXPECT_EQ (kobu::test::mostCommonColour (image, image.getBounds()), theme::amber);
    // The margin of 10 and 6 px leaves out the tag's edge, so the pixels counted here belong to
    // the text.
    EXPECT_GT (kobu::test::countColour (image, image.getBounds().reduced (10, 6), theme::onAccent), 0)
        << "the tempo is written on it";
    EXPECT_TRUE (kobu::test::matchesGolden (image,
        kobu::test::goldenFolder ("app/src/master/golden").getChildFile ("tempo-drag.png")));
}

TEST_F (MasterBarDragTest, APlayerHeldOverSamplesOpensTheSamplesViewOnce)
{
    const auto player = DragPayloads::makePlayerPayload (3, juce::Colours::red);
    EXPECT_TRUE (bar->isInterestedInDragSource (over (player, samples())));
    // Only a player's description is of interest; a tempo and a plain string are turned down
    // although they hang over the same tab.
    EXPECT_FALSE (bar->isInterestedInDragSource (over (DragPayloads::makeBpmPayload (120.0), samples())));
    EXPECT_FALSE (bar->isInterestedInDragSource (over (juce::var ("a sample"), samples())));

    // 400 ms, then away: nothing, also when the old wait runs out.
    bar->itemDragMove (over (player, samples()));
    EXPECT_TRUE (bar->samplesTab.isHighlighted());
    waitMs (400);
    // The pointer leaves SAMPLES but not the bar, so no exit call comes and the move itself has to
    // end the hover.
    bar->itemDragMove (over (player, grip()));
    EXPECT_FALSE (bar->samplesTab.isHighlighted());
    // 400 + 200 ms is past the half second counted from the first entry, so a wait left running
    // would show itself here.
    waitMs (200);
    EXPECT_EQ (hovers, 0);

    // Leaving and coming back restarts the half second.
    bar->itemDragMove (over (player, samples()));
    waitMs (300);
    bar->itemDragExit (over (player, samples()));
    bar->itemDragMove (over (player, samples()));
    // 600 ms since the first entry but only 300 since the second, so nothing may fire yet.
    waitMs (300);
    EXPECT_EQ (hovers, 0);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return hovers > 0; }));
    EXPECT_EQ (hovers, 1);
    EXPECT_FALSE (bar->samplesTab.isHighlighted());
    EXPECT_FALSE (bar->samplesHoverRunning());
    // Nothing has left the tab since the call; staying there must not start another wait.
    waitMs (600);
    EXPECT_EQ (hovers, 1) << "once per hover";

    // A drop ends a hover and does nothing else.
    bar->itemDragMove (over (player, samples()));
    bar->itemDropped (over (player, samples()));
    waitMs (600);
    EXPECT_EQ (hovers, 1);
}

TEST_F (MasterBarDragTest, WithSetupShownNoDescriptionIsTaken)
{
    bar->setSettingsVisible (true);
    // With SETUP in the row there is no SAMPLES tab to hover over, so even a player is refused.
    EXPECT_FALSE (bar->isInterestedInDragSource (over (DragPayloads::makePlayerPayload (0, juce::Colours::red), {})));
}

TEST_F (MasterBarDragTest, AWaitOutlivingTheBarDoesNothing)
{
    bar->itemDragMove (over (DragPayloads::makePlayerPayload (1, juce::Colours::red), samples()));
    host.removeChildComponent (bar.get());
    // Destroyed in the middle of the half second. The wait belongs to the bar and is cancelled
    // with it, so no call reaches a dead object.
    bar.reset();
    waitMs (600);
    EXPECT_EQ (hovers, 0);
    // A fresh bar, without callbacks, so that TearDown again has one to take out of the host.
    bar = std::make_unique<MasterBar> (transport);
    host.addAndMakeVisible (*bar);
}
} // namespace
