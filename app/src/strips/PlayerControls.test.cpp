/*
 * Drives PlayerControls the way a user or owner would and checks what comes back: the bound
 * PlayerState's fields, the widgets' values and looks, the callbacks made, and the pixel places of
 * the layouts. Simulated presses, list choices and notifying value changes travel from a widget
 * through PlayerControls into the state and out through the callbacks. State written directly by a
 * test travels the other way and reaches the widgets through refresh. The layout tests first
 * settle mode and track state, then ask for slot widths or bounds, because those settings decide
 * which controls take part.
 */
#include "PlayerControls.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"
#include "settings/BarLabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::ui::PlayerControls;
using kobu::ui::Pill;

// Holds one set of controls on a bare parent, with the state they write to. The controls keep a
// raw pointer to ps, so ps has to outlive them. Callbacks set by a test refer to that test's
// locals, which end before TearDown destroys the controls, so a callback must not be made during
// destruction.
class PlayerControlsTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        parent.setSize (900, 120);
        // Strip index 2 is the slot that the callbacks are expected to hand back as their first
        // argument; a value other than 0 shows that it was really passed on.
        controls = std::make_unique<PlayerControls> (parent, 2, theme::stripHues[2]);
    }
    void TearDown() override
    {
        // The controls go before the base class tears down, so that no widget is still alive when
        // the base undoes its own set-up.
        controls.reset();
        UiTest::TearDown();
    }

    // Binds in the order the header asks for: look, player, master tempo, then refresh. Several
    // tests call it again on the same controls after changing ps, which makes the widgets take
    // over the new values. Pass false to keep the plain look of the edit window.
    void bind (bool neon = true)
    {
        if (neon)
            controls->setNeon();
        controls->player = &ps;
        controls->setMasterBpm (master);
        controls->refresh();
    }

    // A press and release inside the pill, as the mouse gives it.
    static void click (Pill& pill)
    {
        // A pill that no layout has placed yet has no area. The size given here puts the point (5,
        // 5) inside it, so the release counts as a press on the pill.
        if (pill.getWidth() == 0)
            pill.setSize (40, 20);
        const auto at = kobu::test::mouseAt (pill, { 5, 5 }, { 5, 5 });
        pill.mouseDown (at);
        pill.mouseUp (at);
    }

    // Declared before the controls, like ps, because members are destroyed in reverse order:
    // parent and state are then still there when the controls go.
    juce::Component parent;
    kobu::PlayerState ps;
    // Differs from the 124 that PlayerControls starts with, so a field showing 128 proves that the
    // tempo came through setMasterBpm.
    double master = 128.0;
    std::unique_ptr<PlayerControls> controls;
};

// Choosing a mode may also rewrite pitchMode, where true resamples and false time-stretches. For
// LOOP the instrument id decides, for 1-SHOT and SLICE the result is true whatever it is, and
// SYNTH and KIT leave the old value.
TEST_F (PlayerControlsTest, ChoosingAModeSetsItsPitchModeAsTheTableSays)
{
    struct Case
    {
        int mode;
        int instrument;
        bool pitchBefore;
        bool pitchAfter;
    };
    // In the rows where a rule applies, pitchBefore is the opposite of pitchAfter, so a press that
    // changed nothing would fail. The rows with instrument -1 come with both starting values,
    // because there the old value has to survive.
    const std::vector<Case> cases {
        { kobu::ModeLoop, 12, true, false },    // a pitched instrument time-stretches
        { kobu::ModeLoop, 3, false, true },     // a drum resamples
        { kobu::ModeLoop, 17, true, false },    // the last pitched one
        { kobu::ModeLoop, 10, false, true },    // the 808 resamples
        { kobu::ModeLoop, -1, true, true },     // no instrument: left alone
        { kobu::ModeLoop, -1, false, false },
        { kobu::ModeOneShot, 12, false, true }, // always resample
        { kobu::ModeSlice, 12, false, true },
        { kobu::ModeSynth, 12, false, false },  // left alone
        { kobu::ModeKit, 3, true, true },
    };
    for (const auto& c : cases)
    {
        // Makes a number that points to the failing row: SLICE (2) with instrument 12 gives 212.
        // Both LOOP rows without an instrument give -1, so those two can't be told apart by it.
        SCOPED_TRACE (c.mode * 100 + c.instrument);
        // Starts from a mode other than the one to be chosen, so the press is a real change:
        // 1-SHOT for most rows, LOOP for the 1-SHOT row. A SYNTH or KIT press in its own mode
        // would do nothing.
        ps.mode = kobu::ModeOneShot;
        if (c.mode == kobu::ModeOneShot)
            ps.mode = kobu::ModeLoop;
        ps.pitchMode = c.pitchBefore;
        // Has to be set before the click, since the press is the moment at which the instrument
        // picks the pitch mode.
        controls->instrument = c.instrument;
        bind();
        click (controls->modePill (c.mode));
        EXPECT_EQ ((int) ps.mode.load(), c.mode);
        EXPECT_EQ (ps.pitchMode.load(), c.pitchAfter);
        EXPECT_EQ (controls->stretchPill->getText(), c.pitchAfter ? "PITCH" : "TS");
    }
}

// SYNTH and KIT ignore a press while they are the current mode, whereas LOOP reports a repeated
// press too. Six presses therefore give four mode changes: one for SYNTH, one for KIT and two for
// LOOP.
TEST_F (PlayerControlsTest, ModePressesCallTheirCallbacksOnceOrEveryTime)
{
    bind();
    int beforeSynth = 0, beforeKit = 0, slices = 0;
    std::vector<std::pair<int, int>> changes;
    controls->onBeforeSynth = [&] (int slot) { EXPECT_EQ (slot, 2); ++beforeSynth; };
    controls->onBeforeKit = [&] (int) { ++beforeKit; };
    controls->onSlicesChanged = [&] (int) { ++slices; };
    controls->onModeChanged = [&] (int slot, kobu::PlayMode from, kobu::PlayMode to)
    {
        EXPECT_EQ (slot, 2);
        changes.emplace_back ((int) from, (int) to);
    };
    click (*controls->synthPill);
    click (*controls->synthPill);
    EXPECT_EQ (beforeSynth, 1) << "a second SYNTH press does nothing";
    click (*controls->kitPill);
    click (*controls->kitPill);
    EXPECT_EQ (beforeKit, 1);
    click (*controls->loopPill);
    click (*controls->loopPill);
    // The first pair starts at LOOP because that is the mode of a fresh PlayerState. The last
    // pair, LOOP to LOOP, is the repeated press, so an owner has to cope with from and to being
    // equal.
    const std::vector<std::pair<int, int>> expected {
        { kobu::ModeLoop, kobu::ModeSynth }, { kobu::ModeSynth, kobu::ModeKit },
        { kobu::ModeKit, kobu::ModeLoop }, { kobu::ModeLoop, kobu::ModeLoop } };
    EXPECT_EQ (changes, expected);
    EXPECT_EQ (slices, 4);
    // Choosing LOOP turns linkSL on; the mode select test below shows 1-SHOT turning it off again.
    EXPECT_TRUE (ps.linkSL.load());
    EXPECT_TRUE (controls->loopPill->isActive());
    EXPECT_FALSE (controls->kitPill->isActive());
}

