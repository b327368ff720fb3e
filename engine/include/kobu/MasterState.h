#pragma once

#include "kobu/Relaxed.h"
#include "kobu/dsp/ColourEq.h"
#include "kobu/dsp/Dynamics.h"
#include "kobu/dsp/MasterClipper.h"
#include "kobu/dsp/MasterFilter.h"
#include "kobu/dsp/MasterLimiter.h"
#include "kobu/dsp/MasterDelay.h"
#include "kobu/dsp/MasterReverb.h"
#include "kobu/SmoothedValue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kobu::dsp
{
/** The six colour controls of a master delay or reverb, in the order of
    ColourEqSettings; the defaults are flat. */
struct ColourEqControls
{
    SmoothedValue hpHz { 20.0f }, lpHz { 20000.0f }, bell1Hz { 400.0f }, bell1Db { 0.0f }, bell2Hz { 3000.0f },
        bell2Db { 0.0f };
};
} // namespace kobu::dsp

namespace kobu
{
/** The master settings, one smoothed value per continuous setting, named
    after the project file's master keys, plus the master meters. The
    interface writes values; the audio thread ramps and meters. */
struct MasterState
{
    SmoothedValue filterPos { 0.0f }; ///< -1..1: below 0 a low-pass, above 0 a high-pass
    SmoothedValue filterRes { 0.5f };
    SmoothedValue delayTimeNorm { 0.5f };
    Relaxed<bool> delaySync { true };
    Relaxed<int32_t> delayFeel { 0 };
    SmoothedValue delayFeedback { 0.35f };
    Relaxed<bool> delayPingPong { false };
    SmoothedValue delayReturn { 1.0f };
    SmoothedValue delayDrive { 0.0f };
    SmoothedValue delayWow { 0.0f };
    dsp::ColourEqControls delayColour;
    SmoothedValue reverbSize { 0.5f };
    SmoothedValue reverbDecay { 0.4f };
    SmoothedValue reverbDamp { 0.3f };
    SmoothedValue reverbReturn { 1.0f };
    SmoothedValue reverbPreDelayMs { 0.0f };
    SmoothedValue reverbWidth { 1.0f };
    dsp::ColourEqControls reverbColour;
    Relaxed<bool> sidechainOn { true };
    SmoothedValue scThresholdDb { -17.0f };
    SmoothedValue scRatio { 20.0f };
    SmoothedValue scAttackMs { 3.0f };
    SmoothedValue scReleaseMs { 180.0f };
    Relaxed<bool> clipOn { false };
    SmoothedValue clipDriveDb { 0.0f };
    SmoothedValue clipCeilingDb { -0.0f };
    SmoothedValue clipSoft { 0.35f };
    Relaxed<bool> compOn { false };
    SmoothedValue compThresholdDb { 0.0f };
    SmoothedValue compRatio { 3.0f };
    SmoothedValue compAttackMs { 30.0f };
    SmoothedValue compReleaseMs { 80.0f };
    SmoothedValue compMakeupDb { 0.0f };
    SmoothedValue compMix { 1.0f };
    Relaxed<bool> limitOn { true };
    SmoothedValue limitCeilingDb { -0.3f };
    SmoothedValue limitReleaseMs { 120.0f };
    SmoothedValue limitGain { 1.0f }; ///< linear
    SmoothedValue masterVolume { 0.85f };

    /** Audio thread, once per block of n frames: ramps and follows every
        continuous setting; a written value that is not finite counts as
        that setting's default. */
    void advance (int n) noexcept;

    /** Every written setting of `from` (the values, not their ramps), for a
        copy that ramps on a thread of its own. */
    void takeSettings (const MasterState& from) noexcept;

    // Meters: the audio thread writes, the interface reads.
    Relaxed<float> outPeak { 0.0f };
    Relaxed<float> clipReduction { 0.0f };
    Relaxed<float> compReduction { 0.0f };
    Relaxed<float> limitReduction { 0.0f };
    Relaxed<float> keyPeak { 0.0f };
    Relaxed<float> duckGain { 1.0f };
    Relaxed<float> stageLevel { 0.0f };
    Relaxed<int32_t> stageClips { 0 };
    Relaxed<float> duckMin { 1.0f };
    Relaxed<float> keyLevel { 0.0f };
    Relaxed<float> truePeak { 0.0f };
};

/** The master bus: the delay and reverb returns, then the output chain
    (sweep filter, clipper, compressor, look-ahead limiter with its input
    gain, master volume, the take copy, the monitor pair aligned with the
    chain's latency, and the final clamp).

    Audio thread, once per block:

        fx.follow (master, n, tempo);            // before any channel runs
        ... fx.ducker.gain (key) per frame ...
        fx.process (master, sends..., mixL, mixR, n);
        fx.outputStage (master, mixL, mixR, monitorL, monitorR, n, takeL, takeR); */
class MasterFx
{
public:
    MasterFx() = default;

