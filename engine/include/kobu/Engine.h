#pragma once

#include "kobu/MasterState.h"
#include "kobu/PlayerState.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kobu
{
class Transport;

/** One channel's live input for one block. A null right means mono: use left. */
struct InputFeed
{
    const float* left = nullptr;
    const float* right = nullptr;
    float gain = 1.0f;
};

/** The audio engine: the live state of the 24 strips and the 32 extra
    live-input channels, the master settings and the master bus.

    The interface keeps plain pointers to the PlayerState records and to
    `master`; they never move after construction. */
class Engine
{
public:
    static constexpr int kStrips = 24;
    static constexpr int kExtraChannels = 32;
    static constexpr int kMaxBlock = 8192;

    Engine();
    ~Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** Device thread while no block runs (or the offline render's thread). */
    void prepare (double sampleRate, int blockSize);

    /** The block size the device delivers; the engine's own buffers are
        larger (see prepare). Device thread, no block running. */
    void setDeviceBlockSize (int frames) noexcept { deviceBlockSize = frames; }

    /** Audio thread: one block added into the zeroed outL/outR. The click
        pair (may be null) goes to the monitor path, kept out of the take
        pair; either feed array may be null. */
    void render (Transport& transport, float* outL, float* outR, int frames, const float* clickL,
                 const float* clickR, const InputFeed* stripInputs, float* takeL, float* takeR,
                 const InputFeed* extraInputs) noexcept;

    PlayerState& strip (int i) noexcept { return *strips[(size_t) i]; }
    PlayerState& extra (int k) noexcept { return *extras[(size_t) k]; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getDeviceBlockSize() const noexcept { return deviceBlockSize; }

    /** Tempo carried by the last adopted launch snapshot (0 none); the Rig
        takes it by exchange after each block. */
    std::atomic<double> optionTempo { 0.0 };

    MasterState master;
    MasterFx masterFx;

private:
    std::array<std::unique_ptr<PlayerState>, kStrips> strips;
    std::array<std::unique_ptr<PlayerState>, kExtraChannels> extras;
    std::vector<float> monitorL, monitorR;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int deviceBlockSize = 512;
};
} // namespace kobu
