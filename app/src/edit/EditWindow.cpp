#include "EditWindow.h"

#include "kobu/PlayerState.h"
#include "shell/Theme.h"

namespace kobu::ui
{
EditWindow::EditWindow ()
    : colour (theme::accent)
    , synthPages (std::make_unique<SynthPages> (SynthPages::Look::Full))
{
    setWantsKeyboardFocus (true);
    addChildComponent (*synthPages);
}

EditWindow::~EditWindow () = default;

bool EditWindow::showsSynth () const noexcept { return player != nullptr && player->mode == ModeSynth; }

void EditWindow::bind (PlayerState* newPlayer, int newStripIndex, juce::Colour newColour)
{
    player = newPlayer;
    stripIndex = newStripIndex;
    colour = newColour;
    synthPages->bind (player, theme::adapt (colour));
    buildTrackFace ();
    trackMode = false;
    resized ();
    repaint ();
}

void EditWindow::buildTrackFace ()
{
    if (trackFace != nullptr)
        removeChildComponent (trackFace.get ());
    trackFace.reset ();
    stemFaceStale = true;
    if (player == nullptr)
        return;
    trackFace = std::make_unique<TrackFace> (TrackFace::Full, colour);
    trackFace->setComponentID ("trackFace");
    trackFace->player = player;
    auto& f = *trackFace;
    // Each gesture goes out with the row the window shows, read when it happens.
    f.onJumpToBar = [this] (int bar)
    {
        if (onDeckJumpToBar)
            onDeckJumpToBar (stripIndex, bar);
    };
    f.onHotCue = [this] (int bar)
    {
        if (onDeckHotCue)
            onDeckHotCue (stripIndex, bar);
    };
    f.onJumpToTime = [this] (double seconds)
    {
        if (onDeckJumpToTime)
            onDeckJumpToTime (stripIndex, seconds);
    };
    f.onSetCue = [this] (int cue, int bar, double loopBars)
    {
        if (onDeckSetCue)
            onDeckSetCue (stripIndex, cue, bar, loopBars);
    };
    f.onLoopCue = [this] (int bar, double loopBars)
    {
        if (onDeckLoopCue)
            onDeckLoopCue (stripIndex, bar, loopBars);
    };
    f.onScrub = [this] (double seconds)
    {
        if (onDeckScrub)
            onDeckScrub (stripIndex, seconds);
    };
    f.onGrid = [this] (std::optional<double> bpm, std::optional<double> firstBeat)
    {
        if (onTrackGrid)
            onTrackGrid (stripIndex, bpm, firstBeat);
    };
    addChildComponent (f);
}

bool EditWindow::showsTrack () const noexcept
{
    return trackMode && player != nullptr && player->mode == ModeLoop;
}

void EditWindow::setTrackMode (bool on)
{
    if (on == trackMode)
        return;
    trackMode = on;
    if (showsTrack () && shownView == Roll)
        setView (Sample);
    resized ();
    repaint ();
}

void EditWindow::toggleGridEdit ()
{
    if (trackFace == nullptr)
        return;
    trackFace->setGridEdit (!trackFace->isGridEditOn ());
    deck.setEditLit (trackFace->isGridEditOn ());
}

void EditWindow::setStemFace (deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost)
{
    const bool hadAudible = stemPeaks != nullptr;
    if (!stemFaceStale && hadAudible == (audible != nullptr) && key == stemKey && set == stemSet)
        return;
    stemPeaks = std::move (audible);
    stemGhost = std::move (ghost);
    stemKey = key;
    stemSet = set;
    stemFaceStale = false;
    ++stemFaceChanges;
    if (trackFace != nullptr)
        trackFace->setStemPeaks (stemPeaks, stemKey, stemGhost);
}

void EditWindow::tick ()
{
    if (showsSynth () != synthShown || showsTrack () != faceShown)
        resized ();
    if (synthShown)
        synthPages->syncFromPatch ();
    if (faceShown && shownView == Sample)
    {
        const bool blink = ((juce::Time::getMillisecondCounter () / 167) & 1) != 0;
        trackFace->tick (blink);
        deck.setEditLit (trackFace->isGridEditOn ());
    }
}

void EditWindow::paint (juce::Graphics& g) { g.fillAll (theme::window); }

void EditWindow::setView (int v)
{
    if (v == shownView)
        return;
    shownView = v;
    resized ();
    if (onModeChanged)
        onModeChanged (v == Roll ? Roll : Sample);
}

bool EditWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose ();
        return true;
    }
    return false;
}

void EditWindow::resized ()
{
    synthShown = showsSynth ();
    synthPages->setBounds (getLocalBounds ());
    synthPages->setVisible (synthShown);
    faceShown = showsTrack () && trackFace != nullptr;
    if (trackFace != nullptr)
    {
        trackFace->setBounds (getLocalBounds ());
        trackFace->setVisible (faceShown && shownView == Sample);
    }
}
} // namespace kobu::ui
