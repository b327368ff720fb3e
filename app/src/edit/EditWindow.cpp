/*
 * Builds and runs the window that edits one strip's player: a side panel, a sample page whose face
 * follows the player's mode, and a note roll that stands alone or beside it. bind attaches a
 * player and resets notes, view and controls. Note edits pass through commit into a pending
 * pattern, which flushPatterns pushes to the player's rings; tick tries again when a ring refuses.
 * resized decides what shows and where, and has to run again when the page, mode or split changes.
 * Most actions that are not note edits leave through callbacks the owner may or may not have set.
 */
#include "EditWindow.h"

#include "common/UiState.h"
#include "look/Theme.h"
#include "midi/GridChoices.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
/** The stem picker's column beside the sample: as wide as "VOCALS" and its
    mute at the type floor. */
constexpr int kStemColumn = 72;
/** The waveform's zoom and grid column: wide and high enough for its words at the type floor. */
constexpr int kChipColumn = 44, kChipHeight = 20;

// Treats beats less than a millionth apart as equal, so that rounding alone does not pass for a
// change and cause a repaint.
bool near (double a, double b) noexcept { return std::abs (a - b) < 1e-6; }

std::unique_ptr<Pill> makePill (const juce::String& text, juce::Colour tint)
{
    auto p = std::make_unique<Pill> (text, tint);
    p->setFontSize (theme::kFloorFontHeight);
    p->setFontHeight (theme::kFloorFontHeight);
    return p;
}

std::unique_ptr<HFader> makeFader (const juce::String& label)
{
    auto f = std::make_unique<HFader> (label, theme::blue);
    f->setFontHeight (theme::kFloorFontHeight);
    return f;
}
} // namespace

juce::String EditWindow::barsText (double bars)
{
    auto t = juce::String (bars, 2);
    while (t.containsChar ('.') && t.endsWithChar ('0'))
        t = t.dropLastCharacters (1);
    if (t.endsWithChar ('.'))
        t = t.dropLastCharacters (1);
    return t + (std::abs (bars - 1.0) < 1e-6 ? " BAR" : " BARS");
}

// This listener is added to the synth, kit and waveform faces with their nested children, so a
// press on any control inside them arrives here too, in addition to the control that was hit.
void EditWindow::HalfPress::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress ();
}