    /** Device thread, no block running: the only place that allocates.
        Clears every unit; the latency follows the rate. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread, once per block before any channel runs: advances the
        master settings and configures every unit; the delay time follows
        `tempo` (BPM). */
    void follow (MasterState& master, int n, double tempo) noexcept;

    /** follow() in two halves, for a bus run on a thread of its own behind
        the channels: followKey() on the channels' thread configures the
        ducker they read, followBus() on the bus's thread the units process()
        and outputStage() run, each on a master of its own thread's that
        holds the same settings. */
    void followKey (MasterState& master, int n) noexcept;
    void followBus (MasterState& master, int n, double tempo) noexcept;

    /** Audio thread: runs the delay on the delay send pair and the reverb on
        the reverb send pair and adds their returns, scaled by the ramped
        return levels, into the out pair. A unit is skipped while its send is
        all zero and nothing audible is left in it; with both skipped the
        mix is untouched. */
    void process (MasterState& master, const float* delayL, const float* delayR, const float* reverbL,
                  const float* reverbR, float* outL, float* outR, int n) noexcept;

    /** The delay settings for this block: the time from the knob, the feel
        and the tempo (synced), or from the knob alone (free). */
    static MasterDelay::Settings delaySettings (const MasterState& master, double tempo) noexcept;
    /** The reverb decay in ms a decay knob (0..1) gives: 200 .. 8000. */
    static float reverbDecayMs (float knob) noexcept;
    /** The damping corner in Hz a damping knob gives: the knob is a one-pole
        coefficient at 48 kHz; 1000 .. 20000 Hz. */
    static float reverbDampingHz (float knob) noexcept;
    /** 48000 / 2 pi: turns a damping corner back into its knob. */
    static constexpr double kDampScaleHz = 7639.437;
    /** The reverb settings for this block, from the knobs. */
    static MasterReverb::Settings reverbSettings (const MasterState& master) noexcept;
    /** A colour block's present values; a value that is not finite counts
        as its flat default. */
    static dsp::ColourEqSettings colourSettings (const dsp::ColourEqControls& controls) noexcept;

    /** True while the unit is being skipped. */
    bool isDelayIdle() const noexcept { return delayIdle; }
    bool isReverbIdle() const noexcept { return reverbIdle; }

    /** Audio thread: runs the output chain on the master pair in place;
        writes the finished pair, clamped, into the take pair when both are
        given; then adds the monitor pair, delayed by latency() so that it
        stays in time with the music, and clamps unless the final clamp is
        off. A finished block that is not finite comes out silent and
        clears every unit, so one bad value cannot keep sounding. */
    void outputStage (MasterState& master, float* outL, float* outR, const float* monitorL,
                      const float* monitorR, int n, float* takeL, float* takeR) noexcept;

    /** True when every frame of both channels is a zero of either sign (NaN
        and denormals are not). */
    static bool silent (const float* left, const float* right, int n) noexcept;

    /** True when this block of the master pair and the monitor pair is
        silent and no unit of the output chain holds anything or is moving:
        running the chain would give silence and change nothing. */
    bool outputRests (const MasterState& master, const float* outL, const float* outR, const float* monitorL,
                      const float* monitorR, int n) const noexcept;

    /** Frames the output chain delays the music by (clipper plus limiter
        window), on or off; the monitor pair is delayed the same. */
    int latency() const noexcept { return MasterClipper::kLatency + limiter.window(); }

    /** The offline render turns the final clamp off. */
    void setFinalClamp (bool on) noexcept { finalClamp = on; }

    const dsp::MasterFilter& masterFilter() const noexcept { return filter; }
    const MasterClipper& masterClipper() const noexcept { return clipper; }
    const MasterLimiter& masterLimiter() const noexcept { return limiter; }

    /** The master ducker: its gain, computed from the sidechain key bus,
        ducks the channels that ask for it. Configured by follow(). */
    dsp::Dynamics ducker;
    /** The master bus compressor, run between clipper and limiter. */
    dsp::Dynamics compressor;

private:
    void clearAfterFault (float* outL, float* outR, int n, float* takeL, float* takeR) noexcept;
    /** The block's meters: the output peak, the compressor's deepest change
        (dB, 0 or below), the limiter's and the clipper's. */
    void publishMeters (MasterState& master, float peak, float lowestComp) noexcept;
    void configureKey (const MasterState& master) noexcept;
    void configureBus (const MasterState& master, double tempo) noexcept;

    dsp::MasterFilter filter;
    MasterDelay delay;
    MasterReverb reverb;
    bool delayIdle = true, reverbIdle = true;
    MasterClipper clipper;
    MasterLimiter limiter;
    std::vector<float> auditionDelayLeft, auditionDelayRight;
    int auditionPos = 0;
    double rate = 48000.0;
    int blockSize = 512;
    bool finalClamp = true;
    /** Set by a cleared fault; the ducker rests at its next block, on its own thread. */
    std::atomic<bool> duckerCleared { false };
};
} // namespace kobu
