/*
 * Mixes a pool of sample voices into a stereo block, one voice per started note. Notes arrive
 * through startNote, either directly or from applyHeldNotes, which compares the held-key bits with
 * those it applied last. render settles the stem fade shared by the voices, then renderVoice walks
 * each one frame by frame and reads through readFrame, linear or windowed sinc by rate. A finished
 * voice gives up its sample pointer through retireVoice into a fixed list, which returnRetired
 * empties into a ring. When that list is full the voice stays dead, holding its slot and its
 * sample, until a later returnRetired finds room.
 */
#include "kobu/PolyVoices.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SincKernel.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// Above three semitones up the linear read aliases: the windowed sinc takes over.
constexpr double kHighQualityRate = 1.189207115002721;
// The widest kernel (rate 4 and up) spans 89 frames.
constexpr int kMaxTaps = 96;

/** One voice's view of where it reads for this block: the region, the
    sustain loop while it loops, and the slice edge fades. */
struct Reading
{
    int32_t start = 0, end = 0;
    bool looping = false;        ///< in the sustain loop this frame
    bool wraps = false;          ///< a held, looping voice wraps taps into its region
    int32_t loopStart = 0, loopEnd = 0, crossfade = 0;
    int32_t fadeIn = 0, fadeOut = 0;

    bool fades() const noexcept { return fadeIn > 0 || fadeOut > 0; }
    // Covers the last `crossfade` frames of the loop: with a loop of 1000..2000 and a crossfade of
    // 100, k from 1900 to 1999.
    bool inCrossfade (int64_t k) const noexcept
    {
        return looping && crossfade > 0 && k >= loopEnd - crossfade && k < loopEnd;
    }

    // Squared ramps at both slice edges: 24 frames into a fade of 48 the gain is 0.5 * 0.5 = 0.25.
    // A fade length of 0 fails the range test, so it never reaches the division.
    float edgeGain (int64_t i) const noexcept
    {
        float g = 1.0f;
        const int64_t in = i - start, out = end - i;
        if (in >= 0 && in < fadeIn)
        {
            const float x = (float) in / (float) fadeIn;
            g *= x * x;
        }
        if (out >= 0 && out < fadeOut)
        {
            const float x = (float) out / (float) fadeOut;
            g *= x * x;
        }
        return g;
    }

    /** The frame a kernel tap at k reads. */
    int64_t mapTap (int64_t k) const noexcept
    {
        // With a loop of 1000..2000, tap 2005 reads frame 1005. The divisor can't be zero, because
        // renderVoice sets looping only when the sustain end lies after its start.
        if (looping && k >= loopEnd)
            k = loopStart + (k - loopEnd) % (loopEnd - loopStart);
        else if (! looping && wraps)
        {
            const int64_t length = end - start;
            // The % operator keeps the sign of a negative operand, hence the added length: for a
            // region starting at 100 with length 50, tap 97 gives -3, then 47, and reads frame
            // 147.
            k = start + ((k - start) % length + length) % length;
        }
        // Taps still outside the region repeat its first or last frame, so material beyond the
        // region is not heard.
        return std::clamp<int64_t> (k, start, end - 1);
    }
};

/** One source's two channels of `frames` frames. */
struct Channels
{
    const float* left = nullptr;
    const float* right = nullptr;
    int64_t frames = 0;

    StereoSample at (int64_t k) const noexcept
    {
        // Outside the source is silence. A source without buffers is given 0 frames, so its null
        // pointers are not read.
        if (k < 0 || k >= frames)
            return {};
        return { left[k], right[k] };
    }
};

/** Frame k of a source as the voice hears it: through the sustain loop's sine
    and cosine crossfade into the material before the loop start, or with
    the slice's edge gain. */
