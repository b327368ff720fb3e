#pragma once

// One looping strip stretched live through the ahead streams, and a script of
// the changes a musician makes to it: launches, a pitch change and a sample
// swap. The tests drive it block by block with the stream work scheduled
// between the blocks; the benchmark plays it against the real stream threads
// in real time.

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SampleVoice.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace kobu::test
{
constexpr double kAheadRate = 48000.0;
constexpr int kAheadLoop = 115200; // one bar at 100 BPM and 48 kHz

/** A bar of chords with a decaying hit on every beat: tonal and transient
    material, so a stretcher has real work and its state shows in its output. */
inline std::shared_ptr<const SampleData> aheadLoopSample (double detune = 1.0)
{
    std::vector<float> l ((size_t) kAheadLoop), r ((size_t) kAheadLoop);
    const int beat = kAheadLoop / 4;
    for (int i = 0; i < kAheadLoop; ++i)
    {
        const double t = (double) i / kAheadRate;
        const double hit = std::exp (-(double) (i % beat) / 2400.0);
        l[(size_t) i] = (float) (0.2 * std::sin (2 * M_PI * 220.0 * detune * t)
                                 + 0.15 * std::sin (2 * M_PI * 330.0 * detune * t)
                                 + 0.3 * hit * std::sin (2 * M_PI * 90.0 * t));
        r[(size_t) i] = (float) (0.2 * std::sin (2 * M_PI * 277.0 * detune * t) + 0.3 * hit * std::sin (2 * M_PI * 90.0 * t));
    }
    return std::make_shared<const SampleData> ("loop", "loop.wav", l, r, (float) kAheadRate);
}

/** A one-bar LOOP strip of a 100 BPM sample, never pre-rendered (the
    rendered copy would take over from both the voice and its streams). */
inline void setUpAheadLoopStrip (PlayerState& ps, int id)
{
    ps.id = id;
    ps.mode = ModeLoop;
    ps.sampleBpm.value = 100.0f;
    ps.sampleBpm.snap();
    ps.loopLengthBarsX100 = 100;
    ps.preRenderAllowed = false;
}

inline StripCommand startAt (double beat)
{
    StripCommand c;
    c.kind = StripCommand::Start;
    c.anchorBeat = beat;
    return c;
}

/** The strip of the change script: a transport playing at 120 BPM, the strip
    registered with a stretcher worker (started or driven by the caller) and
    its voice prepared for blocks of `block` frames. */
struct AheadStrip
{
    /** The script runs over this many blocks: launches at blocks 10 and
        1400, two semitones up at 600, and at 900 a swap (the strip stops and
        takes the second sample) launched again at 960. */
    static constexpr int kBlocks = 2000;

    explicit AheadStrip (int blockFrames) : block (blockFrames), L ((size_t) blockFrames), R ((size_t) blockFrames)
    {
        transport.prepare (kAheadRate);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        transport.setPlaying (true);
        setUpAheadLoopStrip (ps, 0);
        worker.registerPlayer (&ps);
        voice.prepare (kAheadRate, block);
    }

    ~AheadStrip()
    {
        worker.stop();
        for (std::shared_ptr<const SampleData> back; ps.retiredSamples.pop (back);)
            back.reset();
    }

    /** The script's change before block b; false when a queue refused it. */
    bool change (int b)
    {
        bool ok = true;
        if (b == 0)
            ok = ps.sampleRing.push (samples[0]);
        if (b == 10 || b == 960 || b == 1400)
            ok = ps.commands.tryPush (startAt (transport.beatAt (transport.getPosition())));
        if (b == 600)
            ps.pitchSemitones.value = 2.0f;
        if (b == 900)
        {
            StripCommand stop;
            stop.kind = StripCommand::Stop;
            ok = ps.commands.tryPush (stop) && ps.sampleRing.push (samples[1]);
        }
        ps.pitchSemitones.snap();
        transport.takePendingTempo();
        return ok;
    }

    /** The voice's block, as the audio thread plays it, and the transport on. */
    void play()
    {
        voice.render (ps, transport, L.data(), R.data(), block, true);
        transport.advance (block);
    }

    const int block;
    Transport transport;
    PlayerState ps;
    StretchWorker worker { (int) kAheadRate };
    SampleVoice voice;
    std::vector<float> L, R;
    const std::shared_ptr<const SampleData> samples[2] = { aheadLoopSample(), aheadLoopSample (1.5) };
};
} // namespace kobu::test
