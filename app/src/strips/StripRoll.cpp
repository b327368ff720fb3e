/*
 * Shows a strip's notes as a piano roll and hands each edit to the player as a whole pattern.
 * Mouse and key input goes to a shared editor that holds the notes and the view; it calls back
 * through the host functions set in the constructor to commit, audition, change the length or
 * repaint. A commit fills pendingPattern, and flushPattern offers it to the engine. In the other
 * direction, syncLength brings the player's part length and loop start into the view. The rows fit
 * themselves to the notes until the user scrolls or resizes them, which clears autoFit.
 */
#include "StripRoll.h"

#include "NoteOps.h"
#include "look/Theme.h"

#include "kobu/NearlyEqual.h"
#include "kobu/harmony/KitPads.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kKeyX = 8; // the key column's left edge
constexpr int kAreaTop = 2; // the note area's top edge
constexpr double kZoomStep = 1.6;
// Wheel travel that makes one row; mouseWheelMove saves up smaller movements until they reach it.
constexpr float kWheelRowStep = 0.15f;
// The rows fader spans the difference of these two, written as 44 in rowsFaderValue and
// setRowsFader, so all of them must change together.
constexpr int kFewestRows = 5, kMostRows = 49;
constexpr const char* kEmptyHint = "click to write a note";
constexpr const char* kDeleteHint = "double-click to delete";
constexpr int kWideHint = 420; // note-area width from which both hints fit

bool near (double a, double b) noexcept { return std::abs (a - b) <= 1e-9 || kobu::nearlyEqual (a, b); }

// "1.50" shows 1.5, "2.00" shows 2.
juce::String shortNumber (double v)
{
    // Zeros go first and then the bare point: "10.00" becomes "10." and then "10". Trimming zeros
    // stops at the point, so the zero of the 10 stays.
    auto text = juce::String (v, 2);
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        text = text.trimCharactersAtEnd (".");
    }
    return text;
}
} // namespace

RollRules StripRoll::rules () noexcept
{
    RollRules r;
    r.undoDepth = 32;
    r.resizeReach = 6; // within 6 pixels of the end
    r.bandTakesTouching = false;
    r.writeGrows = true;
    r.emptyMoveCommits = false;
    r.moveRevealsLead = false;
    return r;
}

StripRoll::StripRoll (kobu::PlayerState* p, juce::Colour c)
    : player (p)
    , colour (c)
{
    auto& view = editor.view;
    // A function rather than a stored rectangle, so the view always works with the roll's present
    // size.
    view.area = [this] { return noteArea (); };
    // Seventeen rows from -8 reach up to 8, which puts pitch 0 in the middle.
    view.firstRow = -8;
    view.visibleRows = 17;
    view.fewestNamedRows = kFewestRows;
    auto& host = editor.host;
    host.commit = [this] { commit (); };
    host.audition = [this] (int pitch, float velocity) {
        if (onNoteOn)
            onNoteOn (pitch, velocity);
    };
    host.stopAudition = [this] {
        if (onNoteOff)
            onNoteOff ();
    };
    host.repaint = [this] { repaint (); };
    host.grabFocus = [this] { grabKeyboardFocus (); };
    host.lengthFixed = [this] { return fixedLength (); };
    host.growToNotes = [this] { growToNotes (); };
    host.setLength = [this] (double beats) { setLengthBeats (beats); };
    // An undo can bring back notes outside the rows shown; this does nothing once the user has
    // chosen the rows.
    host.undone = [this] { autoFitRows (); };

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false); // the roll grabs it itself, only where it takes clicks
    if (player != nullptr)
        pendingPattern.strip = player->id;
}

// ---- Geometry ----------------------------------------------------------------

int StripRoll::noteWidth () const noexcept { return std::max (0, getWidth () - noteLeft ()); }
// Leaves 2 pixels free above and below: a roll 100 high has a note area of 96, from 2 to 98.
int StripRoll::noteHeight () const noexcept { return std::max (0, getHeight () - 4); }
juce::Rectangle<int> StripRoll::noteArea () const noexcept
{
    return { noteLeft (), kAreaTop, noteWidth (), noteHeight () };
}

