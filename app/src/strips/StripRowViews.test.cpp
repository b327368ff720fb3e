// The strip row's engine views, view chips, roll row, rail, split grip and
// the drags from inside the program.

#include "StripComponent.h"
#include "common/DragPayloads.h"

#include "browser/SamplesPanel.h"
#include "common/UiTestKit.h"
#include "mixer/ChannelTexts.h"
#include "scenes/ScenesPanel.h"

#include "kobu/synth/Params.h"
#include "look/GrabCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::ui::HFader;
using kobu::ui::StripComponent;

class StripViewsTest : public kobu::test::UiTest
{
protected:
    kobu::PlayerState ps;
    std::unique_ptr<StripComponent> row;
    std::vector<std::string> calls;

    void SetUp () override
    {
        UiTest::SetUp ();
        row = std::make_unique<StripComponent> (3);
        row->setSize (900, 200);
    }

    void TearDown () override
    {
        row.reset ();
        UiTest::TearDown ();
    }

    template <typename T> T& child (const char* id)
    {
        auto* c = dynamic_cast<T*> (row->findChildWithID (id));
        if (c == nullptr)
            throw std::runtime_error (std::string ("no child ") + id);
        return *c;
    }
    HFader& fader (const char* id) { return child<HFader> (id); }

    void note (const char* what, int slot, const std::string& args)
    {
        calls.push_back (std::string (what) + " " + std::to_string (slot) + " " + args);
    }

    static std::shared_ptr<const kobu::SampleData> twoBars ()
    {
        std::vector<float> l (192000, 0.25f), r (192000, 0.25f);
        return std::make_shared<const kobu::SampleData> (
            "loop", "/music/loop.wav", std::move (l), std::move (r), 48000.0f);
    }

    // A drag description as JUCE hands it to the row.
    static juce::DragAndDropTarget::SourceDetails drag (
        const juce::var& description, juce::Point<int> at = { 1, 1 })
    {
        return { description, nullptr, at };
    }
};

// ---- the engine views -------------------------------------------------------------

TEST_F (StripViewsTest, TheWaveformExistsOnlyWhileBoundAndIsNewForEachBinding)
{
    EXPECT_EQ (row->waveformView (), nullptr);
    row->setPlayer (&ps, 3);
    auto* first = row->waveformView ();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent (), row.get ());
    EXPECT_TRUE (first->isVisible ()) << "a LOOP player shows its waveform";
    kobu::PlayerState other;
    row->setPlayer (&other, 11);
    int waveforms = 0;
    for (auto* c : row->getChildren ())
        waveforms += dynamic_cast<kobu::ui::WaveformView*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (waveforms, 1) << "the old waveform is gone";
    row->setPlayer (nullptr, -1);
    EXPECT_EQ (row->waveformView (), nullptr);
}

TEST_F (StripViewsTest, EachModeShowsItsOwnEngineFace)
{
    row->setPlayer (&ps, 3);
    struct Case
    {
        kobu::PlayMode mode;
        bool wave, synth, kit;
    };
    for (const auto& c : std::vector<Case> { { kobu::ModeLoop, true, false, false },
             { kobu::ModeOneShot, true, false, false }, { kobu::ModeSlice, true, false, false },
             { kobu::ModeSynth, false, true, false }, { kobu::ModeKit, false, false, true } })
    {
        SCOPED_TRACE (c.mode);
        ps.mode.store (c.mode);
        row->refresh ();
        EXPECT_EQ (row->waveformView ()->isVisible (), c.wave);
        EXPECT_EQ (row->synthFaceView ().isVisible (), c.synth);
        EXPECT_EQ (row->kitFace ().isVisible (), c.kit);
        EXPECT_FALSE (row->trackFaceView ().isVisible ());
    }
    ps.mode.store (kobu::ModeLoop);
    row->controlRow ().setTrackMode (true, 120.0);
    row->resized ();
    EXPECT_TRUE (row->trackFaceView ().isVisible ()) << "a track shows its deck";
    EXPECT_FALSE (row->waveformView ()->isVisible ());
}

TEST_F (StripViewsTest, TheFacesFollowTheBindingTheHeaderAndTheMirroring)
{
    auto& face = row->synthFaceView ();
    EXPECT_TRUE (face.isPageAllowed ());
    row->setTopRowClosed (true);
    EXPECT_FALSE (face.isPageAllowed ()) << "a folded header";
    row->setTopRowClosed (false);
    row->setSynthFaceOpen (false);
    EXPECT_FALSE (face.isPageAllowed ()) << "the edit window is open";
    row->setSynthFaceOpen (true);
    EXPECT_TRUE (face.isPageAllowed ());
    row->setPlayer (&ps, 3);
    EXPECT_EQ (face.getPlayer (), &ps);
    row->setPlayer (nullptr, -1);
    EXPECT_EQ (face.getPlayer (), nullptr);
    row->setMirrored (true);
    EXPECT_TRUE (row->trackFaceView ().isMirrored ());
    row->setMirrored (false);
    EXPECT_FALSE (row->trackFaceView ().isMirrored ());

    row->onSynthEdited = [this] (int s) { note ("synthEdited", s, ""); };
    ASSERT_TRUE (face.onChange);
    face.onChange ();
    EXPECT_EQ (calls, (std::vector<std::string> { "synthEdited 3 " }));
}

