#pragma once

#include "kobu/Engine.h"
#include "kobu/Relaxed.h"

#include <array>
#include <cstdint>
#include <string>

namespace kobu
{
/** Which device inputs feed each of the 56 channels (the 24 strips, then the
    32 extra channels), with gains and meters. The message thread writes
    sources, gains and live flags; the audio thread meters and builds feeds. */
class InputRouting
{
public:
    static constexpr int kChannels = Engine::kStrips + Engine::kExtraChannels;
    static constexpr int kMaxDeviceInputs = 64;
    static constexpr int kSwitchFrames = 256;
    static constexpr float kClipLevel = 0.98855f;

    struct Channel
    {
        Relaxed<int32_t> source { -1 }; ///< -1 none; else first input x 2, + 1 for a stereo pair
        Relaxed<float> gain { 1.0f };
        Relaxed<bool> live { false };
        Relaxed<float> meter { 0.0f };
        Relaxed<bool> clipIn { false };
        Relaxed<bool> clipOut { false };
    };

    InputRouting() noexcept = default;

    /** Audio thread, once per block before the engine renders. Returns true
        when any feed was filled. */
    bool meterBlock (const float* const* inputs, int numInputs, int frames, InputFeed* stripFeeds,
                     InputFeed* extraFeeds) noexcept;

    std::array<Channel, kChannels> channels;

private:
    // Audio thread: the source a feed plays now, and how many frames of
    // silence remain before a changed source is heard.
    std::array<int32_t, kChannels> activeSource { [] {
        std::array<int32_t, kChannels> a {};
        a.fill (-1);
        return a;
    }() };
    std::array<int32_t, kChannels> switchRemaining {};
};

/** Which MIDI device and channel play each strip. Message thread. */
struct MidiRouting
{
    struct Link
    {
        std::string device; ///< empty: no device
        int32_t channel = 0; ///< 0 = any
    };

    std::array<Link, Engine::kStrips> links;

    void resetLinks()
    {
        for (auto& l : links)
            l = Link {};
    }
};
} // namespace kobu