// Makes the parts that live as long as the window and wires them once. The waveform, the track
// face and the stem picker are made in bind, so code here that touches the waveform must allow for
// null. The callbacks read stripIndex and player when they run, which keeps them right after a
// later bind.
EditWindow::EditWindow ()
    : colour (theme::accent)
    , rollBeside (uiState ().rollBeside)
{
    setWantsKeyboardFocus (true);
    wireRoll ();

    sampleTab = makePill ("SAMPLE", theme::blue);
    rollTab = makePill ("ROLL", theme::blue);
    rollTab->setActive (true);
    sampleTab->onClick = [this] { setView (Sample); };
    // A LOOP player shown as a track has no roll, so the press is ignored then. resized hides the
    // tab as well, and setTrackMode leaves the ROLL page.
    rollTab->onClick = [this] {
        if (! showsTrack ())
            setView (Roll);
    };
    addAndMakeVisible (*sampleTab);
    addAndMakeVisible (*rollTab);

    trackSwitch = std::make_unique<TwoWaySwitch> ("PRODUCTION", "TRACK", theme::cyan);
    trackSwitch->state = 1;
    trackSwitch->fontHeight = theme::kFloorFontHeight;
    trackSwitch->onChange = [this] (int v) {
        // It shows what the strip plays; PRODUCTION only asks the owner.
        trackSwitch->setState (1);
        if (v == 0 && onPlayAsSample)
            onPlayAsSample (stripIndex);
    };
    addAndMakeVisible (*trackSwitch);

    zoomInChip = std::make_unique<ViewChip> ("+", theme::blue);
    zoomOutChip = std::make_unique<ViewChip> (juce::String::fromUTF8 ("\xe2\x88\x92"), theme::blue);
    gridChip = std::make_unique<ViewChip> ("G", theme::blue);
    gridChip->on = true;
    gridSelect = std::make_unique<SelectField> (theme::blue);
    gridSelect->setItems (gridChoiceNames ());
    // The stored choice is held to 0 to 5, the same range updateWaveformGrid uses, so a value
    // outside it falls back to the nearest end. onChange is attached further down, so choosing the
    // item here does not yet ask for a new grid.
    const int gridIndex = std::clamp (uiState ().gridIndex, 0, 5);
    gridSelect->setSelectedIndex (gridIndex);
    gridSelect->doubleClickIndex = gridIndex;
    gridSelect->scrubbable = true;
    gridSelect->overlay = true;
    for (auto* chip : { zoomInChip.get (), zoomOutChip.get (), gridChip.get () })
        chip->fontHeight = theme::kFloorFontHeight;
    gridSelect->setFontHeight (theme::kFloorFontHeight);
    zoomInChip->onClick = [this] {
        if (waveform != nullptr)
            waveform->zoomInAtStart ();
    };
    zoomOutChip->onClick = [this] {
        if (waveform != nullptr)
            waveform->zoomOutAtCentre ();
    };
    gridChip->onClick = [this] {
        gridChip->setOn (! gridChip->on);
        updateWaveformGrid ();
    };
    gridSelect->onChange = [this] (int) { updateWaveformGrid (); };
    for (juce::Component* c : { (juce::Component*) zoomInChip.get (), (juce::Component*) zoomOutChip.get (),
             (juce::Component*) gridChip.get (), (juce::Component*) gridSelect.get () })
        addAndMakeVisible (c);

    closePill = makePill ("CLOSE", theme::text);
    closePill->onClick = [this] {
        if (onClose)
            onClose ();
    };
    addAndMakeVisible (*closePill);

    quantFader = makeFader ("QUANT");
    quantFader->onGestureStart = [this] { beginQuantise (); };
    quantFader->onChange = [this] (float strength) { quantise (strength); };

    snapPill = makePill ("SNAP", theme::blue);
    snapPill->setActive (true);
    snapPill->onClick = [this] {
        editor.view.snap = ! editor.view.snap;
        snapPill->setActive (editor.view.snap);
    };
    gridPill = makePill ("1/16", theme::blue);
    gridPill->setActive (true);
    gridPill->onClick = [this] { cycleGrid (); };
    clearPill = makePill ("CLEAR", theme::red);
    // The undo step is saved before the notes go, or CLEAR could not be taken back. Passing
    // fillShown sends the empty list to whichever of the part and the fill is on show and leaves
    // the other alone.
    clearPill->onClick = [this] {
        editor.pushUndo ();
        editor.replaceNotes ({});
        commit (editor.noteList (), fillShown);
        repaintWindow ();
    };
    partPill = makePill ("PART", theme::blue);
    partPill->setActive (true);
    fillPill = makePill ("FILL", theme::blue);
    partPill->onClick = [this] { showFill (false); };
    fillPill->onClick = [this] { showFill (true); };
    doublePill = makePill (juce::String::fromUTF8 ("\xc3\x97" "2"), theme::blue);
    halvePill = makePill (juce::String::fromUTF8 ("\xc3\x97\xc2\xbd"), theme::blue);
    doublePill->onClick = [this] { scaleLength (2.0); };
    halvePill->onClick = [this] { scaleLength (0.5); };

    viewFader = makeFader ("VIEW");
    // Shows how much of the loop is in view, in bars: 16 beats at zoom 2 are 8 beats, and a
    // quarter of that reads "2 BARS". The lower bound on the zoom keeps the division from meeting
    // zero.
    viewFader->valueText = [this] (float) {
        return barsText (editor.view.length / std::max (1e-9, editor.view.zoom) * 0.25);
    };
    // The guard is up only while the fader's own change is being applied, which tells that change
    // apart from a zoom made by keys, wheel or code. It has to come down again right after, as the
    // next change may come from anywhere.
    viewFader->onChange = [this] (float v) {
        viewFaderGuard = true;
        setZoom (faderToZoom (v));
        viewFaderGuard = false;
    };
    viewFader->onDoubleClick = [this] { setZoom (1.0); };
    rowsFader = makeFader ("ROWS");
    rowsFader->valueText = [this] (float) { return juce::String (editor.view.visibleRows); };
    // The fader runs backwards so that further right means closer: 0 is 49 rows, 1 is 6 and the
    // middle is 27.5, rounded to 28. changeVisibleRows takes a difference, so the present count is
    // subtracted; from 17 rows the right end asks for -11.
    rowsFader->onChange = [this] (float v) {
        viewFaderGuard = true;
        changeVisibleRows ((int) std::lround (49.0 - 43.0 * v) - editor.view.visibleRows);
        viewFaderGuard = false;
    };
    rowsFader->onDoubleClick = [this] { resetRows (); };
    for (juce::Component* c : { (juce::Component*) quantFader.get (), (juce::Component*) snapPill.get (),
             (juce::Component*) gridPill.get (), (juce::Component*) clearPill.get (),
             (juce::Component*) partPill.get (), (juce::Component*) fillPill.get (),
             (juce::Component*) doublePill.get (), (juce::Component*) halvePill.get (),
             (juce::Component*) viewFader.get (), (juce::Component*) rowsFader.get () })
        addAndMakeVisible (c);

    synthPages = std::make_unique<SynthPages> (SynthPages::Look::Full);
    addChildComponent (*synthPages);
    kit = std::make_unique<KitFace> (colour);
    kit->setAlwaysPads ();
    addChildComponent (*kit);
    // With both halves on show, pressing the sample half while the ROLL page is active moves the
    // window to the SAMPLE page, so the side panel follows the half being used. Without a split
    // the press changes nothing here.
    halfPress.onPress = [this] {
        if (page == Roll && currentSplit ().on)
            setView (Sample);
    };
    synthPages->addMouseListener (&halfPress, true);
    kit->addMouseListener (&halfPress, true);

    divider.onDrag = [this] (int x) { dividerDragged (x); };
    // A negative fraction stands for the default split, so the double click forgets where the
    // divider was dragged to.
    divider.onDoubleClick = [this] {
        splitFraction = -1.0;
        resized ();
        repaintWindow ();
    };
    // The divider's strip is 13 pixels wide and starts 6 before the line it marks, so it lies over
    // the waveform's right end. At or left of the line the press goes through to a visible
    // waveform with a sample; otherwise the divider keeps it.
    divider.passThrough = [this] (juce::Point<int> p) {
        return rollShown && p.x <= divider.anchorX && waveform != nullptr && waveform->isVisible ()
            && sample != nullptr;
    };
    addChildComponent (divider);

    controls = std::make_unique<PlayerControls> (*this, stripIndex, colour);
    wireControls ();
    controls->setVisible (false);

    // Built before the first bind too, so the owner may always reach them.
    buildDeckControls ();
    syncViewFaders ();
}

// halfPress is a member too, so it is taken off the faces while all of them still exist. No face
// then holds a pointer to it, whichever member is destroyed first.
EditWindow::~EditWindow ()
{
    synthPages->removeMouseListener (&halfPress);
    kit->removeMouseListener (&halfPress);
    if (waveform != nullptr)
        waveform->removeMouseListener (&halfPress);
}

// Gives the note editor its opening view and its way out to the window. The editor knows neither
// the player nor the owner; what it needs from them it asks through these callbacks.
void EditWindow::wireRoll ()
{
    auto& view = editor.view;
    // A function and not a stored rectangle, so the editor works with the present size and split
    // each time it asks.
    view.area = [this] { return noteBox (); };
    // The lowest row in view. With 17 rows shown, rows -2 to 14 are visible, which puts pitch 0 a
    // little above the bottom.
    view.firstRow = -2;
    view.visibleRows = 17;
    view.fewestNamedRows = 6; // a SLICE player with fewer slices still shows six rows
    auto& host = editor.host;
    host.commit = [this] { commit (editor.noteList (), fillShown); };
    host.audition = [this] (int row, float velocity) {
        if (onAudition)
            onAudition (row, velocity);
    };
    host.stopAudition = [this] {
        if (onAuditionEnd)
            onAuditionEnd ();
    };
    host.repaint = [this] { repaintWindow (); };
    host.grabFocus = [this] { grabKeyboardFocus (); };
    // A length above 0 in the player was set on purpose. Zero or a negative value means the loop
    // has no fixed length, and so does having no player.
    host.lengthFixed = [this] { return player != nullptr && player->seqLengthBarsX100.load () > 0; };
    host.growToNotes = [this] { growRegionToNotes (); };
    host.setLength = [this] (double beats) { setRegion (editor.view.loopStartBeats, beats); };
    // A fill is one bar and cannot be resized, and without a player there is no loop to change, so
    // both count as locked.
    host.lengthLocked = [this] { return player == nullptr || fillShown; };
    // wireRoll runs before the constructor makes the faders, hence the test for null. The value is
    // set without a notification, because moving the fader back must not quantise the notes again.
    host.quantiseDropped = [this] {
        // The QUANT fader goes back to 0 with its gesture.
        if (quantFader != nullptr && quantFader->value != 0.0f)
        {
            quantFader->setValue (0.0f, false);
            quantFader->repaint ();
        }
    };
    host.viewClamped = [this] { syncViewFaders (); };
}

