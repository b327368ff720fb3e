/*
 * Drives an EditWindow bound to a real PlayerState and checks it from outside, with no engine
 * running. The tests call the window's methods, fire its child controls' callbacks or hand it
 * mouse events, then read its getters, the callbacks it made and what reached the player. The
 * player's part and fill rings are the meeting point: a test drains them to see what was handed
 * over, or fills them to force the window to keep a pattern pending. Changes written straight into
 * the player are mostly picked up by a tick or a new bind, so the order of write, tick and check
 * matters. One fixture uses the window as it is built by default, the other turns on the roll
 * beside the sample side before building it.
 */
#include "EditWindow.h"

#include "common/UiState.h"
#include "common/UiTestKit.h"
#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
namespace p = kobu::synth::param;
using kobu::ui::EditWindow;

// Three notes that reach past one bar: the last starts at beat 5 and lasts one beat, so it ends at
// beat 6 while a bar has 4. A region of one bar and the part's own length therefore differ, which
// the loop tests rely on.
std::vector<kobu::Note> someNotes ()
{
    return { { 0.0, 1.0, 0, 0.8f }, { 2.0, 0.5, 4, 0.6f }, { 5.0, 1.0, 7, 0.7f } };
}

// Pops until the ring is empty and appends the patterns in the order they were pushed. It adds to
// what the list already holds, so a test that counts only later patterns clears the list after the
// first drain.
void drain (kobu::PatternRing<4>& ring, std::vector<kobu::PatternPtr>& into)
{
    for (kobu::PatternPtr p; ring.pop (p);)
        into.push_back (p);
}

// Pushes one shared empty pattern until the ring refuses it, so it needs no knowledge of how many
// entries fit. Afterwards the window finds no room, and a test must drain these fillers before it
// can count real patterns.
void fill (kobu::PatternRing<4>& ring)
{
    auto filler = std::make_shared<const kobu::Pattern> ();
    while (ring.push (filler))
    {
    }
}

class EditWindowTest : public kobu::test::UiTest
{
protected:
    // Declared before the window and so destroyed after it: the window keeps a plain pointer to
    // the player.
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    EditWindow window;

    // The mode is written before the bind, so the tabs, title and layout that a test reads
    // straight afterwards already fit it without a tick. Slot 3 and the name "03  bass" are the
    // values that later checks look for in callbacks and titles.
    void bindAs (int mode, std::vector<kobu::Note> part = {}, std::vector<kobu::Note> fillNotes = {})
    {
        player->mode = mode;
        window.bind (player.get (), 3, theme::stripHues[3], "03  bass", std::move (part), std::move (fillNotes));
    }
};

TEST_F (EditWindowTest, BindingHandsThePagesThePlayerAndTheThemedColour)
{
    useMode (1);
    player->mode = kobu::ModeSynth;
    window.setSize (700, 240);
    window.setView (EditWindow::Sample);
    // A hue of the dark palette is passed while the light one is in use; the pages must end up
    // with the light palette's hue at the same index, 4.
    const auto darkHue = theme::darkPalette ().stripHues[4];
    window.bind (player.get (), 4, darkHue);
    auto& pages = window.getSynthPages ();
    EXPECT_EQ (pages.getPlayer (), player.get ());
    EXPECT_EQ (pages.getColour ().getARGB (), theme::lightPalette ().stripHues[4].getARGB ());
    EXPECT_EQ (window.getStripIndex (), 4);
    EXPECT_TRUE (pages.isVisible ());
    // The expected bounds come from the same layout functions the window uses, so the check
    // follows a change of the layout's measures instead of repeating them as numbers.
    const auto side = kobu::ui::sidePanelWidth (700, false, false);
    EXPECT_EQ (pages.getBounds (), kobu::ui::sampleArea (700, 240, window.currentSplit (), side));
    EXPECT_EQ (pages.getLook (), kobu::ui::SynthPages::Look::Full);
}

TEST_F (EditWindowTest, ThePagesShowOnlyForASynthPlayerOnTheSamplePageAndFollowThePatchEachTick)
{
    window.setSize (700, 240);
    window.bind (player.get (), 0, theme::stripHues[0]);
    auto& pages = window.getSynthPages ();
    EXPECT_FALSE (pages.isVisible ()); // a LOOP player

    // Nobody tells the window about the new mode; the next tick has to find it by itself.
    player->mode = kobu::ModeSynth;
    window.tick ();
    EXPECT_FALSE (pages.isVisible ()) << "the window opens on the roll";
    window.setView (EditWindow::Sample);
    EXPECT_TRUE (pages.isVisible ());

    // The patch is changed behind the pages' back, and the knob shows 0.25 only once the tick has
    // copied it.
    kobu::synth::setParamTarget (player->synth, p::o1Level, 0.25f);
    window.tick ();
    EXPECT_NEAR (pages.knobAt (0, 0, 5)->knob->value, 0.25f, 1e-5f);

    // Without a player the pages hide at once, and the tick that follows must cope with a null
    // player.
    window.bind (nullptr, -1, theme::stripHues[0]);
    EXPECT_FALSE (pages.isVisible ());
    window.tick ();
    EXPECT_EQ (pages.getPlayer (), nullptr);
}

