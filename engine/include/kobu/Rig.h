#pragma once

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Relaxed.h"
#include "kobu/SmoothedValue.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"
#include "kobu/threads/EveryCore.h"
#include "kobu/ui/MidiMap.h"
#include "kobu/ui/MidiRouter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace kobu
{
namespace stems
{
class StemRouter;
}

/** The engine root: the play clock, the engine, the routing tables, the
    metronome, the recorders and the stretcher worker. Exactly one lives for
    the whole run (as an AudioHost); the interface reaches host features only
    through the virtual operations, so the same interface works on a plain
    Rig that has no device. */
class Rig
{
public:
    /** A finished master recording, handed to the message thread. */
    struct MasterTake
    {
        juce::File file;          ///< the WAV waiting to be saved; empty when nothing was recorded
        double seconds = 0.0;     ///< length of the take
        double droppedMs = 0.0;   ///< time lost to frames the writer had no room for
        juce::String stopReason;  ///< why the take ended; empty for a stop by the user
    };

    /** What the device side last had to tell the musician: a device that
        failed (`failed`, while the host tries it again) or one that plays
        again. Each new one has a larger serial; 0 means nothing yet. */
    struct DeviceNews
    {
        int64_t serial = 0;
        juce::String text;
        bool failed = false;
    };

    /** The metronome. `enabled` and `level` are written by the interface;
        the rest belongs to the audio thread. */
    struct Click
    {
        Relaxed<bool> enabled { false };
        SmoothedValue level { 0.5f };
        double rate = 48000.0;
        int32_t length = 864;     ///< truncate(rate x 0.018): 18 ms
        int32_t remaining = 0;
        float phase = 0.0f;
        float frequency = 1200.0f;
    };

    static constexpr int kMaxClickTicks = 32;
    static constexpr float kDownbeatHz = 1800.0f;
    static constexpr float kBeatHz = 1200.0f;

    Rig();
    virtual ~Rig();
    Rig (const Rig&) = delete;
    Rig& operator= (const Rig&) = delete;

    virtual juce::AudioDeviceManager* deviceManager() { return nullptr; }
    virtual stems::StemRouter* stemRouter() { return nullptr; }
    virtual bool hostOwnsTransport() const { return false; }
    virtual bool hostOwnsInputs() const { return false; }
    virtual juce::String statusText() const = 0;
    virtual int activeInputChannels() const { return 0; }
    virtual bool canRecordMaster() const { return false; }
    virtual bool startMasterTake() { return false; }
    virtual void stopMasterTake() {}
    virtual bool isMasterRecording() const { return false; }
    virtual double masterTakeSeconds() const { return 0.0; }
    /** Message thread: the device side's latest news (none on a plain Rig). */
    virtual DeviceNews deviceNews() const { return {}; }

    /** What the audio thread and the ahead threads run at, "audio thread
        real-time priority 70 (SCHED_FIFO) · ahead threads ..."; empty
        before the first block. Any thread. */
    juce::String threadsText() const;

    /** Audio thread: one block of the whole program's output. takeL/takeR are
        null unless a master take is being captured. */
    void render (const float* const* inputs, int numInputs, float* outL, float* outR, int frames, float* takeL,
                 float* takeR) noexcept;

    /** Nothing plays, sounds or auditions: the transport is stopped, no
        channel is sounding and the audition voice is idle. What the window's
        tick and the internal clock take for rest. Any thread. */
    bool quiet() noexcept;

    /** Audio thread: fills the click pair for n frames; false when silent. */
    bool renderClick (Transport& transport, int64_t position, int n, float* left, float* right) noexcept;

    /** Device thread, no block running: readies everything for a device of
        this rate, block size and latencies. Logs the device line. */
    void prepareForDevice (double rate, int blockSize, int outputLatencyFrames, int inputLatencyFrames,
                           const juce::String& deviceName);

    /** Frames the engine's buffers hold for a device of this block size:
        four blocks, 2048 at least. */
    static int bufferFrames (int deviceBlockSize) noexcept { return std::max (4 * deviceBlockSize, 2048); }

    /** The log line a device start writes. */
    static juce::String deviceLogLine (double rate, int blockSize, int outputLatencyFrames,
                                       const juce::String& deviceName);

    Transport transport;
    /** The strips' render threads, made with the rig, before any device
        starts; the engine renders its strips on them. */
    StripRenderPool renderPool { StripRenderPool::threadsFor (EveryCore::usableThreads()) };
    Engine engine;
    InputRouting inputRouting;
    MidiRouting midiRouting;
    ui::MidiMap midiMap;
    Click click;
    TakeRecorder takeRecorder;
    NoteRecorder noteRecorder;
    ui::MidiRouter midiRouter;
    std::function<void (MasterTake)> onMasterTake;
    Relaxed<double> deviceRate { 48000.0 };
    Relaxed<int32_t> deviceBlockSize { 512 };
    Relaxed<int32_t> outputLatency { 0 };
    Relaxed<int32_t> inputLatency { 0 };
    StretchWorker stretchWorker { 48000 };
    std::atomic<int64_t> blockCounter { 0 };
    /** The input meter: the loudest input sample, decaying by 0.92 a block.
        Written by the audio thread, read by the interface. */
    Relaxed<double> inputPeak { 0.0 };

protected:
    InputFeed stripInputFeeds[Engine::kStrips] {};
    InputFeed extraInputFeeds[Engine::kExtraChannels] {};
    std::vector<float> clickL, clickR;
    /** Capture pair of the master take, sized with the click buffers. */
    std::vector<float> takeL, takeR;
};
} // namespace kobu