void EditWindow::wireControls ()
{
    controls->onRelayout = [this] { resized (); };
    controls->onRepaint = [this] { repaintWindow (); };
    controls->onWaveformChanged = [this] {
        if (waveform != nullptr)
            waveform->repaint ();
    };
    controls->onGridChanged = [this] { updateWaveformGrid (); };
    // The controls pass an index of their own, which is ignored: the owner is told the window's
    // stripIndex, the strip bound at that moment.
    controls->onChanged = [this] (int) {
        if (onControlsChanged)
            onControlsChanged (stripIndex);
    };
    controls->onSlicesChanged = [this] (int) {
        if (onSlicesChanged)
            onSlicesChanged (stripIndex);
    };
    controls->onTakeSettings = [this] (int, bool countIn, bool loop, bool overdub) {
        if (onTakeOptions)
            onTakeOptions (stripIndex, countIn, loop, overdub);
    };
}

// Gives -1 without a player, which matches none of the modes, so callers can compare without a
// null check. titleText and updateWaveformGrid rely on this when they use player straight after a
// mode has matched.
int EditWindow::playerMode () const noexcept { return player != nullptr ? (int) player->mode.load () : -1; }

// trackMode alone is not enough. The player can change its mode while the flag stays set, and only
// a LOOP player has the track face.
bool EditWindow::showsTrack () const noexcept { return trackMode && playerMode () == ModeLoop; }

void EditWindow::toggleGridEdit ()
{
    if (track == nullptr)
        return;
    track->setGridEdit (! track->isGridEditOn ());
    deck->setEditLit (track->isGridEditOn ());
}

// Passes stem peaks to the waveform and the track face, but only when something differs. The
// sources themselves are not compared, only whether there is an audible one, the key and the set,
// so new peaks need a new key or set to be taken up. stemFaceStale overrides this after a bind,
// when freshly made faces have no peaks yet although the key is unchanged.
void EditWindow::setStemFace (deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost)
{
    const bool hadAudible = stemPeaks != nullptr;
    if (! stemFaceStale && hadAudible == (audible != nullptr) && key == stemKey && set == stemSet)
        return;
    stemPeaks = std::move (audible);
    stemGhost = std::move (ghost);
    stemKey = key;
    stemSet = set;
    stemFaceStale = false;
    ++stemFaceChanges;
    if (waveform != nullptr)
        waveform->setPeakSource (stemPeaks, stemKey);
    if (track != nullptr)
        track->setStemPeaks (stemPeaks, stemKey, stemGhost);
}

// Worked out anew on each call from the window's size, the player's mode and the divider's
// fraction. rollShown holds the answer of the last layout, and tick compares the two to notice a
// change.
EditSplit EditWindow::currentSplit () const noexcept
{
    return splitLayout (getWidth (), getHeight (), rollBeside, playerMode (), splitFraction);
}

void EditWindow::repaintWindow ()
{
    ++repaints;
    juce::Component::repaint ();
}

// Moves the window to another player, or to none when newPlayer is null. The order matters: the
// old player's waiting patterns are settled first, then the faces are rebuilt, then the notes go
// in, and the layout runs last because it depends on all of them.
void EditWindow::bind (PlayerState* newPlayer, int newStripIndex, juce::Colour newColour, const juce::String& name,
    std::vector<Note> part, std::vector<Note> fill)
{
    // What the previous player's rings still refuse goes to the owner, so
    // the strip's record and what its player plays stay one.
    flushPatterns ();
    if (player != nullptr && (pendingPart != nullptr || pendingFill != nullptr) && onPatternsLeft)
    {
        // The loop goes along only with a part that is still waiting, since flushPatterns would
        // otherwise have written it already. -2 means that no loop change is pending, and the
        // owner then gets an empty optional.
        std::optional<RollLoop> loop;
        if (pendingPart != nullptr && pendingLoopLength != -2)
            loop = RollLoop { pendingLoopLength, pendingLoopStart };
        onPatternsLeft (player, pendingPart, pendingFill, loop);
    }
    // Cleared before the player changes. A pattern left here would be pushed into the new player's
    // rings by the next flush.
    pendingPart = nullptr;
    pendingFill = nullptr;
    pendingLoopLength = pendingLoopStart = -2;

    player = newPlayer;
    stripIndex = newStripIndex;
    colour = newColour;
    playerName = name;

    controls->stripIndex = stripIndex;
    controls->colour = colour;
    controls->player = player;
    controls->setMasterBpm (masterBpm);
    controls->refresh ();

    // A waveform view is made for one player, so it is replaced on each bind and does not exist
    // without one.
    if (waveform != nullptr)
    {
        waveform->removeMouseListener (&halfPress);
        waveform = nullptr;
    }
    if (player != nullptr)
    {
        loopLengthSeen = player->loopLengthBarsX100.load ();
        waveform = makeWaveformView (player, theme::adapt (colour));
        // The new view starts without stem peaks, so the next setStemFace has to deliver them even
        // if its key is the one already stored.
        stemFaceStale = true;
        waveform->setMasterBpm (masterBpm);
        waveform->setSample (sample);
        // In SLICE mode moving the region is reported as a change of the slices as well, and that
        // report goes out before the one about the loop.
        waveform->onRegionChanged = [this] {
            loopChanged ();
            if (playerMode () == ModeSlice && onSlicesChanged)
                onSlicesChanged (stripIndex);
            if (onLoopChanged)
                onLoopChanged (stripIndex);
        };
        waveform->onSliceDoubleClick = [this] (float position, int slice) {
            if (onSliceToggle)
                onSliceToggle (stripIndex, position, slice);
        };
        waveform->onLoopEdge = [this] (WaveformView::LoopEdge edge, float value) {
            if (player == nullptr)
                return;
            (edge == WaveformView::LoopStart ? player->markerLS : player->markerLE).value.store (value);
            loopChanged ();
            if (onLoopChanged)
                onLoopChanged (stripIndex);
        };
        waveform->onSliceMoved = [this] (int slice, float position) {
            if (onSliceMove)
                onSliceMove (stripIndex, slice, position);
        };
        addChildComponent (*waveform);
        // A new child lands on top of its siblings. Sent to the back, the waveform stays under the
        // zoom and grid chips, which were made in the constructor and lie over its right side.
        waveform->toBack ();
        waveform->addMouseListener (&halfPress, true);
        updateWaveformGrid ();
    }
    else
        loopLengthSeen = -2;

    synthPages->bind (player, theme::adapt (colour));
    synthPages->syncFromPatch ();
    kit->setColour (colour);
    kit->setPlayer (player);

    buildDeckControls ();

    // Made on the first bind and kept after that, with only the colour renewed. Its callback reads
    // stripIndex when it runs, so it still reports the right strip after later binds.
    if (stems == nullptr)
    {
        stems = std::make_unique<StemPicker> (colour, StemPicker::column);
        stems->onChange = [this] (int mask) {
            if (onStems)
                onStems (stripIndex, mask);
        };
        addChildComponent (*stems);
    }
    stems->setColour (colour);

    buildTrackFace ();

    trackMode = false;

    // The window opens on the part whatever was shown before; the fill waits in parkedNotes until
    // showFill swaps the two. The undo steps are cleared below because they hold the previous
    // player's notes.
    editor.replaceNotes (std::move (part));
    parkedNotes = std::move (fill);
    fillShown = false;
    editor.view.canvasIsLoop = false;
    partPill->setActive (true);
    fillPill->setActive (false);

    editor.clearUndo ();
    fillPlayhead = -1.0;
    // -2 marks the remembered loop as unknown, so that fitToPart does not take the previous
    // player's loop for this one's.
    syncedLength = syncedStart = -2;
    editor.view.zoom = 1.0;
    editor.view.scrollBeats = 0.0;
    fitToPart (true);
    syncViewFaders ();
    resized ();
    repaintWindow ();
}

