/*
 * Plays one strip's sample through a time stretcher, block by block. Each render call takes over
 * queued samples and stem sets, settles region, settings and stretcher, then renders the stretches
 * between commands so that a command acts at its own offset. Sample frames go through feedInput
 * into the active stretcher, fill moves its output into a ring, and renderFrames empties the ring
 * frame by frame under fades and velocity. Objects no longer needed leave through return rings,
 * with a single holding place for one that finds its ring full. prepare must run before anything
 * can sound.
 */
#include "kobu/SampleVoice.h"

#include "kobu/AheadStream.h"
#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kProducedCap = 1048576;

double sampleRateOf (const SampleData& s, double fallback) noexcept
{
    return s.sampleRate > 0.0f ? (double) s.sampleRate : fallback;
}

// Two formats alike but for their channel count: the same spectral
// stretcher, built for a mono and for a stereo sample.
bool otherChannels (const StretchFormat& a, const StretchFormat& b) noexcept
{
    StretchFormat c = a;
    c.channels = b.channels;
    return a.channels != b.channels && c == b;
}

// The stereo stretcher of a format: a mono sample's twin.
StretchFormat stereoOf (StretchFormat f) noexcept
{
    f.channels = 2;
    return f;
}
} // namespace

stems::StemGains StemGainFade::current() const noexcept
{
    // Also covers length 0, the state that snap leaves, which would divide by zero below.
    if (step >= length)
        return to;
    // A raised cosine, flat at both ends so the gains neither start nor stop with a jolt: w is 0
    // at step 0 and 0.5 halfway, and would reach 1 at step = length, where the branch above takes
    // over.
    const float w = (float) (0.5 - 0.5 * std::cos (kPi * (double) step / (double) length));
    return { from.mix + (to.mix - from.mix) * w, from.drums + (to.drums - from.drums) * w,
             from.bass + (to.bass - from.bass) * w, from.vocals + (to.vocals - from.vocals) * w };
}

void StemGainFade::snap (int m) noexcept
{
    from = to = stems::stemGains (m);
    mask = m & 15;
    step = length = 0;
}

void StemGainFade::retarget (int m, int frames) noexcept
{
    // Must come first, as current() still reads the old target and step. A fade turned round
    // halfway thus goes on from the gains being heard.
    from = current();
    to = stems::stemGains (m);
    mask = m & 15;
    step = 0;
    length = std::max (0, frames);
}

// Turns fractional slice positions into frames. With 1000 frames, positions 0, 0.25 and 0.5 and a
// regionEnd of 400, slice 1 runs from 250 to min(500, 400) = 400; the last slice runs to
// regionEnd. False means a bad index or an empty slice. start and end may have been written even
// then, so callers must not use them.
bool sliceFrames (const SliceSet* slices, int32_t frames, long index, int32_t regionEnd, int32_t& start,
                  int32_t& end) noexcept
{
    if (slices == nullptr || index < 0 || (size_t) index >= slices->positions.size() || frames <= 0)
        return false;
    const auto& pos = slices->positions;
    const auto at = [&] (size_t k) { return std::clamp ((int32_t) ((double) frames * pos[k]), 0, frames); };
    start = at ((size_t) index);
    end = (size_t) index + 1 < pos.size() ? std::min (at ((size_t) index + 1), regionEnd) : regionEnd;
    return start < end;
}

SampleVoice::SampleVoice() noexcept = default;
SampleVoice::~SampleVoice() = default;

// Sizes the buffers that render works in and puts the voice at rest. A rate of zero or less
// becomes 48000, a block below 1 becomes 1. The sample and its stem set are not touched here.
void SampleVoice::prepare (double rate, int block)
{
    deviceRate = rate > 0.0 ? rate : 48000.0;
    blockSize = std::max (1, block);
    for (auto* v : { &inputLeft, &inputRight, &pullLeft, &pullRight })
        v->assign (kChunk, 0.0f);
    ringLeft.assign (kRingSize, 0.0f);
    ringRight.assign (kRingSize, 0.0f);
    for (auto* v : { &tailLeft, &tailRight, &spareTailLeft, &spareTailRight })
        v->assign (kTail, 0.0f);
    ringRead = ringCount = 0;
    tailSize = tailIndex = 0;
    discardFrames = 0;
    produced = 0;

    StretchSettings s;
    s.engine = EnginePitch;
    s.sigBlock = 4096;
    s.sigInterval = 1024;
    if (aheadState != AheadOff)
        leaveAhead (nullptr); // the device stopped: its streams are of no use now
    for (auto& slot : stretchers)
        slot = makeStretcher ((int) deviceRate, s);
    restingStretcher.reset();
    gapStretcher = makeStretcher ((int) deviceRate, s);
    aheadState = AheadOff;
    aheadSlot = aheadNext = -1;
    aheadFade = -1;
    aheadGap = false;
    aheadGrownLead = 0;
    settings = s;
    activeSlot = 0;
    // active owns nothing. Code that moves or replaces the stretcher in the active slot must point
    // it at the new one, as swapResting and takeProvisionedStretcher do.
    active = stretchers[0].get();
    mainFormat = active->format();

    playing = false;
    fadeInLeft = fadeOutLeft = 0;
    noteStart = -1;
    gate = held = stopAtLoopEnd = inSustainCrossfade = false;
    prepareRenderedLoop();
}

int SampleVoice::latency() const noexcept
{
    if (latencyOverride > 0)
        return latencyOverride;
    return active != nullptr ? active->latency() : 0;
}

// True for a silent voice too while something waits to be taken over or given back, because render
// is where that happens.
bool SampleVoice::needsRender (const PlayerState& ps) const noexcept
{
    return isSounding() || pendingSample != nullptr || retiringSample != nullptr || ! ps.sampleRing.empty()
           || retiringStemSet != nullptr || ! ps.stemRing.empty();
}

void SampleVoice::queueSample (PlayerState& ps, std::shared_ptr<const SampleData> s) noexcept
{
    // A push that fails must leave the pointer where it was: here and in the other retire steps
    // the code goes on using it afterwards.
    if (pendingSample != nullptr && ! ps.retiredSamples.push (std::move (pendingSample)))
        return; // the caller's copy keeps the sample alive; it is freed where it came from
    pendingSample = std::move (s);
    pendingWaitBlocks = 0;
    pendingForcedFade = false;
    // Samples still in the ring were posted before this launch: played after
    // it they would replace the sample the launch gives the strip. They
    // retire unplayed (freed where they came from).
    for (std::shared_ptr<const SampleData> overtaken; retiringSample == nullptr && ps.sampleRing.pop (overtaken);)
        if (! ps.retiredSamples.push (std::move (overtaken)))
            retiringSample = std::move (overtaken);
}

void SampleVoice::stop() noexcept
{
    gate = stopAtLoopEnd = held = inSustainCrossfade = false;
    // A fade already running keeps its length. playing stays true until renderFrames has counted
    // the fade down, so the voice must still be rendered after this call.
    if (playing && fadeOutLeft == 0)
        startFadeOut (kTail);
}