// The part length in hundredths of a bar. A length still waiting to be handed over wins over the
// player's, otherwise syncLength would put the old length back in the view until the engine took
// the new one.
int StripRoll::partLengthX100 () const noexcept
{
    if (pendingPattern.pattern != nullptr && pendingPattern.loop.has_value ())
        return pendingPattern.loop->seqLengthBarsX100;
    return player != nullptr ? player->seqLengthBarsX100.load () : 0;
}

// The length waiting to be handed over, or -2 when there is none.
int StripRoll::waitingLength () const noexcept
{
    return pendingPattern.pattern != nullptr && pendingPattern.loop.has_value ()
        ? pendingPattern.loop->seqLengthBarsX100
        : -2;
}

// ---- Notes and commit --------------------------------------------------------

void StripRoll::setNotes (std::vector<kobu::Note> newNotes)
{
    editor.replaceNotes (std::move (newNotes));
    // Until this is set, commit () returns at once, so a roll that was never given notes can't
    // overwrite the player's part.
    ownsPart = true;
    editor.clearUndo ();
    // Forgets the values last seen, so that syncLength works out the length afresh; without a
    // fixed part length it depends on the new notes even if the player's values have not moved.
    seenSeqLength = seenLoopStart = -2;
    syncLength ();
    autoFitRows ();
    repaint ();
}

void StripRoll::setTakeNotes (std::vector<kobu::Note> list)
{
    // The lists must agree in size and order, and only pitch, start and length are compared. An
    // equal list costs no repaint.
    const bool same = std::equal (list.begin (), list.end (), takeNotes.begin (), takeNotes.end (),
        [] (const kobu::Note& a, const kobu::Note& b) {
            return a.pitch == b.pitch && kobu::nearlyEqual (a.start, b.start)
                && kobu::nearlyEqual (a.length, b.length);
        });
    if (same)
        return;
    takeNotes = std::move (list);
    repaint ();
}

void StripRoll::commit ()
{
    if (player == nullptr || !ownsPart)
        return;
    // A new pattern is built for each commit, so one handed over earlier is not altered by later
    // edits.
    auto pattern = std::make_shared<kobu::Pattern> ();
    pattern->notes = editor.noteList ();
    pattern->lengthBeats = editor.view.length;
    // Only the newest edit waits: an older pattern still waiting is dropped,
    // but a part length it carried stays with the newer one.
    pendingPattern.strip = player->id;
    pendingPattern.fill = false;
    pendingPattern.pattern = std::move (pattern);
    // The listener below is told of the edit whether or not the engine took the pattern at this
    // attempt.
    flushPattern ();
    if (onNotesChanged)
        onNotesChanged (editor.noteList ());
}

// Offers the waiting pattern to the engine and does nothing when none waits, so it can be called
// again after a refusal.
void StripRoll::flushPattern ()
{
    if (player == nullptr || pendingPattern.pattern == nullptr)
        return;
    // The loop start is read again at each attempt, since it may have moved while the pattern was
    // waiting.
    if (pendingPattern.loop.has_value ())
        pendingPattern.loop->loopStartBarsX100
            = player->loopStartBarsX100.load (); // the loop start is not ours
    // The length is dropped only after the engine has accepted it; until then partLengthX100 keeps
    // answering with it.
    if (kobu::Engine::handOver (*player, pendingPattern))
        pendingPattern.loop.reset ();
}

// Cheap to call often: it returns early unless the part length or the loop start has changed since
// the last call.
void StripRoll::syncLength ()
{
    if (player == nullptr)
        return;
    const int seq = partLengthX100 ();
    const int start = player->loopStartBarsX100.load ();
    if (seq == seenSeqLength && start == seenLoopStart)
        return;
    seenSeqLength = seq;
    seenLoopStart = start;
    auto& view = editor.view;
    const double oldLength = view.length, oldStart = view.loopStartBeats;
    // Hundredths of a bar become beats at four to the bar: a start of 150 is 6 beats. Without a
    // part length the window starts at 0.
    view.loopStartBeats = seq > 0 ? std::max (0.0, start / 100.0 * 4.0) : 0.0;
    const double fixed = seq / 100.0 * 4.0;
    // A part length of 25 is exactly one beat and counts as fixed; anything shorter, 0 included,
    // leaves the length to the notes.
    view.length = fixed >= 1.0 ? fixed : kobu::patternLengthBeats (editor.noteList ());
    if (!near (view.length, oldLength) || !near (view.loopStartBeats, oldStart))
    {
        editor.clampView ();
        if (onViewChanged)
            onViewChanged ();
        repaint ();
    }
}

