/*
 * Joins the engine, transport, recorders, input and MIDI routing, click and stretch worker into
 * one object driven by the audio device. prepareForDevice sets everything for a rate and block
 * size and allocates the buffers; render then runs per block, in a fixed order: pending tempo,
 * input metering, take recording, click, engine, MIDI clock. The block's start position is read
 * once and handed to the recorder, the click and the clock, so they agree on time. Because
 * prepareForDevice resizes buffers that render uses, the two must not overlap.
 */
#include "kobu/Rig.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleData.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
Rig::Rig() : midiRouter (transport, engine, noteRecorder)
{
    midiRouting.resetLinks();
    engine.useRenderPool (&renderPool);
    // On one processor the stream threads would only take turns with the
    // audio thread: the strips stretch in the callback there.
    stretchWorker.allowStreams (EveryCore::usableThreads() > 1);
    stretchWorker.followAudioThread (&engine.audioScheduling);
    for (int i = 0; i < Engine::kStrips; ++i)
        stretchWorker.registerPlayer (&engine.strip (i));
}

juce::String Rig::threadsText() const
{
    // Generation 0 means that no scheduling has been recorded for the audio thread yet, so there
    // is nothing to describe.
    if (engine.audioScheduling.generation() == 0)
        return {};
    auto text = "audio thread " + juce::String (engine.audioScheduling.get().describe());
    ThreadScheduling ahead;
    if (stretchWorker.streamScheduling (ahead))
        text << juce::String::fromUTF8 (" \xc2\xb7 ahead threads ") << juce::String (ahead.describe());
    return text;
}

Rig::~Rig()
{
    // The worker holds pointers to the engine's strips and scheduling record. Stopping it in the
    // destructor body ends its work before any member is destroyed.
    stretchWorker.stop();
}

juce::String Rig::deviceLogLine (double rate, int blockSize, int outputLatencyFrames,
                                 const juce::String& deviceName)
{
    // 480 frames at 48000 Hz come out as 10.0. The rate has to be above zero.
    const auto ms = [rate] (int frames) { return juce::String ((double) frames * 1000.0 / rate, 1); };
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return "audio: " + juce::String (juce::roundToInt (rate)) + " Hz" + dot + "block " + juce::String (blockSize)
         + " fr (" + ms (blockSize) + " ms)" + dot + "output latency " + juce::String (outputLatencyFrames)
         + " fr (" + ms (outputLatencyFrames) + " ms)" + dot + deviceName;
}

void Rig::prepareForDevice (double rate, int blockSize, int outLatency, int inLatency, const juce::String& name)
{
    diagLog (deviceLogLine (rate, blockSize, outLatency, name));

    // Compared before deviceRate is overwritten two lines on; afterwards the old rate would be
    // gone.
    const bool rateChanged = rate != deviceRate.load();
    engine.setDeviceBlockSize (blockSize);
    deviceRate = rate;
    deviceBlockSize = blockSize;
    transport.prepare (rate);

    const int buffer = bufferFrames (blockSize);
    engine.prepare (rate, buffer);
    engine.resumeAfterRestart (transport.isPlaying(), rateChanged);

    click.rate = rate;
    // At 48000 Hz a click lasts 864 frames. Clearing remaining below drops a click that was cut
    // off by the restart.
    click.length = (int32_t) (rate * 0.018);
    click.remaining = 0;
    click.phase = 0.0f;
    click.level.snap();

    takeRecorder.prepare (rate);
    stretchWorker.start ((int) rate);
    clickL.assign ((size_t) buffer, 0.0f);
    clickR.assign ((size_t) buffer, 0.0f);

    outputLatency = outLatency;
    inputLatency = inLatency;
    // Recordings line up with what the player heard: the master chain's
    // latency sits between the engine and the device.
    const int stage = engine.masterFx.latency();
    // With 256 frames in, 64 in the master chain and 256 out, a take is shifted by 576. Notes do
    // not pass the audio input, so the next line counts a block in its place. The lower bound of 0
    // covers negative latency reports.
    takeRecorder.latencyCompensation = std::max (0, inLatency + stage + outLatency);
    noteRecorder.latencyCompensation = std::max (0, blockSize + stage + outLatency);

    takeL.assign ((size_t) buffer, 0.0f);
    takeR.assign ((size_t) buffer, 0.0f);
}

