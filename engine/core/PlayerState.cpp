/*
 * Derives what a player sounds from its settings: the frames to play, slice points, time and pitch
 * ratios, and the loop of its notes. playRegion feeds slicePoints, while isTempoFree decides for
 * both sourceBpm and rateAndPitch whether the player's own BPM counts; stretchRequest then adds
 * the engine settings to those ratios. setRollLoop and rollLoop pass the roll's loop between
 * threads, and retire hands replaced patterns back so that the audio thread doesn't free them.
 */
#include "kobu/PlayerState.h"

#include "kobu/AheadStream.h"
#include "kobu/SampleData.h"
#include "kobu/listening/SlicePoints.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
PlayerState::KitState::KitState() noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        padVolume[i] = SmoothedValue (1.0f);
        padGain[i] = SmoothedValue (1.0f);
        padDrive[i] = SmoothedValue (0.0f);
    }
}

PlayerState::PlayerState() noexcept = default;
PlayerState::~PlayerState() = default;

namespace
{
// A marker fraction as a frame: the float product truncated toward zero and
// kept inside the sample.
int32_t frameOf (float fraction, int frames) noexcept
{
    // A marker of 0.25 on 1000 frames gives 250. An infinite positive product becomes the last
    // bound, and NaN fails the comparison and becomes 0.
    const float product = (float) frames * fraction;
    if (! std::isfinite (product))
        return product > 0 ? frames : 0;
    // Clamped in double because a large frame count can round up when converted to float, while a
    // double holds any int exactly.
    const double clamped = std::clamp ((double) std::trunc (product), 0.0, (double) frames);
    return (int32_t) clamped;
}
} // namespace

// L is the loop length in hundredths of a bar and matters only in ModeLoop: above 0 it is a
// length, 0 means up to markerE, and below 0 up to the end of the sample. The end is kept at least
// one frame past the start, so a start marker at 1.0 on 1000 frames gives 1000 to 1001.
PlayRegion PlayerState::playRegion (int n, float sr, int L) const noexcept
{
    PlayRegion r;
    if (n <= 0)
        return r;

    if (mode != ModeLoop)
    {
        r.start = frameOf (markerS.value, n);
        r.end = std::max (frameOf (markerE.value, n), r.start + 1);
        if (sustainLoop && mode == ModeOneShot)
        {
            // Since end is at least start + 1, both clamp ranges are valid. A loop of a single
            // frame is dropped, leaving loopStart and loopEnd at their defaults.
            const int32_t ls = std::clamp (frameOf (markerLS.value, n), r.start, r.end - 1);
            const int32_t le = std::clamp (frameOf (markerLE.value, n), ls + 1, r.end);
            if (le - ls > 1)
            {
                r.loopStart = ls;
                r.loopEnd = le;
            }
        }
        return r;
    }

    r.start = frameOf (markerL.value, n);
    if (L > 0)
    {
        // A bar is four beats: at 48000 Hz, 120 BPM and L = 100 this is 96000 frames. The fraction
        // stays in exactLoopLength, while the frame positions below use the rounded value.
        r.exactLoopLength = (double) sr * 4.0 * 60.0 / std::max (1.0, (double) sampleBpm.value) * (L / 100.0);
        const double rounded = std::round (r.exactLoopLength);
        const auto o = (int64_t) std::clamp (rounded, 1.0, (double) INT32_MAX / 2);
        // The sum is made in 64 bits so that it can't overflow before the cap. This end may lie
        // beyond the sample; r.end is the one held to n.
        r.loopEndUnclamped = (int32_t) std::min<int64_t> ((int64_t) r.start + o, INT32_MAX);
        r.end = std::max (std::min (n, r.loopEndUnclamped), r.start + 1);
    }
    else if (L == 0)
    {
        r.end = std::max (frameOf (markerE.value, n), r.start + 1);
        r.loopEndUnclamped = r.end;
    }
    else
    {
        r.end = std::max (n, r.start + 1);
        r.loopEndUnclamped = r.end;
    }
    return r;
}

std::vector<float> PlayerState::slicePoints (const SampleData& sample, const std::vector<float>& cuts,
    const library::OnsetMap* onsets) const
{
    // The region is passed on as fractions of the whole sample, and the floor of 1 on frames
    // avoids a division by zero for an empty one.
    const PlayRegion region = playRegion (sample.frames, sample.sampleRate, loopLengthBarsX100);
    const auto frames = (float) std::max (1, sample.frames);
    const int type = sliceType;
    return computeSlicePoints (type, sample, sampleBpm.value.load(), sliceGridDiv32, transientAmount, cuts,
        (float) region.start / frames, (float) region.end / frames, type == sliceByTransients ? onsets : nullptr);
}

// True when the player has no tempo of its own to keep and so follows the given one. A one-shot
// also counts as free until its BPM is set by hand; a loop never does, even with pitchMode or poly
// on.
bool PlayerState::isTempoFree() const noexcept
{
    switch (mode.load())
    {
        case ModeLoop: return false;
        case ModeKit: return true;
        case ModeOneShot: return pitchMode || poly || ! bpmManual;
        default: return pitchMode || poly;
    }
}

double PlayerState::sourceBpm (double tempo) const noexcept
{
    return std::max (20.0, isTempoFree() ? tempo : (double) sampleBpm.value);
}

