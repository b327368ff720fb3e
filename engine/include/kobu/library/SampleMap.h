#pragma once

#include "kobu/library/PitchMethod.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::harmony
{
/** Tempo and length in bars of a heard sample. */
struct TempoBlock
{
    double bpm = 0.0;
    /** Where the tempo came from. */
    std::string from;
    /** The length in bars as a real number. */
    double barsExact = 0.0;
    std::int32_t bars = 0;
    std::int32_t beats = 0;
    bool lengthOk = false;
    std::optional<bool> whole;
    std::optional<double> barsInMeter;
};

/** One heard note of a map: start and length in seconds, MIDI pitch, velocity 0..1. */
struct MapPoint
{
    double start = 0.0;
    double length = 0.0;
    std::int32_t pitch = 0;
    double velocity = 0.0;
    /** Always 0 in a map; not stored in the file. */
    std::uint8_t kind = 0;
};

/** What listening found in one sample: identity, tempo, key with its
    alternatives, meter when it is not 4/4, a chord for every beat and bar, its
    notes and a few flags. Made once by the hear pass, then shared read-only
    (as a shared pointer to a constant map). A plain value. */
struct SampleMap
{
    /** One chord reading: of one beat, or of the whole sample. */
    struct Beat
    {
        /** Display name; "N.C." when there is no chord. */
        std::string chord = "N.C.";
        /** Root pitch class 0..11; -1 for no chord. */
        std::int32_t root = -1;
        /** Chord quality text, stored as "q". */
        std::string quality;
        /** Bass pitch class 0..11; -1 for none. */
        std::int32_t bass = -1;
        /** The chord as a degree numeral of the sample's key. */
        std::string numeral;
        /** How likely the reading is, 0..1. */
        double p = 0.0;
        /** How likely the root alone is; absent when the reading has none. */
        std::optional<double> rootP;
        /** MIDI pitches sounding in the beat, ascending, without repeats. */
        std::vector<std::int32_t> notes;
    };

    /** One reading of the key block; each use fills only some members. */
    struct Candidate
    {
        std::string id;
        /** A pitch class, -1 for none. */
        std::int32_t pc = -1;
        std::string name;
        double p = 0.0;
    };

    /** The key that the file name states. */
    struct NameReading
    {
        std::string says;
        std::string from;
        /** How likely the notes alone give that key. */
        std::optional<double> notesGiveIt;
    };

    struct Key
    {
        Candidate set;
        std::array<std::int32_t, 7> setPcs {};
        std::vector<Candidate> setAlt;
        Candidate home;
        std::vector<Candidate> homeAlt;
        Candidate mode;
        /** The mode's tonic pitch class, -1 for none. */
        std::int32_t tonic = -1;
        /** The mode's short name. */
        std::string modeWord;
        std::array<std::int32_t, 7> modePcs {};
        std::vector<Candidate> modeAlt;
        Candidate notesOnlySet;
        Candidate notesOnlyHome;
        Candidate notesOnlyMode;
        std::optional<NameReading> name;
    };

    /** A meter that the sample's name states (the map then calls it not 4/4). */
    struct Meter
    {
        std::string says;
        std::int32_t beats = 0;
        std::int32_t unit = 0;
    };

    struct Bar
    {
        /** Bar number from 1. */
        std::int32_t bar = 1;
        std::string chord;
        std::int32_t root = -1;
        std::string quality;
        std::int32_t bass = -1;
        std::string numeral;
        double p = 0.0;
        /** The chord was implied rather than tracked beat by beat. */
        bool implied = false;
        std::vector<Beat> beats;
    };

    /** The sample's file key, the same that names the map file. */
    std::string id;
    std::string name;
    std::string path;
    std::string instrument;
    /** "OneShot", "Loop" or empty. */
    std::string sampleKind;
    /** Local time the map was made, ISO 8601 with milliseconds and offset. */
    std::string made;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    PitchMethod ear = PitchMethod::None;
    /** 2 poly, 1 mono, anything else drums. */
    std::int32_t verdict = 0;
    double seconds = 0.0;
    TempoBlock tempo;
    std::optional<Key> key;
    std::optional<Meter> meter;
    bool disagree = false;
    double outOfKey = 0.0;
    double outOfKeyBeforeSlides = 0.0;
    std::int32_t slides = 0;
    std::vector<Bar> bars;
    /** One reading for the whole sample; absent when none was made. */
    std::optional<Beat> chord;
    std::vector<MapPoint> notes;
};
} // namespace kobu::harmony