void SampleVoice::startFadeOut (int frames) noexcept
{
    // At least 1, because a fadeOutLeft of 0 means that no fade is running and would not end the
    // voice.
    fadeOutLength = fadeOutLeft = std::max (1, frames);
}

void SampleVoice::clearRing() noexcept
{
    ringRead = ringCount = 0;
    discardFrames = 0;
    // correctLoopDrift waits until produced has passed the stretcher's latency, so the count
    // starts over together with the output.
    produced = 0;
}

void SampleVoice::resetStretcher() noexcept
{
    if (active != nullptr)
        active->reset();
    clearRing();
}

void SampleVoice::selectStretcherSlot (int s) noexcept
{
    activeSlot = (uint8_t) (s == 1 ? 1 : 0);
    IStretcher* wanted = stretchers[activeSlot].get();
    // Asking for the slot in use leaves its sound running. A newly chosen stretcher gets the
    // settings first, since they may have changed while it sat idle, and then starts empty.
    if (wanted != nullptr && wanted != active)
    {
        active = wanted;
        active->setSettings (settings);
        resetStretcher();
    }
}

bool SampleVoice::takeProvisionedStretcher (PlayerState& ps, const StretchFormat& wanted) noexcept
{
    // The parking place has to be free before the loop starts: a stretcher goes there when the
    // return ring turns out full in the middle of a swap.
    if (parkedStretcher != nullptr && ! ps.retiredStretchers.push (std::move (parkedStretcher)))
        return false;

    // A stereo stretcher plays a mono sample exactly as a mono one does; the
    // mono one is taken only while its stereo twin stays in hand (here or
    // resting), so a stereo sample that comes next never waits for the
    // worker or folds. Without a worker the voice builds what it lacks.
    const bool mono = wanted.channels == 1;
    const bool twinKept = mono
                          && (! ps.stretcherReady
                              || (stretchers[0] != nullptr && stretchers[0]->format() == stereoOf (wanted))
                              || (restingStretcher != nullptr && restingStretcher->format() == stereoOf (wanted)));
    std::unique_ptr<IStretcher> s;
    while (ps.stretcherRing.pop (s))
    {
        ps.stretcherDemand.fetch_add (1);
        // A stereo request needs the exact format. A mono request takes a mono stretcher only with
        // the twin in hand, but a stereo one at any time.
        const bool serves = s->format() == wanted ? ! mono || twinKept : mono && s->format() == stereoOf (wanted);
        if (! serves)
        {
            if (! ps.retiredStretchers.push (std::move (s)))
            {
                parkedStretcher = std::move (s);
                return false;
            }
            continue;
        }

        auto& old = stretchers[0];
        // An EnginePitch stretcher moves to slot 2, where updateStretcher can fetch it back
        // without waiting or building when the engine changes again.
        if (old != nullptr && stretchers[2] == nullptr && old->format().engine == EnginePitch
            && old->sampleRate() == s->sampleRate())
            stretchers[2] = std::move (old);
        else if (old != nullptr && otherChannels (old->format(), s->format()))
        {
            // The old one rests as the new one's twin; what rested before
            // leaves (parked, which is free here, when the ring is full).
            if (restingStretcher != nullptr && ! ps.retiredStretchers.push (std::move (restingStretcher)))
                parkedStretcher = std::move (restingStretcher);
            restingStretcher = std::move (old);
        }
        else if (old != nullptr && ! ps.retiredStretchers.push (std::move (old)))
        {
            // With no room for the old stretcher nothing is swapped: the new one is parked for
            // return and the old one plays on.
            parkedStretcher = std::move (s);
            return false;
        }
        stretchers[0] = std::move (s);
        mainFormat = stretchers[0]->format();
        stretchers[0]->setSettings (settings);
        if (activeSlot == 0)
        {
            // A primed spare already holds its latency in silence: no reset.
            active = stretchers[0].get();
            clearRing();
            freshStretcher = true;
        }
        else if (active == nullptr)
            active = stretchers[activeSlot].get();
        return true;
    }
    return false;
}

// Exchanges the two stretchers by pointer, so nothing is built or freed. There is no reset here:
// the one brought back may still hold old sound, and the callers have to clear it before more is
// rendered.
bool SampleVoice::swapResting (const StretchFormat& f) noexcept
{
    if (restingStretcher == nullptr || restingStretcher->format() != f || stretchers[0] == nullptr)
        return false;
    std::swap (stretchers[0], restingStretcher);
    mainFormat = f;
    stretchers[0]->setSettings (settings);
    if (activeSlot == 0)
        active = stretchers[0].get();
    return true;
}

StretchSettings SampleVoice::wantedSettings (PlayerState& ps, Transport& transport) const noexcept
{
    const double sr = sample != nullptr ? sampleRateOf (*sample, deviceRate) : deviceRate;
    auto s = ps.stretchRequest (transport.tempo(), sr, deviceRate, pitchInSettings);
    s.channels = sample != nullptr && sample->mono ? 1 : 2;
    const int32_t len = regionEnd - regionStart;
    // Makes up for rounding the loop to whole frames: an exact length of 66150.5 in a region of
    // 66150 raises the ratio by the factor 66150.5 / 66150. Without it the loop would slip half a
    // frame against the beat on each pass.
    if (loopMode && exactLoopLength > 0.0 && len > 0)
        s.timeRatio *= exactLoopLength / (double) len; // the whole-frame region lasts exactly one loop
    return s;
}

void SampleVoice::applySettings (PlayerState& ps, Transport& transport) noexcept
{
    settings = wantedSettings (ps, transport);
    if (active != nullptr)
        active->setSettings (settings);
}