TEST_F (StripViewsTest, TheWaveformsAndTheRollsEditsReachTheRowsCallbacks)
{
    row->setPlayer (&ps, 3);
    row->onSlicesChanged = [this] (int s) { note ("slices", s, ""); };
    row->onLoopChanged = [this] (int s) { note ("loop", s, ""); };
    row->onSliceToggle = [this] (int s, float x, int i)
    { note ("toggle", s, juce::String (x, 2).toStdString () + "," + std::to_string (i)); };
    row->onSliceMove = [this] (int s, int i, float x)
    { note ("move", s, std::to_string (i) + "," + juce::String (x, 2).toStdString ()); };
    row->onRefreshRequest = [this] (int s) { note ("refresh", s, ""); };
    auto& wave = *row->waveformView ();
    struct Case
    {
        const char* trigger;
        kobu::PlayMode mode;
        std::function<void ()> run;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "region of a LOOP player", kobu::ModeLoop, [&] { wave.onRegionChanged (); }, { "loop 3 " } },
        { "region of a SLICE player", kobu::ModeSlice, [&] { wave.onRegionChanged (); },
            { "slices 3 ", "loop 3 " } },
        { "slice click", kobu::ModeSlice, [&] { wave.onSliceDoubleClick (0.25f, 2); },
            { "toggle 3 0.25,2" } },
        { "slice moved", kobu::ModeSlice, [&] { wave.onSliceMoved (1, 0.5f); }, { "move 3 1,0.50" } },
        { "loop start edge", kobu::ModeLoop,
            [&] { wave.onLoopEdge (kobu::ui::WaveformView::LoopStart, 0.2f); }, { "loop 3 " } },
        { "loop end edge", kobu::ModeLoop, [&] { wave.onLoopEdge (kobu::ui::WaveformView::LoopEnd, 0.7f); },
            { "loop 3 " } },
        { "roll length", kobu::ModeLoop, [&] { row->pianoRoll ()->onLengthChanged (); }, { "refresh 3 " } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trigger);
        ps.mode.store (c.mode);
        calls.clear ();
        c.run ();
        EXPECT_EQ (calls, c.expected);
    }
    EXPECT_FLOAT_EQ (ps.markerLS.value.load (), 0.2f);
    EXPECT_FLOAT_EQ (ps.markerLE.value.load (), 0.7f);
}

TEST_F (StripViewsTest, PeakProvidersReachTheTrackFace)
{
    row->setPlayer (&ps, 3);
    EXPECT_FALSE (row->trackView ().hasStemSource ());
    row->setPeakSources (
        [] (int, int, int, float*, float*, unsigned char*) { return 0; }, 7, nullptr, nullptr);
    EXPECT_TRUE (row->trackView ().hasStemSource ());
}

// ---- view chips ---------------------------------------------------------------------

TEST_F (StripViewsTest, TheGridChipsSetTheRollsAndTheWaveformsGrid)
{
    ps.mode.store (kobu::ModeLoop);
    row->setPlayer (&ps, 3);
    row->setSample (twoBars (), "loop", false);
    auto& roll = *row->pianoRoll ();
    auto& wave = *row->waveformView ();
    auto& grid = child<kobu::ui::SelectField> ("gridSelect");
    auto& snap = child<kobu::ui::ViewChip> ("snapChip");
    const double bar = wave.gridStepFrames () / 0.0625; // the 1/16 grid of a fresh row

    struct Case
    {
        int index;
        double rollBeats, waveBars;
    };
    for (const auto& c : std::vector<Case> { { 0, 1.0, 0.25 }, { 1, 0.5, 0.125 }, { 2, 0.25, 0.0625 },
             { 3, 4.0 / 3.0, 1.0 / 3.0 }, { 4, 2.0 / 3.0, 1.0 / 6.0 }, { 5, 4.0, 1.0 } })
    {
        SCOPED_TRACE (c.index);
        grid.setSelectedIndex (c.index);
        grid.onChange (c.index);
        EXPECT_NEAR (roll.gridStep (), c.rollBeats, 1e-6);
        EXPECT_NEAR (wave.gridStepFrames (), c.waveBars * bar, bar * 1e-6);
    }
    EXPECT_TRUE (roll.snaps ());
    snap.onClick ();
    EXPECT_FALSE (snap.on);
    EXPECT_FALSE (roll.snaps ());
    snap.onClick ();
    EXPECT_TRUE (roll.snaps ());

    // A SLICE player's waveform takes its slice grid, a sixteenth by default.
    ps.mode.store (kobu::ModeSlice);
    ps.sliceGridDiv32.store (4);
    row->syncGrid ();
    EXPECT_NEAR (wave.gridStepFrames (), 0.125 * bar, bar * 1e-6);
    ps.sliceGridDiv32.store (0);
    row->syncGrid ();
    EXPECT_NEAR (wave.gridStepFrames (), bar / 32.0, bar * 1e-6);
    EXPECT_NEAR (roll.gridStep (), 4.0, 1e-6) << "the roll keeps the grid select's step";
}