// Replaces the track face with one made for the bound player and colour. Without a player there is
// none, which is why the other methods test track for null.
void EditWindow::buildTrackFace ()
{
    if (track != nullptr)
        removeChildComponent (track.get ());
    track.reset ();
    stemFaceStale = true;
    if (player == nullptr)
        return;
    track = std::make_unique<TrackFace> (TrackFace::Full, colour);
    track->setComponentID ("trackFace");
    track->player = player;
    track->onJumpToBar = [this] (int bar) {
        if (onDeckJumpToBar)
            onDeckJumpToBar (stripIndex, bar);
    };
    track->onHotCue = [this] (int bar) {
        if (onDeckHotCue)
            onDeckHotCue (stripIndex, bar);
    };
    track->onJumpToTime = [this] (double seconds) {
        if (onDeckJumpToTime)
            onDeckJumpToTime (stripIndex, seconds);
    };
    track->onSetCue = [this] (int cue, int bar, double loopBars) {
        if (onDeckSetCue)
            onDeckSetCue (stripIndex, cue, bar, loopBars);
    };
    track->onLoopCue = [this] (int bar, double loopBars) {
        if (onDeckLoopCue)
            onDeckLoopCue (stripIndex, bar, loopBars);
    };
    track->onScrub = [this] (double seconds) {
        if (onDeckScrub)
            onDeckScrub (stripIndex, seconds);
    };
    track->onGrid = [this] (std::optional<double> bpm, std::optional<double> firstBeat) {
        if (onTrackGrid)
            onTrackGrid (stripIndex, bpm, firstBeat);
    };
    addChildComponent (*track);
}

// Builds the deck anew for the current player and colour. Unlike the track face it is made even
// without a player, so resized and tick may use deck without a null check.
void EditWindow::buildDeckControls ()
{
    if (deck != nullptr)
        removeChildComponent (deck.get ());
    deck = std::make_unique<DeckControls> (DeckControls::Panel, colour);
    deck->player = player;
    // The deck can ask for the beat and the tempo before the owner has supplied them, and gets
    // beat 0 and 124 BPM until then.
    deck->beatNow = [this] { return beatNow ? beatNow () : 0.0; };
    deck->tempoNow = [this] { return tempoNow ? tempoNow () : 124.0; };
    deck->releaseOverPlay = [this] (juce::Point<int> p) { return releaseOverPlay ? releaseOverPlay (p) : false; };
    deck->onStem = [this] (int mask) {
        if (onStems)
            onStems (stripIndex, mask);
    };
    deck->onAct = [this] (deck::Act act, int value) {
        // Editing the beat grid concerns only this window's track face, so this one act is handled
        // here and does not reach the owner. The others are passed on with the strip.
        if (act == deck::Edit)
        {
            toggleGridEdit ();
            return;
        }
        if (onDeckAct)
            onDeckAct (stripIndex, act, value);
    };
    addChildComponent (*deck);
}

// Sends a list to the player and tells the owner. The pattern gets its own copy of the notes, so
// later edits cannot change what was handed over. A fill is 4 beats long, a part as long as the
// current loop. A pattern still waiting is replaced: after two commits that a ring refused, only
// the second one will be pushed. The owner is told at once, whether or not the ring took it.
void EditWindow::commit (const std::vector<Note>& list, bool fill)
{
    if (player == nullptr)
        return;
    auto pattern = std::make_shared<Pattern> ();
    pattern->notes = list;
    pattern->lengthBeats = fill ? 4.0 : editor.view.length;
    (fill ? pendingFill : pendingPart) = std::move (pattern);
    flushPatterns ();
    if (fill)
    {
        if (onFillNotes)
            onFillNotes (list);
    }
    else if (onPartNotes)
        onPartNotes (list);
}

// Hands waiting patterns to the player. A refused push leaves its pattern in place for the next
// call, and the part and the fill wait independently, so one full ring does not hold up the other.
void EditWindow::flushPatterns ()
{
    if (player == nullptr)
        return;
    if (pendingPart != nullptr && player->partRing.push (pendingPart))
    {
        pendingPart = nullptr;
        // The loop goes in only after its notes, so the audio thread never
        // plays the new length with the old part.
        if (pendingLoopLength != -2)
        {
            player->setRollLoop ({ pendingLoopLength, pendingLoopStart });
            pendingLoopLength = pendingLoopStart = -2;
        }
    }
    if (pendingFill != nullptr && player->fillRing.push (pendingFill))
        pendingFill = nullptr;
}