StereoSample heard (const Channels& src, const Reading& r, int64_t k) noexcept
{
    StereoSample x = src.at (k);
    if (r.inCrossfade (k))
    {
        // Over the crossfade t climbs from 0 towards pi/2, so the squares of the two weights sum
        // to 1. With a loop of 1000..2000 and a crossfade of 100, frame 1950 mixes itself with
        // frame 950 at about 0.707 each. By the loop end the blend has nearly become the frames
        // before the loop start, which is what makes the jump back continuous.
        const double t = (double) (k + r.crossfade - r.loopEnd) / (double) r.crossfade * kPi * 0.5;
        const StereoSample before = src.at (k + r.loopStart - r.loopEnd);
        const auto s = (float) std::sin (t), c = (float) std::cos (t);
        x = { s * before.left + c * x.left, s * before.right + c * x.right };
    }
    else if (r.fades())
    {
        const float g = r.edgeGain (k);
        x = { g * x.left, g * x.right };
    }
    return x;
}

// The linear read blends frames p and q by f, as chosen by the caller. The sinc read ignores those
// three and works out its own span of taps from the position and rate.
StereoSample readFrame (const Channels& src, const Reading& r, double position, int64_t p, int64_t q, float f,
                        double rate, bool highQuality) noexcept
{
    if (highQuality)
    {
        const double w = sincHalfWidth (rate);
        const auto first = (int64_t) std::ceil (position - w);
        const auto last = (int64_t) std::floor (position + w);
        // The direct read below sees raw source frames, so it is allowed only where mapTap and
        // heard would change nothing: no fades, the whole kernel inside the region, and its last
        // tap before the loop's crossfade.
        const bool careful = r.fades() || first < r.start || last >= r.end
                          || (r.looping && last >= r.loopEnd - r.crossfade);
        if (! careful && last < src.frames)
            return sincReadStereo (src.left, src.right, 0, position, rate);
        // Near an edge, the seam or a fade: each tap mapped first, then the
        // shared kernel over the copy.
        float l[kMaxTaps], rr[kMaxTaps];
        // The cap keeps the copy within the stack arrays.
        const int taps = (int) std::min<int64_t> (last - first + 1, kMaxTaps);
        for (int j = 0; j < taps; ++j)
        {
            const StereoSample x = heard (src, r, r.mapTap (first + j));
            l[j] = x.left;
            rr[j] = x.right;
        }
        // l[0] holds the frame at `first`, so that is passed as the origin where the direct read
        // passes 0.
        return sincReadStereo (l, rr, first, position, rate);
    }
    const StereoSample a = heard (src, r, p), b = heard (src, r, q);
    return { a.left + (b.left - a.left) * f, a.right + (b.right - a.right) * f };
}
} // namespace

double PolyVoices::pitchRatio (int key) const noexcept
{
    // Twelve keys double the rate: key 12 with a base ratio of 1.5 gives 3.0.
    return std::clamp (std::exp2 ((double) key / 12.0) * baseRatio, 1.0 / 64.0, 64.0);
}

bool PolyVoices::isActive() const noexcept
{
    for (const auto& v : voices)
        if (voiceActive (v))
            return true;
    return false;
}

// Moves the pointer instead of releasing it, so this call never frees sample memory. A voice
// without a sample is left alone, which makes repeated calls harmless. With the list full the
// voice keeps its sample, and allocate therefore doesn't take the slot for a free one.
void PolyVoices::retireVoice (Voice& v) noexcept
{
    if (v.sample == nullptr)
        return;
    if (retiredCount < kRetired)
    {
        retired[retiredCount++] = std::move (v.sample);
        v.sample = nullptr;
        v.dead = false;
    }
    else
    {
        v.dead = true;
    }
}

void PolyVoices::returnRetired (SampleReturnRing& ring) noexcept
{
    int moved = 0;
    while (moved < retiredCount && ring.push (std::move (retired[moved])))
        ++moved;
    // What the ring refused slides to the front in its old order: with 5 entries and 2 moved,
    // entries 2 to 4 become 0 to 2.
    for (int k = moved; k < retiredCount; ++k)
        retired[k - moved] = std::move (retired[k]);
    retiredCount -= moved;
    // Only now can the list have room, so dead voices try again; those that still find none stay
    // dead.
    for (auto& v : voices)
        if (v.dead)
            retireVoice (v);
}