TEST_F (StripViewsTest, TheZoomChipsActOnTheWaveformOrOnTheRollShownAlone)
{
    ps.mode.store (kobu::ModeSlice);
    row->setPlayer (&ps, 3);
    row->setSample (twoBars (), "loop", false);
    auto& in = child<kobu::ui::ViewChip> ("zoomInChip");
    auto& out = child<kobu::ui::ViewChip> ("zoomOutChip");
    auto& wave = *row->waveformView ();
    auto& roll = *row->pianoRoll ();
    const double rollZoom = roll.zoomFactor ();
    ASSERT_FALSE (row->chipsActOnRoll ());
    wave.setStart (0.5f); // zooms in around the start, which leaves room on both sides
    in.onClick ();
    in.onClick ();
    EXPECT_NEAR (wave.getZoom (), 1.6f * 1.6f, 1e-4);
    const float middle = wave.getOffset () + 0.5f / wave.getZoom ();
    out.onClick ();
    EXPECT_NEAR (wave.getZoom (), 1.6f, 1e-4);
    EXPECT_NEAR (wave.getOffset () + 0.5f / wave.getZoom (), middle, 1e-4) << "the middle of the view stays";
    EXPECT_DOUBLE_EQ (roll.zoomFactor (), rollZoom);

    row->showRoll (true);
    ASSERT_TRUE (row->chipsActOnRoll ());
    in.onClick ();
    EXPECT_GT (roll.zoomFactor (), rollZoom);
    EXPECT_NEAR (wave.getZoom (), 1.6f, 1e-4) << "the waveform stays";
    out.onClick ();
    EXPECT_NEAR (roll.zoomFactor (), rollZoom, 1e-9);
}

// ---- the roll row -------------------------------------------------------------------

TEST_F (StripViewsTest, TheRollRowQuantisesScalesAndZoomsTheRoll)
{
    auto& quant = fader ("quantFader");
    auto& view = fader ("viewFader");
    auto& rows = fader ("rowsFader");
    auto& twice = child<kobu::ui::Pill> ("doubleButton");
    auto& half = child<kobu::ui::Pill> ("halveButton");
    EXPECT_EQ (HFader::valueString (0.0f, view.valueText).trim (), "") << "no roll: no text";
    EXPECT_EQ (HFader::valueString (0.0f, rows.valueText).trim (), "");

    ps.mode.store (kobu::ModeSynth);
    row->setPlayer (&ps, 3);
    auto& roll = *row->pianoRoll ();
    roll.setSize (600, 150);
    roll.setNotes ({ { 0.1, 0.5, 0, 0.8f }, { 1.1, 0.5, 2, 0.8f } });
    EXPECT_EQ (HFader::valueString (0.37f, quant.valueText), "37%");
    EXPECT_EQ (HFader::valueString (0.0f, view.valueText), roll.spanLabel ());
    EXPECT_EQ (HFader::valueString (0.0f, rows.valueText), roll.rowsLabel ());

    // One snapshot per gesture; each change quantises from it; a
    // double-click returns the notes and drops the snapshot.
    quant.onGestureStart ();
    quant.setValue (1.0f, true);
    EXPECT_NEAR (roll.noteList ()[0].start, 0.0, 1e-9);
    EXPECT_NEAR (roll.noteList ()[1].start, 1.0, 1e-9);
    quant.onGestureStart ();
    quant.setValue (0.5f, true);
    EXPECT_NEAR (roll.noteList ()[0].start, 0.05, 1e-9) << "still from the first snapshot";
    quant.onDoubleClick ();
    EXPECT_FLOAT_EQ (quant.value, 0.0f);
    EXPECT_NEAR (roll.noteList ()[0].start, 0.1, 1e-9);
    EXPECT_NEAR (roll.noteList ()[1].start, 1.1, 1e-9);
    roll.noteList (); // the snapshot is gone: a new gesture takes the new starts
    roll.quantise (1.0f);
    EXPECT_NEAR (roll.noteList ()[0].start, 0.1, 1e-9);

    const double length = roll.partLengthBeats ();
    twice.onClick ();
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), 2.0 * length);
    half.onClick ();
    EXPECT_DOUBLE_EQ (roll.partLengthBeats (), length);

    // VIEW and ROWS move the roll, and the roll's own view changes come back.
    view.setValue (1.0f, true);
    EXPECT_NEAR (roll.viewFaderValue (), 1.0f, 1e-4);
    roll.zoomOut ();
    EXPECT_NEAR (view.value, roll.viewFaderValue (), 1e-4);
    const int shown = roll.shownRows ();
    rows.setValue (0.3f, true);
    EXPECT_GT (roll.shownRows (), shown);
    EXPECT_FALSE (roll.fitsRows ());
    rows.onDoubleClick ();
    EXPECT_TRUE (roll.fitsRows ());
}