TEST_F (EditWindowTest, TheFirstTabNamesWhatTheSamplePageShows)
{
    window.setSize (900, 300);
    struct Case
    {
        int mode; // -1: no player
        bool track;
        const char* text;
    };
    const Case cases[] = {
        { kobu::ModeSynth, false, "SYNTH" },
        { kobu::ModeKit, false, "KIT" },
        { kobu::ModeLoop, true, "TRACK" },
        { kobu::ModeLoop, false, "SAMPLE" },
        { kobu::ModeOneShot, true, "SAMPLE" }, // only a LOOP plays as a track
        { kobu::ModeSlice, false, "SAMPLE" },
        { -1, false, "SAMPLE" },
    };
    for (const auto& c : cases)
    {
        if (c.mode < 0)
            window.bind (nullptr, 0, theme::stripHues[0]);
        else
            bindAs (c.mode);
        // Comes after the bind because a bind ends track mode; the other way round the TRACK case
        // would read SAMPLE.
        window.setTrackMode (c.track);
        EXPECT_EQ (window.sampleTabPill ().getText (), c.text) << c.mode << " " << c.track;
    }
}

TEST_F (EditWindowTest, TheTitleNamesThePatchTheKitOrThePlayerAndTheFillOnTheRoll)
{
    window.setSize (900, 300);
    player->synth.setNameText ("WARM PAD");
    struct Case
    {
        int mode;
        const char* kit;
        bool fill;
        const char* title;
    };
    // The kit name matters only to a KIT player, and an empty one reads NEW KIT. The fill case
    // comes last on purpose: its state is used again after the loop.
    const Case cases[] = {
        { kobu::ModeSynth, "", false, "WARM PAD" },
        { kobu::ModeKit, "", false, "NEW KIT" },
        { kobu::ModeKit, "909 ROOM", false, "909 ROOM" },
        { kobu::ModeLoop, "", false, "03  bass" },
        { kobu::ModeOneShot, "", true, "FILL 03  bass" },
    };
    for (const auto& c : cases)
    {
        bindAs (c.mode);
        window.setKitName (c.kit);
        window.showFill (c.fill);
        EXPECT_EQ (window.titleText (), c.title) << c.mode;
    }
    // The last case left a 1-SHOT player with its fill shown. Only the page changes here, so the
    // title loses "FILL " because of the page and not because the fill was put away.
    window.setView (EditWindow::Sample);
    EXPECT_EQ (window.titleText (), "03  bass") << "the fill is named on the ROLL page only";
}

TEST_F (EditWindowTest, ATrackShowsTheSwitchThatOnlyAsksAndTheRollIsRefused)
{
    window.setSize (900, 300);
    bindAs (kobu::ModeLoop);
    ASSERT_EQ (window.view (), EditWindow::Roll);
    int asked = -1;
    window.onPlayAsSample = [&] (int slot) { asked = slot; };
    // The window was on the roll, which a track does not offer, so this one call has to change the
    // page as well as the tabs.
    window.setTrackMode (true);
    EXPECT_EQ (window.view (), EditWindow::Sample) << "entering track mode leaves the roll";

    auto& sw = window.trackSwitchView ();
    EXPECT_TRUE (sw.isVisible ());
    EXPECT_EQ (sw.leftLabel, "PRODUCTION");
    EXPECT_EQ (sw.rightLabel, "TRACK");
    EXPECT_EQ (sw.state, 1);
    EXPECT_FALSE (window.sampleTabPill ().isVisible ());
    EXPECT_FALSE (window.rollTabPill ().isVisible ());
    EXPECT_TRUE (window.closeButton ().isVisible ());
    EXPECT_EQ (window.closeButton ().getRight (), 9 + kobu::ui::sidePanelWidth (900, false, false) - 18);

    // A click on the left half, PRODUCTION, only reports slot 3 to the owner. The switch keeps
    // state 1, its right half, until the owner really takes the window out of track mode.
    sw.mouseUp (kobu::test::mouseAt (sw, sw.leftHalf ().getCentre ()));
    EXPECT_EQ (asked, 3);
    EXPECT_EQ (sw.state, 1) << "the switch stays on TRACK";

    // The tab is hidden, but its handler is called directly: the refusal has to sit in the handler
    // and not depend on the tab being out of reach.
    window.rollTabPill ().onClick ();
    EXPECT_EQ (window.view (), EditWindow::Sample) << "the ROLL tab ignores clicks";
    EXPECT_TRUE (window.trackFaceView ()->isVisible ());
    EXPECT_EQ (window.trackFaceView ()->player, player.get ());
}