TEST_F (PlayerControlsTest, TheModeSelectRunsThePillOfEachItem)
{
    bind();
    // Set up front so that the check after the loop can see 1-SHOT clear it.
    ps.bpmManual = true;
    // The order ends on LOOP and then 1-SHOT, so linkSL was switched on just before the last step
    // and its being false afterwards shows that 1-SHOT cleared it.
    for (int i : { 1, 2, 3, 4, 0, 1 })
    {
        // listClosed takes the item's id, which is one above its index: id 3 is index 2, SLICE.
        controls->modeSelect->listClosed (i + 1);
        EXPECT_EQ ((int) ps.mode.load(), i);
        EXPECT_EQ (controls->modeSelect->selectedIndex, i);
        EXPECT_TRUE (controls->modePill (i).isActive());
    }
    EXPECT_FALSE (ps.bpmManual.load()) << "1-SHOT lets the tempo follow the master again";
    EXPECT_FALSE (ps.linkSL.load());
    // Out of range indexes fall to the end modes.
    controls->chooseMode (9);
    // The index is clamped to 0..4 and not rejected, so 9 chooses KIT here and -3 chooses LOOP
    // below.
    EXPECT_EQ ((int) ps.mode.load(), (int) kobu::ModeKit);
    controls->chooseMode (-3);
    EXPECT_EQ ((int) ps.mode.load(), (int) kobu::ModeLoop);
}

// Walks the BPM field of a time-stretched 1-SHOT through its two states. While bpmManual is false
// it shows the master's tempo; typing a tempo stores it in sampleBpm and sets bpmManual; a
// double-click clears the flag and goes back to following.
TEST_F (PlayerControlsTest, AOneShotInTimeStretchFollowsTheMasterUntilATempoIsTyped)
{
    ps.mode = kobu::ModeOneShot;
    ps.pitchMode = false;
    ps.bpmManual = false;
    // The stored tempo differs from the master's 128, so the field's value tells which of the two
    // is being shown.
    ps.sampleBpm.value = 90.0f;
    bind();
    auto& bpm = *controls->bpmField;
    EXPECT_FLOAT_EQ (bpm.value, 128.0f);
    EXPECT_FALSE (bpm.locked);
    int changed = 0;
    // Hooked up after bind, because refresh calls onChanged itself and would spoil the count.
    controls->onChanged = [&] (int) { ++changed; };
    // The second argument asks the field to notify, which runs its handler as an edit by the user
    // would. Without it the number would change on screen and the player would hear nothing of it.
    bpm.setValue (100.0f, true);
    EXPECT_FLOAT_EQ ((float) ps.sampleBpm.value, 100.0f);
    EXPECT_TRUE (ps.bpmManual.load());
    EXPECT_EQ (changed, 1);
    controls->setMasterBpm (140.0);
    EXPECT_FLOAT_EQ (bpm.value, 100.0f) << "its own tempo now";
    // The field returns to 140, a tempo that arrived while it was showing its own 100. The
    // controls therefore have to remember the master's tempo even when they don't display it.
    bpm.mouseDoubleClick (kobu::test::mouseAt (bpm, { 3, 3 }));
    EXPECT_FALSE (ps.bpmManual.load());
    EXPECT_FLOAT_EQ (bpm.value, 140.0f);
    controls->setMasterBpm (150.0);
    EXPECT_FLOAT_EQ (bpm.value, 150.0f) << "following the master again";
}

// A resampled SLICE follows the master, so its field is locked. An edit that still gets through
// has to be undone in the field, without touching sampleBpm or bpmManual and without calling
// onChanged.
TEST_F (PlayerControlsTest, ALockedTempoSnapsBackWithoutAChange)
{
    ps.mode = kobu::ModeSlice;
    ps.pitchMode = true;
    ps.sampleBpm.value = 90.0f;
    bind();
    auto& bpm = *controls->bpmField;
    EXPECT_TRUE (bpm.locked);
    EXPECT_FLOAT_EQ (bpm.value, 128.0f);
    int changed = 0;
    controls->onChanged = [&] (int) { ++changed; };
    bpm.setValue (200.0f, true); // what a drag would do
    EXPECT_FLOAT_EQ (bpm.value, 128.0f);
    EXPECT_FLOAT_EQ ((float) ps.sampleBpm.value, 90.0f);
    EXPECT_FALSE (ps.bpmManual.load());
    EXPECT_EQ (changed, 0);
    controls->setMasterBpm (133.0);
    EXPECT_FLOAT_EQ (bpm.value, 133.0f);

    // A LOOP keeps its own tempo whatever the master does.
    ps.mode = kobu::ModeLoop;
    // The mode was written straight into ps, so the controls learn of it here. The field shows 90
    // at once, since the refused edit and the master's changes left sampleBpm alone. It is
    // unlocked although pitchMode is still true.
    controls->refresh();
    EXPECT_FALSE (bpm.locked);
    EXPECT_FLOAT_EQ (bpm.value, 90.0f);
    controls->setMasterBpm (110.0);
    EXPECT_FLOAT_EQ (bpm.value, 90.0f);
}

// The texts don't round alike. Fades and cuts drop their fraction (12.7 gives 12ms, 50.9 gives
// 50), the tempo rounds to one decimal (123.46 gives 123.5), and the release changes from
// milliseconds to seconds at exactly 1000.
TEST_F (PlayerControlsTest, ValueTextsOfTheRowAndTheEditWindow)
{
    bind();
    auto& rel = *controls->releaseKnob;
    EXPECT_EQ (rel.textFromValue (1500.0f), "1.5s");
    EXPECT_EQ (rel.textFromValue (999.0f), "999ms");
    EXPECT_EQ (rel.textFromValue (1000.0f), "1.0s");
    EXPECT_EQ (controls->fadeInKnob->textFromValue (12.7f), "12ms");
    EXPECT_EQ (controls->xfadeKnob->textFromValue (10.0f), "10ms");
    EXPECT_EQ (controls->cutsKnob->textFromValue (50.9f), "50");
    auto& pitch = *controls->pitchField;
    EXPECT_EQ (pitch.textFromValue (0.0f), "+0.00st");
    EXPECT_EQ (pitch.textFromValue (-3.5f), "-3.50st");
    EXPECT_EQ (pitch.textFromValue (2.25f), "+2.25st");
    EXPECT_EQ (controls->bpmField->textFromValue (123.46f), "123.5");

    juce::Component window;
    // A second set without setNeon has the plain look, in which a pitch of zero carries no plus
    // sign. Its parent is declared first, so it outlives the controls built into it.
    PlayerControls plain (window, 0, theme::stripHues[0]);
    EXPECT_EQ (plain.pitchField->textFromValue (0.0f), "0.00st");
    EXPECT_EQ (plain.pitchField->textFromValue (-3.5f), "-3.50st");
}