// Brings slot 0 to the format the sample and settings ask for, cheapest source first: the resting
// twin, the stretcher kept in slot 2, a ready one from the ring, and last one built here. render
// calls it in each block, so a format that can't be had now is tried again in the next while the
// old stretcher plays on.
void SampleVoice::updateStretcher (PlayerState& ps, Transport& transport) noexcept
{
    // Nothing to stretch yet: building a stretcher for a strip without a
    // sample would only cost the audio thread time and memory.
    if (sample == nullptr)
        return;
    if (parkedStretcher != nullptr && ps.retiredStretchers.push (std::move (parkedStretcher)))
        parkedStretcher = nullptr;

    settings = wantedSettings (ps, transport);
    ps.stretchChannels = settings.channels;
    const StretchFormat fmt = makeStretchFormat ((int) deviceRate, settings);
    // A stereo stretcher plays a mono sample exactly as one of one channel
    // does, so that change waits until the voice is silent: never mid-sound.
    const bool channelsOnly = otherChannels (fmt, mainFormat);
    if (fmt != mainFormat && ! (channelsOnly && fmt.channels == 1 && isSounding()))
    {
        // Slot 0 can change while slot 1 is the active one; then active and the ring must stay as
        // they are.
        auto install = [this] {
            mainFormat = stretchers[0]->format();
            stretchers[0]->setSettings (settings);
            if (activeSlot == 0)
            {
                active = stretchers[0].get();
                resetStretcher();
            }
        };

        if (channelsOnly && parkedStretcher == nullptr && restingStretcher != nullptr
            && restingStretcher->format() == fmt)
        {
            swapResting (fmt);
            if (activeSlot == 0)
                resetStretcher();
        }
        else if (settings.engine == EnginePitch && stretchers[2] != nullptr && stretchers[2]->format() == fmt
            && stretchers[0] != nullptr)
        {
            if (parkedStretcher != nullptr && ps.retiredStretchers.push (std::move (parkedStretcher)))
                parkedStretcher = nullptr;
            // The displaced stretcher must have somewhere to go, the return ring or the parking
            // place, before the slots are touched.
            if (parkedStretcher == nullptr)
            {
                auto old = std::move (stretchers[0]);
                stretchers[0] = std::move (stretchers[2]);
                if (! ps.retiredStretchers.push (std::move (old)))
                    parkedStretcher = std::move (old);
                install();
            }
        }
        else if (takeProvisionedStretcher (ps, fmt))
        {
            // A resting stretcher of the format left behind goes; the twin
            // of the new one stays. Kept when the return ring is full.
            if (restingStretcher != nullptr && ! otherChannels (restingStretcher->format(), mainFormat)
                && ps.retiredStretchers.push (std::move (restingStretcher)))
                restingStretcher = nullptr;
        }
        else
        {
            // Waiting takes three things: a stretcher to play on meanwhile, an engine that is
            // costly to build, and a worker to deliver it. If one is lacking, the stretcher is
            // built at once.
            const bool wait = stretchers[0] != nullptr && settings.engine != EnginePitch && ps.stretcherReady;
            if (! wait)
            {
                // The cheap resampler, or no worker to build one: the only
                // place the audio thread builds (and destroys) a stretcher.
                stretchers[0] = makeStretcher ((int) deviceRate, settings);
                install();
            }
            else if (fmt.channels == 2 && mainFormat.channels == 1 && restingStretcher != nullptr
                     && otherChannels (restingStretcher->format(), mainFormat))
            {
                // A stereo sample that comes while its new format is built
                // plays on the stereo twin of the one in hand, never folded.
                swapResting (restingStretcher->format());
                if (activeSlot == 0)
                    resetStretcher();
            }
        }
    }
    // Done whichever branch ran, so a change of tempo or pitch reaches the stretcher even when the
    // format stays the same.
    if (active != nullptr)
        active->setSettings (settings);
    // What the worker builds next: a mono sample's spares are mono only
    // once the voice keeps their stereo twin.
    const auto stereo = stereoOf (fmt);
    ps.stereoKept = (stretchers[0] != nullptr && stretchers[0]->format() == stereo)
                    || (restingStretcher != nullptr && restingStretcher->format() == stereo);
}

// Returns true only when a playing loop was faded out for the swap and should go on with the new
// sample; render turns that into a restart. False also stands for a swap on a silent strip and for
// one that still has to wait.
bool SampleVoice::adoptSample (PlayerState& ps) noexcept
{
    if (retiringSample != nullptr && ps.retiredSamples.push (std::move (retiringSample)))
        retiringSample = nullptr;

    std::shared_ptr<const SampleData> s;
    // The newest sample wins: each one popped pushes out the pending one before it. The loop stops
    // once retiringSample is in use, since a second refused hand-over would have no place to go.
    while (retiringSample == nullptr && ps.sampleRing.pop (s))
    {
        if (pendingSample != nullptr && ! ps.retiredSamples.push (std::move (pendingSample)))
            retiringSample = std::move (pendingSample);
        pendingSample = std::move (s);
        pendingWaitBlocks = 0;
        pendingForcedFade = false;
    }

    if (pendingSample == nullptr)
        return false;
    if (isSounding())
    {
        // A new sample waits for silence so that the old one isn't cut off. From the 16th sounding
        // block on a fade is forced, as a loop that runs on would hold the swap up without end.
        if (++pendingWaitBlocks >= 16 && ! pendingForcedFade)
        {
            pendingForcedFade = true;
            if (fadeOutLeft == 0)
                startFadeOut (kTail);
        }
        return false;
    }

    // The old sample's stem set must be able to leave with it.
    if (stemSet != nullptr && stemSet->sample != pendingSample && retiringStemSet != nullptr
        && ps.retiredStems.full())
        return false;
    // Comes before the rest of the state is changed: when the ring is full, the old sample stays
    // in place as it was and the next block tries again.
    if (sample != nullptr && ! ps.retiredSamples.push (std::move (sample)))
        return false; // wait for room
    // A loop the swap faded out (the same sound at the device's new rate, or
    // another sample loaded onto the playing strip) is still the strip's
    // playing clip: it plays on with the new sample.
    const bool playOn = pendingForcedFade && gate && loopMode && ps.clipState.load() == 2;
    sample = std::move (pendingSample);
    pendingSample = nullptr;
    pendingWaitBlocks = 0;
    pendingForcedFade = false;
    inSustainCrossfade = false;
    readPos = 0;
    inputEnded = false;
    flushLeft = 0;
    sliceIndex = sliceStart = sliceEnd = -1;
    stopAtLoopEnd = false;
    resetStretcher();
    if (stemSet != nullptr && stemSet->sample != sample)
        retireStemSet (ps, stemSet);
    // A stem set that arrived ahead of its sample was held back by adoptStemSet and moves in here.
    if (stemSet == nullptr && pendingStemSet != nullptr && pendingStemSet->sample == sample)
        stemSet = std::move (pendingStemSet);
    stemFade.snap (0);
    // There is no earlier sound of this sample to fade from, so the first stem gains are set at
    // once instead of gliding.
    snapGains = true;
    return playOn;
}

// Gives s back through the ring or, when that is full, keeps it in retiringStemSet. False means
// both were taken and s still holds the set.
bool SampleVoice::retireStemSet (PlayerState& ps, std::shared_ptr<const stems::StemSet>& s) noexcept
{
    if (s == nullptr || ps.retiredStems.push (std::move (s)))
        return true;
    if (retiringStemSet != nullptr)
        return false;
    retiringStemSet = std::move (s);
    return true;
}

