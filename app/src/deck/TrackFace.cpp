/*
 * Lays out and drives a track's face around one stored state. setState replaces that state and
 * refresh pushes it into the views, pads and controls, while showStatus adds what moves from frame
 * to frame: playhead, window, loop and pad lamps. Clicks and drags arrive through lambdas set in
 * the constructor and leave by the owner's callbacks; grid edits and seeks are shown here before
 * the owner answers. resized decides from the height which areas exist, and painting and the grid
 * edit read those areas, so they depend on a layout having run.
 */
#include "deck/TrackFace.h"

#include "look/Icons.h"
#include "look/Theme.h"
#include "midi/MapRegistry.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Bar 0 and second 0 are valid places, so negative values mark an empty cue. Either field is
// enough for the cue to take its slot.
bool isSet (const deck::Cue& c) noexcept { return c.bar >= 0 || c.seconds >= 0.0; }

// To the nearest hundredth, halves away from zero.
double hundredths (double v) { return std::round (v / 0.01) * 0.01; }

const juce::String& label (int k)
{
    // The grid edit's labels; on two lines the last stands for the second, beside THE 1 · BEAT.
    static const juce::String labels[4] = { juce::String (juce::CharPointer_UTF8 ("THE 1 \xc2\xb7 BEAT")),
        juce::String (juce::CharPointer_UTF8 ("THE 1 \xc2\xb7 FINE")), juce::String ("BPM"), juce::String ("FINE") };
    return labels[k];
}

// The menu closes asynchronously and the face may be gone by then; the safe pointer is null in
// that case and the result is dropped.
void handlePadMenu (juce::Component::SafePointer<TrackFace> face, int index, int bar, int result)
{
    if (auto* f = face.getComponent ())
        f->padMenuResult (index, bar, result);
}
} // namespace

