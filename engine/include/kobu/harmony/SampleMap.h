#pragma once

// The harmony map of one analysed sample (the "kobu-meta" record): what
// listening found in it. Shared read-only through a shared pointer to a
// constant map. Only the record and the calculator's readings of it live
// here; the file text and its reader belong to the library.

#include "kobu/harmony/KeyMove.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::harmony
{
/** How the pitch of a listened sample was followed; stored in its sample map
    as the "ear" (its names are read and written by the library). */
enum class PitchMethod : int
{
    None = 0,      ///< "none": not followed
    NoteModel = 1, ///< "bp": the note model's notes
    Crepe = 2,     ///< "crepe": the CREPE pitch track
    Pyin = 3       ///< "pyin27": the pYIN pitch track from 27.5 Hz
};

/** Tempo and length in bars as the map found them. */
struct TempoBlock
{
    double bpm = 0.0;
    std::string from;
    double barsExact = 0.0;
    int32_t bars = 0;
    int32_t beats = 0;
    bool lengthOk = false;  ///< the beat count is to be used with the length in seconds
    std::optional<bool> whole;
    std::optional<double> barsInMeter;
    /** Beats from the sample's start to its first downbeat, where bar 1 of the
        map begins: a loop cut to start on a pickup plays its last bar's last
        beats first. 0 for a loop cut on the downbeat and for a map written
        before maps kept it. */
    double downbeat = 0.0;
};

/** One heard note; times in seconds. */
struct MapPoint
{
    double start = 0.0;
    double length = 0.0;
    int32_t pitch = 0;  ///< MIDI note number
    double velocity = 0.0;
    uint8_t kind = 0;
};

struct SampleMap
{
    /** One reading of the key block. */
    struct Candidate
    {
        std::string id;
        int32_t pc = -1;
        std::string name;
        double p = 0.0;
    };

    /** The key the file name states. */
    struct NameReading
    {
        std::string says;
        std::string from;
        std::optional<double> notesGiveIt;
    };

    struct Key
    {
        Candidate set;
        std::array<int32_t, 7> setPcs {};
        std::vector<Candidate> setAlt;
        Candidate home;
        std::vector<Candidate> homeAlt;
        Candidate mode;        ///< the mode reading: its p and name
        int32_t tonic = -1;    ///< the mode's tonic, -1 for none
        std::string modeWord;  ///< "major", "minor", "dorian", "phrygian", "mixolydian", "harmonic"
        std::array<int32_t, 7> modePcs {};
        std::vector<Candidate> modeAlt;
        Candidate notesOnlySet, notesOnlyHome, notesOnlyMode;
        std::optional<NameReading> name;
    };

    /** Present when the name states a meter: the sample is then not 4/4. */
    struct Meter
    {
        std::string says;
        int32_t beats = 0;
        int32_t unit = 0;
    };

    /** One chord reading (of a beat, or of the whole sample). */
    struct Beat
    {
        std::string chord = "N.C.";
        int32_t root = -1;
        std::string quality;
        int32_t bass = -1;
        std::string numeral;
        double p = 0.0;
        std::optional<double> rootP;
        std::vector<int32_t> notes;
    };

    struct Bar
    {
        int32_t bar = 1;
        std::string chord;
        int32_t root = -1;
        std::string quality;
        int32_t bass = -1;
        std::string numeral;
        double p = 0.0;
        bool implied = false;     ///< the bar's chord is implied rather than sounded
        std::vector<Beat> beats;  ///< one reading per beat
    };

    std::string id, name, path, instrument, sampleKind, made;
    int64_t size = 0, mtimeMs = 0;
    PitchMethod ear = PitchMethod::None;
    int32_t verdict = 0;  ///< 2 poly, 1 mono, else drums
    double seconds = 0.0;
    TempoBlock tempo;
    std::optional<Key> key;
    std::optional<Meter> meter;
    bool disagree = false;
    double outOfKey = 0.0, outOfKeyBeforeSlides = 0.0;
    int32_t slides = 0;
    std::vector<Bar> bars;
    std::optional<Beat> chord;
    std::vector<MapPoint> notes;

    /** The key reading: nothing without a key block, a tonic or one of the six
        mode words. */
    std::optional<KeyReading> scale() const;
    /** The number of per-beat readings over all bars: the loop's length in beats. */
    int32_t beatCount() const;
    int32_t noteCount() const { return beatCount(); }
    /** True unless the map states a meter. */
    bool isFourFour() const { return ! meter.has_value(); }
    /** Usable for fitting: 4/4, some beats and some notes. */
    bool hasNotes() const;
};
} // namespace kobu::harmony
