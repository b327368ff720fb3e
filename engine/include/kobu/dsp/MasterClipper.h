#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace kobu::dsp
{
/** The odd-offset taps of a Kaiser-windowed (beta 9) halfband low-pass with
    2n - 1 taps, scaled so that the n taps sum to 0.5; the centre tap, not
    returned, is 0.5. n is 10 (a 19-tap halfband) or 14 (27 taps). Any
    thread; allocates. */
std::vector<float> designHalfband (int n);
} // namespace kobu::dsp

namespace kobu
{
/** The master clipper: a drive into a soft-knee ceiling. Only the clipping
    residual (clipped minus unclipped) is computed at four times the rate,
    through polyphase halfband stages, and added to the plain driven signal
    delayed to match; so a signal under the knee passes bit-exact. The unit
    delays by exactly kLatency samples whether it is on or off, and fades in
    and out over 5 ms when switched.

    Audio thread only:

        clipper.configure (settings, rate);     // once per block
        for (int i = 0; i < n; ++i)
            clipper.process (left[i], right[i]);
        meter = clipper.overDb;                 // after the block */
class MasterClipper
{
public:
    static constexpr int kLatency = 18;

    struct Settings
    {
        bool on = false;
        float driveDb = 0.0f;   ///< used within 0..18
        float ceilingDb = 0.0f; ///< used within -12..0
        float soft = 0.35f;     ///< 0 = hard corner .. 1 = bends from 0 up to twice the ceiling
    };

    /** Builds the halfband stages (allocates) and configures for 48 kHz. */
    MasterClipper();

    /** Takes the settings once per block; keeps every history. */
    void configure (const Settings& s, double sampleRate) noexcept;

    /** Clears the delay rings, the stage histories and the meter. */
    void reset() noexcept;

    /** One stereo sample in place; the result is kLatency samples late. */
    void process (float& left, float& right) noexcept;

    /** The soft clip of one value at the present ceiling and knee. */
    float softClip (float x) const noexcept;

    /** True when a silent frame would come out silent and leave every ring,
        history, fade and the meter as they are: what the unit holds is
        silence and no switch is under way. A block of silence may then be
        passed without running it. */
    bool restsOnSilence() const noexcept;

    bool on = false;
    float drive = 1.0f, ceiling = 1.0f;
    float knee = 1.0f; ///< the part of the ceiling below which the curve is straight
    float polyA = 0.0f, polyB = 0.0f, polyC = 0.0f;
    float fade = 0.0f, fadeStep = 1.0f;
    float overDb = 0.0f; ///< dB above the ceiling, falling over 250 ms
    float meterFall = 0.0f;

private:
    /** Every value of the array is a zero. */
    template <std::size_t N>
    static bool allZero (const std::array<float, N>& a) noexcept
    {
        return std::all_of (a.begin(), a.end(), [] (float x) { return x == 0.0f; });
    }

    // A history written newest-first and stored twice in a row, so a tap sum
    // reads one contiguous run starting at `at`.
    template <int N>
    struct History
    {
        std::array<float, 2 * N> v {};
        int at = 0;
        void push (float x) noexcept
        {
            at = at == 0 ? N - 1 : at - 1;
            v[(std::size_t) at] = v[(std::size_t) (at + N)] = x;
        }
        float back (int k) const noexcept { return v[(std::size_t) (at + k)]; }
        float sum (const float* taps) const noexcept
        {
            float s = 0.0f;
            for (int i = 0; i < N; ++i)
                s += taps[i] * v[(std::size_t) (at + i)];
            return s;
        }
        bool silent() const noexcept { return allZero (v); }
    };

    struct Channel
    {
        History<14> up1;
        float up1Centre = 0.0f;
        History<10> up2;
        History<10> down1Even, down1Odd;
        History<14> down2Even, down2Odd;
        void clear() noexcept { *this = Channel {}; }
        bool silent() const noexcept
        {
            return up1Centre == 0.0f && up1.silent() && up2.silent() && down1Even.silent() && down1Odd.silent()
                && down2Even.silent() && down2Odd.silent();
        }
    };

    float residual (Channel& c, float x) noexcept;

    std::vector<float> taps10, taps14;
    Channel channels[2];
    std::array<float, kLatency> dryL {}, dryR {}, drivenL {}, drivenR {};
    int ringIndex = 0;
};
} // namespace kobu