TrackFace::TrackFace (Depth d, juce::Colour c)
    : depth (d)
    , colour (c)
    , view (c)
    , track (c)
    , beat (theme::blue, 1)
    , fine (theme::blue, 1)
    , bpmStep (theme::blue, 1)
    , bpm (40.0f, 300.0f, 0.01f, theme::blue)
    , halve (juce::String (juce::CharPointer_UTF8 ("\xc3\x97\xc2\xbd")), theme::blue)
    , twice (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + "2", theme::blue)
    , reset ("RESET", theme::blue)
{
    setOpaque (true);
    view.setCompact (depth == Row);
    addAndMakeVisible (view);
    addAndMakeVisible (track);
    for (int i = 0; i < 8; ++i)
    {
        auto& p = pads[(size_t)i];
        p = std::make_unique<CuePad> (c);
        p->setOpaque (true);
        p->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        p->onPress = [this, i] { cuePressed (i); };
        p->onMenu = [this, i] { padMenu (i); };
        addAndMakeVisible (*p);
    }
    // Added hidden: resized shows the controls once there is room for their row. At depth Full the
    // pointer stays null, so its users test it first.
    if (depth == Row)
    {
        controls = std::make_unique<DeckControls> (DeckControls::Row, c);
        addChildComponent (*controls);
    }

    beat.left.setTooltip ("The 1 one beat earlier");
    beat.right.setTooltip ("The 1 one beat later");
    fine.left.setTooltip ("The 1 2 ms earlier");
    fine.right.setTooltip ("The 1 2 ms later");
    bpmStep.left.setTooltip ("0.01 BPM slower");
    bpmStep.right.setTooltip ("0.01 BPM faster");
    bpm.textFromValue = [] (float v) { return juce::String (v, 2); };
    bpm.fontSize = theme::kFloorFontHeight;
    for (auto* p : { &halve, &twice, &reset })
        p->setFontHeight (theme::kFloorFontHeight);
    // These start hidden too; resized ties their visibility to gridEdit.
    for (juce::Component* w :
        std::initializer_list<juce::Component*> { &beat, &fine, &bpmStep, &bpm, &halve, &twice, &reset })
        addChildComponent (w);

    // The callback is tested at the time of the click, not here, so the owner may assign it after
    // construction.
    const auto jump = [this] (int bar)
    {
        if (onJumpToBar)
            onJumpToBar (bar);
    };
    const auto jumpTime = [this] (double t)
    {
        if (onJumpToTime)
            onJumpToTime (t);
    };
    view.onBar = jump;
    track.onBar = jump;
    view.onSeek = jumpTime;
    track.onSeek = jumpTime;
    // A drag keeps the cue's loop length and stops at bar 0, because a negative bar passed to
    // onSetCue would clear the cue instead of moving it.
    view.onCueMoved = [this] (int cue, int bar)
    {
        if (onSetCue && cue >= 0 && cue < 8)
            onSetCue (cue, std::max (bar, 0), state.cues[(size_t)cue].loopBars);
    };
    view.onScrub = [this] (double t) { seekTo (t); };
    track.onScrub = [this] (double t) { seekTo (t); };
    // The view reports a frame and the grid is kept in seconds: frame 22050 at 44100 Hz puts The 1
    // at 0.5 s. The test keeps a zero rate out of the division.
    view.onSetOne = [this] (int frame)
    {
        if (state.sample != nullptr && state.sample->sampleRate > 0.0f)
            setGrid (shownTempo (), frame / (double)state.sample->sampleRate);
    };
    view.onNudgeGrid = [this] (double d) { setGrid (shownTempo (), state.firstBeat + d); };

    // One step is a beat of 60 / tempo seconds, 0.5 s at 120 BPM. The test keeps an unknown or
    // zero tempo out of the division.
    beat.onStep = [this] (int s)
    {
        if (gridHasTempo ())
            setGrid (state.tempo, state.firstBeat + s * 60.0 / state.tempo);
    };
    // Needs no known tempo: shownTempo then supplies the fallback, and setGrid makes that the
    // grid's tempo along with the moved beat.
    fine.onStep = [this] (int s) { setGrid (shownTempo (), state.firstBeat + s * 0.002); };
    // The field holds a float, which as a double lies slightly off the typed hundredth (128.03
    // becomes about 128.029999), so it is rounded again before it is stored.
    bpm.onChange = [this] (float v) { setGrid (hundredths (v), state.firstBeat); };
    bpmStep.onStep = [this] (int s) { setGrid (hundredths (shownTempo () + s * 0.01), state.firstBeat); };
    halve.onClick = [this]
    {
        if (gridHasTempo ())
            setGrid (state.tempo * 0.5, state.firstBeat);
    };
    twice.onClick = [this]
    {
        if (gridHasTempo ())
            setGrid (state.tempo * 2.0, state.firstBeat);
    };
    // Unlike the other grid edits this leaves the state untouched: the analysed grid is not known
    // here and has to come back through setState.
    reset.onClick = [this]
    {
        if (state.edited && onGrid)
            onGrid (std::nullopt, std::nullopt);
    };
    refresh ();
}

// The pads' callbacks capture this, so they are dropped before the members they would reach are
// destroyed.
TrackFace::~TrackFace ()
{
    for (auto& p : pads)
        p->onPress = p->onMenu = nullptr;
}

double TrackFace::now () const { return clock ? clock () : juce::Time::getMillisecondCounterHiRes (); }

// 0 without a sample or a rate, which seekTo can still use as the upper end of its clamp.
double TrackFace::trackLength () const noexcept
{
    const auto& s = state.sample;
    return s != nullptr && s->sampleRate > 0.0f ? (double)s->frames / s->sampleRate : 0.0;
}

void TrackFace::setState (const TrackFaceState& s)
{
    // The comparison is with the state as edited here, so an owner that echoes a grid just set
    // ends at this line, while one that sends the old grid undoes the edit.
    if (s == state)
        return;
    state = s;
    refresh ();
}

