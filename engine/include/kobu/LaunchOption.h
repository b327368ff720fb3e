#pragma once

#include "kobu/Pattern.h"
#include "kobu/SessionData.h"
#include "kobu/SpscRing.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kobu
{
struct SampleData;
struct KitSet;

/** Everything one launch changes on a bar line: the project moment, the
    tempo and one lane per strip. Made on the message thread, handed to the
    audio thread through the scene ring, handed back when it has landed and
    destroyed on the message thread. */
struct SessionData::Option
{
    struct Lane
    {
        bool used = false;
        std::shared_ptr<const SampleData> sample;
        std::shared_ptr<const KitSet> kit;
        PatternPtr part;
        PatternPtr fill;
        bool hasFill = false;
        bool restart = false;
        bool hasPart = false;
        bool fromStart = false;
        bool applySettings = false;
        PatternPtr followPart;
        bool hasFollowPart = false;
        int32_t followId = -1;
        bool play = false;
        bool started = false;
    };

    SessionData session;
    double tempo = 0.0;       ///< taken over when the launch lands; 0 leaves the tempo
    int32_t keepSettings = 0; ///< 1: only what each lane carries is applied
    int64_t launchBar = -1;   ///< -1: the first bar line after adoption
    int64_t ticket = 0;
    std::array<Lane, 24> lanes {};
    bool done = false;
    bool barChecked = false;
    bool begun = false;
};

using OptionPtr = std::unique_ptr<SessionData::Option>;
using OptionRing = SpscRing<OptionPtr, 4>;

/** A zeroed snapshot with a default project and 24 reset lanes. */
OptionPtr makeOption();
} // namespace kobu