RateAndPitch PlayerState::rateAndPitch (double targetBpm, double sampleRate, double deviceRate,
                                        float transposeSemitones) const noexcept
{
    // Both tempos get the same floor of 20. For a tempo-free player source equals target, so only
    // the sample rate conversion remains in the ratio.
    const double target = std::max (20.0, targetBpm);
    const double source = isTempoFree() ? target : std::max (20.0, (double) sampleBpm.value);
    const double rate = sampleRate > 0.0 ? sampleRate : deviceRate;
    RateAndPitch out;
    // A 90 BPM sample at 44100 Hz, played at 120 BPM on a 48000 Hz device, gives 0.75 * 1.088 =
    // 0.816. The check after the clamp turns a NaN, such as from two zero rates, into 1.0.
    out.timeRatio = std::clamp (source / target * deviceRate / rate, 0.05, 20.0);
    if (! std::isfinite (out.timeRatio))
        out.timeRatio = 1.0;
    out.pitchFactor = std::pow (2.0, ((double) detuneCents.value / 100.0 + (double) pitchSemitones.value
                                      + (double) transposeSemitones) / 12.0);
    return out;
}

StretchSettings PlayerState::stretchRequest (double tempoBpm, double sampleRate, double deviceRate,
                                             float transposeSemitones) const noexcept
{
    StretchSettings s;
    // Only pitchMode and poly force EnginePitch. A kit is tempo-free as well, yet keeps its chosen
    // engine.
    s.engine = (pitchMode || poly) ? (int32_t) EnginePitch : engine.load();
    const RateAndPitch rp = rateAndPitch (tempoBpm, sampleRate, deviceRate, transposeSemitones);
    s.timeRatio = rp.timeRatio;
    s.pitchFactor = rp.pitchFactor;
    s.rateRatio = (sampleRate > 0.0 && deviceRate > 0.0) ? sampleRate / deviceRate : 1.0;
    s.sigBlock = sigBlock;
    s.sigInterval = sigInterval;
    s.sigTonality = sigTonality;
    s.sigFormant = sigFormant;
    s.sigFormantComp = sigFormantComp;
    s.sigFormantBase = sigFormantBase;
    s.playerIndex = id;
    s.bungeeHop = bungeeHop;
    s.rbEngine = rbEngine;
    s.rbWindow = rbWindow;
    s.rbSmoothing = rbSmoothing;
    s.rbStereoTog = rbStereoTog;
    s.rbTransients = rbTransients;
    s.rbDetector = rbDetector;
    s.rbPhase = rbPhase;
    s.rbPitchQuality = rbPitchQuality;
    s.rbFormantOn = rbFormantOn;
    s.rbFormantScale = rbFormantScale;
    return s;
}
} // namespace kobu

namespace kobu
{
// Doubles from 4 beats until the last note end fits, up to 128: an end at 4.5 gives 8, and no
// notes give 4. The small tolerance keeps a rounding error at exactly 4 from doubling the length.
double patternLengthBeats (const std::vector<Note>& notes) noexcept
{
    double end = 0.0;
    for (const auto& n : notes)
        end = std::max (end, n.start + n.length);
    double length = 4.0;
    while (end - 1e-9 > length && length < 128.0)
        length *= 2.0;
    return std::min (length, 128.0);
}

PatternPtr makePartPattern (const std::vector<Note>& notes, int seqLengthBarsX100)
{
    auto p = std::make_shared<Pattern>();
    p->notes = notes;
    // 150 stands for one and a half bars, so 6 beats; below 1 the notes decide.
    p->lengthBeats = seqLengthBarsX100 >= 1 ? seqLengthBarsX100 / 100.0 * 4.0 : patternLengthBeats (notes);
    return p;
}

// A set length wins and may be under a bar: 25 gives 1 beat. Otherwise the part's length applies,
// with 4 beats as the floor and as the answer for a null part.
double RollLoop::lengthBeats (const Pattern* part) const noexcept
{
    if (seqLengthBarsX100 >= 1)
        return seqLengthBarsX100 / 100.0 * 4.0;
    return part != nullptr ? std::max (4.0, part->lengthBeats) : 4.0;
}

double RollLoop::startBeats() const noexcept
{
    // The start counts only together with a set length; a loop sized by its part begins at 0.
    if (seqLengthBarsX100 <= 0)
        return 0.0;
    return std::max (0, loopStartBarsX100) / 100.0 * 4.0;
}

double PlayerState::rollLoopLength (const Pattern* part) const noexcept { return rollLoop().lengthBeats (part); }

double PlayerState::rollLoopStart() const noexcept { return rollLoop().startBeats(); }

RollLoop PlayerState::rollLoop() const noexcept
{
    const RollLoop loop { seqLengthBarsX100, loopStartBarsX100 };
    std::atomic_thread_fence (std::memory_order_acquire);
    return loop;
}

void PlayerState::setRollLoop (RollLoop loop) noexcept
{
    // Pairs with the acquire fence in rollLoop: a thread that reads a value stored here also sees
    // what the caller wrote before this call.
    std::atomic_thread_fence (std::memory_order_release);
    loopStartBarsX100 = loop.loopStartBarsX100;
    seqLengthBarsX100 = loop.seqLengthBarsX100;
}

// Empties slot into spare first and into the return ring once spare is taken. False means that the
// pattern could not be handed over; an empty slot counts as done.
bool PlayerState::retire (PatternPtr& slot, PatternPtr& spare) noexcept
{
    if (slot == nullptr)
        return true;
    // Moved, never copied: once a pattern is in the return ring the message
    // thread may drop it at any moment, and a copy left here would then be
    // the last reference, released on the audio thread.
    if (spare == nullptr)
    {
        spare = std::move (slot);
        return true;
    }
    // Checked before the move, so a refusal here leaves the pattern in slot for another attempt.
    if (retiredPatterns.size() >= 15)
        return false;
    return retiredPatterns.push (std::move (slot));
}
} // namespace kobu