// The regular update: it retries refused patterns, picks up what changed in the player without
// passing through the window, and moves the playheads. It repaints only on a difference, so a
// stopped player costs little.
void EditWindow::tick ()
{
    if (player == nullptr)
        return;
    flushPatterns ();
    fitToPart (true);

    const int loopLength = player->loopLengthBarsX100.load ();
    if (loopLength != loopLengthSeen)
    {
        loopLengthSeen = loopLength;
        controls->refreshBars ();
    }
    const bool split = currentSplit ().on;
    // The mode can change in the player without any call to this window. resized stores both
    // rollShown and layoutMode, so one pass settles this and the next tick finds nothing to do.
    if (split != rollShown || playerMode () != layoutMode)
    {
        resized ();
        repaintWindow ();
    }
    if (page == Sample || split)
    {
        const int mode = playerMode ();
        if (mode == ModeSynth)
            synthPages->syncFromPatch ();
        else if (mode == ModeKit)
            kit->refresh (-1);
        else if (showsTrack () && track != nullptr)
        {
            // The light changes every 167 ms, so on and off together take about a third of a
            // second. The time comes from one clock, which keeps the track face and the deck
            // blinking together.
            const bool blink = ((juce::Time::getMillisecondCounter () / 167) & 1u) != 0;
            track->tick (blink);
            if (deck->isVisible ())
            {
                deck->tick (blink);
                deck->setEditLit (track->isGridEditOn ());
            }
        }
        else if (waveform != nullptr)
            waveform->setPlayhead ((int) player->playFrame.load ());
        // Without a split the roll is hidden on this page, so its playheads need no attention.
        if (! split)
            return;
    }
    const double partAt = player->rollBeat.load ();
    const double fillAt = -1.0; // the fill's position is not published yet
    if (! near (partAt, partPlayhead) || ! near (fillAt, fillPlayhead))
    {
        partPlayhead = partAt;
        fillPlayhead = fillAt;
        repaintWindow ();
    }
}

// Any value other than Roll counts as Sample. Asking for the page already shown returns early, so
// the owner hears of real changes only.
void EditWindow::setView (int v)
{
    const Mode m = v == Roll ? Roll : Sample;
    if (m == page)
        return;
    page = m;
    sampleTab->setActive (page == Sample);
    rollTab->setActive (page == Roll);
    resized ();
    repaintWindow ();
    if (onModeChanged)
        onModeChanged (page);
}

void EditWindow::showFill (bool fill)
{
    if (fill == fillShown)
        return;
    // Swaps the two lists: the editor takes the parked one and gives back the one it held, which
    // is parked in turn. With the part on show and the fill parked, one call exchanges them and a
    // second call puts them back.
    parkedNotes = editor.replaceNotes (std::move (parkedNotes));
    fillShown = fill;
    editor.view.canvasIsLoop = fill; // a fill's one bar is all it has
    partPill->setActive (! fill);
    fillPill->setActive (fill);
    // The saved steps belong to the list that just left, and undoing one here would write part
    // notes into the fill or the reverse.
    editor.clearUndo ();
    if (fill)
    {
        editor.view.loopStartBeats = 0.0;
        editor.view.length = 4.0;
    }
    else
    {
        // Back on the part, the loop must be read afresh, because the fill left its own 4 beats
        // from 0 in the view.
        syncedLength = syncedStart = -2;
        fitToPart (true);
    }
    editor.view.zoom = 1.0;
    editor.view.scrollBeats = 0.0;
    editor.clampView ();
    repaintWindow ();
}

void EditWindow::takePart (std::vector<Note> part, bool recommit)
{
    editor.replaceNotes (std::move (part));
    syncedLength = syncedStart = -2;
    fitToPart (recommit);
}

// Takes a part that changed outside this window. It does not commit, so the owner is not told of
// its own change. While the fill is on show the part goes to the parked list and the view stays as
// it is.
void EditWindow::setPartNotes (std::vector<Note> part)
{
    if (fillShown)
        parkedNotes = std::move (part);
    else
        takePart (std::move (part), false);
    repaintWindow ();
}

// Unlike setPartNotes this commits in both cases, so the player gets the new fill even while the
// part is on show.
void EditWindow::setFillNotes (std::vector<Note> fill)
{
    if (fillShown)
    {
        editor.replaceNotes (std::move (fill));
        commit (editor.noteList (), true);
    }
    else
    {
        parkedNotes = std::move (fill);
        commit (parkedNotes, true);
    }
    repaintWindow ();
}

void EditWindow::loadNotes (std::vector<Note> part)
{
    // Goes back to the part first. Otherwise takePart would overwrite the fill held in the editor,
    // and the part would stay parked with its old notes.
    showFill (false);
    takePart (std::move (part), true);
    commit (editor.noteList (), false);
    repaintWindow ();
}

void EditWindow::setTakeNotes (std::vector<Note> list)
{
    if (fillShown)
        list.clear ();
    // The sizes are compared first because this form of std::equal takes no end for the second
    // list and would read past it. Velocity is left out, so a list that differs only in velocity
    // causes no repaint.
    const bool same = list.size () == takeNotes.size ()
        && std::equal (list.begin (), list.end (), takeNotes.begin (), [] (const Note& a, const Note& b) {
               return a.pitch == b.pitch && near (a.start, b.start) && near (a.length, b.length);
           });
    if (same)
        return;
    takeNotes = std::move (list);
    repaintWindow ();
}

void EditWindow::loopChanged ()
{
    repaintWindow ();
    if (waveform != nullptr)
        waveform->repaint ();
    controls->refreshBars ();
}

// The sample is kept even when there is no waveform, and bind gives it to the next one. The view
// goes back to the whole sample, since an old zoom and position mean nothing in a new one.
void EditWindow::setSample (std::shared_ptr<const SampleData> s, const juce::String& name)
{
    sample = std::move (s);
    playerName = name;
    if (waveform != nullptr)
    {
        waveform->setSample (sample);
        waveform->setView (1.0f, 0.0f);
    }
    repaintWindow ();
}

// The positions go straight to the waveform and are not stored here, so they have to be sent again
// after a bind has replaced it.
void EditWindow::setSlices (std::vector<float> positions, bool editable)
{
    if (waveform != nullptr)
        waveform->setSlices (std::move (positions), editable);
}