// Prefers a free slot, then a sounding voice of the same key, then the one with the lowest serial.
// The key is compared only once no slot is free, so until then a repeated key sounds beside its
// earlier voice. voices[0] is the fallback when no voice is active and none is free.
PolyVoices::Voice& PolyVoices::allocate (int key) noexcept
{
    for (auto& v : voices)
        if (v.sample == nullptr)
            return v;
    for (auto& v : voices)
        if (voiceActive (v) && v.key == key)
            return v;
    Voice* oldest = nullptr;
    for (auto& v : voices)
        if (voiceActive (v) && (oldest == nullptr || v.serial < oldest->serial))
            oldest = &v;
    return oldest != nullptr ? *oldest : voices[0];
}

void PolyVoices::startNote (const std::shared_ptr<const SampleData>& sample, int key, int start, int end, bool loop,
                            float velocity, bool sliced, int delay) noexcept
{
    if (sample == nullptr || ! (start < end) || end > sample->frames || key < kLowestKey || key > kHighestKey)
        return;
    auto& v = allocate (key);
    // The old sample has to be retired before the assignment below, which would otherwise drop its
    // reference here and might free it during playback.
    if (v.sample != nullptr)
        retireVoice (v);
    if (v.sample != nullptr)
        return; // nowhere to put the old sample: the note is dropped
    ++serial;
    v.sample = sample;
    v.position = start;
    v.rate = pitchRatio (sliced ? 0 : key);
    v.start = start;
    v.end = end;
    v.loop = loop;
    v.key = key;
    v.sliced = sliced;
    v.held = true;
    v.gain = 0.0f;
    v.target = velocity;
    // At velocity 0 the step is 0 and the gain already equals its target, so the note runs
    // silently until renderVoice retires it at the region end.
    v.step = velocity / (float) kAttackFrames;
    v.delay = std::max (delay, 0);
    v.inSustainCrossfade = false;
    v.dead = false;
    v.serial = serial;
}

void PolyVoices::release (Voice& v, int frames) noexcept
{
    v.held = false;
    // A target of 0 means a fade-out is already running, or the note has velocity 0. Returning
    // keeps the running fade's slope instead of stretching it.
    if (v.target == 0.0f)
        return;
    v.target = 0.0f;
    // The slope starts from the present gain, so a release during the attack doesn't jump. A voice
    // still at gain 0 has nothing to fade and is retired at once.
    if (v.gain > 0.0f)
        v.step = -v.gain / (float) std::max (frames, 1);
    else
        retireVoice (v);
}

void PolyVoices::noteOff (int key) noexcept
{
    for (auto& v : voices)
        if (voiceActive (v) && v.held && v.key == key)
        {
            if (gate)
                release (v, releaseFrames);
            else
                v.held = false;
        }
}

// Starts and stops notes for the bits that changed since the last call. start, end, loop and
// velocity therefore reach newly pressed keys only, not voices already sounding.
void PolyVoices::applyHeldNotes (const PlayerState& player, const std::shared_ptr<const SampleData>& sample,
                                 int start, int end, bool loop, float velocity, int skipKey, bool skip,
                                 const SliceSet* slices) noexcept
{
    uint64_t now[2] = { player.heldNotes[0].load (std::memory_order_relaxed),
                        player.heldNotes[1].load (std::memory_order_relaxed) };
    if (skip && skipKey >= kLowestKey && skipKey <= kHighestKey)
    {
        const int bit = skipKey - kLowestKey;
        // Bit 70, for example, is bit 6 of word 1. Clearing it makes the skipped key look lifted,
        // so a pool voice already playing that key gets a noteOff.
        now[bit >> 6] &= ~((uint64_t) 1 << (bit & 63));
    }
    if (now[0] == heldApplied[0] && now[1] == heldApplied[1])
        return;
    for (int bit = 0; bit < 128; ++bit)
    {
        const uint64_t mask = (uint64_t) 1 << (bit & 63);
        const bool isSet = (now[bit >> 6] & mask) != 0;
        const bool wasSet = (heldApplied[bit >> 6] & mask) != 0;
        if (isSet == wasSet)
            continue;
        const int k = bit + kLowestKey;
        if (! isSet)
        {
            noteOff (k);
            continue;
        }
        if (slices == nullptr)
        {
            startNote (sample, k, start, end, loop, velocity, false, 0);
            continue;
        }
        int32_t a = 0, b = 0;
        if (sample != nullptr && sliceFrames (slices, sample->frames, k, end, a, b))
            startNote (sample, k, a, b, false, velocity, true, 0);
    }
    // Stored even when startNote refused a note, so a refused key is not retried until it is
    // lifted and pressed again.
    heldApplied[0] = now[0];
    heldApplied[1] = now[1];
}