TEST_F (StripViewsTest, AQuantiseGestureRecordsOneUndoStepForItsSnapshot)
{
    auto& quant = fader ("quantFader");
    ps.mode.store (kobu::ModeSynth);
    row->setPlayer (&ps, 3);
    auto& roll = *row->pianoRoll ();
    quant.onGestureStart ();
    EXPECT_EQ (roll.undoSteps (), 0u) << "no notes: nothing to quantise";

    roll.setNotes ({ { 0.1, 0.5, 0, 0.8f }, { 1.1, 0.5, 2, 0.8f } });
    quant.onGestureStart ();
    quant.setValue (1.0f, true);
    quant.onGestureStart ();
    quant.setValue (0.5f, true);
    EXPECT_EQ (roll.undoSteps (), 1u) << "the second press keeps the first snapshot";
    roll.undo ();
    EXPECT_NEAR (roll.noteList ()[0].start, 0.1, 1e-9) << "the step holds the notes before the quantise";
    EXPECT_NEAR (roll.noteList ()[1].start, 1.1, 1e-9);
}

TEST_F (StripViewsTest, PuttingTheRollBesideShowsItsViewOnViewAndRows)
{
    ps.mode.store (kobu::ModeOneShot);
    row->setPlayer (&ps, 3);
    row->setRollBeside (false);
    auto& roll = *row->pianoRoll ();
    auto& view = fader ("viewFader");
    auto& rows = fader ("rowsFader");
    roll.zoomIn ();
    // Faders moved behind the row's back, without notifying.
    view.setValue (roll.viewFaderValue () > 0.5f ? 0.0f : 1.0f, false);
    rows.setValue (rows.value > 0.5f ? 0.0f : 1.0f, false);
    int writes = 0;
    view.onChange = rows.onChange = [&writes] (float) { ++writes; };
    row->setRollBeside (true);
    EXPECT_NEAR (view.value, roll.viewFaderValue (), 1e-4);
    EXPECT_NEAR (rows.value, roll.rowsFaderValue (), 1e-4);
    EXPECT_EQ (writes, 0) << "shown, not written back to the roll";
}

// ---- the rail -------------------------------------------------------------------------

