#pragma once

#include "kobu/Note.h"
#include "kobu/synth/Preset.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu
{
/** A written part kept beside a player's notes. */
struct StripLane
{
    std::vector<Note> notes;
    double beats = 0.0;        ///< 0..4096
    bool clean = true;
    std::optional<int32_t> hand; ///< -48..48
    bool empty() const noexcept { return notes.empty(); }
};

/** The whole project as one plain value; the project file is its text form.
    One lives inside every launch snapshot and every scene cell. */
struct SessionData
{
    /** A launch snapshot: see LaunchOption.h. */
    struct Option;

    /** One strip's stored settings; also the payload of a player favourite,
        of scene cells and of launch lanes. Field names are the project keys. */
    struct Player
    {
        struct Kit
        {
            std::string name;
            std::array<std::string, 8> paths {};
            std::array<float, 8> volumes { 1, 1, 1, 1, 1, 1, 1, 1 }; ///< 0..1.5
            std::array<float, 8> drives {};                          ///< 0..1
            std::array<bool, 8> muted {};
            std::array<bool, 8> playing { true, true, true, true, true, true, true, true };
            int32_t keySource = 0; ///< 0 kick keys, 1 whole kit, 2 off
            std::array<bool, 8> ducks {};
        };

        struct InsertSlot
        {
            int32_t kind = 0;
            bool bypass = false;
            std::array<float, 8> params {};
        };

        std::string samplePath;

        int32_t mode = 0;
        int32_t loopLengthBarsX100 = 0;
        int32_t seqLengthBarsX100 = 0;
        int32_t loopStartBarsX100 = 0;
        int32_t sliceType = 2;
        int32_t sliceGridDiv32 = 8;
        int32_t stems = 15;
        int32_t engine = 3;
        int32_t sigBlock = 4096;
        int32_t sigInterval = 1024;
        int32_t bungeeHop = 0;
        int32_t rbEngine = 1;
        int32_t rbWindow = 1;
        int32_t rbTransients = 0;
        int32_t rbDetector = 0;
        int32_t rbPhase = 0;
        int32_t rbPitchQuality = 1;
        int32_t family = 0;
        int32_t instrument = -1;
        int32_t keySource = 0;

        float markerL = 0, markerS = 0, markerE = 1, markerLS = 0, markerLE = 1;
        float loopXfadeMs = 10;
        float sampleBpm = 124;
        float transientAmount = 0.5f;
        float fadeInMs = 0, fadeOutMs = 0;
        float sigTonality = 0, sigFormant = 0, sigFormantBase = 0;
        float rbFormantScale = 0;
        float volume = 0.85f;
        float delaySend = 0, reverbSend = 0;
        float pan = 0;
        float sidechainAmount = 0;
        float eqHpFreq = 20, eqHpRes = 0, eqLpFreq = 20000, eqLpRes = 0;
        float eqMidFreq = 1000, eqMidGainDb = 0, eqLowGainDb = 0, eqHighGainDb = 0;
        float drive = 0;
        float pitchSemitones = 0, detuneCents = 0;
        float gateReleaseMs = 60;
        bool gateOn = false;

        bool linkSL = true;
        bool sustainLoop = false;
        bool loopFollowsRoll = false;
        bool bpmManual = false;
        bool pitchMode = false;
        bool poly = false;
        bool sigFormantComp = false;
        bool rbSmoothing = false;
        bool rbStereoTog = true;
        bool rbFormantOn = false;
        bool mute = false;
        bool solo = false;
        bool isSidechainSource = false;

        std::vector<float> sliceManual;
        Kit kit;
        synth::Preset synth;
        std::array<InsertSlot, 6> fx {};

        std::vector<Note> notes;
        std::vector<Note> fill;
        StripLane roles;
        StripLane fillRoles;
    };

    int32_t version = 1;
    double bpm = 124.0;
    int32_t root = 0;
    bool minor = false;
    int32_t writtenRoot = -1;
    int32_t mode = 0;

    // Master settings, named after the engine's master state members.
    float filterPos = 0.0f, filterRes = 0.5f;
    float delayTimeNorm = 0.5f;
    bool delaySync = true;
    int32_t delayFeel = 0;
    float delayFeedback = 0.35f;
    bool delayPingPong = false;
    float delayReturn = 1.0f, delayDrive = 0.0f, delayWow = 0.0f;
    std::array<float, 6> delayColour { 20, 20000, 400, 0, 3000, 0 };
    float reverbSize = 0.5f, reverbDecay = 0.4f, reverbDamp = 0.3f, reverbReturn = 1.0f;
    float reverbPreDelayMs = 0.0f, reverbWidth = 1.0f;
    std::array<float, 6> reverbColour { 20, 20000, 400, 0, 3000, 0 };
    bool sidechainOn = true;
    float scThresholdDb = -17, scRatio = 20, scAttackMs = 3, scReleaseMs = 180;
    bool clipOn = false;
    float clipDriveDb = 0, clipCeilingDb = -0.0f, clipSoft = 0.35f;
    bool compOn = false;
    float compThresholdDb = 0, compRatio = 3, compAttackMs = 30, compReleaseMs = 80, compMakeupDb = 0, compMix = 1;
    bool limitOn = true;
    float limitCeilingDb = -0.3f, limitReleaseMs = 120;
    float masterVolume = 0.85f;
    float limitGainDb = 0.0f; ///< 0..12 dB

    std::vector<Player> players;
};
} // namespace kobu