TEST_F (EditWindowTest, TheGridPillWalksItsCycleAndTheFadersReadTheView)
{
    window.setSize (900, 300);
    bindAs (kobu::ModeOneShot);
    auto& pill = window.gridButton ();
    EXPECT_EQ (pill.getText (), "1/16");
    const char* walk[] = { "1/8T", "1/32", "1/4", "1/8", "1/16" };
    // Steps are in beats, with a quarter note as 1.0. The triplet 1/8T fits three times into a
    // beat, hence 1/3, and 1/32 is an eighth of a beat. The walk starts from 1/16 and five clicks
    // bring it back there.
    const double steps[] = { 1.0 / 3.0, 0.125, 1.0, 0.5, 0.25 };
    for (int i = 0; i < 5; ++i)
    {
        pill.onClick ();
        EXPECT_EQ (pill.getText (), walk[i]);
        EXPECT_DOUBLE_EQ (window.getGridStep (), steps[i]);
    }

    auto& view = window.viewFaderView ();
    auto text = [&] { return kobu::ui::HFader::valueString (view.value, view.valueText); };
    // The fader's text depends on this length: the bars shown are the region's bars divided by the
    // zoom. With 4 beats, or one bar, zoom 2 shows 0.5 and zoom 4/9 shows 1 / (4/9) = 2.25.
    ASSERT_DOUBLE_EQ (window.getRegionLength (), 4.0);
    window.setZoom (1.0);
    EXPECT_EQ (text (), "1 BAR");
    window.setZoom (2.0);
    EXPECT_EQ (text (), "0.5 BARS");
    window.setZoom (4.0 / 9.0);
    EXPECT_EQ (text (), "2.25 BARS");
    view.onDoubleClick ();
    EXPECT_DOUBLE_EQ (window.getZoom (), 1.0);

    auto& rows = window.rowsFaderView ();
    // The ROWS fader runs from many rows to few: 0 shows 49, 1 shows 6, and a double click goes
    // back to 17. onChange is called directly, so the window must also update the fader's own
    // value for its text to read 49.
    rows.onChange (0.0f);
    EXPECT_EQ (window.getVisibleRows (), 49);
    EXPECT_EQ (kobu::ui::HFader::valueString (rows.value, rows.valueText), "49");
    rows.onChange (1.0f);
    EXPECT_EQ (window.getVisibleRows (), 6);
    rows.onDoubleClick ();
    EXPECT_EQ (window.getVisibleRows (), 17);

    EXPECT_TRUE (rows.isVisible ());
    // The rows are now the eight pads, whose number is fixed, so the earlier choice of 17 no
    // longer counts.
    window.setKitRows (true);
    EXPECT_FALSE (rows.isVisible ()) << "drum rows have no ROWS fader";
    EXPECT_EQ (window.getVisibleRows (), 8);
}

TEST_F (EditWindowTest, ASlicePlayerHidesTheGridChooserAndTheWaveformFollowsItsSliceGrid)
{
    window.setSize (900, 300);
    window.setView (EditWindow::Sample);
    bindAs (kobu::ModeOneShot);
    ASSERT_NE (window.waveformView (), nullptr);
    EXPECT_TRUE (window.gridChooser ().isVisible ());
    // The waveform measures its grid in bars, the roll in beats: 1/16 is 0.0625 of a bar here but
    // 0.25 of a beat in getGridStep.
    EXPECT_FLOAT_EQ (window.waveformView ()->gridStepBars (), 0.0625f) << "1/16 from the grid setting";
    window.gridChooser ().choose (0);
    EXPECT_FLOAT_EQ (window.waveformView ()->gridStepBars (), 0.25f);

    // A slice player takes its grid from its own setting, counted in 32nds of a bar: 8 gives 8/32
    // = 0.25. The chooser has no say over it and is hidden.
    player->sliceGridDiv32 = 8;
    bindAs (kobu::ModeSlice);
    EXPECT_FALSE (window.gridChooser ().isVisible ());
    EXPECT_FLOAT_EQ (window.waveformView ()->gridStepBars (), 0.25f);
    // Zero would mean a grid step of no width, so it is raised to one 32nd, 0.03125 of a bar.
    player->sliceGridDiv32 = 0;
    bindAs (kobu::ModeSlice);
    EXPECT_FLOAT_EQ (window.waveformView ()->gridStepBars (), 1.0f / 32.0f) << "a grid of 0 counts as 1";

    auto& chip = window.gridChipView ();
    chip.mouseUp (kobu::test::mouseAt (chip, { 2, 2 }));
    EXPECT_FALSE (chip.on);
    EXPECT_FALSE (window.waveformView ()->isGridOn ());
}