TEST_F (StripViewsTest, TheRailWritesTheBoundPlayersFields)
{
    row->setPlayer (&ps, 3);
    struct Case
    {
        const char* id;
        float value;
        std::function<float ()> written;
        float expected;
    };
    const std::vector<Case> cases {
        { "midFader", 0.25f, [&] { return ps.eqMidGainDb.value.load (); }, -20.0f },
        { "highFader", 0.5f, [&] { return ps.eqHighGainDb.value.load (); }, 0.0f },
        { "lowFader", 0.25f, [&] { return ps.eqLowGainDb.value.load (); }, -20.0f },
        { "delayFader", 0.3f, [&] { return ps.delaySend.value.load (); }, 0.3f },
        { "reverbFader", 0.4f, [&] { return ps.reverbSend.value.load (); }, 0.4f },
        { "driveFader", 0.6f, [&] { return ps.drive.value.load (); }, 0.6f },
        { "sidechainFader", 0.7f, [&] { return ps.sidechainAmount.value.load (); }, 0.7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& f = fader (c.id);
        f.setValue (c.value == 0.5f ? 0.6f : c.value, true);
        f.setValue (c.value, true);
        EXPECT_NEAR (c.written (), c.expected, 1e-4);
        f.onDoubleClick ();
        const bool band = c.expected <= 0.0f;
        EXPECT_NEAR (c.written (), 0.0f, 1e-4) << "a double-click gives 0 dB or no send";
        EXPECT_FLOAT_EQ (f.value, band ? 0.5f : 0.0f);
    }
    for (const char* id : { "delayFader", "reverbFader", "driveFader", "sidechainFader" })
        EXPECT_EQ (HFader::valueString (0.35f, fader (id).valueText), kobu::ui::percentText (0.35f)) << id;
    EXPECT_EQ (HFader::valueString (0.25f, fader ("midFader").valueText), kobu::ui::eqGainText (0.25f));

    child<kobu::ui::Fader> ("volumeFader").setValue (0.5f, true);
    EXPECT_FLOAT_EQ (ps.volume.value.load (), 0.75f);

    auto& play = child<kobu::ui::Pill> ("playButton");
    ps.clipState.store (2);
    play.onClick ();
    EXPECT_EQ (ps.launchRequest.load (), 2) << "a playing player is asked to stop";
    ps.clipState.store (0);
    play.onClick ();
    EXPECT_EQ (ps.launchRequest.load (), 1);
}

TEST_F (StripViewsTest, TheFilterFaderIsACutoffForASynthAndADjFilterOtherwise)
{
    auto& filter = fader ("filterFader");
    row->setPlayer (&ps, 3);
    EXPECT_EQ (filter.label, "FILTER");
    EXPECT_EQ (filter.centred, 1);
    filter.setValue (0.8f, true);
    EXPECT_NEAR (kobu::ui::filterPosition (ps), 0.8f, 1e-3);
    filter.onDoubleClick ();
    EXPECT_FLOAT_EQ (filter.value, 0.5f);

    ps.mode.store (kobu::ModeSynth);
    EXPECT_EQ (filter.label, "FILTER") << "relabelled only at the next refresh";
    row->refresh ();
    EXPECT_EQ (filter.label, "CUTOFF");
    EXPECT_EQ (filter.centred, 0);
    filter.onDoubleClick ();
    const float open = kobu::synth::paramToNorm (kobu::synth::param::fltCutoff, 20000.0f);
    EXPECT_FLOAT_EQ (filter.value, open);
    EXPECT_NEAR (kobu::ui::filterPosition (ps), open, 1e-3);

    // A SYNTH player's cutoff is followed every frame.
    kobu::ui::setFilterFromPosition (ps, 0.3f);
    row->tick ();
    EXPECT_NEAR (filter.value, 0.3f, 1e-3);

    ps.mode.store (kobu::ModeLoop);
    row->tick ();
    EXPECT_EQ (filter.label, "FILTER");
    EXPECT_EQ (filter.centred, 1);
}

TEST_F (StripViewsTest, RefreshPutsThePlayersValuesBackWithoutWriting)
{
    ps.volume.value.store (1.2f);
    ps.delaySend.value.store (0.1f);
    ps.reverbSend.value.store (0.2f);
    ps.drive.value.store (0.3f);
    ps.sidechainAmount.value.store (0.4f);
    ps.eqMidGainDb.value.store (-20.0f);
    int writes = 0;
    for (const char* id : { "delayFader", "reverbFader", "driveFader", "sidechainFader", "highFader",
             "midFader", "lowFader", "filterFader" })
    {
        auto& f = fader (id);
        auto write = f.onChange;
        f.onChange = [&writes, write] (float v)
        {
            ++writes;
            write (v);
        };
    }
    row->setPlayer (&ps, 3);
    EXPECT_EQ (writes, 0);
    EXPECT_FLOAT_EQ (child<kobu::ui::Fader> ("volumeFader").value, 0.8f);
    EXPECT_FLOAT_EQ (fader ("delayFader").value, 0.1f);
    EXPECT_FLOAT_EQ (fader ("reverbFader").value, 0.2f);
    EXPECT_FLOAT_EQ (fader ("driveFader").value, 0.3f);
    EXPECT_FLOAT_EQ (fader ("sidechainFader").value, 0.4f);
    EXPECT_NEAR (fader ("midFader").value, 0.25f, 1e-4);
    EXPECT_FLOAT_EQ (ps.volume.value.load (), 1.2f);
}

TEST_F (StripViewsTest, TheScFaderIsLitForASidechainSourceButNotAKitKeyingNothing)
{
    row->setPlayer (&ps, 3);
    auto& sc = fader ("sidechainFader");
    struct Case
    {
        kobu::PlayMode mode;
        bool source;
        int keySource;
        bool lit;
    };
    for (const auto& c : std::vector<Case> { { kobu::ModeLoop, false, 0, false },
             { kobu::ModeLoop, true, 2, true }, { kobu::ModeKit, true, 0, true },
             { kobu::ModeKit, true, 1, true }, { kobu::ModeKit, true, 2, false } })
    {
        SCOPED_TRACE (std::to_string (c.mode) + " " + std::to_string (c.keySource));
        ps.mode.store (c.mode);
        ps.isSidechainSource.store (c.source);
        ps.kit.keySource.store ((uint8_t)c.keySource);
        row->tick ();
        EXPECT_EQ (sc.lit, c.lit);
    }
}

TEST_F (StripViewsTest, TheRailsLayoutLightsTheScFaderWithoutWaitingForATick)
{
    row->setPlayer (&ps, 3);
    auto& sc = fader ("sidechainFader");
    ps.isSidechainSource.store (true);
    row->setSize (901, 200);
    EXPECT_TRUE (sc.lit);
    ps.isSidechainSource.store (false);
    row->setSize (900, 200);
    EXPECT_FALSE (sc.lit);
    ps.isSidechainSource.store (true);
    row->setPlayer (nullptr, -1);
    row->setSize (901, 200);
    EXPECT_FALSE (sc.lit) << "an unbound row keys nothing";
}

TEST_F (StripViewsTest, AnUnboundRowsRailAndRollRowMoveButWriteNothing)
{
    const kobu::PlayerState fresh;
    row->setPlayer (&ps, 3);
    row->setPlayer (nullptr, -1);
    for (const char* id : { "delayFader", "reverbFader", "driveFader", "sidechainFader", "highFader",
             "midFader", "lowFader", "filterFader", "quantFader", "viewFader", "rowsFader" })
    {
        SCOPED_TRACE (id);
        auto& f = fader (id);
        if (f.onGestureStart)
            f.onGestureStart ();
        f.setValue (0.9f, true);
        EXPECT_FLOAT_EQ (f.value, 0.9f);
        if (f.onDoubleClick)
            f.onDoubleClick ();
    }
    child<kobu::ui::Fader> ("volumeFader").setValue (0.1f, true);
    for (const char* id : { "playButton", "doubleButton", "halveButton" })
        child<kobu::ui::Pill> (id).onClick ();
    for (const char* id : { "zoomInChip", "zoomOutChip", "snapChip" })
        child<kobu::ui::ViewChip> (id).onClick ();
    child<kobu::ui::SelectField> ("gridSelect").onChange (1);
    row->syncGrid ();
    row->syncRollFaders ();
    row->refreshRail ();
    row->refreshFilterFader ();
    row->loopChanged ();
    EXPECT_FLOAT_EQ (ps.volume.value.load (), fresh.volume.value.load ());
    EXPECT_FLOAT_EQ (ps.delaySend.value.load (), 0.0f);
    EXPECT_FLOAT_EQ (ps.eqMidGainDb.value.load (), 0.0f);
    EXPECT_FLOAT_EQ (ps.drive.value.load (), 0.0f);
    EXPECT_EQ (ps.launchRequest.load (), 0);
}

// ---- the split grip -------------------------------------------------------------------

TEST_F (StripViewsTest, TheSplitGripResetsAndLetsPressesThroughToALoadedWaveform)
{
    auto& grip = row->splitHandle ();
    EXPECT_EQ (grip.getParentComponent (), row.get ());
    grip.onDrag (300);
    EXPECT_DOUBLE_EQ (row->splitShare (), -1.0) << "no roll beside the engine view: nothing to split";
    grip.onDoubleClick ();
    EXPECT_DOUBLE_EQ (row->splitShare (), -1.0);

    grip.anchorX = 400;
    EXPECT_FALSE (grip.passThrough ({ 100, 50 })) << "unbound";
    row->setPlayer (&ps, 3);
    EXPECT_FALSE (grip.passThrough ({ 100, 50 })) << "no sample";
    row->setSample (twoBars (), "loop", false);
    ASSERT_TRUE (row->waveformView ()->isVisible ());
    EXPECT_TRUE (grip.passThrough ({ 400, 50 }));
    EXPECT_FALSE (grip.passThrough ({ 401, 50 }));
    ps.mode.store (kobu::ModeKit);
    row->refresh ();
    EXPECT_FALSE (grip.passThrough ({ 100, 50 })) << "no waveform shown";
}

TEST_F (StripViewsTest, DraggingTheSplitGripSetsTheEngineViewsShare)
{
    using kobu::test::mouseAt;
    ps.mode.store (kobu::ModeOneShot);
    row->setPlayer (&ps, 3);
    row->setRollBeside (true);
    auto& grip = row->splitHandle ();
    // The content beside the rail, 900 - 130 = 770 wide: the engine view
    // between 200 and 770 less the roll's key column less 161.
    const int rail = kobu::ui::StripComponent::railSpan (200, 900), content = 900 - rail;
    ASSERT_EQ (content, 770);
    const int largest = content - kobu::ui::RollGeometry::keyColumnFor (false) - 161;
    struct Case
    {
        bool mirrored;
        int lineX, engine;
    };
    for (const auto& c : std::vector<Case> { { false, 400, 400 }, { false, 150, 200 }, { false, 700, largest },
             { true, rail + 400, 400 }, { true, rail + 100, 200 }, { true, rail + 800, largest } })
    {
        SCOPED_TRACE (juce::String (c.lineX) + (c.mirrored ? " mirrored" : ""));
        row->setMirrored (c.mirrored);
        row->setSplitShare (-1.0);
        ASSERT_TRUE (row->doesRollFit ());
        ASSERT_TRUE (grip.isVisible ());
        const int line = grip.anchorX;
        const juce::Point<int> press (6, 40);
        grip.mouseDown (mouseAt (grip, press, press));
        grip.mouseDrag (mouseAt (grip, press.translated (c.lineX - line, 0), press));
        EXPECT_DOUBLE_EQ (row->splitShare (), c.engine / (content - 1.0));
        EXPECT_EQ (row->engineViewWidth (), c.engine);
        EXPECT_EQ (row->rollViewWidth (), content - c.engine - 1);
        EXPECT_EQ (grip.anchorX, (c.mirrored ? rail : 0) + c.engine) << "the grip follows the line";
        grip.mouseUp (mouseAt (grip, press, press));
        grip.mouseDoubleClick (mouseAt (grip, press, press));
        EXPECT_DOUBLE_EQ (row->splitShare (), -1.0);
        EXPECT_EQ (row->engineViewWidth (), (content - 1) / 2);
    }
}

// A press on either side of a row standing on the test display, as the
// window system reports it, chooses that side's controls while the roll
// stands beside the engine view.
TEST_F (StripViewsTest, APressOnTheRollOrTheEngineViewBesideItChoosesThatView)
{
    ps.mode.store (kobu::ModeOneShot);
    row->setPlayer (&ps, 3);
    row->setEditRowOpen (false);
    row->setRollBeside (true);
    row->addToDesktop (0);
    row->setVisible (true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return row->getPeer () != nullptr && row->isShowing (); }));
    ASSERT_TRUE (row->doesRollFit ());
    auto* peer = row->getPeer ();
    juce::int64 clock = juce::Time::currentTimeMillis ();
    auto press = [&] (juce::Point<int> at)
    {
        clock += 1000; // never a double-click
        using Source = juce::MouseInputSource::InputSourceType;
        peer->handleMouseEvent (Source::mouse, at.toFloat (), {}, 0.0f, 0.0f, clock);
        peer->handleMouseEvent (
            Source::mouse, at.toFloat (), juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, clock + 1);
        peer->handleMouseEvent (Source::mouse, at.toFloat (), {}, 0.0f, 0.0f, clock + 2);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    };
    row->onViewChanged = [this] (int s) { note ("view", s, std::to_string (row->cardView ())); };
    press (row->rollViewArea ().getCentre ());
    EXPECT_TRUE (row->isRollShown ());
    press (row->rollViewArea ().getCentre ().translated (20, 0));
    press (row->engineViewArea ().getCentre ());
    EXPECT_FALSE (row->isRollShown ());
    EXPECT_EQ (calls, (std::vector<std::string> { "view 3 4", "view 3 3" })) << "a second press changes nothing";
    row->removeFromDesktop ();
}

