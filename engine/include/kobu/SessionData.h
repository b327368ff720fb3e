#pragma once

// The project as plain values: the whole project, one player's stored
// settings, its drum kit, the master and progression blocks, the option slots
// and an extra channel's mixer record. They have little behaviour beyond
// construction, copy and move; the project file, the captures and the applies
// that fill and read them live elsewhere. Copies are deep, except that an
// option slot's nested session is shared (and never changed in place).

#include "kobu/Note.h"
#include "kobu/analysis/Groove.h"
#include "kobu/dsp/ColourEq.h"
#include "kobu/harmony/Arp.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/synth/Preset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu
{
/** The whole project as one value; the project file is its text form. One
    lives inside every launch snapshot, every scene cell and every ready option
    slot. A capture holds exactly 24 players in strip order; a session read
    from a file holds as many as the file lists. */
struct SessionData
{
    /** A launch snapshot: see LaunchOption.h. */
    struct Option;

    /** One strip's stored settings; also the payload of a player favourite, of
        a whole-player change and of every per-strip entry of a scene cell or
        option slot. Fields stored under a key of their own bear its name.
        The mixer fields (`pan` through `fx`) are not stored for a record
        inside an option slot, a scene cell or an option cell. */
    struct Player
    {
        /** The drum kit a KIT player plays. */
        struct Kit
        {
            std::string name;
            std::array<std::string, 8> paths {}; ///< sample path of pads 1..8; an empty pad is silent
            std::array<float, 8> volumes { 1, 1, 1, 1, 1, 1, 1, 1 }; ///< linear, 0..1.5
            std::array<float, 8> drives {}; ///< 0..1
            std::array<bool, 8> muted {};
            std::array<bool, 8> playing { true, true, true, true, true, true, true, true };
            int32_t keySource = 0; ///< what keys the kit's sidechain: 0 KICK, 1 KIT, 2 OFF
            std::array<bool, 8> ducks {};

            /** True when at least one pad has a sample path; a kit without
                one is empty and is not stored. */
            bool hasAnyPad () const noexcept
            {
                return std::any_of (
                    paths.begin (), paths.end (), [] (const std::string& s) { return !s.empty (); });
            }
        };

        /** True when the record makes a sound: a SYNTH always, a KIT with
            at least one pad, any other kind with a sample. */
        bool hasSound () const noexcept;

        /** True when the part goes out as notes too: it has notes and is
            not a LOOP, or it is a LOOP whose loop follows the roll. */
        bool playsNotes () const noexcept;

        /** One stored insert slot; kind 0 is an empty slot. */
        struct InsertSlot
        {
            int32_t kind = 0;
            bool bypass = false;
            std::array<float, 8> p {}; ///< the effect's parameters
        };

        std::string samplePath; ///< full path; empty when the strip has none
        int32_t mode = 0; ///< a PlayMode: 0 LOOP, 1 1-SHOT, 2 SLICE, 3 SYNTH, 4 KIT
        float markerL = 0.0f; ///< loop marker, fraction 0..1 of the sample
        float markerS = 0.0f; ///< start marker
        float markerE = 1.0f; ///< end marker
        bool linkSL = true; ///< the loop marker is tied to the start marker
        float markerLS = 0.0f; ///< sustain-loop start
        float markerLE = 1.0f; ///< sustain-loop end
        bool sustainLoop = false;
        float loopXfadeMs = 10.0f; ///< crossfade at the sustain loop's seam
        synth::Preset synth; ///< INIT when new
        Kit kit;
        bool keyed = false; ///< the kit keys the sidechain (counts in KIT mode with isSidechainSource)
        int32_t loopSeat = 0; ///< semitone seat of the loop on the project key, -6..6
        int32_t loopSeatApplied = 0; ///< the seat already applied to the pitch, -6..6
        harmony::DegreePart roles; ///< the part written in degrees
        harmony::DegreePart fillRoles; ///< the fill written in degrees
        bool strum = false;
        std::optional<harmony::ArpSettings> arp; ///< only on an engine-written ARP strip
        bool grooveLocked = false; ///< timing locked to the band groove
        harmony::ChordTrack writtenOver; ///< the chords the part was written over
        int32_t loopLengthBarsX100 = 0; ///< hundredths of a bar (400 = 4 bars)
        int32_t sliceType = 2; ///< 0 the musician's points, 1 an even grid, 2 transients
        int32_t sliceGridDiv32 = 8; ///< slice grid in 32nd notes
        float transientAmount = 0.5f;
        std::vector<float> sliceManual;
        int32_t seqLengthBarsX100 = 0; ///< sequence length in hundredths of a bar; 0 follows the notes
        int32_t loopStartBarsX100 = 0;
        bool loopFollowsRoll = false;
        float sampleBpm = 124.0f; ///< the tempo the sample plays at natively
        bool bpmManual = false;
        float pitchSemitones = 0.0f;
        float detuneCents = 0.0f;
        float fadeInMs = 0.0f;
        float fadeOutMs = 0.0f;
        int32_t stems = 0; ///< 4-bit stem mask; 0 plays the whole sample
        bool gateOn = false;
        float gateReleaseMs = 60.0f;
        float volume = 0.85f; ///< linear
        float delaySend = 0.0f;
        float reverbSend = 0.0f;
        float pan = 0.0f; ///< -1..1
        bool mute = false;
        bool solo = false;
        int32_t cardView = 0; ///< 0 never chosen, else 1 + (1 roll in place) + (2 roll beside)
        int32_t deckLaunch = 0; ///< deck launch quantisation, 0..2
        int32_t deckLoop = 3; ///< deck loop-length choice, 0..7
        int32_t deckJump = 5; ///< deck jump-length choice, 0..6
        bool keyLink = false; ///< follows the key master by pitch
        bool keyMaster = false; ///< gives the key
        std::array<InsertSlot, 6> fx {}; ///< the insert chain in play order
        float sidechainAmount = 0.0f;
        bool isSidechainSource = false;
        float eqHpFreq = 20.0f;
        float eqHpRes = 0.0f;
        float eqLpFreq = 20000.0f;
        float eqLpRes = 0.0f;
        float eqMidFreq = 1000.0f;
        float eqMidGainDb = 0.0f;
        float eqLowGainDb = 0.0f;
        float eqHighGainDb = 0.0f;
        float drive = 0.0f;
        int32_t engine = 0; ///< a StretchEngine
        bool pitchMode = true; ///< the TS / PITCH switch
        bool poly = false;
        // The stretch engines' own settings, kept as stored even where the
        // engine in use ignores them.
        int32_t sigBlock = 4096;
        int32_t sigInterval = 1024;
        float sigTonality = 0.0f;
        float sigFormant = 0.0f;
        bool sigFormantComp = false;
        float sigFormantBase = 0.0f;
        int32_t bungeeHop = 0;
        int32_t rbEngine = 1;
        int32_t rbWindow = 1;
        int32_t rbTransients = 0;
        int32_t rbDetector = 0;
        int32_t rbPhase = 0;
        int32_t rbPitchQuality = 1;
        bool rbSmoothing = false;
        bool rbStereoTog = true;
        bool rbFormantOn = false;
        float rbFormantScale = 0.0f;
        int32_t family = 0; ///< instrument shelf 0..7
        int32_t instrument = -1; ///< one of the 18 library instruments, -1 none
        std::vector<Note> notes; ///< the part (the roll)
        std::vector<Note> fill; ///< the fill part
    };

    /** One corrected span of the master's chords. */
    struct Correction
    {
        int32_t span = 0; ///< index of the corrected span, 0..4096
        harmony::ChordSpan chord;
    };

    /** The MASTER strip and the chords it leads with (the "master" block). */
    struct Master
    {
        int32_t slot = -1; ///< the MASTER strip 0..23, -1 when no strip leads
        std::vector<Correction> corrections;
        std::string heardFrom;
        int32_t anchor = 0; ///< what leads, an anchor 0..5 (0 AUTO)
        harmony::ChordTrack written;
    };

    /** One progression offered in the mcp block. */
    struct McpOption
    {
        std::string id; ///< short lower-case word ("sheet", "saved")
        std::string name; ///< shown to the musician ("WRITTEN OVER", "SAVED")
        harmony::ChordTrack track;
        float fit = 0.0f; ///< how well it fits; 1 for a saved one
        std::string why; ///< the reason shown; empty when there is none
    };

    /** The loop one strip plays under one offered progression. */
    struct LoopPick
    {
        std::string path; ///< empty: no pick for the strip
        float pitch = 0.0f; ///< the strip's pitch shift in semitones
    };

    /** The project's master chord progression and its choices (the "mcp" block). */
    struct Mcp
    {
        int32_t source = 0; ///< 0 none, 1 the chord loop, 2 fitted to the leader, 3 the library
        std::vector<McpOption> options; ///< at most 16
        int32_t chosen = 0; ///< index into options
        harmony::ChordTrack track; ///< the progression in force
        std::vector<std::vector<LoopPick>> loopPick; ///< per option, one entry per strip

        /** Keeps only the chosen option and its loop picks (none of either
            when `chosen` names none); `chosen` itself stays, for the reader
            to clamp. */
        void keepChosenOnly ();
    };

    /** One strip's part in one scene cell of an option. */
    struct OptionCell
    {
        int32_t kind = 0; ///< the scene row: 0 the song row, 1 FILLS, 2 TRANSITIONS
        int32_t col = -1; ///< the cell's column in that row, -1 none
        int32_t player = -1; ///< the strip, -1..23
        Player p;
    };

    /** One progression option: an alternative arrangement with its own whole
        project. Ready when `state` is Ready and `session` is set. */
    struct OptionSlot
    {
        enum State : int32_t
        {
            Empty = 0,
            Building = 1,
            Ready = 2,
            Failed = 3
        };

        int32_t state = Empty; ///< a State
        int32_t anchor = 0; ///< the option's anchor, 0..5
        int32_t leader = -1; ///< the strip that leads it, -1..23
        std::string name;
        std::string why;
        std::string pickPath; ///< the sample picked for the leader
        int32_t calls = 0; ///< model calls the option took, 0..99
        std::vector<OptionCell> cells;
        /** The option's whole project, its own option slots always empty.
            Shared between copies and never changed in place: a new session
            replaces the pointer. */
        std::shared_ptr<const SessionData> session;

        /** True when the slot is ready and holds its session; only then is
            the session stored. */
        bool hasSession () const noexcept { return state == Ready && session != nullptr; }
    };

    /** The progression option slots (the "options" block). */
    struct OptionSlots
    {
        int32_t current = 0; ///< the slot in force; 0 when there are none
        std::vector<OptionSlot> slots; ///< at most 10
    };

    int32_t version = 1; ///< a stored version of 2 or more is refused when read
    double bpm = 124.0;
    int32_t root = 0; ///< tonic pitch class, 0 = C
    bool keyAuto = false; ///< the key is chosen automatically
    bool minor = false; ///< a capture sets it exactly when mode is 0
    int32_t writtenRoot = -1; ///< tonic the written parts were written in; -1 means root
    int32_t mode = 0; ///< 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian

    // Master settings, named after the engine's master state members.
    float masterVolume = 0.85f; ///< linear
    float filterPos = 0.0f; ///< -1..1: below 0 a low-pass, above 0 a high-pass
    float filterRes = 0.5f;
    float delayTimeNorm = 0.5f;
    bool delaySync = true;
    int32_t delayFeel = 0; ///< 0 straight, 1 triplet, 2 dotted
    float delayFeedback = 0.35f;
    bool delayPingPong = false;
    float delayReturn = 1.0f;
    float delayDrive = 0.0f;
    float delayWow = 0.0f;
    dsp::ColourEqSettings delayColour;
    float reverbSize = 0.5f;
    float reverbDecay = 0.4f;
    float reverbDamp = 0.3f;
    float reverbReturn = 1.0f;
    float reverbPreDelayMs = 0.0f;
    float reverbWidth = 1.0f;
    dsp::ColourEqSettings reverbColour;
    bool sidechainOn = true;
    float scThresholdDb = -17.0f;
    float scRatio = 20.0f;
    float scAttackMs = 3.0f;
    float scReleaseMs = 180.0f;
    bool clipOn = false;
    float clipDriveDb = 0.0f;
    float clipCeilingDb = 0.0f;
    float clipSoft = 0.35f;
    bool compOn = false;
    float compThresholdDb = 0.0f;
    float compRatio = 3.0f;
    float compAttackMs = 30.0f;
    float compReleaseMs = 80.0f;
    float compMakeupDb = 0.0f;
    float compMix = 1.0f;
    bool limitOn = true;
    float limitCeilingDb = -0.3f;
    float limitReleaseMs = 120.0f;
    float limitGainDb = 0.0f; ///< 0..12 dB

    Master master;
    Mcp mcp;
    std::vector<Player> players;
    OptionSlots options;
    std::optional<groove::Groove> bandGroove; ///< the groove the band locks to

    /** Reduces the session in place to one player heard alone: a default
        session with this one's tempo and key, as many players as before, all
        default but `player` (none when out of range), which keeps its sound,
        pan, mute, solo and inserts at full volume with no sends, sidechain,
        EQ or drive. */
    void isolatePlayer (int player);

    /** What a project file keeps of the progression options: the chosen one
        alone, here and in every option slot's nested session. A slot's
        session is replaced by a trimmed copy, so the session that other
        copies (the live slots) share is left whole. */
    void keepChosenOptionsOnly ();
};

/** One extra live-input channel's mixer settings beside a project: extra
    channel `slot` (0..31) is mixer channel 24 + slot, and of `p` only the
    mixer fields count. Not the engine's audio-side channel state. */
struct ExtraChannel
{
    int32_t slot = 0;
    SessionData::Player p;
};

/** True when the master block holds nothing; such a block is not stored. */
inline bool masterIsEmpty (const SessionData::Master& m) noexcept
{
    return m.slot < 0 && m.corrections.empty () && m.heardFrom.empty () && m.anchor == 0
        && m.written.spans.empty ();
}

/** True when the mcp block holds nothing; such a block is not stored. */
inline bool mcpIsEmpty (const SessionData::Mcp& m) noexcept
{
    return m.source == 0 && m.options.empty () && m.chosen == 0 && m.track.spans.empty ()
        && m.loopPick.empty ();
}
} // namespace kobu