void SampleVoice::adoptStemSet (PlayerState& ps) noexcept
{
    if (retiringStemSet != nullptr)
        ps.retiredStems.push (std::move (retiringStemSet));
    if (pendingStemSet != nullptr && pendingStemSet->sample != sample && pendingStemSet->sample != pendingSample)
        retireStemSet (ps, pendingStemSet);

    std::shared_ptr<const stems::StemSet> s;
    // After a swap s holds the set that was replaced, so the one retire call below serves replaced
    // and unmatched sets alike. As with samples, the loop pauses while the holding place is in
    // use.
    while (retiringStemSet == nullptr && ps.stemRing.pop (s))
    {
        if (sample != nullptr && s->sample == sample)
            std::swap (stemSet, s);
        else if (pendingSample != nullptr && s->sample == pendingSample)
            std::swap (pendingStemSet, s);
        retireStemSet (ps, s); // the replaced or unmatched set
    }
}

// Settles the stem gains for the frames from..to and returns whether mixStems has to run. False
// means the sample's own mix is right as it stands. When frames are not ready or the set belongs
// to another sample, the full mix comes back at once, because a fade would need the very stems
// that are lacking.
bool SampleVoice::updateStemGains (int32_t from, int32_t to, bool sustain) noexcept
{
    const auto fullMix = [this] {
        stemFade.snap (0);
        snapGains = false;
        return false;
    };
    if (stemSet == nullptr || sample == nullptr || stemSet->sample != sample)
        return fullMix();
    const stems::StemSet& set = *stemSet;
    set.hints[0] = std::max (0, from);
    set.hints[1] = -1;

    const int32_t frames = sample->frames;
    if (! set.rangeReady (from, std::min (to, frames))
        || (sustain && ! set.rangeReady (sustainStart - sustainCrossfade, sustainEnd)))
        return fullMix();

    // Five milliseconds, 240 frames at 48000. A mask is granted only while four times that is
    // ready beyond this chunk, so when the stems run out ahead, the fade back to the full mix can
    // finish on frames that are there. A loop needs the same at its start, where reading goes on
    // after the wrap.
    const auto x = (int32_t) std::lround (sampleRateOf (*sample, deviceRate) * 0.005);
    int wanted = 0;
    if (requestedMask != 0 && ! set.failed.load (std::memory_order_relaxed)
        && set.rangeReady (from, std::min (to + 4 * x, frames))
        && (! loopMode || set.rangeReady (regionStart, std::min (regionStart + 4 * x, frames))))
        wanted = requestedMask;

    if (snapGains)
        stemFade.snap (wanted);
    else if (wanted != stemFade.mask)
        stemFade.retarget (wanted, x);
    snapGains = false;
    // A fade towards the full mix still needs the stems until its last step.
    return stemFade.step < stemFade.length || ! stemFade.isFullMix();
}

// An equal-power crossfade into the frames just before the sustain start. With a sustain from 1000
// to 5000 and a crossfade of 200, p = 4900 gives an angle of pi / 4, so a and b are both about
// 0.707 and q is 900. At p = 4999 q is 999, so the jump back to 1000 carries on without a seam.
bool SampleVoice::sustainBlend (int32_t p, float& a, float& b, int32_t& q) const noexcept
{
    if (p < sustainEnd - sustainCrossfade || p >= sustainEnd)
        return false;
    const double th = (double) (p - sustainEnd + sustainCrossfade) / sustainCrossfade * (kPi / 2.0);
    a = (float) std::sin (th);
    b = (float) std::cos (th);
    q = sustainStart + p - sustainEnd;
    return true;
}

// Expects the sample's mix in the input buffers, sustain blend included, and readPos not yet moved
// on. The channels run drums, bass, vocals, left before right, so v[3] is the right channel of the
// bass.
void SampleVoice::mixStems (int32_t n, bool sustain) noexcept
{
    const stems::StemSet& set = *stemSet;
    const float* ch[6];
    for (int j = 0; j < 6; ++j)
        ch[j] = set.stem (j / 2, j % 2);
    const int32_t frames = set.frames;
    const auto at = [frames] (const float* c, int32_t p) { return p >= 0 && p < frames ? c[p] : 0.0f; };
    float* L = inputLeft.data();
    float* R = inputRight.data();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t p = readPos + i;
        float v[6];
        for (int j = 0; j < 6; ++j)
            v[j] = at (ch[j], p);
        float a = 0.0f, b = 0.0f;
        int32_t q = 0;
        // The stems get the same blend that feedInput gave the mix; otherwise the two would drift
        // apart across the sustain wrap.
        if (sustain && sustainCrossfade > 0 && sustainBlend (p, a, b, q))
            for (int j = 0; j < 6; ++j)
                v[j] = a * at (ch[j], q) + b * v[j];
        const stems::StemGains g = stemFade.current();
        L[i] = g.mix * L[i] + g.drums * v[0] + g.bass * v[2] + g.vocals * v[4];
        R[i] = g.mix * R[i] + g.drums * v[1] + g.bass * v[3] + g.vocals * v[5];
        // One step per input frame, so a gain fade is measured in sample frames before stretching.
        stemFade.advance();
    }
}

// Works out afresh where reading starts, ends, loops and sustains. It runs in each block, and
// again in startNote, which has just changed the slice fields it reads.
void SampleVoice::updateRegion (PlayerState& ps) noexcept
{
    if (sample == nullptr)
        return;
    if (! latched)
    {
        // Latched because a playing loop may take a new length only around a bar line, which
        // render watches for.
        latchedLoopLength = ps.loopLengthBarsX100;
        latched = true;
    }
    const int32_t frames = sample->frames;
    const double sr = sampleRateOf (*sample, deviceRate);
    const PlayRegion r = ps.playRegion (frames, (float) sr, latchedLoopLength);
    regionStart = r.start;
    regionEnd = r.end;
    exactLoopLength = 0.0;
    loopFadePoint = -1;
    loopFadeLength = 0;

    if (loopMode && r.exactLoopLength > 0.0)
    {
        exactLoopLength = r.exactLoopLength;
        // This end may lie past the last frame, so a loop longer than the sample keeps its full
        // length in time.
        regionEnd = r.loopEndUnclamped;
        // A loop end within half a millisecond of the sample's end gets no fade. Any other cut is
        // faded over at most 5 ms, 240 frames at 48000, or over a quarter of what lies before it
        // when that is shorter: 100 frames for a region of 400.
        if (std::abs ((double) frames - (double) r.loopEndUnclamped) >= 0.0005 * sr)
        {
            const int32_t point = std::min (frames, r.loopEndUnclamped);
            const int32_t len
                = std::min (std::max (0, (point - regionStart) / 4), (int32_t) std::lround (0.005 * sr));
            if (len > 0)
            {
                loopFadePoint = point;
                loopFadeLength = len;
            }
        }
    }

    if (r.loopStart < 0 || r.loopStart >= r.loopEnd)
    {
        sustainStart = sustainEnd = -1;
        sustainCrossfade = 0;
    }
    else
    {
        sustainStart = r.loopStart;
        sustainEnd = r.loopEnd;
        const auto x = (int32_t) std::lround (std::max (0.0f, (float) ps.loopXfadeMs.value) * 0.001 * sr);
        // Limited by sustainStart because the blend reads that many frames before it, and by the
        // length of the sustain loop so that it fits inside one pass.
        sustainCrossfade = std::min ({ x, sustainStart, sustainEnd - sustainStart });
    }

    // Saved before the slice cut below, so a new slice is measured against the whole region.
    unslicedEnd = regionEnd;
    if (playing && sliceIndex >= 0 && sliceEnd > 0 && sliceEnd < regionEnd)
        regionEnd = std::max (sliceEnd, regionStart + 1);
}