// Lengthens the pattern to hold its notes but never shortens it, and leaves a fixed part length
// alone.
void StripRoll::growToNotes ()
{
    if (partLengthX100 () < 1)
        editor.view.length = std::max (editor.view.length, kobu::patternLengthBeats (editor.noteList ()));
    editor.clampView ();
}

void StripRoll::setLengthBeats (double beats)
{
    if (player == nullptr || !std::isfinite (beats))
        return;
    // Whole beats only, and at least one. A beat is 25 hundredths of a bar, so 6.4 beats become 6
    // and then 150; the limits 25 and 3200 stand for 1 and 128 beats.
    const double whole = std::max (1.0, std::round (beats));
    const int x100 = (int)std::clamp (std::lround (whole * 25.0), 25L, 3200L);
    // Noted as already seen, so syncLength doesn't take the roll's own change for a new one from
    // outside.
    seenSeqLength = x100;
    // Must be set before commit (), which copies the view's length into the pattern.
    editor.view.length = x100 / 100.0 * 4.0;
    editor.clampView ();
    if (ownsPart)
    {
        // The new length travels with the pattern, so the engine receives notes and length
        // together.
        pendingPattern.loop = kobu::RollLoop { x100, player->loopStartBarsX100.load () };
        commit ();
    }
    else
    {
        // Without a part of its own the roll has no pattern to send, and the length goes straight
        // to the player.
        player->seqLengthBarsX100 = x100;
    }
    if (onLengthChanged)
        onLengthChanged ();
    repaint ();
}

void StripRoll::setGrid (bool shouldSnap, double beats)
{
    // A grid that is zero, negative or not finite falls back to a quarter of a beat.
    if (!std::isfinite (beats) || beats <= 0.0)
        beats = 0.25;
    auto& view = editor.view;
    if (shouldSnap == view.snap && near (beats, view.gridBeats))
        return;
    view.snap = shouldSnap;
    view.gridBeats = beats;
    repaint ();
}

void StripRoll::setKitRows (bool kit)
{
    if (kit == editor.view.kitRows)
        return;
    editor.view.kitRows = kit;
    // Another kind of rows makes the user's earlier choice of rows meaningless, so automatic
    // fitting starts again.
    autoFit = true;
    autoFitRows ();
    editor.clampView ();
    repaint ();
}

void StripRoll::setRowMode (bool rows, int count)
{
    count = std::max (0, count);
    auto& view = editor.view;
    if (rows == view.namedRows && count == view.rowCount)
        return;
    view.namedRows = rows;
    view.rowCount = count;
    autoFit = true;
    autoFitRows ();
    repaint ();
}

void StripRoll::setPlayheadBeat (double beat)
{
    // Skips the repaint when the playhead has not moved. A negative beat hides the line, see paint
    // ().
    if (near (beat, playheadBeat))
        return;
    playheadBeat = beat;
    repaint ();
}

// ---- View --------------------------------------------------------------------