void TrackFace::refresh ()
{
    const bool usable = gridUsable ();
    // Peaks are looked up again only for another sample object. shownSample shares ownership, so
    // the old address cannot be reused by a new sample and pass for the same one.
    if (shownSample != state.sample)
    {
        shownSample = state.sample;
        auto peaks = deck::peaksFor (state.sample);
        view.setTrack (state.sample, peaks);
        track.setTrack (state.sample, peaks);
    }
    // While the track is read or its grid is unknown, the children get a zero grid and empty cues,
    // although the state keeps its own values for later.
    const double t = usable ? state.tempo : 0.0, f = usable ? state.firstBeat : 0.0;
    view.setGrid (t, f, usable && state.gridKnown);
    track.setGrid (t, f, usable && state.gridKnown);
    const deck::Cues shown = usable ? state.cues : deck::Cues {};
    view.setCues (shown);
    track.setCues (shown);
    view.setReading (state.reading);
    track.setReading (state.reading);
    for (int i = 0; i < 8; ++i)
        pads[(size_t)i]->setCue (i + 1, shown[(size_t)i], usable ? state.spans[(size_t)i] : 0);
    if (controls != nullptr)
        controls->setTrack (state.sample, t, f, usable && state.gridKnown, state.reading);
    if (state.reading && gridEdit)
        setGridEdit (false);
    bpm.setValue ((float)shownTempo (), false);
    reset.setClickable (state.edited);
    halve.setClickable (gridHasTempo ());
    twice.setClickable (gridHasTempo ());
    // A change of reading alters which pads show even when the size stays the same, so the layout
    // is run by hand.
    resized ();
    repaint ();
}

// ---- Tick --------------------------------------------------------------------

void TrackFace::tick (bool blink)
{
    if (player == nullptr || state.sample == nullptr)
        return;
    showStatus (player->readDeckStatus (), blink);
}

