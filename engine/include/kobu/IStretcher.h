#pragma once

#include <cstdint>
#include <memory>

namespace kobu
{
/** The stretch engine a player asks for. Every value but Pitch is served by
    the spectral stretcher; unknown values are served like EngineSpectral. */
enum StretchEngine : int32_t
{
    EngineSpectral = 0, ///< the spectral stretcher with its own block and interval
    EnginePitch = 1, ///< the resampler: speed and pitch change together
    EngineBungee = 2, ///< served by the spectral stretcher, built as engine 0
    EngineRubberBand = 3, ///< served by the spectral stretcher, built as engine 0
};

/** The name the time-stretch settings show for an engine value; "?" for
    values outside 0..3. */
const char* stretchEngineName (int engine) noexcept;

/** One stretch request, filled by a player from its settings. A plain value:
    copy it freely. The tuning fields carry the names under which the project
    file stores them. */
struct StretchSettings
{
    int32_t engine = EngineRubberBand;
    double timeRatio = 1.0; ///< output frames per input frame
    double pitchFactor = 1.0; ///< 2^(semitones / 12)
    double rateRatio = 1.0; ///< the sample's rate over the device rate
    int32_t sigBlock = 4096; ///< spectral block length in frames; < 1 picks one from the rate
    int32_t sigInterval = 1024;
    float sigTonality = 0.0f; ///< tonality limit; zero or less switches it off
    float sigFormant = 0.0f; ///< formant shift in semitones
    bool sigFormantComp = false;
    float sigFormantBase = 0.0f;
    int32_t playerIndex = -1; ///< 0..23 strips, 24..55 extra channels
    int32_t bungeeHop = 0; ///< this and the rb values below are stored, not read
    int32_t rbEngine = 1;
    int32_t rbWindow = 1;
    bool rbSmoothing = false;
    bool rbStereoTog = true;
    int32_t rbTransients = 0;
    int32_t rbDetector = 0;
    int32_t rbPhase = 0;
    int32_t rbPitchQuality = 1;
    bool rbFormantOn = false;
    float rbFormantScale = 0.0f;
    /** Channels the spectral stretcher runs: 1 for a sample whose two
        channels are the same, which sounds the same at half the work. */
    int32_t channels = 2;

    /** Input frames per output frame: pitchFactor / t for Pitch and 1 / t for
        every other engine, with t = timeRatio, or 1 when |timeRatio| < 1e-9. */
    double speedRatio() const noexcept;

    bool operator== (const StretchSettings& o) const noexcept;
    bool operator!= (const StretchSettings& o) const noexcept { return ! (*this == o); }
};

/** What a stretcher was built for. Two stretchers of equal formats can stand
    in for each other after reset() and setSettings(). */
struct StretchFormat
{
    int32_t sampleRate = 0;
    int32_t engine = 0; ///< 0 (spectral) or 1 (Pitch)
    int32_t block = -1; ///< the requested block for every engine but Pitch, else -1
    int32_t interval = -1;
    int64_t reserved = -1;
    int32_t channels = 2; ///< 1 or 2 for the spectral stretcher; always 2 for Pitch

    bool operator== (const StretchFormat& o) const noexcept
    {
        return sampleRate == o.sampleRate && engine == o.engine && block == o.block && interval == o.interval
               && reserved == o.reserved && channels == o.channels;
    }
    bool operator!= (const StretchFormat& o) const noexcept { return ! (*this == o); }
};

/** The format a request needs: the rate, 1 for Pitch and 0 for every other
    engine, and, for all but Pitch, the request's block and interval (-1 for
    Pitch), and the request's channel count for all but Pitch (2 for Pitch).
    Every non-Pitch request is served by the spectral stretcher built with
    those values, so a stretcher built for a request has the format that
    request reports and can be reused for it. */
StretchFormat makeStretchFormat (int sampleRate, const StretchSettings& s) noexcept;

/** A time-stretcher behind a sample player: push input, pull output.

    Built off the audio thread (the constructor allocates every buffer), then
    used by one thread at a time; no operation allocates or locks. Counts are
    stereo frames in two separate float buffers; a stretcher of one channel
    stretches the mean of the two and gives it on both.

        auto s = kobu::makeStretcher (rate, request);        // worker thread
        kobu::primeStretcher (*s, scratchL, scratchR, 4096); // worker thread
        // playing thread:
        s->setSettings (request);
        s->pushInput (l, r, s->inputWanted());
        const int got = s->pullOutput (outL, outR, std::min (n, s->outputAvailable()));

    A stretcher that is no longer wanted goes back to the thread that deletes
    it. A null buffer or a count of zero or less makes pushInput, pullOutput
    and prime do nothing. */
class IStretcher
{
public:
    virtual ~IStretcher() = default;

    /** The settings it was primed with, where the one who primed it says
        so: a stream that must give its very frames starts the same way. */
    StretchSettings primedWith {};

    virtual StretchFormat format() const noexcept { return fmt; }
    virtual int32_t sampleRate() const noexcept { return rate; }

    /** Forgets all input and output: back to the state after construction. */
    virtual void reset() noexcept = 0;
    /** Runs the latency in with silence, using L and R (at least `frames`
        long) as scratch; their contents afterwards are of no use. */
    virtual void prime (float* L, float* R, int frames) noexcept = 0;
    /** Applies the ratios and tuning of a request of the same format. */
    virtual void setSettings (const StretchSettings& s) noexcept = 0;
    /** Input frames to push next, at most 4096. */
    virtual int32_t inputWanted() const noexcept = 0;
    /** Frames pullOutput can deliver now. */
    virtual int32_t outputAvailable() const noexcept = 0;
    /** Latency on the input side, in input frames. */
    virtual int32_t inputLatency() const noexcept = 0;
    /** Latency on the output side, in output frames. */
    virtual int32_t outputLatency() const noexcept = 0;
    /** Output frames that n input frames make (n >= 0). */
    virtual int32_t outputForInput (int32_t n) const noexcept = 0;
    /** Input frames that n output frames need (n >= 0). */
    virtual int32_t inputForOutput (int32_t n) const noexcept = 0;
    virtual double inputPerOutput() const noexcept = 0;
    /** Input taken in and not yet delivered as output, in input frames. */
    virtual int32_t bufferedInput() const noexcept = 0;
    /** Takes up to n frames (never more than 4096) and returns how many. */
    virtual int32_t pushInput (const float* L, const float* R, int32_t n) noexcept = 0;
    /** Writes up to n frames and returns how many. */
    virtual int32_t pullOutput (float* L, float* R, int32_t n) noexcept = 0;
    /** Total latency in output frames. */
    virtual int32_t latency() const noexcept { return outputForInput (inputLatency()) + outputLatency(); }

protected:
    IStretcher (StretchFormat f, int32_t sampleRate) noexcept : fmt (f), rate (sampleRate) {}

    StretchFormat fmt;
    int32_t rate;
};

/** Builds the stretcher a request needs: the resampler for Pitch, the spectral
    stretcher (built as engine 0) for every other value. Allocates; never on
    the audio thread unless nothing else can be done. */
std::unique_ptr<IStretcher> makeStretcher (int sampleRate, const StretchSettings& s);

/** Runs a new stretcher's latency in with silence so that it holds at least
    inputForOutput (latency()) silent input frames. L and R are scratch of at
    least `frames` frames. Does nothing with null buffers or frames <= 0. */
void primeStretcher (IStretcher& s, float* L, float* R, int frames) noexcept;
} // namespace kobu