void Rig::render (const float* const* inputs, int numInputs, float* outL, float* outR, int frames, float* tL,
                  float* tR) noexcept
{
    transport.takePendingTempo();
    const int64_t position = transport.getPosition();

    const bool live = inputRouting.meterBlock (inputs, numInputs, frames, stripInputFeeds, extraInputFeeds);

    // The input meter: the block's loudest input sample, or the last value
    // decayed by 0.92 when that is louder.
    float peak = 0.0f;
    if (inputs != nullptr && frames > 0)
        for (int c = 0; c < numInputs; ++c)
            if (inputs[c] != nullptr)
                peak = std::max (peak, SampleData::peakOf (inputs[c], (std::size_t) frames));
    // After a full-scale sample, two silent blocks leave 0.92 and then 0.8464.
    inputPeak.store (std::max ((double) peak, inputPeak.load() * 0.92));

    const float* recordLeft = nullptr;
    const float* recordRight = nullptr;
    const int k = takeRecorder.listenChannel();
    if (k >= 0 && k < InputRouting::kChannels && inputs != nullptr && numInputs >= 1)
    {
        // One number holds an input and a stereo flag: 4 is input 2 on both sides, 5 is inputs 2
        // and 3. A negative value means no input, and a pair whose second input is absent falls
        // back to the first.
        const int32_t word = inputRouting.channels[(size_t) k].source;
        if (word >= 0)
        {
            const int f = word / 2;
            if (f < numInputs)
            {
                recordLeft = inputs[f];
                recordRight = ((word & 1) != 0 && f + 1 < numInputs) ? inputs[f + 1] : recordLeft;
            }
        }
    }
    takeRecorder.process (transport, position, recordLeft, recordRight, frames);

    // Limited to the click buffer's size, so a longer block cannot write past its end.
    const bool clicked = renderClick (transport, position, std::min (frames, (int) clickL.size()), clickL.data(),
                                      clickR.data());

    engine.render (transport, outL, outR, frames, clicked ? clickL.data() : nullptr,
                   clicked ? clickR.data() : nullptr, live ? stripInputFeeds : nullptr, tL, tR,
                   live ? extraInputFeeds : nullptr);

    // The exchange takes the value and clears it in one step, so each tempo set elsewhere is
    // applied once. It comes after the engine call, so this block still sounds at the old tempo.
    const double t = engine.optionTempo.exchange (0.0);
    if (t > 0.0)
        transport.setTempo (t);

    midiRouter.scheduleClockOut (position, frames, deviceRate);
    blockCounter.fetch_add (1);
}

// Extra channels count as well as strips, so a tail on any of them is enough to answer false.
bool Rig::quiet() noexcept
{
    if (transport.isPlaying() || ! engine.auditionVoice().isIdle())
        return false;
    for (int c = 0; c < Engine::kStrips + Engine::kExtraChannels; ++c)
        if (engine.channel (c).sounding.load())
            return false;
    return true;
}

bool Rig::renderClick (Transport& t, int64_t position, int n, float* left, float* right) noexcept
{
    if (n > 0 && left != nullptr && right != nullptr)
    {
        std::fill_n (left, n, 0.0f);
        std::fill_n (right, n, 0.0f);
    }
    // A click already sounding when the click is switched off still plays to its end; only new
    // ones are held back.
    if (! click.enabled && click.remaining < 1)
        return false;
    if (n <= 0 || left == nullptr || right == nullptr)
        return false;

    // The level is moved on once per block and g stays fixed inside it.
    click.level.retarget (n);
    const float g = click.level.follower;

    Transport::BeatTick ticks[kMaxClickTicks];
    const int tickCount = click.enabled ? t.beatsInBlock (position, n, ticks, kMaxClickTicks) : 0;

    constexpr float twoPi = 6.2831855f;
    int nextTick = 0;
    for (int i = 0; i < n; ++i)
    {
        // Relies on ticks being in rising order of offset. A tick restarts the sound even if the
        // previous click has not finished.
        while (nextTick < tickCount && ticks[nextTick].offset == i)
        {
            click.remaining = click.length;
            click.frequency = ticks[nextTick].downbeat ? kDownbeatHz : kBeatHz;
            click.phase = 0.0f;
            ++nextTick;
        }
        if (click.remaining > 0)
        {
            // A raised cosine falling from 1 to 0: with 432 of 864 frames left it is 0.5, and
            // squaring it in the next statement makes that 0.25, a sharper decay.
            const float e = (std::cos ((1.0f - (float) click.remaining / (float) std::max (1, click.length))
                                       * juce::MathConstants<float>::pi)
                             + 1.0f)
                          * 0.5f;
            const float s = std::sin (click.phase) * e * e * g;
            left[i] += s;
            right[i] += s;
            click.phase += click.frequency * twoPi / (float) click.rate;
            // Keeps the phase small, so the float sine stays accurate. Phase and remaining live in
            // click, which lets a click carry on into the next block.
            if (click.phase > twoPi)
                click.phase -= twoPi;
            click.remaining -= 1;
        }
    }
    return true;
}
} // namespace kobu