void StripRoll::zoomIn ()
{
    editor.view.zoom *= kZoomStep;
    editor.clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

void StripRoll::zoomOut ()
{
    editor.view.zoom /= kZoomStep;
    editor.clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

// The fader is logarithmic, so equal travel multiplies the zoom by an equal factor: between limits
// of 1 and 16, a zoom of 4 sits at 0.5.
float StripRoll::viewFaderValue () const
{
    const auto& view = editor.view;
    const double lo = std::log (view.minZoom ()), hi = std::log (view.maxZoom ());
    // Written as a negation so that NaN is caught as well as an empty zoom range, which would
    // divide by zero.
    if (!(hi - lo >= 1e-9))
        return 0.0f;
    return (float)std::clamp ((std::log (view.zoom) - lo) / (hi - lo), 0.0, 1.0);
}

void StripRoll::setViewFader (float x)
{
    auto& view = editor.view;
    const double t = std::isfinite (x) ? std::clamp ((double)x, 0.0, 1.0) : 0.0;
    const double lo = std::log (view.minZoom ()), hi = std::log (view.maxZoom ());
    // Clamped again because the way through log and exp can land slightly outside the limits.
    view.zoom = std::clamp (std::exp (lo + t * (hi - lo)), view.minZoom (), view.maxZoom ());
    // Centres the view on the loop window: with a start of 4, a length of 8 and a span of 4 beats,
    // it scrolls to 6 and shows 6 to 10.
    view.scrollBeats = view.loopStartBeats + view.length / 2.0 - view.span () / 2.0;
    editor.clampView ();
    repaint ();
}

juce::String StripRoll::spanLabel () const
{
    const double beats = span ();
    // Less than a bar is given in beats: 2 beats read "2 BEATS", 4 read "1 BAR" and 6 read "1.5
    // BARS".
    if (beats / 4.0 < 1.0)
        return shortNumber (beats) + (near (beats, 1.0) ? " BEAT" : " BEATS");
    const double bars = beats / 4.0;
    return shortNumber (bars) + (near (bars, 1.0) ? " BAR" : " BARS");
}

int StripRoll::maxRows () const noexcept
{
    // Allows a row for every 7 pixels, so 140 pixels give 20. The number shown now is allowed too,
    // so a roll that has become lower doesn't lose rows at the next small change.
    return std::clamp (
        std::max ({ noteHeight () / 7, kFewestRows, editor.view.visibleRows }), kFewestRows, kMostRows);
}

void StripRoll::changeRows (int delta)
{
    auto& view = editor.view;
    if (view.kitRows)
        return;
    const int most = maxRows ();
    // Cleared before the early return below: a request at the limit changes no rows but still ends
    // automatic fitting.
    autoFit = false;
    const int old = view.visibleRows;
    const int next = std::clamp (view.visibleRows + delta, kFewestRows, most);
    if (next == old)
        return;
    view.visibleRows = next;
    // Moves by half the difference to keep the middle in place: going from 17 to 29 rows scrolls
    // by -6, so -8 to 8 becomes -14 to 14.
    editor.scrollRows ((old - next) / 2);
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

float StripRoll::rowsFaderValue () const
{
    // Runs backwards: 5 rows give 1, 27 give 0.5 and 49 give 0.
    return 1.0f - (float)(editor.view.visibleRows - kFewestRows) / 44.0f;
}

void StripRoll::setRowsFader (float x)
{
    const double t = std::isfinite (x) ? std::clamp ((double)x, 0.0, 1.0) : 0.0;
    // The inverse of rowsFaderValue, held to what the height allows; a value that is not finite
    // counts as 0 and asks for the most rows.
    const int target
        = std::clamp ((int)std::lround ((1.0 - t) * 44.0) + kFewestRows, kFewestRows, maxRows ());
    changeRows (target - editor.view.visibleRows);
}

// Picks the number of rows and the lowest one from the kind of rows, the notes and the height, as
// long as autoFit is set. It doesn't repaint; setNotes, setKitRows, setRowMode and resumeAutoFit
// do that after calling it.
void StripRoll::autoFitRows ()
{
    if (!autoFit)
        return;
    auto& view = editor.view;
    const auto& notes = editor.noteList ();
    const int hf = std::max (1, noteHeight ());
    int rows = view.visibleRows, bottom = view.firstRow;
    if (view.kitRows)
    {
        rows = 8;
        bottom = 0;
    }
    else if (view.namedRows)
    {
        // As many rows as are named, within 4 pixels a row: at a height of 120, 16 names give 16
        // rows, while 3 names still give the minimum of 5.
        rows = std::min (std::clamp (hf / 4, kFewestRows, kMostRows), std::max (kFewestRows, view.rowCount));
        bottom = 0;
    }
    else
    {
        const int g = std::clamp (hf / 4, kFewestRows, kMostRows);
        if (notes.empty ())
        {
            // An empty roll gets taller rows, 13 pixels or more where there is room: a height of
            // 130 gives 10 rows, from -5 to 4.
            rows = hf / 13 > 4 ? std::min ({ g, 17, hf / 13 }) : kFewestRows;
            bottom = -(rows / 2);
        }
        else
        {
            int lo = notes.front ().pitch, hi = lo;
            for (const auto& n : notes)
            {
                lo = std::min (lo, n.pitch);
                hi = std::max (hi, n.pitch);
            }
            // One spare row above and one below the notes: pitches 0 to 7 give 10 rows, from -1 to
            // 8.
            rows = hi - lo + 3;
            bottom = lo - 1;
            if (rows < kFewestRows)
            {
                rows = kFewestRows;
                // Few pitches are centred in the minimum: a lone pitch 3 shows rows 1 to 5.
                bottom = (hi + lo) / 2 - 2;
            }
            else if (rows > g)
            {
                rows = g;
                // Too wide a range is cut around its middle: pitches -12 to 24 with room for 20
                // rows show -4 to 15, and the markers point to the rest.
                bottom = (hi + lo) / 2 - g / 2;
            }
        }
    }
    // The inner max keeps the upper bound from falling below the lower one when there are more
    // rows than pitches; std::clamp needs them in order.
    bottom = std::clamp (bottom, view.lowestRow (), std::max (view.lowestRow (), view.highestRow () - rows + 1));
    if (rows == view.visibleRows && bottom == view.firstRow)
        return;
    view.visibleRows = rows;
    view.firstRow = bottom;
    if (onViewChanged)
        onViewChanged ();
}

void StripRoll::resumeAutoFit ()
{
    autoFit = true;
    autoFitRows ();
    repaint ();
}

juce::String StripRoll::rowsLabel () const { return juce::String (editor.view.visibleRows); }

juce::String StripRoll::emptyHint () const
{
    if (noteWidth () < kWideHint)
        return kEmptyHint;
    // The separator has bytes beyond ASCII, which juce::String takes through fromUTF8.
    return juce::String (kEmptyHint) + juce::String::fromUTF8 ("  \xc2\xb7  ") + kDeleteHint;
}

void StripRoll::resized ()
{
    autoFitRows ();
    editor.clampView ();
}

// ---- Mouse -------------------------------------------------------------------

bool StripRoll::notesAbove () const noexcept
{
    const int top = editor.view.firstRow + editor.view.visibleRows - 1;
    const auto& notes = editor.noteList ();
    return std::any_of (notes.begin (), notes.end (), [top] (const kobu::Note& n) { return n.pitch > top; });
}

bool StripRoll::notesBelow () const noexcept
{
    const int bottom = editor.view.firstRow;
    const auto& notes = editor.noteList ();
    return std::any_of (notes.begin (), notes.end (), [bottom] (const kobu::Note& n) { return n.pitch < bottom; });
}

void StripRoll::mouseDown (const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;
    // Comes before the early returns below, so a note still sounding stops even when the press
    // only scrolls.
    editor.stopAudition ();
    const auto p = e.getPosition ();
    const int left = noteLeft (), h = noteHeight ();

    // The markers of notes above or below the rows shown scroll to them.
    const bool inMarkerColumn = p.x >= kKeyX && p.x <= left - 3;
    // Pixels 2 to 7 are where paintRows draws the upper triangle. The markers lie over the keys,
    // so they are tested before the editor sees the press.
    if (inMarkerColumn && notesAbove () && p.y >= 2 && p.y <= 7)
    {
        editor.scrollRows (12);
        autoFit = false;
        if (onViewChanged)
            onViewChanged ();
        return;
    }
    // The lower triangle's place: with a note height of 96 it covers 92 to 97, as in paintRows.
    if (inMarkerColumn && notesBelow () && p.y >= h - 4 && p.y <= h + 1)
    {
        editor.scrollRows (-12);
        autoFit = false;
        if (onViewChanged)
            onViewChanged ();
        return;
    }

    if (editor.view.inKeyColumn (p))
        grabKeyboardFocus (); // even for a right press, which selects nothing
    editor.mouseDown (e);
}

void StripRoll::mouseDrag (const juce::MouseEvent& e)
{
    if (player != nullptr)
        editor.mouseDrag (e);
}

void StripRoll::mouseUp (const juce::MouseEvent& e)
{
    if (player != nullptr)
        editor.mouseUp (e);
}

void StripRoll::mouseDoubleClick (const juce::MouseEvent& e)
{
    editor.stopAudition ();
    if (player != nullptr)
        editor.mouseDoubleClick (e);
}

void StripRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (player == nullptr)
        return;
    if (e.mods.isCtrlDown () || e.mods.isAltDown ())
    {
        // Only the direction counts here: one event is one zoom step, however far the wheel
        // turned.
        if (wheel.deltaY > 0.0f)
            zoomIn ();
        else if (wheel.deltaY < 0.0f)
            zoomOut ();
        return;
    }
    const bool shift = e.mods.isShiftDown ();
    // Shift turns a vertical wheel sideways, unless the event already carries sideways movement.
    const float across = shift && wheel.deltaX == 0.0f ? wheel.deltaY : wheel.deltaX;
    const float down = shift ? 0.0f : wheel.deltaY;
    // The larger movement wins, so a slightly slanted trackpad swipe doesn't scroll both ways; a
    // tie goes to the rows.
    if (std::abs (across) > std::abs (down))
    {
        editor.scrollBy (-span () * across);
        if (onViewChanged)
            onViewChanged ();
        return;
    }
    if (down == 0.0f)
        return;
    autoFit = false;
    // Adds up small movements across events: 0.5 scrolls three rows and leaves 0.05 for the next
    // event.
    wheelRows += down;
    while (wheelRows >= kWheelRowStep)
    {
        editor.scrollRows (1);
        wheelRows -= kWheelRowStep;
    }
    while (wheelRows <= -kWheelRowStep)
    {
        editor.scrollRows (-1);
        wheelRows += kWheelRowStep;
    }
}

void StripRoll::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (player == nullptr || !std::isfinite (scaleFactor) || scaleFactor <= 0.0f)
        return;
    auto& view = editor.view;
    const int a = noteWidth ();
    const double x = e.position.x;
    const double h = a > 0 ? std::clamp ((x - noteLeft ()) / a, 0.0, 1.0) : 0.5;
    // Read before the zoom changes, since it is the beat under the pointer that has to stay there.
    const double beat = view.beatAt (x);
    view.zoom = std::clamp (view.zoom * scaleFactor, view.minZoom (), view.maxZoom ());
    // Puts that beat back at the same fraction of the width: beat 8 a quarter of the way across a
    // span of 8 scrolls to 6.
    view.scrollBeats = beat - view.span () * h;
    editor.clampView ();
    if (onViewChanged)
        onViewChanged ();
    repaint ();
}

// ---- Keys --------------------------------------------------------------------

bool StripRoll::keyPressed (const juce::KeyPress& key)
{
    if (player == nullptr)
        return false;
    // The editor has first claim on a key; only one it turns down reaches the view keys below.
    if (!editor.keyPressed (key))
    {
        // Nothing selected: the arrows move the view, with or without Ctrl.
        const bool shift = key.getModifiers ().isShiftDown ();
        const int code = key.getKeyCode ();
        if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
        {
            const double sign = code == juce::KeyPress::rightKey ? 1.0 : -1.0;
            // One bar at a time, or a whole screenful with shift.
            editor.scrollBy (sign * (shift ? span () : 4.0));
        }
        else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            // With shift, up and down scroll by an octave; without it, up shows 12 rows fewer and
            // down 12 more.
            const int sign = code == juce::KeyPress::upKey ? 1 : -1;
            if (shift)
            {
                editor.scrollRows (sign * 12);
                autoFit = false;
                if (onViewChanged)
                    onViewChanged ();
            }
            else
                changeRows (-sign * 12);
        }
        else if (code == juce::KeyPress::escapeKey)
        {
            // Escape passes the focus to the window around the roll, or just lets it go when the
            // roll is itself the top level.
            if (auto* top = getTopLevelComponent (); top != nullptr && top != this)
                top->grabKeyboardFocus ();
            else
                giveAwayKeyboardFocus ();
        }
        else
            return false;
    }
    // Reached for keys the editor used as well; an unknown key has already returned false, so it
    // can go on to the parent.
    repaint ();
    return true;
}

