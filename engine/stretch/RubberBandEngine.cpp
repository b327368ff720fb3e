#include "kobu/RubberBandEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
using Stretcher = ::RubberBand::RubberBandStretcher;

// R3 with the short window: far cleaner tones and transients than R2 at about
// the same cost per strip; the standard R3 window costs three to four times as
// much. Channels together keep the stereo image of loops centred.
constexpr Stretcher::Options kOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                                        | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort
                                        | Stretcher::OptionChannelsTogether | Stretcher::OptionFormantShifted;
} // namespace

RubberBandEngine::RubberBandEngine (int sampleRate) : rate (std::max (sampleRate, 8000)) {}

RubberBandEngine::~RubberBandEngine() = default;

void RubberBandEngine::configure (int numChannels, int block, int interval)
{
    channels = std::clamp (numChannels, 1, 2);
    blockFrames = block;
    intervalFrames = interval;
    rb = std::make_unique<Stretcher> ((size_t) rate, (size_t) channels, kOptions, 1.0, 1.0);
    rb->setMaxProcessSize (kMaxProcess);
    basePad = (int) rb->getPreferredStartPad();

    fifo.assign ((size_t) channels, std::vector<float> ((size_t) kFifoFrames, 0.0f));
    discard.assign ((size_t) channels, std::vector<float> (4096, 0.0f));
    silence.assign ((size_t) kMaxProcess, 0.0f);

    // Rubber Band builds some of its pitch-shifting state on first use. Run
    // it once through the far ends of the pitch range here, so that a later
    // change of pitch on the audio thread finds everything in place. One
    // block at each pitch builds all of it: more blocks leave the stretcher
    // sounding the same and only make each stretcher slower to build.
    const float* in[2] = { silence.data(), silence.data() };
    for (double p : { 2.0, 0.5, 4.0, 0.25, 1.5 })
    {
        rb->setPitchScale (p);
        rb->setFormantOption (p > 1.9 ? Stretcher::OptionFormantPreserved : Stretcher::OptionFormantShifted);
        rb->process (in, 2048, false);
        drain();
        fifoCount = 0;
    }
    rb->setPitchScale (1.0);
    rb->setFormantOption (Stretcher::OptionFormantShifted);
    rb->setFormantScale (0.0);
    reset();
    shortfall = 0;
    delivered = 0;
    overflow = 0;
}

int RubberBandEngine::inputLatency() const noexcept
{
    // Rubber Band keeps about two start pads of input ahead of what it
    // delivers, more while it shifts up (it stretches by the pitch first).
    return (int) std::lround (2.0 * basePad * std::max (pitch, 1.0));
}

int RubberBandEngine::outputLatency() const noexcept
{
    return (int) std::lround (basePad * std::max (1.0 / pitch, 1.0));
}

int RubberBandEngine::inputRequired() const noexcept
{
    // While it shifts pitch Rubber Band asks for input a few frames at a
    // time and delivers later than fed in chunks: there the chunks stay.
    if (rb == nullptr || ! started || pitch != 1.0)
        return 0;
    return (int) std::clamp<size_t> (rb->getSamplesRequired(), 1, kMaxProcess);
}

void RubberBandEngine::setWorkOffset (int outputFrames) noexcept
{
    workOffset = std::clamp (outputFrames, 0, kWorkFrames);
}

void RubberBandEngine::setTimeRatio (double ratio) noexcept
{
    nominalRatio = std::isfinite (ratio) && ratio > 0.0 ? ratio : 0.0;
}

void RubberBandEngine::setTransposeFactor (double factor, float tonalityLimit) noexcept
{
    tonality = tonalityLimit;
    if (! std::isfinite (factor) || factor <= 0.0)
        factor = 1.0;
    pitch = factor;
    if (rb == nullptr)
        return;
    rb->setPitchScale (pitch);
    if (formantCompensate && formantFactor != 1.0)
        applyFormant();
}

void RubberBandEngine::setFormantSemitones (float semitones, bool compensate) noexcept
{
    formantFactor = std::isfinite (semitones) ? std::pow (2.0, (double) semitones / 12.0) : 1.0;
    formantCompensate = compensate;
    applyFormant();
}

void RubberBandEngine::setFormantBase (float hz) noexcept { formantBaseHz = hz; }

void RubberBandEngine::applyFormant() noexcept
{
    if (rb == nullptr)
        return;
    // Rubber Band's formant scale is relative to the pitch-shifted sound: 1
    // lets the formants move with the pitch, 1 / pitch keeps them in place.
    rb->setFormantOption (formantCompensate ? Stretcher::OptionFormantPreserved
                                            : Stretcher::OptionFormantShifted);
    if (formantFactor == 1.0)
        rb->setFormantScale (0.0);
    else
        rb->setFormantScale (formantCompensate ? formantFactor / pitch : formantFactor);
}