// In track mode the field shows the tempo passed in, not the player's or the master's, and stays
// locked. The tempo may be missing, fractional or out of range, and leaving the mode has to bring
// back the LOOP names.
TEST_F (PlayerControlsTest, TrackModeShowsTheTracksTempoInWholeNumbersAndLocksTheField)
{
    bind();
    auto& bpm = *controls->bpmField;
    // A tempo this close to a whole number is written without decimals, while 97.5 further down
    // keeps two and reads 97.50.
    controls->setTrackMode (true, 127.996);
    EXPECT_EQ (bpm.numberText(), "128");
    EXPECT_TRUE (bpm.locked);
    EXPECT_EQ (controls->loopPill->getText(), "TRACK");
    EXPECT_EQ (controls->modeSelect->items[0], "TRACK");
    EXPECT_EQ (controls->stretchPill->getText(), "TS");
    // A tempo of 0 means that none is known. The text then shows a sign instead of a number, while
    // the field's value rests at 120 and the lock stays on.
    controls->setTrackMode (true, 0.0);
    EXPECT_EQ (bpm.numberText(), juce::String::fromUTF8 ("\xe2\x80\x93"));
    EXPECT_FLOAT_EQ (bpm.value, 120.0f);
    EXPECT_TRUE (bpm.locked);
    controls->setTrackMode (true, 97.5);
    EXPECT_EQ (bpm.numberText(), "97.50");
    // Tempos above the field's range are cut to its top, so 500 becomes 300.
    controls->setTrackMode (true, 500.0);
    EXPECT_FLOAT_EQ (bpm.value, 300.0f);
    // The tempo passed along when the mode is switched off is dropped: trackBpm goes to 0, not to
    // 130.
    controls->setTrackMode (false, 130.0);
    EXPECT_FALSE (controls->trackMode);
    EXPECT_DOUBLE_EQ (controls->trackBpm, 0.0);
    EXPECT_EQ (controls->loopPill->getText(), "LOOP");
    EXPECT_EQ (controls->modeSelect->items[0], "LOOP");
}

// The pill shows how the player sounds, which can differ from the stored pitchMode. A track reads
// TS and POLY reads PITCH whatever is stored, and the master keeps its stored mode. In these three
// situations the pill can't be clicked, and pitchMode stays as it was.
TEST_F (PlayerControlsTest, TheStretchPillReadsAndFlipsByItsRule)
{
    struct Case
    {
        bool poly, pitchMode, master, track;
        const char* text;
        bool clickable;
    };
    // The last row sets both poly and track and expects TS, so the track rule comes before the
    // POLY rule.
    const std::vector<Case> cases {
        { false, false, false, false, "TS", true },
        { false, true, false, false, "PITCH", true },
        { true, false, false, false, "PITCH", false },
        { true, true, false, false, "PITCH", false },
        { false, true, true, false, "PITCH", false },
        { false, false, true, false, "TS", false },
        { false, true, false, true, "TS", false },
        { true, false, false, true, "TS", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + (c.poly ? " poly" : "") + (c.master ? " master" : "")
                      + (c.track ? " track" : ""));
        ps.mode = kobu::ModeOneShot;
        ps.poly = c.poly;
        ps.pitchMode = c.pitchMode;
        // Fresh controls for each row, so no master or track state carries over from the row
        // before. The new set is built into the parent before the assignment destroys the old one.
        controls = std::make_unique<PlayerControls> (parent, 2, theme::stripHues[2]);
        bind();
        controls->setMaster (c.master);
        controls->setTrackMode (c.track, 120.0);
        // Brings the pill up to date once poly, master and track are all in place, so the check
        // doesn't depend on what each setter redraws by itself.
        controls->refresh();
        auto& pill = *controls->stretchPill;
        EXPECT_EQ (pill.getText(), c.text);
        EXPECT_TRUE (pill.isActive());
        EXPECT_EQ (pill.isClickable(), c.clickable);
        click (pill);
        // A clickable pill flips pitchMode, a locked one leaves it. The row's own starting value
        // is compared, because a flip stays in ps until the next row overwrites it.
        EXPECT_EQ (ps.pitchMode.load(), c.clickable ? !c.pitchMode : c.pitchMode);
    }
}

// Switching POLY off clears both words of held notes and raises the version by one for the whole
// change, not once per word or note. Switching it on leaves notes and version alone.
TEST_F (PlayerControlsTest, PolyOffReleasesEveryHeldVoiceOnce)
{
    bind();
    // Bits are set in both words, so clearing just one of them would be caught.
    ps.heldNotes[0] = 0x5;
    ps.heldNotes[1] = 0x2;
    const int version = ps.heldNotesVersion.load();
    click (*controls->polyPill);
    EXPECT_TRUE (ps.poly.load());
    EXPECT_EQ (controls->polyPill->getText(), "POLY");
    EXPECT_EQ (ps.heldNotes[0].load(), 0x5u) << "turning POLY on touches nothing";
    EXPECT_EQ (ps.heldNotesVersion.load(), version);
    click (*controls->polyPill);
    EXPECT_FALSE (ps.poly.load());
    EXPECT_EQ (controls->polyPill->getText(), "MONO");
    EXPECT_EQ (ps.heldNotes[0].load(), 0u);
    EXPECT_EQ (ps.heldNotes[1].load(), 0u);
    EXPECT_EQ (ps.heldNotesVersion.load(), version + 1);
}

// refresh has to fill the widgets without running their handlers; otherwise merely showing a
// player would count as editing it. It makes its own single call each to onChanged, onRelayout and
// onWaveformChanged.
TEST_F (PlayerControlsTest, RefreshCallsOnChangedOnceAndFiresNoWidgetsHandler)
{
    ps.mode = kobu::ModeSlice;
    ps.pitchSemitones.value = -2.0f;
    ps.fadeInMs.value = 30.0f;
    ps.fadeOutMs.value = 40.0f;
    ps.gateReleaseMs.value = 700.0f;
    ps.loopXfadeMs.value = 25.0f;
    ps.sliceType = 1;
    // Stored values are turned into list positions: a grid of 16 is item 6, and 400 hundredths of
    // a bar is item 4, shown as 4.
    ps.sliceGridDiv32 = 16;
    // The player keeps this amount as 0..1 while the knob runs to 100, so 1.0 has to show as 100.
    ps.transientAmount = 1.0f;
    ps.loopLengthBarsX100 = 400;
    ps.gateOn = true;
    // Bound by hand and not through bind, which would already refresh before the counters are in
    // place and would also switch on the strip look.
    controls->player = &ps;
    int changed = 0, pitchByHand = 0, slices = 0, grid = 0, relayout = 0, waveform = 0;
    controls->onChanged = [&] (int) { ++changed; };
    controls->onPitchByHand = [&] (int) { ++pitchByHand; };
    controls->onSlicesChanged = [&] (int) { ++slices; };
    controls->onGridChanged = [&] { ++grid; };
    controls->onRelayout = [&] { ++relayout; };
    controls->onWaveformChanged = [&] { ++waveform; };
    controls->refresh();
    EXPECT_EQ (changed, 1);
    EXPECT_EQ (relayout, 1);
    EXPECT_EQ (waveform, 1);
    // The counters can only grow, so a sum of 0 means that none of the three was called.
    EXPECT_EQ (pitchByHand + slices + grid, 0);
    EXPECT_FLOAT_EQ (controls->pitchField->value, -2.0f);
    EXPECT_FLOAT_EQ (controls->fadeInKnob->value, 30.0f);
    EXPECT_FLOAT_EQ (controls->fadeOutKnob->value, 40.0f);
    EXPECT_FLOAT_EQ (controls->releaseKnob->value, 700.0f);
    EXPECT_FLOAT_EQ (controls->xfadeKnob->value, 25.0f);
    EXPECT_FLOAT_EQ (controls->cutsKnob->value, 100.0f);
    EXPECT_EQ (controls->sliceTypeSelect->selectedIndex, 1);
    EXPECT_EQ (controls->sliceGridSelect->selectedIndex, 6);
    EXPECT_EQ (controls->barsSelect->selectedIndex, 4);
    EXPECT_EQ (controls->barsSelect->currentText(), "4");
    EXPECT_TRUE (controls->gatePill->isActive());
    EXPECT_EQ (controls->modeSelect->currentText(), juce::String::fromUTF8 ("SLICE \xe2\x96\xbe"))
        << "the plain look names the mode in the field";
}