TEST_F (EditWindowTest, ClearCommitsAnEmptySetOfWhicheverIsShown)
{
    window.setSize (900, 300);
    std::vector<kobu::Note> part, fillSeen;
    int partCalls = 0, fillCalls = 0;
    window.onPartNotes = [&] (const std::vector<kobu::Note>& n) {
        part = n;
        ++partCalls;
    };
    window.onFillNotes = [&] (const std::vector<kobu::Note>& n) {
        fillSeen = n;
        ++fillCalls;
    };
    bindAs (kobu::ModeOneShot, someNotes (), someNotes ());
    std::vector<kobu::PatternPtr> parts, fills;
    // Whatever the bind handed over or reported is thrown away, here and by resetting the count,
    // so that the numbers below belong to CLEAR alone.
    drain (player->partRing, parts);
    parts.clear ();
    partCalls = 0;

    window.clearButton ().onClick ();
    EXPECT_EQ (partCalls, 1);
    EXPECT_TRUE (part.empty ());
    drain (player->partRing, parts);
    ASSERT_EQ (parts.size (), 1u);
    EXPECT_TRUE (parts.back ()->notes.empty ());
    EXPECT_EQ (fillCalls, 0);

    // FILL swaps the two sets: the part just emptied is parked and the three fill notes come on to
    // the roll.
    window.fillButton ().onClick ();
    EXPECT_TRUE (window.isFillShown ());
    EXPECT_EQ (window.getNotes ().size (), 3u);
    EXPECT_TRUE (window.fillButton ().isActive ());
    EXPECT_FALSE (window.partButton ().isActive ());
    window.clearButton ().onClick ();
    EXPECT_EQ (fillCalls, 1);
    EXPECT_TRUE (fillSeen.empty ());
    // This ring was not drained after the bind, so finding exactly one pattern also shows that
    // neither the bind nor the switch to FILL handed the fill over. An empty fill still spans one
    // bar, 4 beats.
    drain (player->fillRing, fills);
    ASSERT_EQ (fills.size (), 1u);
    EXPECT_DOUBLE_EQ (fills.back ()->lengthBeats, 4.0);
    EXPECT_EQ (partCalls, 1);
}

TEST_F (EditWindowTest, SetRollLengthSetsOrClearsTheLoopAndLeavesTheFillAlone)
{
    window.setSize (900, 300);
    int loopCalls = 0;
    window.onRollLoopChanged = [&] { ++loopCalls; };
    bindAs (kobu::ModeOneShot, someNotes ());

    // Hundredths of a bar: 200 is two bars, and at 4 beats a bar the region becomes 8 beats. The
    // ring has room, so the part goes in and the loop is written within the same call.
    window.setRollLength (200);
    EXPECT_DOUBLE_EQ (window.getRegionLength (), 8.0);
    EXPECT_EQ (player->rollLoop (), (kobu::RollLoop { 200, 0 })) << "written once the part went in";
    EXPECT_EQ (loopCalls, 1);

    // Written straight to the player with a start of one bar, so that clearing has to reset the
    // start as well as the length.
    player->setRollLoop ({ 200, 100 });
    window.setRollLength (0);
    EXPECT_EQ (player->rollLoop (), (kobu::RollLoop { 0, 0 }));
    EXPECT_EQ (loopCalls, 2);
    // With no roll loop the region falls back to the length the notes themselves ask for.
    EXPECT_DOUBLE_EQ (window.getRegionLength (), kobu::patternLengthBeats (someNotes ()));
    // A negative length also means no loop, but it is stored as given and not turned into 0, and
    // it is reported like the others.
    window.setRollLength (-5);
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, -5);
    EXPECT_EQ (loopCalls, 3);

    // While the fill is shown both calls are ignored: no report, no change to the player's loop,
    // and the region stays at the fill's one bar.
    window.showFill (true);
    window.setRollLength (0);
    window.setRollLength (400);
    EXPECT_EQ (loopCalls, 3);
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, -5);
    EXPECT_DOUBLE_EQ (window.getRegionLength (), 4.0) << "the fill spans one bar";
}

TEST_F (EditWindowTest, ABindHandsWhatIsPendingToThePreviousPlayerAndTheLoopOnlyAfterItsPart)
{
    window.setSize (900, 300);
    bindAs (kobu::ModeOneShot, someNotes ());
    std::vector<kobu::PatternPtr> taken;
    drain (player->partRing, taken);
    taken.clear ();

    // A ring full: the new length waits with its part.
    fill (player->partRing);
    // The part cannot be pushed, so it stays pending, and the length waits with it. Written alone,
    // the length would apply to the old part still held by the player.
    window.setRollLength (200);
    ASSERT_NE (window.getPendingPart (), nullptr);
    EXPECT_EQ (window.getPendingLoopLength (), 200);
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, 0) << "not before its part";
    // A tick with the ring still full must not let the loop slip through ahead of its part.
    window.tick ();
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, 0);

    // Room again, and a bind to another player flushes to this one first.
    drain (player->partRing, taken);
    taken.clear ();
    auto other = std::make_unique<kobu::PlayerState> ();
    int left = 0;
    window.onPatternsLeft = [&] (kobu::PlayerState*, kobu::PatternPtr, kobu::PatternPtr, std::optional<kobu::RollLoop>) {
        ++left;
    };
    // Binding another player first flushes to the one being left. The ring has room now, so part
    // and loop both arrive, 200 hundredths making a pattern of 8 beats, and nothing goes to
    // onPatternsLeft.
    window.bind (other.get (), 4, theme::stripHues[4]);
    drain (player->partRing, taken);
    ASSERT_EQ (taken.size (), 1u);
    EXPECT_DOUBLE_EQ (taken[0]->lengthBeats, 8.0);
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, 200);
    EXPECT_EQ (left, 0);
    EXPECT_EQ (window.getPendingPart (), nullptr);
}