// ---- Painting ----------------------------------------------------------------

void StripRoll::paintRows (juce::Graphics& g)
{
    const auto& view = editor.view;
    const auto area = noteArea ();
    const int kw = keyWidth ();
    const int rows = std::max (1, view.visibleRows);
    // The keys are named only where every row holds a name; a C too low for
    // its name carries a mark at the right of its key instead.
    const bool tallRows = view.rowsHoldNames ();
    for (int i = 0; i < rows; ++i)
    {
        // Rows are drawn from the top down, so index 0 is the highest pitch shown.
        const int p = view.firstRow + rows - 1 - i;
        const int top = rowTop (i), h = rowHeight (i);
        const juce::Rectangle<int> band (area.getX (), top, area.getWidth (), h);
        // One pixel shorter than the row, which leaves a gap between neighbouring keys.
        const juce::Rectangle<int> box (kKeyX, top, kw, std::max (0, h - 1));
        bool strong;
        if (view.namedRows)
        {
            const auto shadeOfRow = (p & 1) == 0 ? theme::window : theme::surfaceRaised;
            g.setColour (shadeOfRow);
            g.fillRect (band);
            g.fillRect (box);
            const bool unused = p >= view.rowCount;
            if (unused)
            {
                g.setColour (theme::window.withAlpha (0.6f));
                g.fillRect (band);
            }
            const bool kitName = view.kitRows && p >= 0 && p < kobu::library::kKitPadCount;
            if (tallRows)
            {
                g.setColour (theme::textDim.withMultipliedAlpha (unused ? 0.35f : 1.0f));
                if (kitName)
                {
                    g.setFont (RollGeometry::keyNameFont (true));
                    g.drawText (juce::String (kobu::library::kKitPads[(size_t)p].name).toUpperCase (), box,
                        juce::Justification::centred, false);
                }
                else
                {
                    g.setFont (RollGeometry::keyNameFont (false));
                    g.drawText (juce::String (p + 1), box, juce::Justification::centred, false);
                }
            }
            // Adding 4 keeps the remainder positive for negative rows: -1 gives 3. The line is
            // drawn at a row's top, so the strong one above row 3 closes a group of four.
            strong = ((p % 4) + 4) % 4 == 3;
        }
        else
        {
            const bool black = isBlackKey (p);
            g.setColour (black ? theme::window : theme::surfaceRaised);
            g.fillRect (band);
            const auto keyFill = p == 0 ? theme::accent
                : (p == 12 || p == -12) ? theme::accentSoft
                : black                 ? theme::keyBlack
                                        : theme::keyWhite;
            g.setColour (keyFill);
            g.fillRect (box);
            const int pc = ((p % 12) + 12) % 12;
            if (pc == 0)
            {
                g.setColour (p == 0 || p == 12 || p == -12 ? theme::onAccent : theme::keyBlack);
                if (tallRows)
                {
                    g.setFont (RollGeometry::keyNameFont (false));
                    g.drawText (noteName (p), box, juce::Justification::centred, false);
                }
                else
                    g.fillRect (box.withTrimmedLeft (box.getWidth () - RollGeometry::kOctaveMark));
            }
            // The top edge of pitch class 11 is the border between two octaves.
            strong = pc == 11;
        }
        g.setColour (strong ? theme::rollRowStrong : theme::rollRow);
        g.fillRect (area.getX (), top, area.getWidth (), 1);
    }

    // More notes above or below the rows shown.
    g.setColour (theme::textDim);
    // Centres the triangles in the column that mouseDown tests for presses on them.
    const float cx = (kKeyX + noteLeft () - 3) / 2.0f;
    if (notesAbove ())
    {
        juce::Path up;
        up.addTriangle (cx - 3.0f, 7.0f, cx + 3.0f, 7.0f, cx, 2.0f);
        g.fillPath (up);
    }
    if (notesBelow ())
    {
        const float y0 = (float)noteHeight () - 4.0f;
        juce::Path down;
        down.addTriangle (cx - 3.0f, y0, cx + 3.0f, y0, cx, y0 + 5.0f);
        g.fillPath (down);
    }
}