// Splits the controls into two groups. Those that depend on the player's state, such as the mode
// pills, GATE, POLY, BPM and the slice settings, stay silent without a player. The others still
// call the owner, although there is no field to write.
TEST_F (PlayerControlsTest, WithoutAPlayerOnlyTheListedControlsCallBack)
{
    std::vector<std::string> calls;
    // Builds a recorder that accepts any arguments, so one helper fits callbacks of every
    // signature used here. The inner lambda refers to the vector itself and copies the name, so it
    // stays valid after record has returned.
    auto record = [&calls] (const char* name) { return [&calls, name] (auto&&...) { calls.push_back (name); }; };
    controls->onChanged = record ("changed");
    controls->onPitchByHand = record ("pitch");
    controls->onWaveformChanged = record ("waveform");
    controls->onSlicesChanged = record ("slices");
    controls->onModeChanged = record ("mode");
    controls->onBeforeSynth = record ("synth");
    controls->onKeysToggled = record ("keys");
    controls->onGridChanged = record ("grid");
    controls->onCrateStep = record ("crate");
    controls->onRecord = record ("record");
    controls->onTakeSettings = record ("take");
    controls->onKeyPicked = record ("key");
    controls->onLinkToggled = record ("link");
    controls->onMasterKeyToggled = record ("masterkey");

    for (auto* pill : { controls->loopPill.get(), controls->synthPill.get(), controls->kitPill.get(),
             controls->gatePill.get(), controls->polyPill.get(), controls->keysPill.get(),
             controls->sustainPill.get(), controls->stretchPill.get() })
        click (*pill);
    controls->bpmField->setValue (99.0f, true);
    controls->sliceTypeSelect->choose (0);
    controls->sliceGridSelect->choose (3);
    controls->cutsKnob->setValue (10.0f, true);
    EXPECT_TRUE (calls.empty());

    controls->pitchField->setValue (1.0f, true);
    controls->releaseKnob->setValue (100.0f, true);
    controls->fadeInKnob->setValue (5.0f, true);
    controls->fadeOutKnob->setValue (5.0f, true);
    controls->xfadeKnob->setValue (5.0f, true);
    controls->crateStepper->onStep (1);
    controls->recordButton->onClick();
    click (*controls->countInPill);
    click (*controls->takeModePill);
    controls->pitchBlock->onKeyPicked (2);
    controls->pitchBlock->onLinkToggled (true);
    controls->pitchBlock->onMasterKeyToggled (true);
    // The order within an action counts as well. The pitch field reports the pitch and then the
    // change, the release knob reports a change, each fade reports the waveform before the change,
    // and the crossfade reports a change alone.
    const std::vector<std::string> expected { "pitch", "changed", "changed", "waveform", "changed", "waveform",
        "changed", "changed", "crate", "record", "take", "take", "key", "link", "masterkey" };
    EXPECT_EQ (calls, expected);
    // Without a player the mode doesn't count as LOOP, so the press flips the overdub and leaves
    // the take loop as it was.
    EXPECT_TRUE (controls->takeOverdub) << "the take mode flips the overdub without a player";
    controls->barsSelect->choose (2);
    EXPECT_EQ (controls->barsSelect->currentText(), "1");
}

// Here the edits go from the widgets into ps, the reverse of the refresh test. Controls that
// belong to a certain mode are also pressed in a wrong one, where the field has to keep its value.
TEST_F (PlayerControlsTest, ControlsWriteTheirPlayerFields)
{
    bind();
    std::vector<int> slices;
    controls->onSlicesChanged = [&] (int slot) { slices.push_back (slot); };
    controls->pitchField->setValue (-3.0f, true);
    EXPECT_FLOAT_EQ ((float) ps.pitchSemitones.value, -3.0f);
    controls->releaseKnob->setValue (250.0f, true);
    EXPECT_FLOAT_EQ ((float) ps.gateReleaseMs.value, 250.0f);
    controls->fadeInKnob->setValue (20.0f, true);
    controls->fadeOutKnob->setValue (30.0f, true);
    controls->xfadeKnob->setValue (40.0f, true);
    EXPECT_FLOAT_EQ ((float) ps.fadeInMs.value, 20.0f);
    EXPECT_FLOAT_EQ ((float) ps.fadeOutMs.value, 30.0f);
    EXPECT_FLOAT_EQ ((float) ps.loopXfadeMs.value, 40.0f);
    // The knob's 0..100 becomes 0..1 in the player, so 100 is stored as 1.0.
    controls->cutsKnob->setValue (100.0f, true);
    EXPECT_FLOAT_EQ (ps.transientAmount.load(), 1.0f);
    controls->sliceTypeSelect->choose (0);
    EXPECT_EQ (ps.sliceType.load(), 0);
    controls->sliceGridSelect->choose (9);
    EXPECT_EQ (ps.sliceGridDiv32.load(), 2);
    // One report each from the cuts knob, the slice type and the slice grid; the pitch, release
    // and fade edits before them add none.
    EXPECT_EQ (slices.size(), 3u);
    // GATE: not in a LOOP that does not follow its roll.
    click (*controls->gatePill);
    EXPECT_FALSE (ps.gateOn.load());
    EXPECT_FALSE (controls->gatePill->isClickable());
    ps.mode = kobu::ModeOneShot;
    // The pill's clickable state is worked out on refresh, so a mode written directly into ps has
    // to be followed by one before the press can count.
    controls->refresh();
    click (*controls->gatePill);
    EXPECT_TRUE (ps.gateOn.load());
    EXPECT_TRUE (controls->gatePill->isActive());
    // Bars: every item writes its length; the shown text is the short label.
    for (int i = 0; i < 8; ++i)
    {
        // Goes through the list's closing with id i + 1, the same path as a user's choice, and
        // includes the last two items that the wheel can't reach.
        controls->barsSelect->listClosed (i + 1);
        EXPECT_EQ (ps.loopLengthBarsX100.load(), kobu::ui::kBarLengths[(size_t) i]);
        EXPECT_EQ (controls->barsSelect->currentText(), kobu::ui::barsLabel (kobu::ui::kBarLengths[(size_t) i]));
    }
    // KEYS only in LOOP.
    ps.mode = kobu::ModeLoop;
    controls->refresh();
    int keys = 0;
    controls->onKeysToggled = [&] (int) { ++keys; };
    click (*controls->keysPill);
    EXPECT_TRUE (ps.loopFollowsRoll.load());
    EXPECT_TRUE (controls->keysPill->isActive());
    ps.mode = kobu::ModeSlice;
    controls->refresh();
    click (*controls->keysPill);
    // Still true after the press in SLICE: a pill that wasn't blocked would have flipped it back
    // to false and raised the count to 2.
    EXPECT_TRUE (ps.loopFollowsRoll.load());
    EXPECT_EQ (keys, 1);
    // SUSTAIN only in 1-SHOT.
    click (*controls->sustainPill);
    // The player is still in SLICE here, so this press must be ignored; the same press in 1-SHOT
    // below takes effect.
    EXPECT_FALSE (ps.sustainLoop.load());
    ps.mode = kobu::ModeOneShot;
    controls->refresh();
    click (*controls->sustainPill);
    EXPECT_TRUE (ps.sustainLoop.load());
}

