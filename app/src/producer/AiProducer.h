#pragma once

// The AI producer's plan of one build: what the executive producer's reply
// decided and what the producer settles after it. The plan is a plain value,
// copied and moved member by member; the reply reader fills it, the writers'
// prompts are built from it and the main component lands it on the strips.

#include "kobu/analysis/Groove.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/SongForm.h"
#include "kobu/library/SongSheet.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
class AiProducer
{
public:
    static constexpr int kStrips = 8;
    static constexpr int kMaxLeadOptions = 9;
    static constexpr int kMinSwing = 50, kMaxSwing = 66;
    static constexpr int kMinEnergy = 1, kMaxEnergy = 5;
    /** Characters kept of an intent or an option's why. */
    static constexpr int kMaxIntent = 200;
    /** Characters kept of a kit's name as read (the kit file keeps fewer). */
    static constexpr int kMaxKitName = 40;

    /** One other way into the track the reply offers. */
    struct LeadOption
    {
        library::Anchor anchor = library::Anchor::Auto;
        int32_t slot = -1;     ///< 0..7
        std::string pick;      ///< a handle from the loops that could lead
        std::string pickPath;  ///< the sample path of that handle, once checked
        std::string why;
    };

    /** The kit of one KIT strip. */
    struct KitPlan
    {
        std::string name;
        /** Per pad (kick, snare, clap, closed hat, open hat, perc, tom,
            cymbal) its ranked style words. */
        std::array<std::vector<std::string>, kStrips> pads {};
        /** Bit p set when pad p is lit. */
        uint8_t padMask = 0;
    };

    /** The plan of one build. */
    struct Sheet
    {
        library::SampleRequest request;
        std::array<library::SlotQuery, kStrips> slots {};
        std::string genreSheet;
        std::vector<harmony::Chord> progression;
        std::string progressionId;
        int32_t richness = -1; ///< 0 triads, 1 sevenths, 2 ninths, -1 not given
        std::string progressionFromBrief;
        bool progressionFromBriefFound = false;
        std::string progressionSource;
        harmony::ProgressionQuery progressionQuery;
        std::vector<LeadOption> options;
        /** Per chord of a progression spelled from the library, its tones,
            colour and avoid pitch classes in the track's key; empty for a
            progression from elsewhere. */
        std::vector<harmony::StepTones> melodyFacts;
        std::array<std::string, kStrips> picks {};
        std::array<std::string, kStrips> pickPaths {};
        std::optional<groove::Groove> groove;
        std::string grooveSource;
        int32_t swing = 50;  ///< 50..66, 50 straight
        int32_t energy = 3;  ///< 1..5
        int32_t master = -1; ///< the strip that leads, -1 none
        int32_t hero2 = -1;  ///< the strip that supports the master, -1 none
        library::Anchor anchor = library::Anchor::Auto;
        int32_t seed = 0;
        /** Per strip: 0 drums, 1 bass, 2 chords, 3 melody, 4 other, -1 none. */
        std::array<int32_t, kStrips> writers = { -1, -1, -1, -1, -1, -1, -1, -1 };
        std::array<juce::String, kStrips> intents {};
        /** Per strip the band role code, 0 none, 1..10. */
        std::array<uint8_t, kStrips> roles {};
        bool bandFromBrief = false;
        std::string briefAsks;
        std::array<bool, kStrips> addedByBand {};
        std::vector<std::string> bandNotes;
        /** Per strip: 0 sample, 1 synth, 2 kit. */
        std::array<int32_t, kStrips> engines {};
        std::array<std::string, kStrips> presets {};
        std::array<KitPlan, kStrips> kits {};
        std::array<bool, kStrips> keep {};
        std::array<bool, kStrips> notesOnly {};
        library::SongSheet song;
        library::SongForm form;
        bool fromModel = false;
    };
};
} // namespace kobu::ui