void EditWindow::setMasterBpm (double bpm)
{
    masterBpm = bpm;
    if (waveform != nullptr)
        waveform->setMasterBpm (bpm);
    controls->setMasterBpm (bpm);
}

void EditWindow::setTrackMode (bool on)
{
    if (on == trackMode)
        return;
    trackMode = on;
    // The track has no roll, so the window leaves the ROLL page before it lays itself out.
    if (on && playerMode () == ModeLoop && page == Roll)
        setView (Sample);
    resized ();
    repaintWindow ();
}

void EditWindow::setStemPickerState (const StemState& state)
{
    if (state == stemState)
        return;
    const bool availabilityChanged = state.available != stemState.available;
    stemState = state;
    if (stems != nullptr)
        stems->setState (state);
    // Only whether the picker is available affects the layout, since it takes its column from the
    // sample. Other changes, such as which stems are muted, need no new layout.
    if (availabilityChanged)
        resized ();
}

void EditWindow::setKitRows (bool kitOn)
{
    if (kitOn == editor.view.kitRows)
        return;
    editor.view.kitRows = kitOn;
    resetRows ();
    resized ();
    repaintWindow ();
}

// Switches between named rows and piano rows, or changes how many names there are. Switching
// either way resets the view; a new count alone keeps the user's view as far as it can.
void EditWindow::setRowMode (bool named, int count)
{
    count = std::max (0, count);
    auto& view = editor.view;
    const bool wasNamed = view.namedRows;
    const int oldCount = view.rowCount;
    view.namedRows = named;
    view.rowCount = count;
    if (named)
    {
        if (! wasNamed)
            resetRows ();
        else if (count != oldCount)
        {
            if (oldCount < count && view.visibleRows >= oldCount)
            {
                // If all the old rows were in view, the new ones are shown too: with 8 of 8
                // visible and a count of 12, the view grows to 12, within 6 to 49. A user who had
                // narrowed it to 6 of 8 keeps 6.
                view.visibleRows = std::clamp (count, 6, 49);
                syncViewFaders ();
            }
            scrollRows (0);
        }
    }
    else if (wasNamed)
        resetRows ();
    if (wasNamed != named || oldCount != count)
        repaintWindow ();
}

// A length above 0 sets a loop from the start, in hundredths of a bar: 200 becomes 8 beats. Zero
// or a negative value is passed to the player as it is, and the view then fits itself to the part.
// A fill refuses both.
void EditWindow::setRollLength (int hundredths)
{
    if (player == nullptr || fillShown)
        return;
    if (hundredths > 0)
    {
        setRegion (0.0, hundredths / 100.0 * 4.0);
        return;
    }
    player->setRollLoop ({ hundredths, 0 });
    syncedLength = syncedStart = -2;
    fitToPart (true);
    if (onRollLoopChanged)
        onRollLoopChanged ();
}

void EditWindow::setViewFraction (float value)
{
    setZoom (faderToZoom (value));
    syncViewFaders ();
}

void EditWindow::updateWaveformGrid ()
{
    if (waveform == nullptr)
        return;
    double bars;
    // SLICE takes its grid from the player, counted in 32nds of a bar: 8 gives a quarter of a bar,
    // and zero or less counts as 1. In the other modes the drop-down choice decides.
    if (playerMode () == ModeSlice)
    {
        const int div = player->sliceGridDiv32.load ();
        bars = (div > 0 ? div : 1) / 32.0;
    }
    else
        bars = gridChoiceBars (std::clamp (gridSelect->selectedIndex, 0, 5));
    waveform->setGrid (gridChip->on, (float) bars);
}

// Turns the divider's x into a share of the space beside the panel, so the split keeps its
// proportion when the window is resized. At a width of 1200 the panel is 406, the samples start at
// 412 and 782 pixels are free; outside KIT the sample half may take 782 - 34 - 161 = 587. A drag
// to x 700 gives 288, stored as 288 / 781. Too far left, or with no room for both, the sample half
// gets its least width.
void EditWindow::dividerDragged (int x)
{
    if (! currentSplit ().on)
        return;
    const int w = getWidth ();
    const int wide = std::clamp (2 * w / 3, 203, 406);
    const int e = wide + 6;
    const int avail = w - e > 5 ? w - e - 6 : 0;
    if (avail >= 2)
    {
        const int mode = playerMode ();
        const int least = leastSampleWidth (mode);
        const int most = avail - (mode == ModeKit ? 60 : 34) - 161;
        int left = least;
        if (most >= least && x - e >= least)
            left = std::min (most, x - e);
        splitFraction = left / (double) (avail - 1);
    }
    else
        splitFraction = -1.0;
    resized ();
    repaintWindow ();
}

void EditWindow::setSplitFraction (double fraction)
{
    // Any negative value means the default split and is stored as -1; values above 1 are cut to 1.
    splitFraction = fraction < 0.0 ? -1.0 : std::min (1.0, fraction);
    resized ();
    repaintWindow ();
}

