#pragma once

#include "kobu/Relaxed.h"

#include <cstdint>

namespace kobu
{
class Transport;

/** Records one strip's audio input, bar-quantised. The recording itself
    joins later; today it only keeps the channel it listens to and the
    latency the device reports. */
class TakeRecorder
{
public:
    /** The channel 0..55 it listens to; 56 or more when none. */
    int listenChannel() const noexcept { return channel; }
    void setListenChannel (int c) noexcept { channel = c; }

    void prepare (double) {}

    /** Audio thread, once per block. */
    void process (Transport&, int64_t, const float*, const float*, int) noexcept {}

    /** Frames of device latency the recording skips. */
    Relaxed<int32_t> latencyCompensation { 0 };

private:
    Relaxed<int> channel { 56 };
};

/** Records MIDI and computer-keyboard notes for one strip. */
class NoteRecorder
{
public:
    /** The strip recorded, -1 none. */
    Relaxed<int32_t> strip { -1 };

    /** Frames subtracted from the play position for what the player hears. */
    Relaxed<int32_t> latencyCompensation { 0 };

    void noteOn (Transport&, int, float) noexcept {}
    void noteOff (Transport&, int) noexcept {}
};
} // namespace kobu