void TrackFace::showStatus (const DeckStatus& s, bool blink)
{
    if (state.sample == nullptr)
        return;
    const double R = state.sample->sampleRate;
    // The views get a speed only in this case; otherwise it is 0 and the playhead stands where it
    // is put.
    const bool moving = s.loaded && s.playing && s.state >= 2 && s.state <= 4;

    // After a seek the deck's status can still carry the old time, which would make the playhead
    // jump back. A seek stamped at 1000 ms therefore holds until 1180 ms, unless the deck starts
    // playing. Once the hold ends scrubTime is cleared, so stopping the deck later cannot revive
    // it.
    double t;
    if (!s.playing && scrubTime >= 0.0 && now () - scrubStamp < 180.0)
        t = scrubTime; // the face's own seek until the deck has caught up
    else
    {
        scrubTime = -1.0;
        t = s.loaded ? s.timeSec : 0.0;
    }
    // Converting a double beyond the int range is undefined, so frames stop at 2000000000, below
    // the int maximum of 2147483647. A NaN time becomes 0 in std::max, and an infinite one is
    // caught by isfinite.
    const double frameD = std::max (0.0, std::round (t * R));
    const int frame = std::isfinite (frameD) ? (int)std::min (frameD, 2.0e9) : 0;
    view.setPlayhead (frame, moving ? s.rate * R : 0.0);
    track.setPlayheadFrame (frame);

    const bool scrub = s.loaded && !s.playing && !state.reading;
    view.setCanScrub (scrub);
    track.setCanScrub (scrub);

    const double cue = s.loaded ? s.cueSec : -1.0;
    view.setCuePoint (cue);
    track.setCuePoint (cue);
    view.setCueHeld (s.cueHeld);
    view.setLoopArmed (s.waiting == DeckStatus::WaitStoppedLoop);

    // The deck view's left and right edges, taken as times, become the window marked in the
    // overview. An edge before the track's start counts as 0.
    const double t0 = std::max (0.0, view.xToTime (0.0)),
                 t1 = std::max (0.0, view.xToTime (view.getWidth ()));
    const auto toFrame = [R] (double x) { return (int)std::min (std::round (x * R), 2.0e9); };
    track.setWindow (toFrame (t0), toFrame (t1));

    // Both ends must be finite before they are subtracted. A loop from bar 8 to bar 12 goes out as
    // start 8, length 4; no loop goes out as length 0.
    const bool loop = s.loopOn && std::isfinite (s.loopStartBar) && std::isfinite (s.loopEndBar);
    view.setLoop (loop ? s.loopStartBar : 0.0, loop ? s.loopEndBar - s.loopStartBar : 0.0);
    track.setLoop (loop ? s.loopStartBar : 0.0, loop ? s.loopEndBar - s.loopStartBar : 0.0);

    if (controls != nullptr && controls->isVisible ())
        controls->showStatus (s, blink);

    const bool usable = gridUsable ();
    // The lowest empty slot, marked on its pad; it stays −1 when the grid is unusable or the eight
    // slots are taken.
    int nextFree = -1;
    if (usable)
        for (int i = 0; i < 8 && nextFree < 0; ++i)
            if (!isSet (state.cues[(size_t)i]))
                nextFree = i;
    for (int i = 0; i < 8; ++i)
    {
        auto& p = *pads[(size_t)i];
        const auto& c = state.cues[(size_t)i];
        // 0 is an empty or unusable cue, 1 a set one, 2 the one being played through and 3 one
        // whose jump is pending, which wins over 2. A cue at bar 16 with a span of 8 has lamp 2 in
        // bars 16 to 23; a span of 0 counts as one bar. The 64-bit sum cannot overflow for a late
        // bar.
        uint8_t lamp = 0;
        if (isSet (c) && usable)
        {
            if (s.waiting == DeckStatus::WaitBarJump && s.waitingBar == c.bar)
                lamp = 3;
            else if (s.playing && s.bar != DeckStatus::kNoBar && c.bar <= s.bar
                && (int64_t)s.bar < (int64_t)c.bar + std::max (1, state.spans[(size_t)i]))
                lamp = 2;
            else
                lamp = 1;
        }
        // Compared before the new values are stored, so that a pad repaints on a change and not on
        // every frame. A blink change alone matters just to lamp 3.
        bool changed = lamp != p.lamp || (i == nextFree) != p.nextFree;
        p.lamp = lamp;
        p.nextFree = i == nextFree;
        if (blink != p.blink)
        {
            p.blink = blink;
            changed = changed || lamp == 3;
        }
        if (changed)
            p.repaint ();
    }
}

// ---- Cues --------------------------------------------------------------------

int TrackFace::barOf (const DeckStatus& s) const
{
    // Callers must have checked the tempo, which divides here. Stopped at start beat 7, 7 / 4 =
    // 1.75 gives bar 1. Playing at 4.5 s with The 1 at 0.5 s and 120 BPM, a bar lasts 2 s and the
    // result is bar 2. The 1e-9 keeps a bar line that rounding left a hair short in its own bar;
    // times before The 1 and NaN give −1.
    double b;
    if (!s.playing && std::isfinite (s.startBeat))
        b = std::floor (s.startBeat / 4.0 + 1e-9);
    else
        b = std::floor ((s.timeSec - state.firstBeat) / (60.0 / state.tempo * 4.0) + 1e-9);
    return b >= 0.0 && b < 2.0e9 ? (int)b : -1;
}

int TrackFace::currentBar () const
{
    if (!gridUsable () || player == nullptr)
        return -1;
    return barOf (player->readDeckStatus ());
}