void PolyVoices::setBaseRatio (double ratio) noexcept
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative ratios.
    if (! (ratio > 0.0) || ratio == baseRatio)
        return;
    baseRatio = ratio;
    for (auto& v : voices)
        if (voiceActive (v))
            v.rate = pitchRatio (v.sliced ? 0 : v.key);
}

void PolyVoices::fadeOutAll() noexcept
{
    for (auto& v : voices)
    {
        if (! voiceActive (v))
            continue;
        v.held = false;
        if (v.target == 0.0f)
            continue;
        if (v.gain > 0.0f)
        {
            v.target = 0.0f;
            v.step = -v.gain / (float) kFadeFrames;
        }
        else
        {
            retireVoice (v);
        }
    }
    // Forgetting the applied keys lets keys that are still down start again at the next
    // applyHeldNotes.
    heldApplied[0] = heldApplied[1] = 0;
}

void PolyVoices::reset() noexcept
{
    for (auto& v : voices)
    {
        retireVoice (v);
        // A voice that couldn't be retired is not overwritten, since that would release the sample
        // it still holds.
        if (v.sample == nullptr)
            v = Voice();
    }
    heldApplied[0] = heldApplied[1] = 0;
}

void PolyVoices::render (float* outL, float* outR, int frames) noexcept
{
    if (stemSet == nullptr)
    {
        stemFade.snap (0);
    }
    else
    {
        bool wanted = stemMask != 0 && ! stemSet->failed.load (std::memory_order_acquire);
        bool plays = false;
        for (const auto& v : voices)
            if (voiceActive (v) && v.sample == stemSet->sample)
            {
                plays = true;
                // One voice whose range isn't ready sends the whole pool back to the full mix,
                // because the fade is shared.
                wanted = wanted && stemSet->rangeReady (std::max (v.start, 0), std::min (v.end, stemSet->frames));
            }
        const int mask = plays && wanted ? stemMask : 0;
        // A crossfade needs sound on both sides of the change. If the previous block ended with no
        // active voice, the new mask applies from the first frame.
        if (plays && wasActive)
        {
            if (mask != stemFade.mask)
                stemFade.retarget (mask, std::max (stemCrossfadeFrames, 0));
        }
        else
        {
            stemFade.snap (mask);
        }
    }

    const bool mixStems = ! stemFade.isFullMix();
    for (auto& v : voices)
        if (voiceActive (v))
            renderVoice (v, outL, outR, frames, mixStems ? &stemFade : nullptr);
    // Voices advance their own copies of the fade, so the shared one moves once per block, however
    // many voices play.
    if (mixStems)
        stemFade.step = std::min (stemFade.step + std::max (frames, 0), stemFade.length);
    wasActive = isActive();
}