TEST_F (EditWindowTest, ABindWithTheRingStillFullHandsThePendingSetsToTheOwnerNeverTheNewPlayer)
{
    window.setSize (900, 300);
    bindAs (kobu::ModeOneShot, someNotes (), someNotes ());
    std::vector<kobu::PatternPtr> taken;
    drain (player->partRing, taken);
    drain (player->fillRing, taken);
    // Both rings are filled only after they were emptied, so neither the part nor the fill below
    // can leave the window before the bind.
    fill (player->partRing);
    fill (player->fillRing);
    window.setRollLength (300);
    // Switching to the fill must keep the part that already waits; afterwards one pattern of each
    // kind is pending.
    window.showFill (true);
    window.clearButton ().onClick ();
    ASSERT_NE (window.getPendingPart (), nullptr);
    ASSERT_NE (window.getPendingFill (), nullptr);

    kobu::PlayerState* leftFor = nullptr;
    kobu::PatternPtr leftPart, leftFill;
    std::optional<kobu::RollLoop> leftLoop;
    window.onPatternsLeft = [&] (kobu::PlayerState* p, kobu::PatternPtr part, kobu::PatternPtr fillPattern,
                                std::optional<kobu::RollLoop> loop) {
        leftFor = p;
        leftPart = part;
        leftFill = fillPattern;
        leftLoop = loop;
    };
    auto other = std::make_unique<kobu::PlayerState> ();
    window.bind (other.get (), 4, theme::stripHues[4]);
    // The owner is given the player being left, not the one just bound, along with both patterns
    // and the loop. 300 hundredths are three bars, so the part is 12 beats long.
    EXPECT_EQ (leftFor, player.get ());
    ASSERT_NE (leftPart, nullptr);
    EXPECT_DOUBLE_EQ (leftPart->lengthBeats, 12.0);
    ASSERT_NE (leftFill, nullptr);
    EXPECT_TRUE (leftFill->notes.empty ());
    ASSERT_TRUE (leftLoop.has_value ());
    EXPECT_EQ (*leftLoop, (kobu::RollLoop { 300, 0 }));

    // If anything were still pending, this tick would push it into the new player's empty rings.
    // The old player's loop also stays 0: from here on it is up to the owner to write it together
    // with the part.
    window.tick ();
    kobu::PatternPtr got;
    EXPECT_FALSE (other->partRing.pop (got));
    EXPECT_FALSE (other->fillRing.pop (got));
    EXPECT_EQ (other->rollLoop ().seqLengthBarsX100, 0);
    EXPECT_EQ (player->rollLoop ().seqLengthBarsX100, 0) << "the window holds nothing for it any more";
}

TEST_F (EditWindowTest, TheTickRepaintsOnlyForANewSplitOrPlayPosition)
{
    window.setSize (900, 300);
    bindAs (kobu::ModeOneShot, someNotes ());
    // The first tick takes in the state left by the bind and may ask for a paint of its own, so
    // counting starts after it.
    window.tick ();
    const int before = window.paintRequests ();
    window.tick ();
    window.tick ();
    EXPECT_EQ (window.paintRequests (), before) << "nothing changed";
    // A new play position costs one paint; the tick after it sees the same position and asks for
    // none.
    player->rollBeat = 1.5;
    window.tick ();
    EXPECT_EQ (window.paintRequests (), before + 1);
    window.tick ();
    EXPECT_EQ (window.paintRequests (), before + 1);

    window.setView (EditWindow::Sample);
    // Read after the page change, which may itself ask for paints, so that only the tick's are
    // compared.
    const int onSample = window.paintRequests ();
    player->rollBeat = 2.5;
    window.tick ();
    EXPECT_EQ (window.paintRequests (), onSample) << "the roll is not shown";
}