void TrackFace::cuePressed (int i)
{
    // Written as a negated comparison so that a NaN tempo is turned away as well.
    if (i < 0 || i > 7 || state.reading || !state.gridKnown || !(state.tempo > 0.0))
        return;
    const auto& c = state.cues[(size_t)i];
    if (isSet (c))
    {
        // The most specific callback that is assigned wins: a loop cue without onLoopCue fires as
        // a hot cue, and without onHotCue as a plain jump.
        if (c.loopBars > 0.0 && onLoopCue)
            onLoopCue (c.bar, c.loopBars);
        else if (onHotCue)
            onHotCue (c.bar);
        else if (onJumpToBar)
            onJumpToBar (c.bar);
        return;
    }
    // An empty pad takes over a running loop: bars 8 to 12 store bar 8 with length 4. A loop that
    // is merely armed does not count.
    int bar = -1;
    double length = 0.0;
    if (player != nullptr)
    {
        const auto s = player->readDeckStatus ();
        if (s.loopOn && s.waiting != DeckStatus::WaitLoopArmed && std::isfinite (s.loopStartBar)
            && std::isfinite (s.loopEndBar))
        {
            bar = (int)std::floor (s.loopStartBar + 1e-9);
            length = s.loopEndBar - s.loopStartBar;
        }
    }
    // Without a loop of positive length the cue is a plain one at the playhead's bar, and if that
    // is −1 nothing is set.
    if (!(length > 0.0))
    {
        length = 0.0;
        bar = currentBar ();
    }
    if (bar >= 0 && onSetCue)
        onSetCue (i, bar, length);
}

// Item ids 1 and 2 are what padMenuResult acts on, so both must change together. Bars count from 0
// inside and from 1 in the text: b = 7 reads "bar 8". With b = −1 the set or move item is
// disabled.
juce::PopupMenu TrackFace::buildPadMenu (int i, int b) const
{
    juce::PopupMenu menu;
    const auto& c = state.cues[(size_t)std::clamp (i, 0, 7)];
    const juce::String n (i + 1), here = " here (bar " + juce::String (b + 1) + ")";
    if (isSet (c))
    {
        menu.addItem (1, "Clear cue " + n, true);
        menu.addItem (2, "Move cue " + n + here, b >= 0 && b != c.bar);
    }
    else
        menu.addItem (2, "Set cue " + n + here, b >= 0);
    return menu;
}

void TrackFace::padMenu (int i)
{
    if (!gridUsable () || i < 0 || i > 7)
        return;
    // Read once and carried into the callback, so the cue lands in the bar the menu named even if
    // the deck has played on meanwhile.
    const int b = currentBar ();
    buildPadMenu (i, b).showMenuAsync (
        juce::PopupMenu::Options ().withTargetComponent (pads[(size_t)i].get ()),
        [safe = juce::Component::SafePointer<TrackFace> (this), i, b] (int result)
        { handlePadMenu (safe, i, b, result); });
}

void TrackFace::padMenuResult (int i, int b, int result)
{
    if (!onSetCue || i < 0 || i > 7)
        return;
    // A dismissed menu returns 0 and falls through both tests. Setting or moving from the menu
    // stores loop length 0, so a moved loop cue becomes a plain one.
    if (result == 1)
        onSetCue (i, -1, 0.0);
    else if (result == 2 && b >= 0)
        onSetCue (i, b, 0.0);
}

void TrackFace::registerMapTargets (
    MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    // A mapped press ignores its value and takes the same path as a click on the pad.
    for (int n = 1; n <= 8; ++n)
        registry.add (
            prefix + "cue" + std::to_string (n), "CUE " + std::to_string (n), group, MapRegistry::Kind::Press,
            [this, n] (float) { cuePressed (n - 1); }, {}, pads[(size_t)n - 1].get ());
    if (controls != nullptr)
        controls->registerMapTargets (registry, prefix, group);
}

void TrackFace::setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource muted)
{
    // The first view gets copies and the second the moved originals; the other order would leave
    // the first with emptied sources.
    view.setStemPeaks (audible, key, muted);
    track.setStemPeaks (std::move (audible), key, std::move (muted));
}

void TrackFace::setMirrored (bool shouldMirror)
{
    if (mirrored == shouldMirror)
        return;
    mirrored = shouldMirror;
    if (controls != nullptr)
    {
        controls->cueFirst = shouldMirror;
        // The bounds are unchanged, so JUCE would not lay the controls out again by itself.
        controls->resized ();
    }
}