// Wheel steps stay within items 0 to 5 and write the player just as a choice from the list does.
// Items 6 and 7 are outside that range.
TEST_F (PlayerControlsTest, TheBarSelectStepsOnlyBetweenAQuarterAndEightBars)
{
    bind();
    auto& bars = *controls->barsSelect;
    EXPECT_TRUE (bars.scrubbable);
    EXPECT_EQ (bars.lowerIndex(), 0);
    EXPECT_EQ (bars.upperIndex(), 5);
    bars.setSize (34, 20);
    bars.setSelectedIndex (4);
    const juce::MouseWheelDetails up { 0.0f, 1.0f, false, false, false };
    // Starting at item 4 there is one step to the upper end, so the other five have to be
    // swallowed. The nine steps down do the same past item 0, where a quarter bar is stored as 25.
    for (int i = 0; i < 6; ++i)
        bars.mouseWheelMove (kobu::test::mouseAt (bars, { 5, 5 }), up);
    EXPECT_EQ (bars.selectedIndex, 5) << "All and Free come only from the list";
    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    for (int i = 0; i < 9; ++i)
        bars.mouseWheelMove (kobu::test::mouseAt (bars, { 5, 5 }), down);
    EXPECT_EQ (bars.selectedIndex, 0);
    EXPECT_EQ (ps.loopLengthBarsX100.load(), 25);
}

// Any one toggle reports all three settings together, so the owner can store them as a set. Which
// flag the take mode pill flips depends on the player's mode: the take loop in LOOP, the overdub
// elsewhere.
TEST_F (PlayerControlsTest, TakeTogglesTellTheOwnerAllThree)
{
    bind();
    std::vector<std::array<bool, 3>> told;
    controls->onTakeSettings = [&] (int slot, bool countIn, bool loop, bool overdub)
    {
        EXPECT_EQ (slot, 2);
        told.push_back ({ countIn, loop, overdub });
    };
    EXPECT_EQ (controls->takeModePill->getText(), "LOOP");
    click (*controls->takeModePill); // LOOP flips the take loop
    click (*controls->countInPill);
    ps.mode = kobu::ModeOneShot;
    controls->refresh();
    EXPECT_EQ (controls->takeModePill->getText(), "REP");
    click (*controls->takeModePill); // other modes flip the overdub
    EXPECT_EQ (controls->takeModePill->getText(), "OVR");
    // Starts from count-in on, loop on, overdub off. The first press clears loop, the second
    // clears count-in, and the third, now in 1-SHOT, sets overdub; the other two flags are
    // repeated unchanged each time.
    const std::vector<std::array<bool, 3>> expected { { true, false, false }, { false, false, false },
        { false, false, true } };
    EXPECT_EQ (told, expected);
    // The owner uses this to hand its settings back. If it called onTakeSettings, the two sides
    // would answer each other, so it updates the pills silently.
    controls->setTakeSettings (true, true, false);
    EXPECT_TRUE (controls->countInPill->isActive());
    EXPECT_EQ (controls->takeModePill->getText(), "REP");
    EXPECT_EQ (told.size(), 3u) << "handing the settings back tells nobody";
    controls->setTakeSource (true);
    EXPECT_EQ (controls->takeSourcePill->getText(), "MIDI");
    EXPECT_FALSE (controls->takeSourcePill->isClickable());
}

// A pill that ignores clicks can still explain why. The press is given to lockedPress directly,
// and the tip appears when the pill is locked and the release lies inside it.
TEST_F (PlayerControlsTest, ALockedStretchPillStillAsksForItsTip)
{
    bind();
    std::vector<juce::String> tips;
    controls->onShowTip = [&] (juce::Component& c, const juce::String& tip)
    {
        EXPECT_EQ (&c, controls->stretchPill.get());
        tips.push_back (tip);
    };
    auto& pill = *controls->stretchPill;
    // With 44 by 20 pixels, (43, 19) is the last point inside and (50, 5) lies outside, which is
    // why three presses on the locked pill give two tips.
    pill.setSize (44, 20);
    auto press = [&] (juce::Point<int> at) { controls->lockedPress.mouseUp (kobu::test::mouseAt (pill, at, at)); };
    press ({ 5, 5 });
    EXPECT_TRUE (tips.empty()) << "an ordinary player's pill has no tip";
    controls->setMaster (true);
    EXPECT_FALSE (pill.isClickable());
    press ({ 5, 5 });
    press ({ 50, 5 }); // released outside
    // The player is still the master at this point, so the second tip shows that the track's
    // reason is given in preference to the master's.
    controls->setTrackMode (true, 120.0);
    press ({ 43, 19 });
    ASSERT_EQ (tips.size(), 2u);
    EXPECT_EQ (tips[0], "PITCH unavailable: the MASTER plays at its own pitch, so it stays on TS. Release the "
                        "master (double-click its number) to get PITCH back.");
    EXPECT_EQ (tips[1], "A TRACK always time-stretches: it follows the master's tempo at its own pitch. PITCH "
                        "still transposes it.");
}

// When resampling, tempo and pitch are tied together, so one field leads and the other is dimmed.
// A LOOP is led by its tempo until it is transposed, a 1-SHOT by its pitch even at 0 semitones.
// Without pitchMode neither leads and both captions are equally bright.
TEST_F (PlayerControlsTest, TheTempoLookTellsWhichOfTempoAndPitchLeads)
{
    struct Case
    {
        int mode;
        bool pitchMode;
        float semitones;
        bool bpmDim, pitchDim, bpmLocked;
        float bpmAlpha, pitchAlpha;
    };
    const std::vector<Case> cases {
        { kobu::ModeLoop, true, 0.0f, false, true, false, 1.0f, 0.38f },   // tempo leads
        { kobu::ModeLoop, true, 2.0f, true, false, false, 0.38f, 1.0f },   // transposed: pitch leads
        { kobu::ModeOneShot, true, 0.0f, true, false, true, 0.38f, 1.0f }, // a resampled one-shot
        { kobu::ModeLoop, false, 0.0f, false, false, false, 0.65f, 0.65f },
        { kobu::ModeKit, false, 0.0f, false, false, true, 0.65f, 0.65f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode * 10 + (c.pitchMode ? 1 : 0));
        ps.mode = c.mode;
        ps.pitchMode = c.pitchMode;
        ps.pitchSemitones.value = c.semitones;
        bind();
        EXPECT_EQ (controls->bpmField->muted, c.bpmDim);
        EXPECT_EQ (controls->pitchField->muted, c.pitchDim);
        EXPECT_EQ (controls->bpmField->locked, c.bpmLocked);
        // Alpha is compared as JUCE's 8-bit value: 0.38 gives 97, 0.65 gives 166 and 1.0 gives
        // 255.
        EXPECT_EQ (controls->bpmCaptionColour.getAlpha(), juce::roundToInt (255 * c.bpmAlpha));
        EXPECT_EQ (controls->pitchCaptionColour.getAlpha(), juce::roundToInt (255 * c.pitchAlpha));
    }
}