void PolyVoices::renderVoice (Voice& v, float* outL, float* outR, int n, const StemGainFade* fade) noexcept
{
    const SampleData& s = *v.sample;
    if (v.end <= v.start || v.end > s.frames)
    {
        retireVoice (v);
        return;
    }

    Reading r;
    r.start = v.start;
    r.end = v.end;
    if (v.sliced)
    {
        const int32_t L = v.end - v.start;
        const double rate = s.sampleRate;
        if (L > 1)
        {
            // At 48000 Hz a fade of 1 ms is 48 frames. The fade-in gets at most half the slice and
            // the fade-out at most what remains, so the two never overlap.
            r.fadeIn = std::min (std::max ((int32_t) (fadeInMs / 1000.0 * rate), 0), L / 2);
            r.fadeOut = std::min (std::max ((int32_t) (fadeOutMs / 1000.0 * rate), 0), L - r.fadeIn);
        }
    }
    const bool sustain = sustainStart >= 0 && sustainEnd > sustainStart && ! v.loop && ! v.sliced
                      && sustainStart >= v.start && sustainEnd <= v.end;
    r.loopStart = sustainStart;
    r.loopEnd = sustainEnd;
    r.crossfade = sustainCrossfade;

    const int d = std::min (std::max (v.delay, 0), std::max (n, 0));
    v.delay = 0;
    const bool highQuality = v.rate > kHighQualityRate;

    const Channels mix { s.left.data(), s.right.data(), std::min<int64_t> (s.frames, (int64_t) s.right.size()) };
    Channels stem[3];
    StemGainFade gains;
    bool withStems = false;
    if (fade != nullptr && stemSet != nullptr && stemSet->sample == v.sample
        && stemSet->rangeReady (std::max (v.start, 0), std::min (v.end, stemSet->frames)))
    {
        withStems = true;
        gains = *fade;
        // A delayed voice joins the fade at the point the other voices have reached by frame d.
        gains.step = std::min (gains.step + d, gains.length);
        for (int k = 0; k < 3; ++k)
            stem[k] = { stemSet->stem (k, 0), stemSet->stem (k, 1),
                        stemSet->stem (k, 0) != nullptr && stemSet->stem (k, 1) != nullptr ? stemSet->frames : 0 };
    }

    for (int i = d; i < n; ++i)
    {
        const auto p = (int64_t) std::floor (v.position);
        const auto f = (float) (v.position - (double) p);
        // A voice let go inside the crossfade keeps looping until the seam, because leaving midway
        // would jump from the blend to the raw frames. With gate the loop also carries on beneath
        // the release fade.
        r.looping = sustain && p < sustainEnd && (v.inSustainCrossfade || v.held || gate);
        r.wraps = v.loop && v.held;
        int64_t q = p + 1;
        if (r.looping)
        {
            if (q >= sustainEnd)
                q = sustainStart;
        }
        else if (q >= v.end)
        {
            q = v.start;
        }

        StereoSample x;
        if (withStems)
        {
            const stems::StemGains g = gains.current();
            gains.advance();
            const float weights[4] = { g.mix, g.drums, g.bass, g.vocals };
            for (int k = 0; k < 4; ++k)
            {
                if (weights[k] == 0.0f)
                    continue;
                const StereoSample y = readFrame (k == 0 ? mix : stem[k - 1], r, v.position, p, q, f, v.rate,
                                                  highQuality);
                x.left += weights[k] * y.left;
                x.right += weights[k] * y.right;
            }
        }
        else
        {
            x = readFrame (mix, r, v.position, p, q, f, v.rate, highQuality);
        }
        outL[i] += x.left * v.gain;
        outR[i] += x.right * v.gain;

        if (r.looping && sustainCrossfade > 0 && (r.inCrossfade (p) || r.inCrossfade (q)))
            v.inSustainCrossfade = true;

        if (v.step != 0.0f)
        {
            v.gain += v.step;
            if ((v.step > 0.0f && v.gain >= v.target) || (v.step < 0.0f && v.gain <= v.target))
            {
                v.gain = v.target;
                v.step = 0.0f;
                if (v.target == 0.0f)
                {
                    retireVoice (v);
                    return;
                }
            }
        }

        v.position += v.rate;
        if (r.looping)
        {
            if (v.position >= sustainEnd)
            {
                v.inSustainCrossfade = false;
                // Subtracting the loop length keeps the fraction: with a loop of 1000..2000,
                // 2000.3 becomes 1000.3.
                v.position -= (double) (sustainEnd - sustainStart);
            }
        }
        else if (v.position >= v.end)
        {
            if (v.loop && v.held)
            {
                // fmod copes with a step that overshoots a short region more than once: for region
                // 0..10, position 25 becomes 5.
                v.position = v.start + std::fmod (v.position - v.end, (double) (v.end - v.start));
            }
            else
            {
                // The voice stays near its last frame while it fades out, so the end of the region
                // doesn't cut off abruptly. A fade already under way is left to finish.
                v.position = v.end - 1;
                if (v.target != 0.0f)
                {
                    v.held = false;
                    v.target = 0.0f;
                    if (v.gain > 0.0f)
                    {
                        v.step = -v.gain / (float) kFadeFrames;
                    }
                    else
                    {
                        retireVoice (v);
                        return;
                    }
                }
                else if (v.step == 0.0f)
                {
                    retireVoice (v); // silent (a note of velocity 0): nothing left to fade
                    return;
                }
            }
        }
    }
}
} // namespace kobu