// A crossfade once begun is carried through after the release, since part of the sound already
// comes from before the sustain start. With readPos at or past sustainEnd, the sample simply plays
// on to its end.
bool SampleVoice::sustainApplies() const noexcept
{
    return sustainStart >= 0 && ! loopMode && sliceIndex < 0 && readPos < sustainEnd
           && (held || gateMode || inSustainCrossfade);
}

// Tells whether the voice would have to run its own stretcher to give this many frames. It doesn't
// when the ring holds enough, when the rendered loop plays alone, or while a stream is read
// without a gap.
bool SampleVoice::stretchesWithin (int frames) const noexcept
{
    return playing && active != nullptr && ringCount < frames && ! renderedAlone()
           && ! (aheadState == AheadReading && ! aheadGap);
}

// Prepares up to chunk frames, pushes them into the stretcher and moves readPos. The order
// matters: the sustain blend first, then the stems, which are mixed with the blended sound, and
// the fades last so that they act on both.
void SampleVoice::feedInput (int32_t chunk) noexcept
{
    const auto& s = *sample;
    if (loopMode && readPos < regionStart)
        readPos = regionStart;
    const bool sustain = sustainApplies();
    const int32_t target = sustain ? sustainEnd : regionEnd;
    // Zero when readPos already lies past the target, for instance after the region was shortened.
    // Nothing is pushed then, and the end handling below takes over.
    const int32_t n = std::clamp (target - readPos, 0, chunk);
    float* L = inputLeft.data();
    float* R = inputRight.data();
    copyInput (s, readPos, n, L, R);

    if (sustain && sustainCrossfade > 0)
        for (int32_t i = 0; i < n; ++i)
        {
            float a = 0.0f, b = 0.0f;
            int32_t q = 0;
            if (! sustainBlend (readPos + i, a, b, q))
                continue;
            L[i] = a * sampleAt (s.left, q) + b * L[i];
            R[i] = a * sampleAt (s.right, q) + b * R[i];
            inSustainCrossfade = true;
        }

    if (updateStemGains (readPos, readPos + n, sustain))
        mixStems (n, sustain);

    // A slice fades in from its own start, not from the start of the region.
    const int32_t base = sliceStart >= 0 ? sliceStart : regionStart;
    InputFades::of (sampleRateOf (s, deviceRate), fadeInMs, fadeOutMs, base, regionEnd, loopFadePoint, loopFadeLength)
        .apply (readPos, n, sustain, L, R);

    const int32_t took = n > 0 ? active->pushInput (L, R, n) : 0;
    // Only what the stretcher accepted counts as read; the next call prepares the rest again.
    readPos += took;
    if (took > 0)
        freshStretcher = false;
    if (sustain && readPos >= sustainEnd)
    {
        inSustainCrossfade = false;
        readPos = sustainStart + (readPos - sustainEnd);
    }
    else if (readPos >= regionEnd)
    {
        if (! loopMode || stopAtLoopEnd)
        {
            inputEnded = true;
            // This much sound can still be inside the stretcher after the last input. fill pushes
            // silence to drive it out and counts the value down.
            flushLeft = active->inputLatency() + active->outputLatency();
        }
        else
            readPos = regionStart;
    }
}

// The mask stands in for a modulo, so kRingSize must be a power of two. Frames that don't fit are
// dropped, which fill avoids by pulling no more than the free space.
void SampleVoice::appendToRing (const float* l, const float* r, int n) noexcept
{
    for (int i = 0; i < n && ringCount < kRingSize; ++i)
    {
        const int32_t w = (ringRead + ringCount) & (kRingSize - 1);
        ringLeft[(size_t) w] = l[i];
        ringRight[(size_t) w] = r[i];
        ++ringCount;
    }
}

// Does one step: feeds a chunk, or silence once the input has ended, then moves ready output into
// the ring. True is no promise of frames, as a stretcher may need several chunks before it gives
// any. False means there is no sample or stretcher, or that the end has been played out.
bool SampleVoice::fill() noexcept
{
    if (sample == nullptr || active == nullptr)
        return false;
    if (aheadState != AheadOff && fillAhead())
        return true;
    const int32_t chunk = std::clamp (active->inputWanted(), 1, kChunk);
    if (loopMode && readPos < regionStart)
        readPos = regionStart;
    if (! inputEnded)
        feedInput (chunk);

    if (inputEnded && flushLeft > 0)
    {
        std::fill (inputLeft.begin(), inputLeft.begin() + chunk, 0.0f);
        std::fill (inputRight.begin(), inputRight.begin() + chunk, 0.0f);
        active->pushInput (inputLeft.data(), inputRight.data(), chunk);
    }

    int32_t n = std::min ({ active->outputAvailable(), kChunk, kRingSize - ringCount });
    // Beside a stream, what plays in the callback keeps within a block of
    // what is heard, so the stream is read from where the voice really is.
    if (aheadState != AheadOff)
        n = std::min (n, std::max (1, blockSize));
    int32_t got = 0;
    if (n >= 1)
    {
        got = active->pullOutput (pullLeft.data(), pullRight.data(), n);
        // startNote asks for this drop when the stretcher's latency is longer than the note's.
        // Dropped frames still count as produced below, because they have left the stretcher.
        const int32_t drop = std::min (got, discardFrames);
        discardFrames -= drop;
        appendToRing (pullLeft.data() + drop, pullRight.data() + drop, got - drop);
        // Capped so that a loop left running for hours can't overflow the count.
        produced = std::min (kProducedCap, produced + got);
        // Taking off at least 1 lets the flush come to an end even when the stretcher gives
        // nothing more.
        if (inputEnded)
            flushLeft = std::max (0, flushLeft - std::max (got, 1));
    }
    else if (inputEnded)
        flushLeft = std::max (0, flushLeft - 1);

    return ! (got == 0 && inputEnded && flushLeft == 0);
}