TEST_F (PlayerControlsTest, TheStripLookColoursTheModePills)
{
    bind();
    EXPECT_TRUE (controls->neon);
    EXPECT_EQ (controls->bpmField->caption, "BPM");
    EXPECT_EQ (controls->pitchField->caption, "PITCH");
    EXPECT_EQ (controls->stretchPill->getCaption(), "STRETCH");
    EXPECT_EQ (controls->loopPill->getTint(), theme::cyan);
    EXPECT_EQ (controls->oneShotPill->getTint(), theme::olive);
    EXPECT_EQ (controls->slicePill->getTint(), theme::teal);
    EXPECT_EQ (controls->synthPill->getTint(), theme::amber);
    EXPECT_EQ (controls->kitPill->getTint(), theme::green);
    ps.mode = kobu::ModeSlice;
    controls->refresh();
    EXPECT_EQ (controls->modeSelect->colour, theme::teal);
    // In the strip look the field shows the bare mode name; the plain look, checked in the refresh
    // test, adds a sign after it.
    EXPECT_EQ (controls->modeSelect->currentText(), "SLICE");
    // A number that is no mode gets the ordinary text colour.
    EXPECT_EQ (theme::modeColour (7), theme::text);
}

// --- layouts ---------------------------------------------------------------

// The strip's header pills draw their names in the bold mono font at the type floor.
int floorWidth (const juce::String& text)
{
    // Rounded up, because a slot cut to the whole pixels below the text's width would be too
    // narrow for it.
    return (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), text));
}

