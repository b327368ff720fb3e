/*
 * Wraps FFTW's single-precision real transforms behind a packed layout of n / 2 real and n / 2
 * imaginary values. The constructor makes both plans over two buffers that the object owns, and
 * each transform copies its data through them, so one object must not run two transforms at the
 * same time. Making and destroying plans goes through one process-wide lock, because FFTW's
 * planner isn't thread-safe; executing them needs no lock.
 */
#include "kobu/dsp/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <new>

namespace kobu::dsp
{
std::mutex& fftwPlanningLock() noexcept
{
    static std::mutex m;
    return m;
}

// An odd size drops to the even one below and the smallest is 2: 9 gives 8, and 1 gives 2.
RealFft::RealFft (int size)
    : n (std::max (2, size - size % 2))
{
    const std::lock_guard<std::mutex> planning (fftwPlanningLock());
    time = fftwf_alloc_real ((size_t) n);
    auto* bins = fftwf_alloc_complex ((size_t) n / 2 + 1);
    freq = reinterpret_cast<float*> (bins);
    if (time != nullptr && bins != nullptr)
    {
        forwardPlan = fftwf_plan_dft_r2c_1d (n, time, bins, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (n, bins, time, FFTW_ESTIMATE);
    }
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        // The destructor doesn't run when a constructor throws, so whatever was made has to be
        // released here.
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
        if (inversePlan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
        fftwf_free (time);
        fftwf_free (bins);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> planning (fftwPlanningLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (time);
    fftwf_free (freq);
}

void RealFft::forward (const float* in, float* re, float* im) noexcept
{
    std::copy (in, in + n, time);
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
    const int half = n / 2;
    for (int k = 0; k < half; ++k)
    {
        re[k] = freq[2 * k];
        im[k] = freq[2 * k + 1];
    }
    // The Nyquist bin of a real signal has no imaginary part, and neither has bin 0, so its real
    // value fits into im[0].
    im[0] = freq[2 * half];
}

void RealFft::inverse (const float* re, const float* im, float* out) noexcept
{
    const int half = n / 2;
    for (int k = 0; k < half; ++k)
    {
        freq[2 * k] = re[k];
        freq[2 * k + 1] = im[k];
    }
    freq[1] = 0.0f;
    freq[2 * half] = im[0];
    freq[2 * half + 1] = 0.0f;
    // The complex-to-real plan may overwrite its input; it is rebuilt every call.
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
    // FFTW doesn't scale, so forward then inverse gives the input times n.
    std::copy (time, time + n, out);
}
} // namespace kobu::dsp
