#pragma once

#include <vector>

namespace kobu::fx
{
/** The lowest and highest pitch (Hz) a TUNE voice is searched for. */
struct VoiceRange
{
    double lowHz = 85.0;
    double highHz = 950.0;
};

/** Voice 0 (high) 140..1200 Hz, 1 (mid) 85..950 Hz, 2 (low) 55..600 Hz;
    any other value as voice 1. Pure, any thread. */
VoiceRange voiceRange (int voice) noexcept;

/** TUNE's pitch tracker: keeps the latest mono input and, once per analysis,
    measures its period by the YIN method (difference function, cumulative
    mean normalised difference, absolute threshold, parabolic refinement)
    within the voice's lag range, holding over single octave jumps and
    single drop-outs.

    prepare() allocates; everything else belongs to the audio thread:

        tracker.prepare (48000.0);
        tracker.setVoice (1);
        tracker.push (mono, hop);               // every hop samples
        const double period = tracker.estimate(); // samples, or 0 */
class PitchTracker
{
public:
    /** Sizes the history for the longest lag any voice asks for at this
        rate, selects voice 1 and resets. */
    void prepare (double sampleRate);

    /** Audio thread: takes the lag range of the voice (see voiceRange). */
    void setVoice (int voice) noexcept;

    /** Audio thread: forgets the history and the detections. */
    void reset() noexcept;

    /** Audio thread: appends count samples to the history. */
    void push (const float* samples, int count) noexcept;

    /** Audio thread: the period of the latest window in samples, or 0 when
        it is too quiet or not periodic; guarded against a single octave
        jump and a single drop-out among the last three detections. */
    double estimate() noexcept;

    /** Audio thread: one raw detection of the latest window (no guard). */
    double detect() noexcept;

    int minLag() const noexcept { return minimumLag; }
    int maxLag() const noexcept { return maximumLag; }

    /** The period last returned by estimate(), 0 for none. */
    double lastEstimate() const noexcept { return estimated; }

    /** How many samples ago the centre of the last analysed stretch lies. */
    double centreDelay() const noexcept { return centre; }

private:
    double sampleRate = 48000.0;
    int minimumLag = 2, maximumLag = 2, window = 2;
    int lagCapacity = 0, ringLength = 0, ringPos = 0;
    std::vector<float> ring;       ///< 2 x ringLength: every sample twice, so the latest stretch is contiguous
    std::vector<float> difference; ///< scratch: the normalised difference by lag
    double older = 0.0, previous = 0.0, newest = 0.0;
    double estimated = 0.0;
    double centre = 0.0;
};
} // namespace kobu::fx