// ---- Seeks and the grid ------------------------------------------------------

void TrackFace::seekTo (double t)
{
    if (state.sample == nullptr || state.reading)
        return;
    // A time that is not finite goes to the start, since a NaN would pass through std::clamp
    // unchanged.
    t = std::clamp (std::isfinite (t) ? t : 0.0, 0.0, trackLength ());
    // Time and stamp are stored before onScrub runs, so a status shown from inside that callback
    // already respects the hold in showStatus.
    scrubTime = t;
    scrubStamp = now ();
    const int frame = (int)std::min (std::round (t * state.sample->sampleRate), 2.0e9);
    view.setPlayhead (frame, 0.0);
    track.setPlayheadFrame (frame);
    if (onScrub)
        onScrub (t);
}

void TrackFace::setGrid (double t, double f)
{
    if (!(t > 0.0) || !std::isfinite (f))
        return;
    // Halving 70 BPM therefore gives 40, not 35, and doubling 170 gives 300.
    t = std::clamp (t, 40.0, 300.0);
    state.tempo = t;
    state.firstBeat = f;
    state.gridKnown = true;
    state.edited = true;
    // The edit is stored and drawn before onGrid tells the owner, so a setState from within the
    // callback finds the new grid in place.
    refresh ();
    if (onGrid)
        onGrid (t, f);
}

bool TrackFace::canGridEdit () const noexcept
{
    // Judged by the areas of the last layout: before the first one, or at depth Row without a
    // controls row, the answer is no.
    return !state.reading && state.sample != nullptr
        && !(depth == Row ? controlsArea.isEmpty () : padArea.isEmpty ());
}

void TrackFace::setGridEdit (bool on)
{
    if (on && !canGridEdit ())
        on = false;
    // Also protects savedZoom: switching on twice would otherwise save the edit's own zoom over
    // the user's.
    if (on == gridEdit)
        return;
    gridEdit = on;
    view.setGridEdit (on);
    if (on)
    {
        savedZoom = view.zoomIndex ();
        view.setZoom (1);
        // A stopped deck is taken to The 1 so that the beat being edited is in sight; a playing
        // one is left alone.
        if (player != nullptr && gridHasTempo () && !player->readDeckStatus ().playing)
            seekTo (state.firstBeat);
    }
    else
        view.setZoom (savedZoom);
    resized ();
    repaint ();
}

// ---- Layout and paint --------------------------------------------------------

void TrackFace::faceSplit (int W, int h)
{
    deckArea = overviewArea = padArea = {};
    if (W <= 0 || h <= 0)
        return;
    // Too low to divide, so the pads take the whole height. From 40 up, the pads go to the bottom,
    // the overview above them if h is at least 72, and the deck view gets the rest. For h = 120
    // the pads start at 102, the overview at 85, and the deck view is 84 high, with a one-pixel
    // gap under each of the upper two.
    if (h < 40)
    {
        padArea = { 0, 0, W, h };
        return;
    }
    const int O = h >= 120 ? 16 : (h >= 72 ? 12 : 0);
    const int P = std::min (18, h);
    padArea = { 0, h - P, W, P };
    if (O > 0)
        overviewArea = { 0, h - P - O - 1, W, O };
    const int top = O > 0 ? overviewArea.getY () : padArea.getY ();
    if (top - 1 >= 1)
        deckArea = { 0, 0, W, top - 1 };
}