// Places and shows the children from the size, page, mode and split. Each size is cut to what is
// left, so a tiny window shrinks things to nothing instead of producing negative sizes. The order
// counts: controls are laid out before the deck, which uses their slot, and the divider before the
// waveform, which ends at it.
void EditWindow::resized ()
{
    const int W = getWidth (), H = getHeight ();
    const auto split = currentSplit ();
    const int side = sidePanelWidth (W, page == Roll, split.on);
    const int inner = std::max (0, side - 18);
    const int ch = std::max (0, H - 16);
    const int mode = playerMode ();
    layoutMode = mode;
    const bool trackShown = showsTrack ();

    // The tab row.
    const int rowH = std::min (20, ch);
    // At a height of 192, ch is 176, the tabs take 20 and the gap 8, so the panel below starts at
    // y 36 with 148 pixels left. Both limits matter only when the window is lower than that.
    const int gap = std::min (8, ch - rowH);
    const int y1 = 8 + rowH + gap;
    const int rest = ch - rowH - gap;
    sampleTab->setText (mode == ModeSynth ? "SYNTH" : mode == ModeKit ? "KIT" : trackShown ? "TRACK" : "SAMPLE");
    rollTab->setClickable (! trackShown);
    sampleTab->setVisible (! trackShown);
    rollTab->setVisible (! trackShown);
    trackSwitch->setVisible (trackShown);
    if (! trackShown)
    {
        int left = inner;
        const int sw = std::min (60, left);
        sampleTab->setBounds (9, 8, sw, rowH);
        left -= sw;
        const int g = std::min (4, left);
        left -= g;
        const int rw = std::min (60, left);
        rollTab->setBounds (9 + sw + g, 8, rw, rowH);
        // CLOSE sits at the right edge and gets what the two tabs leave, so it is the first to
        // shrink. In track mode below it is served first and the switch shrinks instead.
        const int cw = std::min (58, std::max (0, left - rw));
        closePill->setBounds (9 + inner - cw, 8, cw, rowH);
    }
    else
    {
        const int cw = std::min (58, inner);
        closePill->setBounds (9 + inner - cw, 8, cw, rowH);
        const int r = std::max (0, inner - cw);
        trackSwitch->setBounds (9, 8, std::min (190, r - std::min (8, r)), rowH);
    }

    // The control row.
    const int rh = std::clamp ((rest - 38) / 7, 18, 26);
    const int controlWidth = std::min (256, inner);
    // The mode has to be set before layoutPanel, because the layout decides whether there is a
    // slot for the deck, and that slot is read right after it.
    if (controls->trackMode != trackShown)
        controls->setTrackMode (trackShown, controls->trackBpm);
    controls->layoutPanel ({ 9, y1, controlWidth, std::max (0, rest) }, rh);

    // The deck controls take the control row's deck slot in track mode.
    const auto deckSlot = controls->pitchBlockArea;
    const bool deckShown = trackShown && ! deckSlot.isEmpty ();
    deck->setVisible (deckShown);
    if (deckShown)
    {
        deck->setBounds (deckSlot.withHeight (std::clamp (deckSlot.getHeight (), 0, DeckControls::kPanelHeight)));
        const auto owner = DeckControls::panelBoxes (deck->getLocalBounds ()).owner;
        controls->pitchBlock->setVisible (! owner.isEmpty ());
        if (! owner.isEmpty ())
        {
            // The pitch block belongs to the window, not to the deck, so the box is moved from the
            // deck's coordinates into the window's. It then has to come to the front, or the deck
            // would cover it.
            controls->pitchBlock->setBounds (owner + deck->getPosition ());
            controls->pitchBlock->toFront (false);
        }
    }

    // The roll toolbar shows on the ROLL page only.
    for (juce::Component* c : { (juce::Component*) viewFader.get (), (juce::Component*) rowsFader.get (),
             (juce::Component*) partPill.get (), (juce::Component*) fillPill.get (),
             (juce::Component*) quantFader.get (), (juce::Component*) snapPill.get (),
             (juce::Component*) gridPill.get (), (juce::Component*) doublePill.get (),
             (juce::Component*) halvePill.get (), (juce::Component*) clearPill.get () })
        c->setVisible (page == Roll);

    const bool samplePage = split.on || page == Sample;
    const bool faceShown = trackShown && track != nullptr;
    const bool waveformPage = mode != ModeSynth && mode != ModeKit && ! faceShown;
    const auto area = sampleArea (W, H, split, side);

    // The picker needs stems, a player and a face that shows audio, so it stays away from the
    // synth and kit pages.
    const bool stemShown = stems != nullptr && stemState.available && player != nullptr && samplePage
        && (faceShown || waveformPage);
    if (track != nullptr)
        track->setVisible (samplePage && faceShown);
    if (faceShown)
    {
        const int inset = stemShown ? kStemColumn : 0;
        track->setBounds (area);
        // setBounds runs the track's own layout only when its size changes. A new inset at the
        // same size would go unnoticed, hence the direct call.
        if (track->leftInset != inset)
        {
            track->leftInset = inset;
            track->resized ();
        }
    }
    if (stems != nullptr)
    {
        stems->setVisible (stemShown);
        if (stemShown)
        {
            int h = area.getHeight ();
            if (faceShown)
            {
                auto boxes = track->deckBox ().getUnion (track->overviewBox ());
                if (track->deckBox ().isEmpty ())
                    boxes = track->overviewBox ();
                else if (track->overviewBox ().isEmpty ())
                    boxes = track->deckBox ();
                // The picker ends level with the track's boxes, or fills the area when there are
                // none, and is never higher than 152. An empty box is left out so that it cannot
                // affect the height.
                if (! boxes.isEmpty ())
                    h = boxes.getBottom ();
            }
            stems->setBounds (area.getX (), area.getY (), kStemColumn + 1, std::min (h, 152));
            stems->toFront (false);
        }
    }

    rollShown = split.on;
    divider.setVisible (split.on);
    if (split.on)
    {
        // The same sum as in dividerDragged: panel 406, gap 6 and a sample half of 288 put the
        // line at x 700. The strip to grab reaches from 6 pixels before it to 6 after it.
        const int x = split.wide + 6 + split.left;
        divider.anchorX = x;
        divider.setBounds (x - 6, 0, 13, H);
        divider.toFront (false);
    }

    const bool waveformShown = samplePage && waveformPage;
    for (juce::Component* c : { (juce::Component*) zoomInChip.get (), (juce::Component*) zoomOutChip.get (),
             (juce::Component*) gridChip.get (), (juce::Component*) gridSelect.get () })
        c->setVisible (waveformShown);
    synthPages->setVisible (samplePage && mode == ModeSynth);
    kit->setVisible (samplePage && mode == ModeKit);
    // Must come after the loop that showed the toolbar, or the fader would be back: kit rows are
    // fixed in number, so there is nothing for it to set.
    if (editor.view.kitRows)
        rowsFader->setVisible (false);

    if (waveformShown && waveform != nullptr)
    {
        auto a = area;
        if (stemShown)
            a = a.withTrimmedLeft (std::min (kStemColumn, a.getWidth ()));
        if (! split.on)
        {
            waveform->setBounds (a);
            waveform->setBorderEdges (0);
        }
        else
        {
            const int r = divider.anchorX + 1;
            // Beside the roll the waveform reaches one pixel past the divider's line. If the stem
            // picker has used up the space, the limits give it a width of 0.
            waveform->setBounds (std::min (r, a.getX ()), a.getY (), std::max (0, r - a.getX ()), a.getHeight ());
            waveform->setBorderEdges (2);
        }
        waveform->setVisible (true);
    }
    else if (waveform != nullptr)
        waveform->setVisible (false);
    if (waveformShown)
    {
        const auto a = stemShown ? area.withTrimmedLeft (std::min (kStemColumn, area.getWidth ())) : area;
        const int room = std::max (0, a.getWidth () - 6);
        // As wide as the longest grid name ("1 bar") at the type floor.
        const int bw = std::min (kChipColumn, room);
        const int x = a.getX () + room - bw;
        int y = a.getY () + 4;
        int remaining = std::max (0, a.getHeight () - 4);
        // Stacks the chips downwards with 2 pixels between them. Height runs out from the bottom:
        // a chip without room gets what is left, possibly 0, and none reaches below the area.
        auto place = [&] (juce::Component& c, int height) {
            const int h = std::min (height, remaining);
            c.setBounds (x, y, bw, h);
            y += h;
            remaining -= h;
            const int g = std::min (2, remaining);
            y += g;
            remaining -= g;
        };
        place (*zoomInChip, kChipHeight);
        place (*zoomOutChip, kChipHeight);
        place (*gridChip, kChipHeight);
        place (*gridSelect, kChipHeight);
        // In SLICE mode the grid comes from the player's slice division, so the choice would have
        // no effect and is hidden again after the loop above showed it.
        gridSelect->setVisible (mode != ModeSlice);
        // The sample and its slice numbers stop short of the column.
        if (waveform != nullptr)
            waveform->setCoveredRight (std::max (0, waveform->getRight () - (x - 4)));
    }
    else if (samplePage)
    {
        synthPages->setBounds (area);
        kit->setBounds (area);
    }

    // The roll toolbar column beside the control row.
    if (page != Roll && ! split.on)
    {
        // The caption is painted wherever this rectangle is not empty, so it is cleared when the
        // toolbar is not on show.
        notesCaption = {};
        return;
    }
    // The toolbar gets what the control column leaves: of 388 inner pixels 256 are taken, and
    // after a gap of 8 it starts at x 273 with a width of 124, in pairs of 60.
    const int tw = inner - controlWidth;
    const int x = 9 + controlWidth + std::min (8, tw);
    const int w = tw - std::min (8, tw);
    const int bottom = y1 + std::max (0, rest);
    int y = y1;
    // Claims the next strip and moves y down, never past bottom. Rows that no longer fit come out
    // with height 0, so the calls below can be made in full whatever the window's height.
    auto take = [&] (int height) {
        const int h = std::max (0, std::min (height, bottom - y));
        const int top = y;
        y += h;
        return std::make_pair (top, h);
    };
    auto skip = [&] { y += std::max (0, std::min (4, bottom - y)); };
    const auto caption = take ((int) std::ceil (theme::kFloorFontHeight) + 1);
    notesCaption = page == Roll ? juce::Rectangle<int> (x, caption.first, w, caption.second) : juce::Rectangle<int> {};
    skip ();
    const int half = (w - 4) / 2;
    auto fullRow = [&] (juce::Component& c) {
        const auto r = take (rh);
        c.setBounds (x, r.first, std::max (0, w), r.second);
        skip ();
    };
    auto pairRow = [&] (juce::Component& a, juce::Component& b) {
        const auto r = take (rh);
        a.setBounds (x, r.first, std::max (0, half), r.second);
        b.setBounds (x + 4 + half, r.first, std::max (0, half), r.second);
        skip ();
    };
    fullRow (*viewFader);
    fullRow (*rowsFader);
    pairRow (*partPill, *fillPill);
    fullRow (*quantFader);
    pairRow (*snapPill, *gridPill);
    pairRow (*doublePill, *halvePill);
    // CLEAR stands at the bottom of the column, apart from the other rows, and only as high as the
    // space they leave, so it cannot overlap them.
    const int clearH = std::max (0, std::min (rh, bottom - y));
    clearPill->setBounds (x, bottom - clearH, std::max (0, half), clearH);
}