// Renders the frames from..to one by one and joins three sounds: the live ring, the rendered loop
// and the tail of what played before. Once producing turns false, the rest of this call takes
// nothing more from the ring; the next call tries again.
void SampleVoice::renderFrames (float* left, float* right, int from, int to) noexcept
{
    // Counted over the whole call, not per frame, so a stretcher that gives nothing costs at most
    // kMaxFillAttempts fills.
    int attempts = 0;
    bool producing = true;
    for (int i = from; i < to; ++i)
    {
        frameStamp = clock + i; // the frame at the live ring's read index
        float l = 0.0f, r = 0.0f;
        bool have = false;
        const bool rendered = renderedTakesPart();
        if (rendered && preDelay > 0)
        {
            readRendered (l, r); // silence until the launch point
            float tl = 0.0f, tr = 0.0f;
            nextTailFrame (tl, tr);
            left[i] = tl;
            right[i] = tr;
            continue;
        }
        while (producing && ! (rendered && renderedAlone()))
        {
            const bool anticipate = (! loopMode || stopAtLoopEnd) && fadeOutLeft == 0 && ! sustainApplies();
            if (ringCount > 0)
            {
                // Once the input is complete the ring holds what is left:
                // let the final fade end with it rather than after it.
                if (anticipate && inputEnded && ringCount + flushLeft <= kTail)
                    startFadeOut (ringCount + flushLeft);
                l = ringLeft[(size_t) ringRead];
                r = ringRight[(size_t) ringRead];
                ringRead = (ringRead + 1) & (kRingSize - 1);
                --ringCount;
                ++frameStamp;
                have = true;
                break;
            }
            if (! playing || sample == nullptr || active == nullptr)
            {
                producing = false;
                break;
            }
            if (anticipate)
            {
                // Estimates the output still to come: what is left to flush or, before the input
                // ends, both latencies plus the unread input at the stretcher's ratio. The fade
                // gets just that length and so ends with the sound; begun at the end, it would
                // have nothing left to fade.
                const int32_t remaining
                    = ringCount
                      + (inputEnded ? flushLeft
                                    : active->inputLatency() + active->outputLatency()
                                          + active->outputForInput (std::max (0, regionEnd - readPos)));
                if (remaining <= kTail)
                    startFadeOut (std::max (1, remaining));
            }
            if (++attempts > kMaxFillAttempts)
            {
                ++underruns;
                producing = false;
                break;
            }
            if (! fill())
            {
                if (fadeOutLeft == 0)
                    startFadeOut (kTail);
                if (ringCount == 0)
                {
                    playing = false;
                    producing = false;
                    break;
                }
            }
        }

        // Comes after the live frame is in l and r, because a crossfade mixes the rendered loop
        // with it.
        if (rendered)
        {
            readRendered (l, r);
            have = have || playing;
        }

        float g = 0.0f;
        if (have)
        {
            g = 1.0f;
            // A fade-out goes before a fade-in and moves on only with frames that have sound. With
            // a length of 4 the gains are 1, 0.75, 0.5 and 0.25; then playing ends and what is
            // left in the ring is dropped.
            if (fadeOutLeft > 0)
            {
                g = (float) fadeOutLeft / (float) std::max (1, fadeOutLength);
                if (--fadeOutLeft == 0)
                {
                    playing = false;
                    fadeInLeft = 0;
                    ringRead = ringCount = 0;
                    discardFrames = 0;
                    producing = false;
                }
            }
            else if (fadeInLeft > 0)
            {
                g = 1.0f - (float) fadeInLeft / (float) std::max (1, fadeInLength);
                --fadeInLeft;
            }
            g *= velocityGain;
        }

        float tl = 0.0f, tr = 0.0f;
        nextTailFrame (tl, tr);
        // The tail is added outside the gain, since captureTail has already worked the old
        // velocity into it.
        left[i] = g * l + tl;
        right[i] = g * r + tr;
    }
}

// Leaves l and r untouched when no tail is left, so callers set them to zero first. The weight
// falls in a straight line from 1, so the first tail frame joins the old sound at full level.
void SampleVoice::nextTailFrame (float& l, float& r) noexcept
{
    if (tailIndex >= tailSize)
        return;
    const float w = 1.0f - (float) tailIndex / (float) tailSize;
    l = w * tailLeft[(size_t) tailIndex];
    r = w * tailRight[(size_t) tailIndex];
    ++tailIndex;
}

// Saves what the voice would have played next, so that it can fade out beneath a new start. The
// frames are taken out of the ring, with silence where there are too few, which is why render and
// startNote fill the ring beforehand.
void SampleVoice::captureTail() noexcept
{
    for (int k = 0; k < kTail; ++k)
    {
        float l = 0.0f, r = 0.0f;
        if (ringCount > 0)
        {
            l = ringLeft[(size_t) ringRead];
            r = ringRight[(size_t) ringRead];
            ringRead = (ringRead + 1) & (kRingSize - 1);
            --ringCount;
        }
        if (renderedLoop != nullptr && ! renderedLoop->left.empty() && crossfadePos > 0)
        {
            // The mixed form: what plays is part rendered loop, part live.
            const auto N = renderedLoop->left.size();
            const auto j = ((size_t) renderedIndex + (size_t) k) % N;
            l = renderedCurve[crossfadePos] * renderedLoop->left[j] + liveCurve[crossfadePos] * l;
            r = renderedCurve[crossfadePos] * renderedLoop->right[j] + liveCurve[crossfadePos] * r;
        }
        // An older tail still fading is folded in at its present weight, so quick restarts don't
        // cut it off. Writing to the spare buffers keeps that tail readable until the swap.
        float ol = 0.0f, orr = 0.0f;
        nextTailFrame (ol, orr);
        spareTailLeft[(size_t) k] = l * velocityGain + ol;
        spareTailRight[(size_t) k] = r * velocityGain + orr;
    }
    std::swap (tailLeft, spareTailLeft);
    std::swap (tailRight, spareTailRight);
    tailSize = kTail;
    tailIndex = 0;
}

// Sample frames read but not yet heard: the ring's content turned back into input frames, plus
// what sits inside the stretcher. Taken from readPos, it gives the position being heard.
int32_t SampleVoice::inputInFlight() const noexcept
{
    return active != nullptr ? active->inputForOutput (ringCount) + active->bufferedInput() : 0;
}

// Finds the frame a loop should be at for a transport position. A region of 96000 frames, one
// input frame per output frame and 24000 samples per beat make a period of 4 beats; 9 beats after
// the anchor the phase is 1, a quarter of the loop, which gives regionStart + 24000. Without a
// loop, a ratio or a tempo the answer is regionStart.
double SampleVoice::lockedPosition (Transport& transport, int64_t at) const noexcept
{
    const int32_t len = regionEnd - regionStart;
    const IStretcher* st = phaseStretcher();
    const double ipo = st != nullptr ? st->inputPerOutput() : 0.0;
    const double spb = transport.samplesPerBeat();
    if (! loopMode || len < 2 || ipo <= 1e-9 || spb <= 0.0)
        return regionStart;
    const double period = ((double) len / ipo) / spb;
    double phase = std::fmod (transport.beatAt (at) - anchorBeat, period);
    if (phase < 0.0)
        phase += period;
    return regionStart + (double) (int32_t) ((phase / period) * len);
}

