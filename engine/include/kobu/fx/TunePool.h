#pragma once

#include "kobu/fx/PitchShifter.h"
#include "kobu/fx/PitchTracker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu::fx
{
/** What a TUNE slot asks of its instance, built by the rack every block. */
struct TuneSettings
{
    int32_t key = 0;            ///< the scale's root, 0..11 (0 = C)
    int32_t scale = 0;          ///< 0..12, see tuneScaleName
    uint16_t notesMask = 4095;  ///< the pitch classes left on
    float speed = 20.0f;        ///< ms
    float amount = 1.0f;        ///< 0..1
    float humanize = 0.0f;      ///< 0..1
    float vibrato = 0.0f;       ///< 0..1
    int32_t voice = 1;          ///< 0 high, 1 mid, 2 low

    /** The settings of a TUNE slot's eight values (KEY, SCALE, SPEED, AMOUNT,
        VOICE, HUMANIZE, VIBRATO, NOTES OFF), with whole-number values rounded
        half away from zero and clamped. */
    static TuneSettings fromParams (const float* params) noexcept;
};

/** Decides which note of the allowed scale a pitch means and how far to
    steer it there, once per analysis. Audio thread after prepare. */
class NoteCorrector
{
public:
    /** dt: seconds per analysis. Resets. */
    void prepare (double dt) noexcept;
    void reset() noexcept;
    /** Takes the settings (amount, humanize and vibrato clamped to 0..1,
        speed to at least 0) and the allowed notes (the mask and the scale). */
    void setSettings (const TuneSettings& s) noexcept;

    /** One analysis: the pitch as a fractional MIDI number, or -1 for none.
        Returns the correction in semitones, within -12..12. */
    double step (double pitch) noexcept;

    int note() const noexcept { return current; }
    double cents() const noexcept { return centsOff; }
    uint32_t allowed() const noexcept { return allowedMask; }

private:
    double dt = 128.0 / 48000.0;
    TuneSettings settings;
    uint32_t allowedMask = 4095;
    int current = -1;
    double timeOnNote = 0.0, unvoicedTime = 1.0;
    double slow1 = 0.0, slow2 = 0.0, deviationEnergy = 0.0, correction = 0.0, centsOff = 0.0;
};

/** One TUNE pitch-correction instance: follows the pitch of a monophonic
    voice (PitchTracker), picks the note of the key and scale it means
    (NoteCorrector) and shifts the audio toward it (PitchShifter), once per
    analysis hop (about 2.67 ms). prepare() allocates; the rest belongs to
    the audio thread and allocates nothing. */
class Tune
{
public:
    /** Prepare path only: sizes every buffer for the rate and resets. */
    void prepare (double sampleRate, int channels);

    /** Audio thread: forgets every pitch it has heard; ratio 1. */
    void reset() noexcept;

    /** Audio thread: takes the slot's settings; a new voice changes the
        searched pitch range at once, and every change is heard from the next
        analysis on. */
    void setSettings (const TuneSettings& s) noexcept;

    /** Audio thread: inputs and outputs are the prepared channels, count
        samples each. */
    void process (const float* const* inputs, float* const* outputs, int count) noexcept;

    /** Samples by which the output trails the input: half the voice's
        typical period plus the shifter's 4 samples. */
    int latency() const noexcept;

    /** Distance of the heard pitch from its note, in cents; 0 without a pitch. */
    float cents() const noexcept { return (float) corrector.cents(); }

    /** The note being steered to (MIDI number) while a pitch is heard, else -1. */
    int note() const noexcept { return tracker.lastEstimate() > 0.0 ? corrector.note() : -1; }

    /** The shift ratio the next analysis steers to (1 without a correction). */
    double targetRatio() const noexcept { return ratioTarget; }
    const PitchShifter& pitchShifter() const noexcept { return shifter; }
    const TuneSettings& currentSettings() const noexcept { return settings; }

private:
    void analyse() noexcept;

    double sampleRate = 48000.0;
    int channels = 2;
    int hop = 128;
    int untilAnalysis = 128;
    TuneSettings settings;
    PitchTracker tracker;
    NoteCorrector corrector;
    PitchShifter shifter;
    double ratioTarget = 1.0;
    double period = 0.0;
    double lastMidi = -1.0, predictedMidi = -1.0, slope = 0.0;
    std::vector<float> mono;
};

/** The engine's four TUNE instances, shared by every insert chain: at most
    four TUNE effects process audio at a time. prepare() runs with no block
    in flight; acquire() and release() belong to the render threads, which
    may call them at the same time (strips render in parallel): an instance
    is claimed by an atomic exchange, never by a lock. */
class TunePool
{
public:
    static constexpr int kInstances = 4;

    /** Creates the missing instances, prepares all four for two channels and
        frees them all. */
    void prepare (double sampleRate, int blockSize)
    {
        (void) blockSize;
        for (int i = 0; i < kInstances; ++i)
        {
            if (instances[i] == nullptr)
                instances[i] = std::make_unique<Tune>();
            instances[i]->prepare (sampleRate, 2);
            inUse[i].store (false);
        }
    }

    /** The first free instance, reset and marked in use; nullptr when all are
        taken or none exists yet. */
    Tune* acquire() noexcept
    {
        for (int i = 0; i < kInstances; ++i)
            if (instances[i] != nullptr && ! inUse[i].load (std::memory_order_relaxed)
                && ! inUse[i].exchange (true, std::memory_order_acquire))
            {
                instances[i]->reset();
                return instances[i].get();
            }
        return nullptr;
    }

    /** Gives an instance back; a pointer not from this pool is ignored. */
    void release (const Tune* t) noexcept
    {
        for (int i = 0; i < kInstances; ++i)
            if (t != nullptr && instances[i].get() == t)
                inUse[i].store (false, std::memory_order_release);
    }

private:
    std::unique_ptr<Tune> instances[kInstances];
    std::atomic<bool> inUse[kInstances] = {};
};
} // namespace kobu::fx