// A SYNTH player goes by its patch name and a KIT player by its kit name, with "NEW KIT" for an
// unnamed one; otherwise the name given by the owner is used. The fill is mentioned only on the
// ROLL page, where it can be seen.
juce::String EditWindow::titleText () const
{
    juce::String title = playerName;
    if (playerMode () == ModeSynth)
        title = juce::String::fromUTF8 (player->synth.nameText ().c_str ());
    else if (playerMode () == ModeKit)
        title = kitName.isNotEmpty () ? kitName : "NEW KIT";
    if (fillShown && page == Roll)
        title = "FILL " + title;
    return title;
}

// Paints the panel, its captions and title, then what lies to its right. The synth and kit faces
// cover their own area, so nothing is filled beneath them. The rectangles come from the same
// functions as in resized, which keeps paint and children in line.
void EditWindow::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    const int W = getWidth (), H = getHeight ();
    const auto split = currentSplit ();
    const int side = sidePanelWidth (W, page == Roll, split.on);
    g.setColour (theme::panel);
    g.fillRect (0, 0, side, H);
    g.setColour (theme::backdrop);
    g.fillRect (side - 1, 0, 1, H);
    controls->paintCaptions (g);
    if (! notesCaption.isEmpty ())
    {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText ("NOTES", notesCaption, juce::Justification::centredLeft, false);
    }
    if (! controls->titleArea.isEmpty ())
    {
        g.setColour (theme::adapt (colour));
        g.setFont (theme::font (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (titleText (), controls->titleArea, juce::Justification::centredLeft, true);
    }
    const int mode = playerMode ();
    const bool ownFace = mode == ModeSynth || mode == ModeKit; // they draw themselves
    const auto samples = sampleArea (W, H, split, side);
    if (split.on)
    {
        if (! ownFace)
        {
            g.setColour (theme::well);
            g.fillRect (samples);
        }
        const auto line = dividerArea (H, split);
        g.setColour (theme::backdrop);
        g.fillRect (line);
        g.setColour (theme::lineStrong);
        g.fillRect (line);
    }
    else if (page == Sample)
    {
        if (ownFace)
            return;
        g.setColour (theme::well);
        g.fillRect (samples);
        // A waveform exists whenever a player is bound, so only a window without one gets as far
        // as the message.
        if (waveform != nullptr)
            return;
        g.setColour (theme::textDim);
        g.setFont (theme::font (theme::kFloorFontHeight));
        g.drawText ("no player", samples, juce::Justification::centred, true);
        return;
    }
    // Reached on the ROLL page and with a split on either page; the SAMPLE page alone has returned
    // by now.
    paintRoll (g, rollArea (W, H, split, side));
}
} // namespace kobu::ui
