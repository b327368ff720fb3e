#pragma once

#include "kobu/Note.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** What was heard in a sample or a player: whether anything pitched sounds,
    whether it is one line or chords, and the notes. Heard audio arrives in
    seconds and goes through makeHearing; a written roll goes through
    hearingFromNotes in beats, so that written and heard music compare the same
    way. Everything here is a pure function over values, callable from any
    thread. */
namespace kobu::harmony
{
/** A hearing. makeHearing keeps voicing 0 exactly when tonal is false, else 2
    when poly is at least 0.3 and 1 below; a hearing read from text carries what
    the text says. */
struct Hearing
{
    /** Something pitched was heard. */
    bool tonal = false;
    /** 0 none (not tonal), 1 mono (one line), 2 poly (chords). */
    int32_t voicing = 0;
    /** Share of sounding steps that hold two or more pitch classes, 0..1. */
    float poly = 0.0f;
    /** True: note times and length are in beats; false: in seconds. */
    bool beats = false;
    /** The notes kept, in the order produced; a heard note's pitch is a MIDI
        note number. */
    std::vector<Note> notes;
    /** Length of what was heard, in the unit that beats names. */
    double length = 0.0;
};

/** The part of a loop that a strip plays. */
struct LoopSpan
{
    /** Start and end of the played part as fractions of the whole, each taken
        into 0..1. */
    double startFraction = 0.0;
    double endFraction = 1.0;
    /** The loop's tempo, 0 or less when unknown. */
    double bpm = 0.0;
    /** The strip's part length in beats, 0 or less when not set. */
    double beats = 0.0;
    /** Added to every pitch. */
    int32_t semitones = 0;
};

/** A note under a span: unlike Note it carries its end, not its length. */
struct SpanNote
{
    double start = 0.0;
    double end = 0.0;
    int32_t pitch = 0;
    float velocity = 0.0f;
};

/** The notes under a span, from the span's start. */
struct SpanNotes
{
    std::vector<SpanNote> notes;
    /** The span's length in beats when inBeats, else in the hearing's unit. */
    double length = 0.0;
    /** The span could be placed on the beat grid. */
    bool inBeats = false;
};

/** Steps of a fixed width, each a set of pitch classes: bit p set when pitch
    class p (0 = C .. 11 = B) sounds in the step. */
using PitchClassSteps = std::vector<std::uint16_t>;

/** Decides tonal, voicing and poly from the notes and, in seconds mode, cleans
    them: tonal when at least 0.19 of the 10 ms steps sound, short notes (under
    1/16 s) dropped, overtones of louder notes dropped unless that leaves a
    poly share of 0.3 or more, when the short-note-free list is kept. In beats
    mode the notes stay as given and poly is judged on 1/48-beat steps. */
Hearing makeHearing (std::vector<Note> notes, double length, bool inBeats);

/** A roll (times in beats) as a beats-mode hearing: notes of no length are
    dropped, every pitch moved by semitones, and the length is the shortest of
    4, 8, ... 128 beats that covers every note's end (dropped notes included). */
Hearing hearingFromNotes (const std::vector<Note>& notes, int32_t semitones);

/** The hearing text "kobu-hearing 1": one "key value" line per field, then one
    line per note (start, length, pitch, velocity); fractions are written as
    millionths, rounded half away from zero, and a value that is not finite or
    does not fit in 64 bits as 0. Lines end with a line feed. */
std::string hearingText (const Hearing& hearing);

/** Reads a hearing text back; nothing on any mismatch: another version, a
    missing, misspelt or reordered key, a number that is not a plain integer
    (no "+", no fraction, within 64 bits), a voicing other than 0, 1 or 2, a
    note count outside 0..1,000,000, fewer notes than announced or anything
    but white space after the last note. */
std::optional<Hearing> parseHearing (std::string_view text);

/** The notes under the part of the loop the strip plays, cut to the span and
    measured from its start: in beats when the hearing is in beats, when the
    strip has a part length, or when the tempo is known (then a whole number of
    bars, at least one); else in the hearing's own unit. */
SpanNotes notesInSpan (const Hearing& hearing, const LoopSpan& span);

/** Summed duration (end minus start) of the span's notes per pitch class. */
std::array<double, 12> pitchClassDurations (const SpanNotes& spanNotes);

/** The pitch-class grid: ceil(span / step) + 1 steps, where span is the largest
    of 0, length and every note's end. A note marks its pitch class from the
    step holding its start up to, not including, the step holding its end, and
    at least one step. step must be above 0. */
PitchClassSteps pitchClassSteps (const std::vector<Note>& notes, double length, double step);

/** The share of the first ceil(length / step) steps that sound; 0 when length
    is 0 or less. */
float soundingShare (const std::vector<Note>& notes, double length, double step);

/** Over every step of the grid: steps holding two or more pitch classes per
    step holding any; 0 when nothing sounds. */
float polyphonyShare (const std::vector<Note>& notes, double length, double step);

/** The notes at least minimum long, in order. */
std::vector<Note> dropShortNotes (const std::vector<Note>& notes, double minimum);

/** The notes that are not likely overtones: a note goes when the notes it lies
    12, 19, 24 or 28 semitones above and that are strictly louder overlap it,
    summed, for at least 0.6 of its length. Every note is judged against the
    whole input; the kept ones stay in order. */
std::vector<Note> dropOvertoneNotes (const std::vector<Note>& notes);
} // namespace kobu::harmony
