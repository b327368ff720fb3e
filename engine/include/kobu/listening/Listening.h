#pragma once

// Listening to one library sample: the note model's notes and hearing, the
// way its pitch is followed (the pitch method) with the pitch track that
// method gives, and its onsets. Beside it, the small readers the hear step
// applies to a sample's name before listening: the bass test that steers the
// pitch method, the tempo, key and meter the file and folder names state, and
// the key and scale of that named key.
//
//     const auto heard = kobu::harmony::listenToSample (*sample, *noteModel, crepe.get(),
//         kobu::harmony::nameSaysBass (instrument, name), instrument == "chords", options, cancel);
//     if (heard.present)
//         ... // heard.pitchMethod says where its pitch comes from

#include "kobu/SampleData.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/library/TempoKeyWords.h"
#include "kobu/listening/CrepeModel.h"
#include "kobu/listening/EarRecords.h"
#include "kobu/listening/KeyFinding.h"
#include "kobu/listening/NoteModel.h"
#include "kobu/listening/Onsets.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** What listening to a sample gave. */
struct Listening
{
    /** A result was produced; false for the empty result, whose other fields
        are all empty or 0. */
    bool present = false;
    /** Made in seconds mode from the decoded notes over `seconds`. */
    Hearing hearing;
    /** The hearing's voicing, repeated (0 none, 1 mono, 2 poly). */
    int voicing = 0;
    /** A PitchMethod value. */
    int pitchMethod = static_cast<int> (PitchMethod::None);
    /** Every note the note model gave (seconds, MIDI pitch), before the
        hearing's clean-ups. */
    std::vector<Note> notes;
    /** The pitch model's or pYIN's track; no frames for "none" and "bp". */
    PitchTrack track;
    library::OnsetMap onsets;
    /** frames / rate; 0 when the rate is not above 0. */
    double seconds = 0.0;
    double sampleRate = 0.0;
};

/** How a sample's pitch is followed, from its hearing's voicing: chords (or a
    mono line of the chords instrument) by the note model; a name or
    instrument that says bass by pYIN whatever was heard; another mono line by
    the pitch model when there is one, else by pYIN; nothing otherwise. */
PitchMethod choosePitchMethod (int voicing, bool bassName, bool chords, bool havePitchModel) noexcept;

/** Listens to a sample on the caller's thread, which owns both models:
    the note model's notes and hearing, the pitch method, the pitch track it
    asks for (crepeModel may be null: pYIN then follows every mono line, from
    options.lowestPitch) and the onsets. The empty result when the sample has
    nothing to mix, a model run fails, the pitch model gives no frames or
    cancel is set after a stage; cancel is also handed to the models. */
Listening listenToSample (const SampleData& sample, NoteModel& noteModel, CrepeModel* crepeModel, bool bassName,
    bool chords, const ListenOptions& options, const std::atomic<bool>& cancel);

/** True when the sample is a bass: with an instrument, exactly when it is
    "bass" or "808"; without one, when a word of the name (runs of a-z and 0-9
    after lowering A-Z; every other byte cuts) is one of the twelve bass words
    ("808", "bass", "sub", "reese", ...). */
bool nameSaysBass (std::string_view instrument, std::string_view name);

/** What a sample's path says of its tempo, key and meter. */
struct NameReading
{
    int bpm = 0;                 ///< 0 when none
    float bpmConfidence = 0.0f;
    std::string bpmFrom;         ///< "filename", "folder", "glued" or empty
    std::string root;            ///< as tagged, e.g. "F#"
    std::string mode;            ///< the scale tag ("minor", "major") or empty
    float keyConfidence = 0.0f;
    std::string keyFrom;         ///< "filename", "folder" or empty
    library::NameMeter meter;
};

/** The tempo (the file name's words, then the folders', then a tempo glued
    to a short word), the key (the file name's words, then the folders') and
    the meter of the file name. Never fails: a name that says nothing gives
    empty fields. */
NameReading readName (std::string_view path);

/** The named key as key finding weighs it: present when the root is a note
    name, its mode word "minor" or "major" only when the mode says exactly
    that, from = where the key was read. */
NameKey keyFromName (const NameReading& reading);

/** The seven pitch classes of a named key, ascending. */
struct ScaleOfKey
{
    std::array<int, 7> pcs {};
    bool valid = false;
};

/** Natural minor when the mode is exactly "minor", else major, on the root;
    invalid when the root is no note name. */
ScaleOfKey scaleOfKey (std::string_view root, std::string_view mode);

/** 0..11 of "A".."G" (upper case) with an optional "#" or "b" ("Cb" 11, "B#"
    0); -1 for any other text ("f#", "Fm", ""). */
int noteNamePitchClass (std::string_view root) noexcept;
} // namespace kobu::harmony