TEST_F (EditWindowTest, EveryBindWithAPlayerBuildsAFreshFullTrackFaceWhoseGesturesCarryTheRow)
{
    window.setSize (900, 300);
    window.bind (nullptr, -1, theme::stripHues[0]);
    EXPECT_EQ (window.trackFaceView (), nullptr);

    window.bind (player.get (), 3, theme::stripHues[3]);
    auto* face = window.trackFaceView ();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->player, player.get ());
    EXPECT_EQ (face->deckControls (), nullptr); // a Full face has none of its own
    EXPECT_EQ (face->getParentComponent (), &window);

    // The callbacks write into one log, the slot first, so a single comparison checks the values,
    // the slot and the order of all eight gestures.
    std::vector<juce::String> calls;
    window.onDeckJumpToBar = [&] (int row, int bar)
    { calls.push_back ("bar " + juce::String (row) + " " + juce::String (bar)); };
    window.onDeckHotCue = [&] (int row, int bar)
    { calls.push_back ("hot " + juce::String (row) + " " + juce::String (bar)); };
    window.onDeckJumpToTime = [&] (int row, double s)
    { calls.push_back ("time " + juce::String (row) + " " + juce::String (s)); };
    window.onDeckSetCue = [&] (int row, int cue, int bar, double loop)
    {
        calls.push_back ("cue " + juce::String (row) + " " + juce::String (cue) + " " + juce::String (bar)
            + " " + juce::String (loop));
    };
    window.onDeckLoopCue = [&] (int row, int bar, double loop) {
        calls.push_back ("loop " + juce::String (row) + " " + juce::String (bar) + " " + juce::String (loop));
    };
    window.onDeckScrub = [&] (int row, double s)
    { calls.push_back ("scrub " + juce::String (row) + " " + juce::String (s)); };
    window.onTrackGrid = [&] (int row, std::optional<double> bpm, std::optional<double> first)
    {
        calls.push_back ("grid " + juce::String (row) + " " + (bpm ? juce::String (*bpm) : "-") + " "
            + (first ? juce::String (*first) : "-"));
    };
    face->onJumpToBar (5);
    face->onHotCue (16);
    face->onJumpToTime (2.5);
    face->onSetCue (2, 24, 4.0);
    face->onLoopCue (8, 2.0);
    face->onScrub (1.25);
    // An empty optional must reach the owner as empty and not as 0. The next call leaves out both
    // values and still has to be forwarded.
    face->onGrid (126.0, std::nullopt);
    face->onGrid (std::nullopt, std::nullopt);
    const std::vector<juce::String> expected { "bar 3 5", "hot 3 16", "time 3 2.5", "cue 3 2 24 4",
        "loop 3 8 2", "scrub 3 1.25", "grid 3 126 -", "grid 3 - -" };
    EXPECT_EQ (calls, expected);

    // A new bind replaces the face: one face among the children.
    const int children = window.getNumChildComponents ();
    window.bind (player.get (), 5, theme::stripHues[5]);
    ASSERT_NE (window.trackFaceView (), nullptr);
    EXPECT_EQ (window.getNumChildComponents (), children);
    // JUCE draws later children above earlier ones, so the last index means that the new face lies
    // on top of its siblings, as the old one did.
    EXPECT_EQ (window.getIndexOfChildComponent (window.trackFaceView ()), children - 1);
    calls.clear ();
    // The callbacks set before the second bind still work, and the slot they receive is now 5.
    window.trackFaceView ()->onHotCue (4);
    EXPECT_EQ (calls, std::vector<juce::String> { "hot 5 4" });
}

TEST_F (EditWindowTest, TrackModeShowsTheFaceOnTheSamplePageOfALoopPlayerOnly)
{
    window.setSize (900, 300);
    window.bind (player.get (), 0, theme::stripHues[0]);
    window.setView (kobu::ui::EditWindow::Roll);
    std::vector<int> modes;
    window.onModeChanged = [&] (kobu::ui::EditWindow::Mode m) { modes.push_back ((int)m); };
    auto* face = window.trackFaceView ();
    ASSERT_NE (face, nullptr);
    EXPECT_FALSE (face->isVisible ());

    // A LOOP player entering track mode leaves the roll for the sample page.
    window.setTrackMode (true);
    EXPECT_TRUE (window.showsTrack ());
    EXPECT_EQ (window.view (), (int)kobu::ui::EditWindow::Sample);
    EXPECT_EQ (modes, std::vector<int> { 0 });
    EXPECT_TRUE (face->isVisible ());
    EXPECT_EQ (face->getBounds (),
        kobu::ui::sampleArea (900, 300, window.currentSplit (), kobu::ui::sidePanelWidth (900, false, false)));
    window.setTrackMode (true); // unchanged: nothing
    EXPECT_EQ (modes.size (), 1u);

    // The roll page hides the face; so does a SYNTH player, found by the tick.
    window.setView (kobu::ui::EditWindow::Roll);
    EXPECT_FALSE (face->isVisible ());
    window.setView (kobu::ui::EditWindow::Sample);
    EXPECT_TRUE (face->isVisible ());
    // Track mode stays on while the player is a SYNTH; only the face is hidden. That is why it
    // returns with the LOOP mode below without another setTrackMode.
    player->mode = kobu::ModeSynth;
    window.tick ();
    EXPECT_FALSE (window.showsTrack ());
    EXPECT_FALSE (face->isVisible ());
    player->mode = kobu::ModeLoop;
    window.tick ();
    EXPECT_TRUE (face->isVisible ());

    // A 1-SHOT player in track mode stays where it is.
    window.setTrackMode (false);
    EXPECT_FALSE (face->isVisible ());
    player->mode = kobu::ModeOneShot;
    window.setView (kobu::ui::EditWindow::Roll);
    // Only a LOOP player is shown as a track, so for a 1-SHOT the mode is recorded but the page is
    // left alone.
    window.setTrackMode (true);
    EXPECT_EQ (window.view (), (int)kobu::ui::EditWindow::Roll);

    // A new bind starts out of track mode.
    window.bind (player.get (), 0, theme::stripHues[0]);
    EXPECT_FALSE (window.isTrackMode ());
}