void TrackFace::resized ()
{
    const int W = getWidth (), H = getHeight ();
    controlsArea = {};
    if (depth == Row)
    {
        constexpr int rowH = DeckControls::kRowHeight;
        // The split gets one pixel more than the controls leave free, so the pads' last pixel line
        // and the controls' first are the same one and the two rows share an edge.
        if (H - (rowH - 1) >= 40)
        {
            faceSplit (W, H - (rowH - 1));
            controlsArea = { 0, H - rowH, W, rowH };
        }
        else
            faceSplit (W, H);
    }
    else
    {
        deckArea = overviewArea = padArea = {};
        // The overview appears only if at least 80 pixels remain for the deck view: with 28 and 40
        // plus the two gaps that starts at H = 150.
        const int P = H >= 220 ? 44 : 40, O = H >= 220 ? 32 : 28;
        if (W > 0 && H > 0)
        {
            padArea = { 0, H - std::min (P, H), W, std::min (P, H) };
            if (H - O - P - 2 >= 80)
                overviewArea = { 0, padArea.getY () - O - 1, W, O };
            const int top = overviewArea.isEmpty () ? padArea.getY () : overviewArea.getY ();
            if (top - 1 >= 1)
                deckArea = { 0, 0, W, top - 1 };
        }
    }

    // Undone by hand, because setGridEdit would call resized again from inside itself. It has to
    // precede the visibility settings below, which read gridEdit.
    if (gridEdit && depth == Row && controlsArea.isEmpty ())
    {
        // The row grid edit takes over is gone.
        gridEdit = false;
        view.setGridEdit (false);
        view.setZoom (savedZoom);
    }
    const auto inset = [this] (juce::Rectangle<int> b)
    {
        return juce::Rectangle<int> (
            b.getX () + leftInset, b.getY (), std::max (0, b.getWidth () - leftInset), b.getHeight ());
    };
    view.setVisible (!deckArea.isEmpty ());
    view.setBounds (inset (deckArea));
    track.setVisible (!overviewArea.isEmpty ());
    track.setBounds (inset (overviewArea));

    // The grid-edit row takes the pads' place, at depth Row with the controls row.
    const bool padsShown = !state.reading && !gridEdit;
    // The pixels left over by the division go one each to the first pads, so the row is filled
    // without gaps: at 805 wide, five pads get 101 and three get 100.
    const int pw = padArea.getWidth (), rest = pw % 8;
    for (int i = 0; i < 8; ++i)
    {
        auto& p = *pads[(size_t)i];
        p.setVisible (padsShown);
        if (padArea.isEmpty ())
            p.setBounds ({});
        else
            p.setBounds (padArea.getX () + i * (pw / 8) + std::min (i, rest), padArea.getY (),
                pw / 8 + (i < rest ? 1 : 0), padArea.getHeight ());
    }
    if (controls != nullptr)
    {
        controls->setVisible (!controlsArea.isEmpty () && !gridEdit);
        controls->setBounds (controlsArea);
    }
    for (juce::Component* w :
        std::initializer_list<juce::Component*> { &beat, &fine, &bpmStep, &bpm, &halve, &twice, &reset })
        w->setVisible (gridEdit);
    if (gridEdit)
    {
        const auto b = gridEditArea ();
        // The top pixel line is kept out of the box because paint draws the separator there at
        // depth Row.
        layoutGridEdit (
            { b.getX (), b.getY () + 1, b.getWidth (), b.getHeight () < 2 ? 0 : b.getHeight () - 1 });
    }
}

juce::Rectangle<int> TrackFace::gridEditArea () const noexcept
{
    if (depth == Full)
        return padArea;
    if (controlsArea.isEmpty ())
        return {};
    return padArea.isEmpty () ? controlsArea : padArea.getUnion (controlsArea);
}