void RubberBandEngine::reset() noexcept
{
    if (rb != nullptr)
        rb->reset();
    fifoRead = 0;
    fifoCount = 0;
    started = false;
    silentSoFar = true;
    pendingZeros = 0;
}

void RubberBandEngine::startRunIn (double ratio) noexcept
{
    rb->reset();
    fifoRead = 0;
    fifoCount = 0;
    rb->setTimeRatio (ratio);
    setRatio = ratio;
    runInRatio = ratio;
    runInPitch = pitch;
    started = true;

    // Rubber Band's own alignment: given `pad` frames of silence first, its
    // output from `delay` on lines up with the input. Without that silence it
    // swallows the first few thousand frames of a note. Rubber Band only
    // buffers here; the work falls into the next real call.
    // Silence beyond the pad moves where Rubber Band's pieces of work fall
    // against the input; the run-in writes that much less of its own.
    const auto extra = (int) std::lround (workOffset / ratio);
    const float* in[2] = { silence.data(), silence.data() };
    for (auto pad = (int) rb->getPreferredStartPad() + extra; pad > 0;)
    {
        const int len = std::min (pad, kMaxProcess);
        rb->process (in, (size_t) len, false);
        pad -= len;
    }
    drain();

    // Our total delay is the reported one: the silence to write first is
    // that minus Rubber Band's (below zero: frames of Rubber Band's to skip).
    const double total = inputLatency() * ratio + outputLatency();
    pendingZeros = (int64_t) std::llround (total - extra * ratio) - (int64_t) rb->getStartDelay();
}

void RubberBandEngine::drain() noexcept
{
    for (;;)
    {
        const int available = rb->available();
        if (available <= 0)
            return;
        const int space = kFifoFrames - fifoCount;
        float* dest[2];
        int want;
        if (space <= 0)
        {
            want = std::min (available, 4096);
            for (int c = 0; c < channels; ++c)
                dest[c] = discard[(size_t) c].data();
        }
        else
        {
            const int write = (fifoRead + fifoCount) % kFifoFrames;
            want = std::min ({ available, space, kFifoFrames - write });
            for (int c = 0; c < channels; ++c)
                dest[c] = fifo[(size_t) c].data() + write;
        }
        const int got = (int) rb->retrieve (dest, (size_t) want);
        if (got <= 0)
            return;
        delivered += got;
        if (space <= 0)
            overflow += got;
        else
            fifoCount += got;
    }
}

void RubberBandEngine::process (const float* const* in, int n, float* const* out, int m) noexcept
{
    if (rb == nullptr || m < 0)
        return;

    if (n > 0 && m > 0)
    {
        const bool paced = nominalRatio > 0.0 && pitch == 1.0;
        const double ratio = paced ? nominalRatio : (double) m / (double) n;
        const bool moved = std::fabs (ratio / runInRatio - 1.0) > 0.01 || pitch != runInPitch;
        if (! started || (silentSoFar && moved))
            startRunIn (ratio);
        else if (ratio != setRatio)
        {
            rb->setTimeRatio (ratio);
            setRatio = ratio;
        }

        if (silentSoFar)
            for (int c = 0; c < channels && silentSoFar; ++c)
                for (int i = 0; i < n; ++i)
                    if (in[c][i] != 0.0f)
                    {
                        silentSoFar = false;
                        break;
                    }

        for (int done = 0; done < n;)
        {
            const int len = std::min (n - done, kMaxProcess);
            const float* part[2] = { in[0] + done, in[channels - 1] + done };
            rb->process (part, (size_t) len, false);
            drain();
            done += len;
        }
    }

    if (pendingZeros < 0)
    {
        const int skip = (int) std::min<int64_t> (-pendingZeros, fifoCount);
        fifoRead = (fifoRead + skip) % kFifoFrames;
        fifoCount -= skip;
        pendingZeros += skip;
    }

    int written = 0;
    if (pendingZeros > 0)
    {
        written = (int) std::min<int64_t> (pendingZeros, m);
        for (int c = 0; c < channels; ++c)
            std::fill_n (out[c], written, 0.0f);
        pendingZeros -= written;
    }

    const int take = pendingZeros == 0 ? std::min (m - written, fifoCount) : 0;
    for (int done = 0; done < take;)
    {
        const int len = std::min (take - done, kFifoFrames - fifoRead);
        for (int c = 0; c < channels; ++c)
            std::copy_n (fifo[(size_t) c].data() + fifoRead, len, out[c] + written + done);
        fifoRead = (fifoRead + len) % kFifoFrames;
        fifoCount -= len;
        done += len;
    }
    written += take;

    if (written < m)
    {
        for (int c = 0; c < channels; ++c)
            std::fill_n (out[c] + written, m - written, 0.0f);
        shortfall += m - written;
    }
}
} // namespace kobu