TEST_F (EditWindowTest, TheStemFaceIsHandedOnOnlyWhenItsKindKeyOrSetChangeOrAFreshFaceNeedsIt)
{
    window.setSize (900, 300);
    window.bind (player.get (), 0, theme::stripHues[0]);
    int reads = 0;
    // Every call makes a new function object, and two std::function objects cannot be compared.
    // The window therefore has to judge by whether there is a source, by the key and by the set's
    // address.
    const auto source = [&reads] () -> kobu::ui::deck::PeakSource
    { return [&reads] (int, int, int, float*, float*, unsigned char*) { return ++reads, 0; }; };
    // Only the addresses of these two matter: they stand for two different stem sets.
    const int set = 0, otherSet = 0;
    struct Step
    {
        const char* what;
        bool audible;
        uint64_t key;
        const void* set;
        int shown; ///< faces handed on so far
    };
    // The first step equals the window's initial state, no source, key 0 and no set, and is still
    // handed on because the face has never been given one. After that a step counts only when the
    // source appears or goes, or the key or the set changes.
    const Step steps[] = {
        { "the first face is always handed on", false, 0, nullptr, 1 },
        { "the same empty face", false, 0, nullptr, 1 },
        { "stems appear", true, 5, &set, 2 },
        { "the same stems again", true, 5, &set, 2 },
        { "more blocks separated", true, 6, &set, 3 },
        { "another set", true, 6, &otherSet, 4 },
        { "the stems go", false, 0, nullptr, 5 },
    };
    for (const auto& step : steps)
    {
        window.setStemFace (step.audible ? source () : nullptr, step.key, step.set, nullptr);
        EXPECT_EQ (window.stemFacesShown (), step.shown) << step.what;
        EXPECT_EQ (window.stemFaceKey (), step.key) << step.what;
    }

    // A bind builds a new face: the same face is handed on again.
    window.bind (player.get (), 0, theme::stripHues[0]);
    // The same values as in the last step: only the face is new, and that alone raises the count
    // from 5 to 6.
    window.setStemFace (nullptr, 0, nullptr, nullptr);
    EXPECT_EQ (window.stemFacesShown (), 6);
}

TEST_F (EditWindowTest, EditOnTheDeckControlsTogglesTheFacesGridEditAndItsLamp)
{
    window.setSize (900, 300);
    window.bind (player.get (), 0, theme::stripHues[0]);
    auto* face = window.trackFaceView ();
    ASSERT_NE (face, nullptr);
    kobu::ui::TrackFaceState state;
    // Thirty seconds of silence at 48 kHz, 1,440,000 frames a channel. The face gets a loaded
    // sample, a tempo and a known grid before the grid edit is tried.
    const auto frames = (size_t)(48000 * 30);
    state.sample = std::make_shared<const kobu::SampleData> (
        "t", "/t.wav", std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 48000.0f);
    state.tempo = 120.0;
    state.gridKnown = true;
    face->setState (state);
    window.setTrackMode (true);

    // The lamp has to follow what the face did and not the click itself; the refused edit at the
    // end is where the two would part.
    window.toggleGridEdit ();
    EXPECT_TRUE (face->isGridEditOn ());
    EXPECT_TRUE (window.deckControls ().editPill ().isActive ());
    window.toggleGridEdit ();
    EXPECT_FALSE (face->isGridEditOn ());
    EXPECT_FALSE (window.deckControls ().editPill ().isActive ());

    // While the track is still read the grid cannot be edited: the lamp stays dark.
    state.reading = true;
    face->setState (state);
    window.toggleGridEdit ();
    EXPECT_FALSE (face->isGridEditOn ());
    EXPECT_FALSE (window.deckControls ().editPill ().isActive ());
}

// Holds the window by pointer so that it can be built in SetUp, once the setting is on. At 1600 by
// 600 it is wide enough to show the roll beside the sample side, except for a LOOP player.
class EditWindowSplitTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    std::unique_ptr<EditWindow> window;

    void SetUp () override
    {
        UiTest::SetUp ();
        // Set before the window is constructed, so that its first layout already allows the split.
        kobu::ui::uiState ().rollBeside = true;
        window = std::make_unique<EditWindow> ();
        window->setSize (1600, 600);
    }

    void bindAs (int mode)
    {
        player->mode = mode;
        window->bind (player.get (), 2, theme::stripHues[2], "03  keys");
    }
};

TEST_F (EditWindowSplitTest, TheDividerKeepsTheLeastSampleWidthAndADoubleClickResetsIt)
{
    struct Case
    {
        int mode;
        int least;
    };
    for (const auto c : { Case { kobu::ModeOneShot, 200 }, Case { kobu::ModeSynth, 616 }, Case { kobu::ModeKit, 532 } })
    {
        bindAs (c.mode);
        // -1 stands for no split chosen by the user. The window is shared by the three cases, so
        // each starts from the default width.
        window->setSplitFraction (-1.0);
        ASSERT_TRUE (window->isRollShown ()) << c.mode;
        auto& divider = window->splitDivider ();
        EXPECT_TRUE (divider.isVisible ());
        // The sample side begins at x = 412, so this drag asks for 500 - 412 = 88 pixels, less
        // than any of the three minimums, and the divider stops at the player's own.
        divider.onDrag (500);
        EXPECT_EQ (window->currentSplit ().left, c.least) << c.mode;
        EXPECT_EQ (divider.anchorX, 406 + 6 + c.least);
        divider.onDrag (900);
        // Here the drag asks for 488 pixels. That is enough for the 1-SHOT, while SYNTH keeps its
        // 616 and KIT its 532.
        EXPECT_EQ (window->currentSplit ().left, std::max (c.least, 900 - 412));
        divider.onDoubleClick ();
        EXPECT_DOUBLE_EQ (window->getSplitFraction (), -1.0);
        // The default width is 590, which SYNTH again raises to 616.
        EXPECT_EQ (window->currentSplit ().left, std::max (c.least, 590));
    }
}