// ---- drags from inside the program -----------------------------------------------------

TEST_F (StripViewsTest, PlayerCardsFavouritesAndSamplesDragOntoTheRow)
{
    using kobu::ui::SamplesPanel;
    using kobu::ui::DragPayloads;
    using kobu::ui::ScenesPanel;
    row->onCopyPlayer = [this] (int s, int p) { note ("copy", s, std::to_string (p)); };
    row->onApplyFavorite = [this] (int s, const juce::String& n) { note ("favorite", s, n.toStdString ()); };
    row->onFilesDropped = [this] (int s, const juce::StringArray& p)
    { note ("files", s, p.joinIntoString ("|").toStdString ()); };
    row->onFilesHover = [this] (int s, const juce::StringArray& p)
    { note ("hover", s, p.joinIntoString ("|").toStdString ()); };
    const auto card = drag (DragPayloads::makePlayerPayload (2, juce::Colour (0xff8b7cff)));
    const auto own = drag (DragPayloads::makePlayerPayload (3, juce::Colour (0xff8b7cff)));
    const auto favorite = drag (SamplesPanel::favoriteDragText ("  Deep Bass "));
    const auto samples = drag (SamplesPanel::samplesDragText ({ "/s/a.wav", "/s/b.wav" }));
    const auto blankFavorite = drag (SamplesPanel::favoriteDragText ("   "));
    const auto noPaths = drag (juce::String ("kobu-samples\n\n  \n"));

    EXPECT_FALSE (row->isInterestedInDragSource (card)) << "an unbound row takes no player";
    row->setPlayer (&ps, 3);
    EXPECT_TRUE (row->isInterestedInDragSource (card));
    EXPECT_FALSE (row->isInterestedInDragSource (own)) << "its own player";
    EXPECT_TRUE (row->isInterestedInDragSource (favorite));
    EXPECT_TRUE (row->isInterestedInDragSource (samples));
    EXPECT_FALSE (row->isInterestedInDragSource (blankFavorite));
    EXPECT_FALSE (row->isInterestedInDragSource (noPaths));
    EXPECT_FALSE (row->isInterestedInDragSource (drag (juce::var (42))));

    row->itemDragEnter (card);
    EXPECT_TRUE (row->isDropHintShown ());
    EXPECT_EQ (row->dropHintTitle (), "COPY PLAYER 3 HERE");
    EXPECT_EQ (row->dropHintDetail (), "sound, knobs, FX, notes");
    row->itemDragExit (card);
    EXPECT_FALSE (row->isDropHintShown ());
    ps.mode.store (kobu::ModeSynth);
    row->itemDragMove (favorite);
    EXPECT_EQ (row->dropHintTitle (), "LOAD FAVORITE HERE");
    EXPECT_TRUE (row->dropHintDetail ().startsWith ("replaces "));
    ps.mode.store (kobu::ModeLoop);

    struct Case
    {
        const char* what;
        std::function<void ()> run;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "card dropped", [&] { row->itemDropped (card); }, { "copy 3 2" } },
        { "favourite dropped", [&] { row->itemDropped (favorite); }, { "favorite 3 Deep Bass" } },
        { "samples hover", [&] { row->itemDragMove (samples); }, { "hover 3 /s/a.wav|/s/b.wav" } },
        { "samples leave", [&] { row->itemDragExit (samples); }, { "hover 3 " } },
        { "samples dropped", [&] { row->itemDropped (samples); },
            { "hover 3 ", "files 3 /s/a.wav|/s/b.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        calls.clear ();
        c.run ();
        EXPECT_EQ (calls, c.expected);
        EXPECT_FALSE (row->isDropHintShown ());
    }
}

TEST_F (StripViewsTest, APressOnTheBadgeStartsTheCardDragAfterMoreThanFivePixels)
{
    struct Host : public juce::Component, public juce::DragAndDropContainer
    {
    } host;
    host.setSize (900, 200);
    host.addAndMakeVisible (*row);
    row->setPlayer (&ps, 3);
    const auto badge = row->dragArea ();
    ASSERT_FALSE (badge.isEmpty ());
    const auto at = badge.getCentre ();

    row->mouseDown (kobu::test::mouseAt (*row, at, at));
    EXPECT_TRUE (row->isPlayerDragArmed ());
    row->mouseDrag (kobu::test::mouseAt (*row, at + juce::Point<int> (3, 4), at));
    EXPECT_FALSE (row->hasPlayerDragStarted ()) << "5 pixels";
    row->mouseDrag (kobu::test::mouseAt (*row, at + juce::Point<int> (6, 0), at));
    EXPECT_TRUE (row->hasPlayerDragStarted ());

    const auto away = juce::Point<int> (badge.getRight () + 200, badge.getBottom () + 20);
    row->mouseDown (kobu::test::mouseAt (*row, away, away));
    EXPECT_FALSE (row->isPlayerDragArmed ());
    EXPECT_FALSE (row->hasPlayerDragStarted ());
    row->mouseDrag (kobu::test::mouseAt (*row, away + juce::Point<int> (20, 0), away));
    EXPECT_FALSE (row->hasPlayerDragStarted ());

    row->mouseMove (kobu::test::mouseAt (*row, at));
    EXPECT_EQ (row->getMouseCursor (), kobu::ui::grabCursor ());
    row->mouseMove (kobu::test::mouseAt (*row, away));
    EXPECT_EQ (row->getMouseCursor (), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    row->mouseMove (kobu::test::mouseAt (*row, at));
    row->mouseExit (kobu::test::mouseAt (*row, at));
    EXPECT_EQ (row->getMouseCursor (), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    row->setPlayer (nullptr, -1);
    row->mouseDown (kobu::test::mouseAt (*row, at, at));
    EXPECT_FALSE (row->isPlayerDragArmed ()) << "no player to drag";
    host.removeChildComponent (row.get ());
}

// ---- the drag descriptions ---------------------------------------------------------------

TEST (DragDescriptionTest, PlayerCardsAreObjectsOfTheirKind)
{
    using kobu::ui::DragPayloads;
    using kobu::ui::ScenesPanel;
    EXPECT_EQ (DragPayloads::draggedPlayer (DragPayloads::makePlayerPayload (0, juce::Colours::red)), 0);
    EXPECT_EQ (DragPayloads::draggedPlayer (DragPayloads::makePlayerPayload (23, juce::Colours::red)), 23);
    auto other = DragPayloads::makePlayerPayload (5, juce::Colours::red);
    other.getDynamicObject ()->setProperty ("kind", "kobu.scene");
    EXPECT_EQ (DragPayloads::draggedPlayer (other), -1);
    EXPECT_EQ (DragPayloads::draggedPlayer (juce::var ("kobu.player")), -1) << "a text";
    EXPECT_EQ (DragPayloads::draggedPlayer ({}), -1);
    auto* bare = new juce::DynamicObject ();
    bare->setProperty ("kind", "kobu.player");
    EXPECT_EQ (DragPayloads::draggedPlayer (juce::var (bare)), 0) << "a missing player reads 0";
    const auto colour = DragPayloads::makePlayerPayload (1, juce::Colour (0xff8b7cff))
                            .getDynamicObject ()
                            ->getProperty ("colour");
    EXPECT_EQ ((juce::int64)colour, (juce::int64)0xff8b7cff) << "not sign-extended";
}

TEST (DragDescriptionTest, SamplesAndFavouritesAreTextsWithTheirFirstLine)
{
    using kobu::ui::SamplesPanel;
    const auto samples = [] (const juce::String& text)
    {
        return SamplesPanel::draggedSamples ({ juce::var (text), nullptr, {} })
            .joinIntoString ("|")
            .toStdString ();
    };
    const auto favorite = [] (const juce::var& d) {
        return SamplesPanel::draggedFavorite ({ d, nullptr, {} }).toStdString ();
    };
    struct Case
    {
        juce::String text;
        std::string paths;
    };
    for (const auto& c : std::vector<Case> {
             { SamplesPanel::samplesDragText ({ "A", "B" }), "A|B" },
             { "kobu-samples\n\nA\n  \n", "A" },
             { "kobu-samples\nA\r\n B \rC", "A| B |C" },
             { "kobu-samples\r\nA", "" },
             { "kobu-samples", "" },
             { "KOBU-SAMPLES\nA", "" },
             { "kobu-favorite\nA", "" },
         })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (samples (c.text), c.paths);
    }
    EXPECT_EQ (SamplesPanel::samplesDragText ({ "A", "B" }), "kobu-samples\nA\nB");
    EXPECT_EQ (favorite (SamplesPanel::favoriteDragText ("  Deep Bass  ")), "Deep Bass");
    EXPECT_EQ (favorite (SamplesPanel::favoriteDragText ("two\nlines")), "two\nlines");
    EXPECT_EQ (favorite (juce::var ("kobu-favorite\n")), "");
    EXPECT_EQ (favorite (juce::var ("kobu-samples\nA")), "");
    EXPECT_EQ (favorite (kobu::ui::DragPayloads::makePlayerPayload (1, juce::Colours::red)), "");
}
} // namespace
