#include "EditWindow.h"

#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
namespace p = kobu::synth::param;

class EditWindowTest : public kobu::test::UiTest
{
protected:
    std::unique_ptr<kobu::PlayerState> player = std::make_unique<kobu::PlayerState> ();
    kobu::ui::EditWindow window;
};

TEST_F (EditWindowTest, BindingHandsThePagesThePlayerAndTheThemedColour)
{
    useMode (1);
    player->mode = kobu::ModeSynth;
    window.setSize (700, 240);
    const auto darkHue = theme::darkPalette ().stripHues[4];
    window.bind (player.get (), 4, darkHue);
    auto& pages = window.getSynthPages ();
    EXPECT_EQ (pages.getPlayer (), player.get ());
    EXPECT_EQ (pages.getColour ().getARGB (), theme::lightPalette ().stripHues[4].getARGB ());
    EXPECT_EQ (window.getStripIndex (), 4);
    EXPECT_TRUE (pages.isVisible ());
    EXPECT_EQ (pages.getBounds (), window.getLocalBounds ());
    EXPECT_EQ (pages.getLook (), kobu::ui::SynthPages::Look::Full);
}

TEST_F (EditWindowTest, ThePagesShowOnlyForASynthPlayerAndFollowThePatchEachTick)
{
    window.setSize (700, 240);
    window.bind (player.get (), 0, theme::stripHues[0]);
    auto& pages = window.getSynthPages ();
    EXPECT_FALSE (pages.isVisible ()); // a LOOP player

    player->mode = kobu::ModeSynth;
    window.tick ();
    EXPECT_TRUE (pages.isVisible ());

    kobu::synth::setParamTarget (player->synth, p::o1Level, 0.25f);
    window.tick ();
    EXPECT_NEAR (pages.knobAt (0, 0, 5)->knob->value, 0.25f, 1e-5f);

    window.bind (nullptr, -1, theme::stripHues[0]);
    EXPECT_FALSE (pages.isVisible ());
    window.tick ();
    EXPECT_EQ (pages.getPlayer (), nullptr);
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
    EXPECT_EQ (window.getIndexOfChildComponent (window.trackFaceView ()), children - 1);
    calls.clear ();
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
    EXPECT_EQ (face->getBounds (), window.getLocalBounds ());
    window.setTrackMode (true); // unchanged: nothing
    EXPECT_EQ (modes.size (), 1u);

    // The roll page hides the face; so does a SYNTH player, found by the tick.
    window.setView (kobu::ui::EditWindow::Roll);
    EXPECT_FALSE (face->isVisible ());
    window.setView (kobu::ui::EditWindow::Sample);
    EXPECT_TRUE (face->isVisible ());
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
    const auto source = [&reads] () -> kobu::ui::deck::PeakSource
    { return [&reads] (int, int, int, float*, float*, unsigned char*) { return ++reads, 0; }; };
    const int set = 0, otherSet = 0;
    struct Step
    {
        const char* what;
        bool audible;
        uint64_t key;
        const void* set;
        int shown; ///< faces handed on so far
    };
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
    window.setStemFace (nullptr, 0, nullptr, nullptr);
    EXPECT_EQ (window.stemFacesShown (), 6);
}

TEST_F (EditWindowTest, EditOnTheDeckControlsTogglesTheFacesGridEditAndItsLamp)
{
    window.setSize (900, 300);
    window.bind (player.get (), 0, theme::stripHues[0]);
    auto* face = window.trackFaceView ();
    ASSERT_NE (face, nullptr);
    kobu::ui::TrackFace::State state;
    const auto frames = (size_t)(48000 * 30);
    state.sample = std::make_shared<const kobu::SampleData> (
        "t", "/t.wav", std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 48000.0f);
    state.tempo = 120.0;
    state.gridKnown = true;
    face->setState (state);
    window.setTrackMode (true);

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
} // namespace