void StripRoll::paintGrid (juce::Graphics& g)
{
    const auto& view = editor.view;
    const auto area = noteArea ();
    const double visible = span ();
    // The top of the row after the last, so grid lines end with the rows even if the area goes on
    // below.
    const int bottom = rowTop (std::max (1, view.visibleRows));
    const double end = std::min (view.extent (), view.scrollBeats + visible);
    gridLines = view.forEachGridLine (end, noteWidth (), [&] (const RollGeometry::GridLine& line) {
        g.setColour (line.bar ? theme::rollBar : line.onBeat ? theme::rollBeat : theme::rollStep);
        g.fillRect (beatToX (line.beat), kAreaTop, 1, bottom - kAreaTop);
    });

    // The loop window: outside it is shaded, its edges in the strip colour.
    const int x0 = beatToX (view.loopStartBeats), x1 = beatToX (view.loopStartBeats + view.length);
    g.setColour (theme::shade.withAlpha (0.42f));
    // Loop edges may lie outside the view; the clip region set in paint () cuts off what runs past
    // the note area.
    if (x0 > area.getX ())
        g.fillRect (area.getX (), area.getY (), x0 - area.getX (), area.getHeight ());
    if (x1 < area.getRight ())
        g.fillRect (x1, area.getY (), area.getRight () - x1, area.getHeight ());
    g.setColour (theme::adapt (colour).withAlpha (0.75f));
    g.fillRect (x0, area.getY (), 1, area.getHeight ());
    g.fillRect (x1, area.getY (), 1, area.getHeight ());
}

