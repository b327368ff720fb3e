#pragma once

// What a share holds before anything is rendered: its sections, one loop per
// player and distinct sound (with the ring of notes that pass a loop's end),
// one MIDI file per section and player with notes, the estimated sizes, the
// service's limits, the summary line and the manifest text, byte for byte.
// Plain data handling, no audio, files or network: cheap enough to run on
// every edit of the scene grid. Any thread.

#include "render/ShareDialog.h"
#include "render/ShareSections.h"

#include "kobu/OfflineRender.h"
#include "kobu/SampleData.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu::share
{
/** One audio loop of the share, later one WAV file. */
struct Clip
{
    int32_t player = 0; ///< 0..23
    int32_t number = 0; ///< among its player's loops, from 0 in order of creation
    int64_t section = 0; ///< where it was first met
    uint64_t key = 0; ///< the render key: equal keys share one loop
    std::string file; ///< "p3-c0.wav"
    double frames = 0.0; ///< one pass at 48 kHz: planned, then rendered
    double bars = 0.0; ///< planned, then rendered
    int32_t tailFrom = -1; ///< the section whose ringing notes it carries, or -1
};

/** One MIDI file of the share. */
struct MidiClip
{
    int32_t player = 0;
    int32_t section = 0;
    std::string file; ///< "p5-s2.mid"
    int32_t notes = 0; ///< notes of the roll in that section
};

/** A player left out of a section because its sample was not found. */
struct MissingPlayer
{
    int32_t section = 0;
    int32_t player = 0;
};

/** What a share holds. A value: copied into the share job and back. */
struct Plan
{
    std::vector<SectionPlan> sections; ///< in playing order
    /** Per section, the index into clips of the loop each player plays there, or -1. */
    std::vector<std::array<int32_t, SceneCell::kStrips>> clipOf;
    std::vector<Clip> clips;
    std::vector<MidiClip> midis;
    std::vector<int32_t> players; ///< the players with a loop anywhere, ascending
    bool oneTempo = true;
    double tempo = 0.0; ///< the first section's
    double otherTempo = 0.0; ///< the first tempo met that differs, 0 until then
    /** The factor the share job scaled each player's audio by. */
    std::array<float, SceneCell::kStrips> scale { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1 };
    /** One entry per section in which a player's sample was not found. */
    std::vector<MissingPlayer> missing;
};

/** Counts and estimated sizes of a plan's files. */
struct Counts
{
    int32_t sections = 0, players = 0, loops = 0, midiFiles = 0, files = 0;
    int64_t bytes = 0, largestFile = 0;
};

/** The texts of a share as the share flow sets them; UTF-8. */
struct ShareTexts
{
    std::string title, artist, key;
    std::array<std::string, SceneCell::kStrips> colours; ///< one colour text per player
};

/** The decoded sample of a player in a section, or null. */
using SampleLookup = std::function<std::shared_ptr<const SampleData> (int section, int player)>;

/** The sections of a share: a row's used cells left to right, a column's top
    to bottom (names made unique), or a row's launch order as a song. */
std::vector<SectionPlan> planPackage (const SceneGrid& grid, What what, int index, double tempo);

/** The loops and MIDI files of the sections. */
Plan collectClips (std::vector<SectionPlan> sections, const SampleLookup& sampleOf);

Counts countPlan (const Plan& plan);

/** The first limit of the service the share passes, as a sentence; empty
    when it may be sent. */
std::string checkLimits (const Plan& plan, const Counts& counts);

/** "Verse 8 → PART 3 16 bars"; empty without sections. */
std::string sectionsText (const Plan& plan);

/** The key of a snapshot as the manifest writes it: "C# major". */
std::string keyText (const SessionData& snapshot);

/** "manifest.json": one text, LF line ends. */
std::string manifestJson (const Plan& plan, const ShareTexts& texts);

// ---- small pieces -------------------------------------------------------------

/** Control bytes and blanks become single spaces, none at either end; at most
    n UTF-8 characters. */
std::string cleanText (const std::string& text, int maxCharacters);
/** A number with at most `decimals` decimals through the one JSON number
    writer; 0 for a value that is not finite. */
std::string jsonNumber (double x, int decimals);
/** ASCII letters upper-cased, other bytes unchanged. */
std::string upperCase (const std::string& text);
/** The patch's or kit's name, the instrument's or family's word upper-cased,
    else "SYNTH" or "PLAYER". */
std::string playerLabel (const SessionData::Player& player);
/** "loop", "oneshot", "slice", "synth" or "kit"; "loop" for any other value. */
std::string engineName (int32_t mode);
/** The row's name, else "SONG " + row + 1. */
std::string songSectionName (const SceneGrid& grid, int row);
/** The section's name cleaned to 32 characters, else "PART " + column + 1. */
std::string partSectionName (const SectionPlan& section);
/** Bytes in MB (of 1,048,576) with one decimal, a trailing ".0" dropped. */
std::string megabytesText (int64_t bytes);
/** Bars as the manifest writes them: rounded, 1..1024. */
int clampShareBars (double bars);
/** The names a package folder holds: "p" + 1-2 digits + "-c" or "-s" + 1-3
    digits + ".wav" or ".mid". */
bool isPackageFileName (const std::string& name);
/** One pass of the player in the section at 48 kHz; zero under one frame. */
RenderLength loopLength (const SectionPlan& section, int player, const SampleData* sample);
/** The player's notes in `before` ring past its loop's end into `section`,
    whose roll is empty and which plays the same sample. */
bool takesTail (const SectionPlan& section, const SectionPlan& before, int player, const SampleData* sampleBefore);
/** Adds the ring of a longer render, from frame `offset` on, to the loop's
    start and measures the loop's peak again. */
void addTail (RenderedClip& loop, const RenderedClip& longer, size_t offset);
/** 16-bit stereo WAV as the share job writes it: 104 header bytes + 4 per frame. */
int64_t wavSizeEstimate (double frames);
/** 62 bytes + 8 per note. */
int64_t midiSizeEstimate (int notes);
} // namespace kobu::share