TEST_F (EditWindowSplitTest, APressOnTheSampleSideMakesSampleThePage)
{
    bindAs (kobu::ModeOneShot);
    ASSERT_EQ (window->view (), EditWindow::Roll);
    ASSERT_NE (window->waveformView (), nullptr);
    EXPECT_TRUE (window->waveformView ()->isVisible ()) << "beside the roll";
    EXPECT_EQ (window->waveformView ()->getRight (), window->splitDivider ().anchorX + 1);
    EXPECT_TRUE (window->viewFaderView ().isVisible ());

    auto& view = *window->waveformView ();
    // The listener is called directly, with the waveform as the component pressed. The second
    // press finds SAMPLE already the page and must leave it so.
    window->sampleSidePress ().mouseDown (kobu::test::mouseAt (view, { 10, 10 }));
    EXPECT_EQ (window->view (), EditWindow::Sample);
    window->sampleSidePress ().mouseDown (kobu::test::mouseAt (view, { 10, 10 }));
    EXPECT_EQ (window->view (), EditWindow::Sample);

    // A LOOP player never splits: a press there changes nothing.
    window->setView (EditWindow::Roll);
    // The player mode alone rules out the split here; the window's size and the setting have not
    // changed.
    bindAs (kobu::ModeLoop);
    EXPECT_FALSE (window->isRollShown ());
    window->sampleSidePress ().mouseDown (kobu::test::mouseAt (*window, { 500, 10 }));
    EXPECT_EQ (window->view (), EditWindow::Roll);
}

TEST_F (EditWindowSplitTest, NoChildGetsANegativeSizeAtAnyWidth)
{
    for (int mode : { kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeSynth, kobu::ModeKit })
    {
        bindAs (mode);
        // Turned on for the LOOP player only, so that the track face and its switch are laid out
        // too. It follows the bind, which would clear it.
        window->setTrackMode (mode == kobu::ModeLoop);
        for (int page : { 0, 1 })
        {
            window->setView (page);
            // 41 widths by 6 heights make 246 sizes for each page and mode, starting from an empty
            // window, where the side panel alone is wider than the space there is. Hidden children
            // are checked as well.
            for (int w = 0; w <= 2000; w += 50)
                for (int h : { 0, 30, 63, 64, 200, 600 })
                {
                    window->setSize (w, h);
                    for (auto* child : window->getChildren ())
                    {
                        ASSERT_GE (child->getWidth (), 0) << w << "x" << h << " mode " << mode;
                        ASSERT_GE (child->getHeight (), 0) << w << "x" << h << " mode " << mode;
                    }
                }
        }
    }
}
} // namespace

TEST_F (EditWindowSplitTest, APressOnTheRollBesideTheSamplePageMakesRollThePageAndWrites)
{
    bindAs (kobu::ModeOneShot);
    // A roll loop of one bar, written straight to the player.
    player->seqLengthBarsX100.store (100);
    window->setView (EditWindow::Sample);
    window->resized ();
    ASSERT_TRUE (window->isRollShown ());
    // Builds a single left press whose coordinates are relative to the window, so points taken
    // from noteBox and rollBox can be used as they are. The tests pass it to the window's handlers
    // themselves.
    auto event = [this] (juce::Point<int> p) {
        const auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), p.toFloat (),
            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, window.get (), window.get (), now,
            p.toFloat (), now, 1, false);
    };
    const auto notes = window->noteBox ();
    ASSERT_FALSE (notes.isEmpty ());
    const auto inside = notes.getCentre ();

    // The window's own background left of the roll: nothing.
    const juce::Point<int> beside (window->rollBox ().getX () - 3, inside.y);
    window->mouseDown (event (beside));
    window->mouseUp (event (beside));
    EXPECT_EQ (window->view (), EditWindow::Sample);
    EXPECT_TRUE (window->getNotes ().empty ());

    const int firstRow = window->getFirstRow ();
    window->mouseWheelMove (event (beside), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (window->getFirstRow (), firstRow) << "the wheel beside the roll does nothing on the SAMPLE page";
    // The same wheel movement over the notes, still on the SAMPLE page: scrolling goes by where
    // the pointer is and does not need ROLL to be the page.
    window->mouseWheelMove (event (inside), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_NE (window->getFirstRow (), firstRow) << "over the roll it scrolls its rows";

    // One press does both: it makes ROLL the page and then writes a note, so the user need not
    // click twice.
    window->mouseDown (event (inside));
    EXPECT_EQ (window->view (), EditWindow::Roll);
    window->mouseUp (event (inside));
    EXPECT_EQ (window->getNotes ().size (), 1u) << "the press goes on to write its note";
    // Writing the note pushed a new part to the player; the ring is emptied before the fixture is
    // taken down.
    for (kobu::PatternPtr p; player->partRing.pop (p);)
        p.reset ();
}