// Pins the width and name of each slot of the strip row. Rising levels first narrow the steppers
// and the BPM field, then replace the five mode pills with one select at level 2, and drop STRETCH
// at level 3.
TEST_F (PlayerControlsTest, RowSlotsPerLevelAndMode)
{
    // The fixed pixel numbers below hold for this typeface alone. With a fallback font they would
    // all be off, so the test stops here with the real cause.
    ASSERT_EQ (theme::font (12.0f, juce::Font::bold).getTypefaceName(), theme::sansFaceName);
    bind();
    std::vector<int> pills;
    for (auto* name : { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" })
        pills.push_back (floorWidth (name) + 12);
    const int select = controls->modeSelect->fitWidth();
    // Takes its vectors by value, so it can append to its own copy and calls can be nested.
    auto join = [] (std::vector<int> a, std::vector<int> b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // The BPM field holds "124.0" and STRETCH its caption at the floor.
    EXPECT_EQ (controls->rowSlotWidths (0), join (join ({ 53 }, pills), { 50, 56 }));
    EXPECT_EQ (controls->rowSlotWidths (1), join (join ({ 45 }, pills), { 46, 56 }));
    EXPECT_EQ (controls->rowSlotWidths (2), (std::vector<int> { 45, select, 46, 56 }));
    EXPECT_EQ (controls->rowSlotWidths (3), (std::vector<int> { 45, select, 46 }));
    EXPECT_EQ (controls->rowSlotNames (0),
        juce::StringArray ({ "steppers", "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT", "BPM", "STRETCH" }));
    EXPECT_EQ (controls->rowSlotNames (2), juce::StringArray ({ "steppers", "select", "BPM", "STRETCH" }));
    EXPECT_EQ (controls->rowSlotNames (3), juce::StringArray ({ "steppers", "select", "BPM" }));

    ps.mode = kobu::ModeKit;
    // A KIT has neither a tempo nor a stretch setting in the row, so just the steppers and the
    // select remain at level 3.
    EXPECT_EQ (controls->rowSlotWidths (3), (std::vector<int> { 45, select }));
    EXPECT_EQ (controls->rowSlotNames (1), juce::StringArray ({ "steppers", "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" }));

    controls->setTrackMode (true, 120.0);
    controls->pitchBlockShown = true;
    // In track mode a single TRACK pill stands in place of the five mode pills.
    const int track = floorWidth ("TRACK") + 12;
    // Pairs a pitch block type with the width it needs. Type 7 doesn't exist and gets a slot of
    // width 0; the slot itself stays in the list.
    const std::vector<std::pair<int, int>> blocks { { 0, 109 }, { 1, 81 }, { 2, 44 }, { 3, 146 }, { 7, 0 } };
    for (const auto& [type, width] : blocks)
    {
        controls->pitchBlockType = type;
        EXPECT_EQ (controls->rowSlotWidths (1), (std::vector<int> { 45, track, 46, width })) << type;
    }
    // The owner's extra control gets its slot from the width alone, as trackExtra is still null
    // here. It stands between the TRACK pill and the pitch block, and the BPM slot is gone because
    // showTrackBpm is off.
    controls->trackExtraWidth = 30;
    controls->showTrackBpm = false;
    controls->pitchBlockType = 1;
    EXPECT_EQ (controls->rowSlotWidths (0), (std::vector<int> { 53, track, 30, 81 }));
    EXPECT_EQ (controls->rowSlotNames (0), juce::StringArray ({ "steppers", "TRACK", "STEM", "KEY" }));
}

// rowSlotWidths predicts the row and the two place methods build it, so they have to agree item by
// item at each level. The steppers come first because the widths list them first.
TEST_F (PlayerControlsTest, PlaceInRowShowsThePillsOrTheSelect)
{
    bind();
    for (int level = 0; level < 4; ++level)
    {
        SCOPED_TRACE (level);
        kobu::ui::RowLayout row;
        controls->placeSteppers (row, level);
        controls->placeInRow (row, level);
        EXPECT_EQ (controls->rowLevel, level);
        const auto widths = controls->rowSlotWidths (level);
        // Stops the test on a mismatch, since the loop below reads both lists with the same index.
        ASSERT_EQ (row.items.size(), widths.size());
        for (size_t i = 0; i < widths.size(); ++i)
            EXPECT_EQ (row.items[i].size, widths[i]) << i;
        EXPECT_TRUE (row.items[1].rule) << "a rule before the row's first item";
        EXPECT_EQ (controls->loopPill->isVisible(), level < 2);
        EXPECT_EQ (controls->modeSelect->isVisible(), level >= 2);
        // At level 3 STRETCH has left this row and its caption is taken away; layoutRow then
        // places the pill under a caption of its own.
        EXPECT_EQ (controls->stretchPill->getCaption(), level < 3 ? "STRETCH" : "");
        EXPECT_FALSE (controls->pitchBlock->isVisible());
    }
    controls->setTrackMode (true, 100.0);
    controls->pitchBlockShown = true;
    controls->pitchBlockType = 2;
    kobu::ui::RowLayout row;
    controls->placeSteppers (row, 1);
    controls->placeInRow (row, 1);
    EXPECT_TRUE (controls->loopPill->isVisible());
    EXPECT_FALSE (controls->oneShotPill->isVisible());
    EXPECT_FALSE (controls->stretchPill->isVisible());
    EXPECT_TRUE (controls->pitchBlock->isVisible());
    EXPECT_EQ (controls->pitchBlock->layoutType(), 2);
    // Steppers, TRACK, BPM and the pitch block, so the block is item 3.
    ASSERT_EQ (row.items.size(), 4u);
    EXPECT_EQ (row.items[3].component, controls->pitchBlock.get());
}

// Take controls are placed from the right edge, fades, POLY, release and GATE to their left, and
// KEYS at the left edge. The empty rest shows that a full row leaves nothing over for the owner to
// fill.
TEST_F (PlayerControlsTest, ALoopRowWith300PixelsPlacesEverySetting)
{
    bind();
    kobu::ui::RowLayout row;
    // placeInRow comes first because it stores rowLevel, which layoutRow uses to decide whether
    // STRETCH belongs to its line.
    controls->placeInRow (row, 1);
    // The take controls take 204 px off the right, leaving 300.
    juce::Rectangle<int> area (0, 0, 204 + 300, 40);
    const auto rest = controls->layoutRow (area, true, false);
    EXPECT_TRUE (rest.isEmpty());
    for (auto* c : { (juce::Component*) controls->fadeInKnob.get(), (juce::Component*) controls->fadeOutKnob.get(),
             (juce::Component*) controls->releaseKnob.get(), (juce::Component*) controls->gatePill.get(),
             (juce::Component*) controls->polyPill.get(), (juce::Component*) controls->keysPill.get(),
             (juce::Component*) controls->recordButton.get() })
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_FALSE (c->getBounds().isEmpty());
    }
    EXPECT_FALSE (controls->sustainPill->isVisible());
    EXPECT_FALSE (controls->xfadeKnob->isVisible());
    EXPECT_FALSE (controls->sliceTypeSelect->isVisible());
    // Right to left: record, bars, count-in, source, take mode, then the settings.
    // Pills 32 high (their text at the floor), knobs the line's height.
    EXPECT_EQ (controls->recordButton->getBounds(), juce::Rectangle<int> (480, 8, 24, 24));
    // The take controls add up to the 204 pixels: 24 + 36 + 38 + 44 + 38 for the widths, four gaps
    // of 4 and a final gap of 8. A 32 pixel pill in a 40 pixel line starts at y 4.
    EXPECT_EQ (controls->barsSelect->getBounds(), juce::Rectangle<int> (440, 4, 36, 32));
    EXPECT_EQ (controls->countInPill->getBounds(), juce::Rectangle<int> (398, 4, 38, 32));
    EXPECT_EQ (controls->takeSourcePill->getBounds(), juce::Rectangle<int> (350, 4, 44, 32));
    EXPECT_EQ (controls->takeModePill->getBounds(), juce::Rectangle<int> (308, 4, 38, 32));
    // The settings end at 300, where the take controls' share begins. Both fades with their gaps
    // take 60 pixels (246 to 300 and 6 before), and the release knob takes 30.
    EXPECT_EQ (controls->fadeOutKnob->getBounds(), juce::Rectangle<int> (274, 0, 26, 40));
    EXPECT_EQ (controls->fadeInKnob->getBounds(), juce::Rectangle<int> (246, 0, 26, 40));
    EXPECT_EQ (controls->polyPill->getBounds(), juce::Rectangle<int> (204, 4, 36, 32));
    EXPECT_EQ (controls->releaseKnob->getBounds(), juce::Rectangle<int> (174, 0, 26, 40));
    EXPECT_EQ (controls->gatePill->getBounds(), juce::Rectangle<int> (134, 4, 36, 32));
    EXPECT_EQ (controls->keysPill->getBounds(), juce::Rectangle<int> (0, 4, 36, 32));
}

// Places are given out in a fixed order as room allows: the mode's own control, GATE and POLY, the
// slice grid or cuts, the release knob, and the fades last. What no longer fits is hidden, not
// squeezed.
TEST_F (PlayerControlsTest, TheRowDropsSettingsAsRoomRunsOut)
{
    struct Case
    {
        int mode;
        int sliceType;
        int width; // left after the take controls
        bool fades, release, sliceGrid, cuts;
    };
    // The sums follow the slots: 40 for KEYS, 52 for the slice type, 60 for SUSTAIN, 80 for GATE
    // and POLY, 50 for the grid, 30 for cuts or release, 60 for both fades. With 90 left, release
    // leaves 60 and the fades fit; with 89 it leaves 59 and they don't; with 29 release goes too.
    const std::vector<Case> cases {
        { kobu::ModeLoop, 2, 300, true, true, false, false },
        { kobu::ModeLoop, 2, 40 + 80 + 89, false, true, false, false }, // left 89: 59 after the knob
        { kobu::ModeLoop, 2, 40 + 80 + 90, true, true, false, false },
        { kobu::ModeLoop, 2, 40 + 80 + 29, false, false, false, false },
        { kobu::ModeSlice, 0, 52 + 80 + 50 + 90, true, true, true, false },
        { kobu::ModeSlice, 2, 52 + 80 + 30 + 30, false, true, false, true },
        { kobu::ModeSlice, 0, 52 + 80 + 49, false, true, false, false }, // short of the grid's 50
        { kobu::ModeOneShot, 2, 60 + 80 + 90, true, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.width));
        ps.mode = c.mode;
        ps.sliceType = c.sliceType;
        bind();
        kobu::ui::RowLayout row;
        controls->placeInRow (row, 1);
        // The 204 pixels of the take controls are added, so that c.width is exactly what the
        // settings have to share.
        juce::Rectangle<int> area (0, 0, 204 + c.width, 40);
        controls->layoutRow (area, true, false);
        EXPECT_EQ (controls->fadeInKnob->isVisible(), c.fades);
        EXPECT_EQ (controls->releaseKnob->isVisible(), c.release);
        EXPECT_EQ (controls->sliceGridSelect->isVisible(), c.sliceGrid);
        EXPECT_EQ (controls->cutsKnob->isVisible(), c.cuts);
        EXPECT_EQ (controls->sliceTypeSelect->isVisible(), c.mode == kobu::ModeSlice);
        EXPECT_EQ (controls->sustainPill->isVisible(), c.mode == kobu::ModeOneShot);
        EXPECT_EQ (controls->keysPill->isVisible(), c.mode == kobu::ModeLoop);
    }
}

TEST_F (PlayerControlsTest, HiddenAndCompactRowsAndTheKitAndSynthRows)
{
    bind();
    kobu::ui::RowLayout row;
    controls->placeInRow (row, 3);
    juce::Rectangle<int> area (0, 0, 600, 40);
    // A hidden row hides STRETCH as well, although level 3 would otherwise place it on this line.
    EXPECT_TRUE (controls->layoutRow (area, false, false).isEmpty());
    EXPECT_FALSE (controls->recordButton->isVisible());
    EXPECT_FALSE (controls->barsSelect->isVisible());
    EXPECT_FALSE (controls->stretchPill->isVisible());

    // layoutRow takes the area by reference and may change it, so the rectangle is set afresh
    // before each call.
    area = { 0, 0, 600, 40 };
    const auto rest = controls->layoutRow (area, true, true);
    EXPECT_EQ (rest, juce::Rectangle<int> (40, 0, 600 - 204 - 40, 40)) << "compact: KEYS, then the rest";
    EXPECT_TRUE (controls->keysPill->isVisible());
    EXPECT_FALSE (controls->gatePill->isVisible());
    EXPECT_FALSE (controls->fadeInKnob->isVisible());

    area = { 0, 0, 600, 40 };
    controls->layoutRow (area, true, false);
    EXPECT_TRUE (controls->stretchPill->isVisible()) << "level 3 puts STRETCH under its caption";
    EXPECT_EQ (controls->stretchCaption, juce::Rectangle<int> (0, 3, 56, 16));
    // Caption and pill are stacked without a gap: 3 + 16 = 19 is the pill's top, and its 18 pixels
    // end at 37 of the 40.
    EXPECT_EQ (controls->stretchPill->getBounds(), juce::Rectangle<int> (0, 19, 56, 18));

    ps.mode = kobu::ModeSynth;
    controls->refresh();
    area = { 0, 0, 600, 40 };
    controls->layoutRow (area, true, false);
    EXPECT_TRUE (controls->polyPill->isVisible());
    EXPECT_FALSE (controls->gatePill->isVisible());
    EXPECT_FALSE (controls->stretchPill->isVisible());
    ps.mode = kobu::ModeKit;
    controls->refresh();
    area = { 0, 0, 600, 40 };
    controls->layoutRow (area, true, false);
    // A KIT keeps nothing but the take controls on this line; a SYNTH above keeps POLY too.
    EXPECT_FALSE (controls->polyPill->isVisible());
    EXPECT_FALSE (controls->keysPill->isVisible());
    EXPECT_TRUE (controls->recordButton->isVisible());
}

// Lays out the edit window's panel for each mode and checks which controls show and where the
// fixed parts lie. Title, steppers, pitch caption and BPM bounds are the same in all the cases;
// below the fields a track has the pitch block where the others have mode pills and a separator.
TEST_F (PlayerControlsTest, ThePanelOfEachMode)
{
    struct Case
    {
        int mode;
        int sliceType;
        bool track;
        // Functions and not component pointers, because the controls are rebuilt for each case and
        // stored pointers would refer to destroyed widgets. The lambdas capture nothing, which
        // lets them convert to plain function pointers.
        std::vector<juce::Component*> (*shown) (PlayerControls&);
        std::vector<juce::Component*> (*hidden) (PlayerControls&);
    };
    using C = PlayerControls;
    auto v = [] (std::initializer_list<juce::Component*> l) { return std::vector<juce::Component*> (l); };
    (void) v;
    const std::vector<Case> cases {
        { kobu::ModeLoop, 0, false,
            [] (C& c) { return std::vector<juce::Component*> { c.keysPill.get(), c.gatePill.get(), c.bpmField.get(), c.barsSelect.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.sustainPill.get(), c.xfadeKnob.get(), c.modeSelect.get(), c.pitchBlock.get() }; } },
        { kobu::ModeOneShot, 0, false,
            [] (C& c) { return std::vector<juce::Component*> { c.sustainPill.get(), c.xfadeKnob.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.keysPill.get(), c.sliceTypeSelect.get() }; } },
        { kobu::ModeSlice, 0, false,
            [] (C& c) { return std::vector<juce::Component*> { c.sliceTypeSelect.get(), c.sliceGridSelect.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.cutsKnob.get(), c.keysPill.get() }; } },
        { kobu::ModeSlice, 2, false,
            [] (C& c) { return std::vector<juce::Component*> { c.sliceTypeSelect.get(), c.cutsKnob.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.sliceGridSelect.get() }; } },
        { kobu::ModeSynth, 0, false,
            [] (C& c) { return std::vector<juce::Component*> { c.polyPill.get(), c.pitchField.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.bpmField.get(), c.stretchPill.get(), c.gatePill.get() }; } },
        { kobu::ModeKit, 0, false,
            [] (C& c) { return std::vector<juce::Component*> { c.recordButton.get(), c.kitPill.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.polyPill.get(), c.bpmField.get(), c.releaseKnob.get() }; } },
        { kobu::ModeLoop, 0, true,
            [] (C& c) { return std::vector<juce::Component*> { c.pitchBlock.get(), c.bpmField.get(), c.pitchField.get() }; },
            [] (C& c) { return std::vector<juce::Component*> { c.loopPill.get(), c.recordButton.get(), c.barsSelect.get() }; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.track ? " track" : ""));
        ps.mode = c.mode;
        ps.sliceType = c.sliceType;
        controls = std::make_unique<PlayerControls> (parent, 2, theme::stripHues[2]);
        // Keeps the plain look, since this panel belongs to the edit window and not to a strip.
        bind (false);
        controls->setTrackMode (c.track, 120.0);
        controls->layoutPanel ({ 10, 20, 308, 400 }, 24);
        for (auto* shown : c.shown (*controls))
            EXPECT_TRUE (shown->isVisible());
        for (auto* hidden : c.hidden (*controls))
            EXPECT_FALSE (hidden->isVisible());
        EXPECT_EQ (controls->titleArea, juce::Rectangle<int> (29, 20, 240, 24));
        // The steppers end at the panel's right edge, 273 + 45 = 318, and stand one pixel over the
        // 24 pixel title row at the top and the bottom.
        EXPECT_EQ (controls->crateStepper->getBounds(), juce::Rectangle<int> (273, 19, 45, 26));
        // The second column starts at 114: the left edge 10, a 100 pixel field and a gap of 4. The
        // caption begins 4 below the title row, at 48, and its 15 pixels lead to the fields at 63.
        EXPECT_EQ (controls->pitchCaption, juce::Rectangle<int> (114, 48, 100, 15));
        EXPECT_EQ (controls->bpmCaption.isEmpty(), c.mode == kobu::ModeSynth || c.mode == kobu::ModeKit);
        // The field gets its bounds in SYNTH and KIT too, where it is hidden and its caption is
        // empty, so the bounds alone don't tell whether it shows.
        EXPECT_EQ (controls->bpmField->getBounds(), juce::Rectangle<int> (10, 63, 100, 24));
        if (c.track)
        {
            // The block starts 6 below the fields, 63 + 24 + 6 = 93, and takes the remaining
            // height down to 420, the panel's bottom.
            EXPECT_EQ (controls->pitchBlockArea, juce::Rectangle<int> (10, 93, 308, 327));
            // The panel uses layout 3 by itself; pitchBlockType, which picks the layout in the
            // strip's row, is still 0 here.
            EXPECT_EQ (controls->pitchBlock->layoutType(), 3);
            EXPECT_TRUE (controls->separatorLine.isEmpty());
        }
        else
        {
            EXPECT_EQ (controls->loopPill->getBounds(), juce::Rectangle<int> (10, 91, 58, 24));
            // Lies 8 pixels below the mode pills, which end at 91 + 24 = 115.
            EXPECT_EQ (controls->separatorLine, juce::Rectangle<int> (10, 123, 308, 1));
            EXPECT_TRUE (controls->pitchBlockArea.isEmpty());
        }
    }
}
} // namespace