void TrackFace::layoutGridEdit (juce::Rectangle<int> box)
{
    constexpr int labelH = 15, widgetH = 20, gap = 1, block = labelH + gap + widgetH;
    constexpr int margin = 8, lineGap = 4, lines = 2 * widgetH + lineGap;
    const int x0 = box.getX () + margin;
    const auto& f = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    const auto textWidth = [&f] (const juce::String& text) { return pixelWidth (f, text) + 2; };
    const int w0 = std::max (33, textWidth (label (0))), w1 = std::max (33, textWidth (label (1)));
    const int x1 = x0 + w0 + 14, x2 = x1 + w1 + 14;

    // Each label in the floor's type over its widget, the block centred on
    // one line, where the row is wide enough for it.
    const int oneLineRight = x2 + 177 + 52; // RESET's right edge
    // Two lines need 44 pixels of height; a lower box stays on one line whatever its width. With
    // both label columns 60 wide, RESET ends at 385 and one line fits from a width of 393.
    gridEditOnTwoLines = oneLineRight > box.getRight () - margin && box.getHeight () >= lines;
    if (!gridEditOnTwoLines)
    {
        // Label, gap and widget make a block of 36: in a box 60 high it starts 12 down and the
        // widgets 28 down.
        const int y = box.getY () + (std::max (box.getHeight (), 0) - block) / 2, wy = y + labelH + gap;
        labelBoxes[0] = { x0, y, w0, labelH };
        beat.setBounds (x0, wy, 33, widgetH);
        labelBoxes[1] = { x1, y, w1, labelH };
        fine.setBounds (x1, wy, 33, widgetH);
        labelBoxes[2] = { x2, y, 149, labelH };
        bpm.setBounds (x2, wy, 64, widgetH);
        bpmStep.setBounds (x2 + 68, wy, 33, widgetH);
        halve.setBounds (x2 + 105, wy, 28, widgetH);
        twice.setBounds (x2 + 137, wy, 28, widgetH);
        reset.setBounds (x2 + 177, wy, 52, widgetH);
        return;
    }

    // A narrow row: two lines, each label before its widget, The 1's steps
    // over the tempo's, the fine step's label FINE beside THE 1 · BEAT.
    const int y0 = box.getY () + (box.getHeight () - lines) / 2, y1 = y0 + widgetH + lineGap;
    int x = x0;
    // Hands out a box at x and then moves x past it, so the calls below must stay in left-to-right
    // order.
    const auto next = [&x] (int y, int w, int after)
    {
        const juce::Rectangle<int> b { x, y, w, widgetH };
        x += w + after;
        return b;
    };
    // gridLabel reads gridEditOnTwoLines, so the flag must be set before these widths are
    // measured; otherwise the second box would be sized for the long label.
    labelBoxes[0] = next (y0, textWidth (gridLabel (0)), 4);
    beat.setBounds (next (y0, 33, 10));
    labelBoxes[1] = next (y0, textWidth (gridLabel (1)), 4);
    fine.setBounds (next (y0, 33, 0));
    x = x0;
    labelBoxes[2] = next (y1, textWidth (gridLabel (2)), 4);
    bpm.setBounds (next (y1, 64, 4));
    bpmStep.setBounds (next (y1, 33, 4));
    halve.setBounds (next (y1, 28, 4));
    twice.setBounds (next (y1, 28, 8));
    reset.setBounds (next (y1, 52, 0));
}

const juce::String& TrackFace::gridLabel (int k) const
{
    k = std::clamp (k, 0, 2);
    return label (k == 1 && gridEditOnTwoLines ? 3 : k);
}

void TrackFace::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    g.setColour (theme::lineStrong);
    // Fills the one-pixel gap that the layout leaves under these two areas.
    for (const auto& b : { deckArea, overviewArea })
        if (!b.isEmpty ())
            g.fillRect (b.getX (), b.getBottom (), b.getWidth (), 1);
    // The pads are hidden while reading, which frees their area for the progress display.
    if (state.reading)
    {
        deck::paintReading (g, padArea, state.readProgress);
        return;
    }
    if (!gridEdit)
        return;
    // At depth Row the edit covers pads and controls alike, so the line that parts it from the
    // views is drawn here.
    if (const auto b = gridEditArea (); depth == Row && !b.isEmpty ())
    {
        g.setColour (theme::lineStrong);
        g.fillRect (b.getX (), b.getY (), b.getWidth (), 1);
    }
    for (int k = 0; k < 3; ++k)
        theme::caption (g, gridLabel (k), labelBoxes[(size_t)k], theme::textDim, juce::Justification::centredLeft,
            theme::kFloorFontHeight);
}
} // namespace kobu::ui