void StripRoll::paint (juce::Graphics& g)
{
    const auto area = noteArea ();
    g.fillAll (theme::surface);
    g.setColour (theme::window);
    g.fillRect (area);
    // Painted before clipping, because the keys lie to the left of the note area.
    paintRows (g);

    g.saveState ();
    g.reduceClipRegion (area);
    paintGrid (g);
    const auto hue = theme::adapt (colour);
    const bool light = theme::mode == 1;
    NoteLook look;
    look.fill = hue;
    // A selected note stands out by being darker in the light theme and brighter in the dark one.
    look.selectedFill = light ? hue.withMultipliedBrightness (0.74f) : hue.brighter (0.35f);
    look.outline = (light ? hue.withMultipliedBrightness (0.71f) : hue.brighter (0.4f)).withAlpha (0.8f);
    look.selectedOutline = theme::textBright;
    editor.paintNotes (g, look, takeNotes);
    if (playheadBeat >= 0.0)
    {
        g.setColour (theme::contrast);
        g.fillRect (beatToX (playheadBeat), kAreaTop, 1, rowTop (std::max (1, editor.view.visibleRows)) - kAreaTop);
    }
    if (const auto band = editor.band ())
    {
        // Cut to the note area first, so the outline is drawn around the visible part instead of
        // losing a side to the clipping.
        const auto shown = band->getIntersection (area);
        g.setColour (theme::blue.withAlpha ((juce::uint8)26));
        g.fillRect (shown);
        g.setColour (theme::blue.withAlpha ((juce::uint8)166));
        g.drawRect (shown, 1);
    }
    g.restoreState ();

    if (editor.noteList ().empty ())
    {
        // At the type floor, cut at its end where the roll is narrower.
        const auto& f = theme::font (theme::kFloorFontHeight);
        g.setColour (theme::textDim);
        g.setFont (f);
        g.drawText (theme::fitText (f, emptyHint (), (float) area.getWidth ()), area, juce::Justification::centred,
            false);
    }
}
} // namespace kobu::ui
