#pragma once

#include <mutex>

namespace kobu::dsp
{
/** The one lock every user of FFTW holds while it makes or destroys a plan:
    FFTW's planner is not thread-safe, its execution is. */
std::mutex& fftwPlanningLock() noexcept;

/** A real FFT of one fixed size on FFTW (single precision, estimate-mode
    plans, no wisdom files), in the packed layout: for a size N, bins 0 to
    N/2 - 1 as separate real and imaginary arrays of N/2 values, with the
    Nyquist bin's real value in the imaginary slot of bin 0.

    The forward transform is X[k] = sum x[n] e^(-2 pi i k n / N); neither
    direction scales, so forward then inverse multiplies by N.

    The constructor plans (and may throw std::bad_alloc); after it, forward
    and inverse allocate nothing. One object is used by one thread at a time.

        RealFft fft (4096);
        fft.forward (frame, re, im);   // re, im: 2048 floats each
        fft.inverse (re, im, frame);   // frame: 4096 floats, N x the input */
class RealFft
{
public:
    /** size: even, at least 2. */
    explicit RealFft (int size);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const noexcept { return n; }

    /** in: size() samples; re, im: size() / 2 values each. */
    void forward (const float* in, float* re, float* im) noexcept;
    /** re, im: size() / 2 values each (im[0] holds the Nyquist value);
        out: size() samples. */
    void inverse (const float* re, const float* im, float* out) noexcept;

private:
    int n = 0;
    float* time = nullptr;
    float* freq = nullptr; ///< interleaved complex, n / 2 + 1 bins
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace kobu::dsp