// Moves a start position ahead by the input that the stretcher's latency spans, so that the sound
// is in phase with the transport once it comes through.
int32_t SampleVoice::alignToLatency (int32_t p) const noexcept
{
    const int32_t len = regionEnd - regionStart;
    if (len < 2 || active == nullptr)
        return p;
    const int32_t L = active->inputForOutput (active->latency());
    return wrapIntoRegion ((int64_t) p + L, regionStart, len);
}

// Compares where the loop should be with where it is and moves the reader when they are too far
// apart. It holds off until the stretcher has put out its latency, as there is no steady position
// to compare before that.
void SampleVoice::correctLoopDrift (Transport& transport) noexcept
{
    if (! gate || ! playing || ! loopMode || sample == nullptr || active == nullptr || ! transport.isPlaying()
        || aheadState == AheadReading)
        return; // a stream keeps its own phase
    const int32_t len = regionEnd - regionStart;
    const double ipo = active->inputPerOutput();
    if (len < 2 || produced < active->latency() || ipo < 1e-9 || (double) len / ipo < 1.0)
        return;

    const auto expected = (int32_t) lockedPosition (transport, transport.getPosition());
    // Measures the gap by the shorter way round. With len = 1000, expected = 10, 20 frames in
    // flight and readPos = 980, the difference of -950 becomes 50: the reader is 50 frames behind
    // across the loop point, not 950 ahead.
    int64_t u = ((int64_t) expected + inputInFlight() - readPos) % len;
    if (u < 0)
        u += len;
    if (u > len / 2)
        u -= len;
    const int32_t L = active->inputForOutput (active->latency());
    const bool pitch = mainFormat.engine == EnginePitch && activeSlot == 0;
    // An EnginePitch stretcher in slot 0 is corrected from 17 frames on. The others are given more
    // room: with L = 4096 the limit is 1024 + 240 = 1264 frames.
    const int64_t threshold = pitch ? 16 : L / 4 + 240;
    if (std::abs (u) <= threshold)
        return;
    if (pitch || std::abs (u) < 2 * (int64_t) L)
        readPos = wrapIntoRegion ((int64_t) readPos + u, regionStart, len);
    else
    {
        // The gap is too wide for a jump within the running input, so playing starts over on a
        // spare or emptied stretcher, with the reader placed as for a new start.
        if (! takeProvisionedStretcher (*state, mainFormat))
            resetStretcher();
        readPos = alignToLatency (expected);
    }
}

// Applies one command at the transport position at. Start takes effect here, while NoteOn only
// writes the note down; render sees noteStart and calls startNote straight afterwards.
void SampleVoice::handleCommand (const StripCommand& c, PlayerState& ps, Transport& transport, int64_t at) noexcept
{
    switch (c.kind)
    {
        case StripCommand::Start:
        {
            if (aheadState != AheadOff)
                leaveAhead (nullptr); // a start begins in the callback; its stream follows one lead later
            selectStretcherSlot (0);
            anchorBeat = c.anchorBeat;
            gate = playing = true;
            inputEnded = false;
            flushLeft = 0;
            fadeOutLeft = 0;
            stopAtLoopEnd = held = inSustainCrossfade = false;
            sliceIndex = sliceStart = sliceEnd = -1;
            // An earlier note may have left its velocity and pitch behind; a start plays at full
            // level without a note pitch.
            if (velocityGain != 1.0f || pitchInSettings != 0.0f)
            {
                velocityGain = 1.0f;
                pitchInSettings = 0.0f;
                applySettings (ps, transport);
            }
            loopNote = false;
            if (startFromRendered (ps, transport, c.anchorBeat, at))
                break; // the live stretcher stays idle until the rendered loop is left
            resetRenderedPlayback();
            // A start begins afresh: the moment to change between a mono
            // and a stereo stretcher where the sample asks for it.
            const StretchFormat wanted = makeStretchFormat ((int) deviceRate, settings);
            const bool channelsOnly = otherChannels (wanted, mainFormat);
            const bool took = takeProvisionedStretcher (ps, channelsOnly ? wanted : mainFormat);
            if (! took && channelsOnly)
                swapResting (wanted);
            // Set only after the stretcher has been chosen, because the ratio and the latency come
            // from it. Modes other than the loop begin at regionStart.
            int32_t start = regionStart;
            if (loopMode && regionEnd - regionStart >= 2 && active != nullptr && active->inputPerOutput() > 1e-9)
                start = alignToLatency ((int32_t) lockedPosition (transport, at));
            readPos = start;
            if (! took)
                resetStretcher();
            fadeInLength = fadeInLeft = kStartFade;
            if (took)
                readStreamFromStart (ps, transport);
            break;
        }
        case StripCommand::Release:
            gate = false;
            if (playing && fadeOutLeft == 0)
                startFadeOut (kTail);
            break;
        case StripCommand::Stop:
            gate = stopAtLoopEnd = held = false;
            if (isSounding() && fadeOutLeft == 0)
                startFadeOut (kTail);
            // Unlike Release, Stop also drops the tail, and at once.
            tailSize = tailIndex = 0;
            break;
        case StripCommand::NoteOn:
        {
            if (sample == nullptr)
                break;
            const int32_t frames = sample->frames;
            int32_t start = 0, end = -1, index = -1;
            float pitch = c.pitch;
            if (ps.mode == ModeSlice)
            {
                // Not the end a playing slice cut the region to.
                const long i = std::lround (c.pitch);
                if (! sliceFrames (slices, frames, i, unslicedEnd, start, end))
                    break;
                index = (int32_t) i;
                // In slice mode c.pitch carries the slice number, so the note itself plays
                // unpitched.
                pitch = 0.0f;
            }
            else
                start = std::clamp ((int32_t) ((double) frames * c.startFraction), 0, std::max (0, frames - 1));
            // Written only after the slice has been checked: a noteStart of 0 or more is what
            // makes render start the note.
            noteStart = start;
            notePitch = pitch;
            noteSliceEnd = end;
            noteSliceIndex = index;
            noteVelocity = std::clamp (c.velocity, 0.0f, 1.0f);
            noteFresh = c.fresh != 0;
            noteLatency = noteFresh ? std::max (0, c.latencyFrames) : 0;
            // While a clip loops, a note takes over the clip's slot instead of playing from the
            // other one.
            nextNoteSlot = (loopMode && gate) ? false : c.noteSlot != 0;
            if (! loopMode)
                gate = false;
            break;
        }
        case StripCommand::NoteOff:
        {
            const long note = std::lround (c.pitch);
            // A release counts only for the note or slice now playing, so letting go of an earlier
            // key doesn't end a later note.
            const long current = sliceIndex >= 0 ? sliceIndex : std::lround (pitchInSettings);
            const bool same = note == current;
            if (same)
                held = false;
            // The release time is counted in device frames: 250 ms at 48000 gives a fade of 12000.
            if (gateMode && playing && fadeOutLeft == 0 && same)
                startFadeOut (std::max (1, (int) ((float) ps.gateReleaseMs.value / 1000.0 * deviceRate)));
            // Without the gate, a note looping in slot 1 plays its present pass to the end and
            // then stops.
            if (! gateMode && playing && loopMode && ! gate && activeSlot == 1 && same)
                stopAtLoopEnd = true;
            break;
        }
        default: break;
    }
}

// Starts the note that NoteOn wrote down. The old sound is captured before the stretcher is
// switched or reset, because both empty the ring it is taken from.
void SampleVoice::startNote (PlayerState& ps, Transport& transport) noexcept
{
    loopNote = loopMode; // the rendered loop stays out until the next Start
    resetRenderedPlayback();
    if (isSounding() && sample != nullptr)
    {
        for (int k = 0; k < 8 && ringCount < kTail; ++k)
            fill();
        captureTail();
    }
    if (aheadState != AheadOff)
        leaveAhead (nullptr);
    selectStretcherSlot (nextNoteSlot ? 1 : 0);
    // A spare just taken needs no reset, but only when it is the active one. With slot 1 active
    // the spare went into slot 0, and the stretcher about to play may still hold old input.
    if (! noteFresh || ! takeProvisionedStretcher (ps, mainFormat) || activeSlot != 0)
        resetStretcher();
    if (notePitch != pitchInSettings)
    {
        pitchInSettings = notePitch;
        applySettings (ps, transport);
    }
    velocityGain = noteVelocity;
    discardFrames = 0;

    if (! loopMode && noteLatency > 0 && active != nullptr)
    {
        // Makes the note sound noteLatency frames late whichever stretcher plays it. With 1000
        // wanted, a stretcher of latency 3000 has its first 2000 output frames dropped, and one of
        // 200 gets 800 silent frames in front.
        const int32_t e = noteLatency - active->latency();
        if (e <= 0)
            discardFrames = -e;
        else
            for (int32_t k = std::min (e, kRingSize - ringCount); k > 0; --k)
            {
                const int32_t w = (ringRead + ringCount) & (kRingSize - 1);
                ringLeft[(size_t) w] = ringRight[(size_t) w] = 0.0f;
                ++ringCount;
            }
    }

    sliceEnd = noteSliceEnd;
    sliceStart = noteSliceIndex >= 0 ? noteStart : -1;
    sliceIndex = noteSliceIndex;
    readPos = noteStart;
    inputEnded = false;
    flushLeft = 0;
    playing = true;
    fadeOutLeft = 0;
    stopAtLoopEnd = false;
    held = true;
    inSustainCrossfade = false;
    // Has to follow the slice fields and playing, since it cuts the region by them.
    updateRegion (ps);
    fadeInLength = fadeInLeft = kStartFade;
}

// Renders one block and returns whether the voice still sounds. The order of the updates follows
// from what they read: the sample gives the region, the region's length enters the stretch
// settings, and a start relies on all of these.
bool SampleVoice::render (PlayerState& ps, Transport& transport, float* left, float* right, int n,
                          bool takeCommands) noexcept
{
    state = &ps;
    n = std::max (0, n);
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);
    if (ringLeft.empty())
    {
        // Not prepared: take the commands so none pile up, and stay silent.
        StripCommand c;
        while (takeCommands && ps.commands.tryPop (c))
            taken[(size_t) (takenCount++ % kKept)] = c;
        return false;
    }

    const bool swapped = adoptSample (ps);
    adoptStemSet (ps);

    requestedMask = ps.stemMask & 15;
    loopMode = ps.mode == ModeLoop;
    gateMode = ps.gateOn;
    fadeInMs = ps.fadeInMs.value;
    fadeOutMs = ps.fadeOutMs.value;
    // In silence a changeover can't be heard, so the stem gains may jump and the voice goes back
    // to slot 0.
    if (! isSounding())
    {
        snapGains = true;
        if (activeSlot == 1)
            selectStretcherSlot (0);
    }

    const int64_t blockStart = transport.getPosition();
    blockTransport = &transport;
    blockPosition = blockStart;
    frameStamp = clock;
    bool restart = swapped && transport.isPlaying();
    const int32_t L = ps.loopLengthBarsX100;
    if (! latched || L != latchedLoopLength)
    {
        // A playing loop takes a new length only in a block that holds a bar line, so it stays in
        // step with the transport. In all other cases the new length counts at once.
        if (! latched || ! gate || ! playing || ! loopMode || ! transport.isPlaying())
        {
            latchedLoopLength = L;
            latched = true;
        }
        else
        {
            const int64_t bar = transport.barAt (blockStart);
            const bool onBar = transport.sampleAtBar (bar) == blockStart;
            if (onBar || transport.sampleAtBar (bar + 1) < blockStart + n)
            {
                latchedLoopLength = L;
                restart = true;
            }
        }
    }

    updateRegion (ps);
    updateStretcher (ps, transport);
    updateRenderedLoop (ps, transport, n);
    updateAhead (ps, transport);

    if (restart)
    {
        if (isSounding() && sample != nullptr)
        {
            for (int k = 0; k < 8 && ringCount < kTail; ++k)
                fill();
            captureTail();
        }
        StripCommand c;
        c.kind = StripCommand::Start;
        // Keeping the anchor brings the loop back in at the phase the transport has reached, not
        // at its beginning.
        c.anchorBeat = anchorBeat;
        handleCommand (c, ps, transport, blockStart);
    }

    correctLoopDrift (transport);

    int at = 0;
    if (takeCommands)
    {
        StripCommand c;
        while (ps.commands.tryPop (c))
        {
            taken[(size_t) (takenCount++ % kKept)] = c;
            // The block is split at each command, so a command acts on its own frame. Offsets are
            // held within the block, and one that lies before frames already rendered acts after
            // them.
            const int offset = std::clamp (c.offset, 0, n);
            if (offset > at)
            {
                renderFrames (left, right, at, offset);
                at = offset;
            }
            frameStamp = clock + offset;
            handleCommand (c, ps, transport, blockStart + offset);
            if (noteStart >= 0)
            {
                startNote (ps, transport);
                noteStart = -1;
            }
        }
    }
    renderFrames (left, right, at, n);

    ps.sounding = isSounding();
    // A gain fade under way is reported as -1, since neither the old nor the new mask is then what
    // is heard.
    if (stemSet != nullptr && sample != nullptr && stemSet->sample == sample)
        ps.stemPlayState = stemFade.step < stemFade.length ? -1 : stemFade.mask;
    else
        ps.stemPlayState = 0;
    // Reports what is heard, not what is read: a stream follows the timeline, and live sound lags
    // readPos by what is in flight. Just after a wrap that difference can fall below zero and is
    // held at 0.
    if (sample != nullptr && active != nullptr)
        ps.playFrame = aheadState == AheadReading ? std::max (0, (int32_t) lockedPosition (transport, blockStart))
                                                  : std::max (0, readPos - inputInFlight());
    // Moved on only here, because the frame stamps above count from the first frame of the block.
    clock += n;
    return isSounding();
}
} // namespace kobu
