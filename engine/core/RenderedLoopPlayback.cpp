/*
 * Switches one voice between two sources of the same loop: the live stretcher's ring and a stored
 * copy. updateRenderedLoop decides per block: it trades loops and requests through the rings of
 * PlayerState, compares keys, and sets armed, countdown, keepAlive and crossfadeDir. readRendered
 * carries this out per frame, mixing by crossfadePos, where 0 is all live and crossfadeLength all
 * copy. startFromRendered begins directly on a fitting copy, without a crossfade.
 * prepareRenderedLoop has to run first, as it sizes the curves the others point into.
 */
#include "kobu/SampleVoice.h"

#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

// The sample voice's rendered-loop playback: once a LOOP strip's settings
// have stayed unchanged for a quarter second it asks the pre-render pool for
// one pass of its stretched loop, crossfades to that copy at the next bar
// start and plays it locked to the transport; any change brings the live
// stretcher back ahead of time and crossfades back to it.
namespace kobu
{
namespace
{
// Ceiling for 32-bit frame counts: a strip left unchanged for hours stops counting here instead of
// overflowing.
constexpr int32_t kStableCap = 1073741824;
constexpr int32_t kNudgeFrames = 96;
constexpr double kJumpFrames = 16.0;
constexpr int kFillRounds = 4;

// n has to be above zero. The C++ remainder takes the sign of i, so -1 with n = 5 gives -1 and is
// lifted to 4.
int32_t wrapIndex (int64_t i, int32_t n) noexcept
{
    int64_t k = i % n;
    if (k < 0)
        k += n;
    return (int32_t) k;
}

/** The whole stored frame of a phase position. The position is a product of
    beats and samples per beat, so a whole frame can come out a hair below
    itself: that hair must not cost a frame. */
int32_t storedFrameOf (double position, int32_t n) noexcept
{
    // 47999.9999999 becomes frame 48000, which wraps to 0 in a loop of 48000 frames.
    return wrapIndex ((int64_t) std::floor (position + 1e-6), n);
}
} // namespace

void SampleVoice::prepareRenderedLoop() noexcept
{
    renderedLoop.reset();
    nextRenderedLoop.reset();
    returningLoop.reset();
    parkedRequest = {};
    requestParked = false;
    currentKey = {};
    stableFrames = 0;
    stableThreshold = std::max (1, (int) (deviceRate * 0.25));
    requested = false;
    keyGeneration = 0;
    renderedIndex = 0;
    crossfadeLength = crossfadeFrames ((uint32_t) std::lround (deviceRate));
    // One entry more than the length, because crossfadePos runs from 0 up to and including
    // crossfadeLength.
    for (auto* v : { &defaultRenderedCurve, &defaultLiveCurve, &fittedRenderedCurve, &fittedLiveCurve })
        v->assign ((size_t) crossfadeLength + 1, 0.0f);
    crossfadeCurves (0.0f, crossfadeLength, defaultRenderedCurve.data(), defaultLiveCurve.data());
    loopNote = false;
    freshStretcher = false;
    // Has to follow the assign calls: it stores pointers into the default curves, and assigning
    // may move their memory.
    resetRenderedPlayback();
}

// Puts playback wholly on the live side but keeps renderedLoop, so the copy can be used again. A
// countdown of -1 means no crossfade start is due in this block.
void SampleVoice::resetRenderedPlayback() noexcept
{
    renderedCurve = defaultRenderedCurve.data();
    liveCurve = defaultLiveCurve.data();
    crossfadePos = crossfadeDir = keepAlive = preDelay = nudge = nudgeStep = 0;
    armed = false;
    countdown = -1;
}

LoopRenderKey SampleVoice::keyNow() const noexcept
{
    LoopRenderKey k;
    k.sampleId = sample.get();
    k.regionStart = regionStart;
    k.regionEnd = regionEnd;
    k.deviceRate = (uint32_t) std::lround (deviceRate);
    k.settings = settings;
    k.fadeInMs = fadeInMs;
    k.fadeOutMs = fadeOutMs;
    k.loopFadePoint = loopFadePoint;
    k.loopFadeLength = loopFadeLength;
    return k;
}

// The slot, a loop note and a slice are not part of the key, so matching keys cannot rule them
// out; this check does.
bool SampleVoice::cacheable (const PlayerState& ps) const noexcept
{
    return ps.preRenderAllowed && ps.preRenderBusy && loopMode && sample != nullptr
        && settings.engine != EnginePitch && activeSlot == 0 && ! loopNote && sliceIndex < 0;
}

bool SampleVoice::renderedTakesPart() const noexcept
{
    // An armed copy takes part while still silent, because readRendered has to run to work off its
    // countdown.
    return renderedLoop != nullptr && ! renderedLoop->left.empty()
        && (crossfadePos > 0 || crossfadeDir != 0 || armed || keepAlive > 0 || preDelay > 0);
}

bool SampleVoice::renderedAlone() const noexcept
{
    return renderedTakesPart() && crossfadePos == crossfadeLength && crossfadeDir == 0 && keepAlive == 0;
}

// Maps a transport position to a fractional frame of the copy, counted from anchorBeat. With N = b
// = 96000 and 24000 samples per beat, 5 beats after the anchor leave a phase of 1 beat, which is
// frame 24000.
double SampleVoice::renderedIndexAt (Transport& transport, int64_t at) const noexcept
{
    if (renderedLoop == nullptr || renderedLoop->left.empty())
        return 0.0;
    const double N = (double) renderedLoop->left.size();
    const double b = renderedLoop->outputLength;
    const double s = transport.samplesPerBeat();
    // Written as negated comparisons so that a NaN is turned away too.
    if (! (b > 0.0) || ! (s > 0.0))
        return 0.0;
    double phase = std::fmod (transport.beatAt (at) - anchorBeat, b / s);
    if (phase < 0.0)
        phase += b / s;
    double o = phase * s - (N - b);
    if (o < 0.0)
        o += N;
    // Happens when outputLength exceeds the stored frames: with N = 96000 and b = 96000.5, a phase
    // of 95999.8 frames gives 96000.3 and wraps to 0.3.
    if (o >= N)
        o -= N;
    return o;
}

// Gives a loop away without freeing it where possible: first to the retired ring, then to the
// single parking place returningLoop. The fallbacks count on a refused push leaving the loop in
// the caller's pointer. False means it had to be freed.
bool SampleVoice::returnLoop (PlayerState& ps, RenderedLoopPtr& loop) noexcept
{
    if (loop == nullptr || ps.retiredLoops.push (std::move (loop)))
        return true;
    if (returningLoop == nullptr)
    {
        returningLoop = std::move (loop);
        return true;
    }
    loop.reset(); // every return place is full: freed here, the one exception
    return false;
}

void SampleVoice::restartLiveInPhase (PlayerState& ps, Transport& transport, int64_t at) noexcept
{
    // A stretcher that is already fresh is used as it is; otherwise a provisioned one is taken,
    // and resetting the present one is the last resort.
    if (! freshStretcher && ! takeProvisionedStretcher (ps, mainFormat))
        resetStretcher();
    readPos = alignToLatency ((int32_t) lockedPosition (transport, at));
}

void SampleVoice::updateRenderedLoop (PlayerState& ps, Transport& transport, int frames) noexcept
{
    if (defaultRenderedCurve.empty())
        return; // not prepared

    if (returningLoop != nullptr)
        ps.retiredLoops.push (std::move (returningLoop)); // stays when the ring is full
    // A parked request may belong to an earlier key by now; it still carries the generation it was
    // made for.
    if (requestParked && ps.renderRequests.push (std::move (parkedRequest)))
    {
        requestParked = false;
        parkedRequest = {};
    }

    const LoopRenderKey key = keyNow();
    if (! key.sameKey (currentKey))
    {
        currentKey = key;
        ++keyGeneration;
        // The block that sees the change counts as zero, so the quarter second runs from the start
        // of that block.
        stableFrames = 0;
        requested = false;
        ps.renderGeneration = keyGeneration;
    }
    else
    {
        stableFrames
            = (int32_t) std::min<int64_t> (kStableCap, (int64_t) stableFrames + std::max (0, frames));
    }

    // Stops as soon as the parking place is taken, so each popped loop still has somewhere to go
    // without being freed. A newer fitting loop displaces one that was still waiting.
    for (RenderedLoopPtr got; returningLoop == nullptr && ps.renderedLoops.pop (got);)
    {
        RenderedLoopPtr back;
        if (got->key.sameKey (currentKey))
        {
            back = std::move (nextRenderedLoop);
            nextRenderedLoop = std::move (got);
        }
        else
        {
            back = std::move (got);
        }
        if (! returnLoop (ps, back))
            break;
    }

    // A waiting loop takes over while the rendered loop has no part.
    if (nextRenderedLoop != nullptr && crossfadePos == 0 && crossfadeDir == 0 && keepAlive == 0
        && returningLoop == nullptr && returnLoop (ps, renderedLoop))
    {
        // returnLoop stands last in the condition because it gives the old loop away. The curves
        // return to the defaults, as the fitted ones were shaped for that old loop.
        renderedLoop = std::move (nextRenderedLoop);
        renderedCurve = defaultRenderedCurve.data();
        liveCurve = defaultLiveCurve.data();
    }

    const bool worth = cacheable (ps) && currentKey.renderable();
    const bool usable = worth && renderedLoop != nullptr && ! renderedLoop->left.empty()
        && renderedLoop->key.sameKey (currentKey);
    const int64_t blockStart = transport.getPosition();
    if (usable)
    {
        const auto N = (int32_t) renderedLoop->left.size();
        // A copy already in play, or on its way out, is left to finish. If the settings fit again
        // during the way back, the copy is armed anew once crossfadePos has reached 0.
        if (crossfadePos > 0 || crossfadeDir != 0 || keepAlive > 0 || preDelay > 0 || ! playing || ! gate
            || ! transport.isPlaying())
        {
            armed = false;
            countdown = -1;
        }
        else
        {
            armed = true;
            countdown = -1;
            // The index is set afresh in each armed block, so tempo changes and transport jumps
            // before the bar leave no error behind.
            renderedIndex = storedFrameOf (renderedIndexAt (transport, blockStart), N);
            const int64_t bar = transport.sampleAtBar (transport.nextBarAt (blockStart));
            // With 512-frame blocks, a block starting at 95776 and a bar at 96000 give a countdown
            // of 224.
            if (bar - blockStart < frames)
                countdown = (int32_t) (bar - blockStart);
            if (countdown == 0)
            {
                armed = false;
                startRenderedCrossfade (+1);
            }
        }
    }
    else
    {
        armed = false;
        if (crossfadePos > 0 || crossfadeDir != 0 || keepAlive > 0 || preDelay > 0)
        {
            if (! playing)
            {
                resetRenderedPlayback();
            }
            else if (preDelay > 0)
            {
                // Nothing of the copy has been heard yet, so the live stretcher can take over at
                // once under a short fade-in.
                resetRenderedPlayback();
                restartLiveInPhase (ps, transport, blockStart);
                fadeInLength = fadeInLeft = kStartFade;
            }
            else if (crossfadeDir <= 0 && (crossfadePos == crossfadeLength || keepAlive > 0))
            {
                // The live stretcher starts ahead of time, so it is running
                // when the crossfade back to it begins.
                if (keepAlive == 0)
                {
                    restartLiveInPhase (ps, transport, blockStart);
                    // The copy goes on alone for the stretcher's latency plus one crossfade
                    // length, counted down in readRendered. Latency 0 and a 480-frame crossfade
                    // give 480 frames.
                    keepAlive = std::max (0, active != nullptr ? active->latency() : 0) + crossfadeLength;
                }
            }
            else
            {
                // Turns a crossfade round where it stands. The live side has not been put to rest
                // yet, and position and curves stay, so the gains do not jump.
                crossfadeDir = -1;
            }
        }
        countdown = -1;
    }

    if (renderedLoop != nullptr && ! renderedLoop->left.empty() && crossfadePos == crossfadeLength
        && crossfadeDir == 0 && keepAlive == 0 && preDelay == 0 && gate && playing && transport.isPlaying())
    {
        const auto N = (int32_t) renderedLoop->left.size();
        const double expected = renderedIndexAt (transport, blockStart);
        // Takes the shorter way round the loop: with N = 96000, index 95999 and expected 1, the
        // raw difference of -95998 becomes 2.
        double d = std::fmod (expected - (double) renderedIndex, (double) N);
        if (d > N / 2.0)
            d -= N;
        else if (d < -N / 2.0)
            d += N;
        if (std::abs (d) > kJumpFrames)
        {
            // The tail is captured while renderedIndex still holds the old place; the jump follows
            // under a fade-in.
            if (isSounding())
                captureTail();
            nudge = nudgeStep = 0;
            fadeInLength = fadeInLeft = kStartFade;
            // Corrects one frame at a time. Starting only above half a frame stops it from
            // hunting: a drift of 0.7 becomes -0.3 and rests.
            renderedIndex = storedFrameOf (expected, N);
        }
        else if (nudge == 0 && std::abs (d) > 0.5)
        {
            nudge = d > 0.0 ? 1 : -1;
            nudgeStep = 0;
        }
    }

    if (worth && ! usable && ! (nextRenderedLoop != nullptr && nextRenderedLoop->key.sameKey (currentKey))
        && ! requested && ! requestParked && playing && gate && stableFrames >= stableThreshold)
    {
        LoopRenderRequest q;
        static_cast<LoopRenderKey&> (q) = currentKey;
        q.sample = sample;
        q.generation = keyGeneration;
        // As with loops, a refused push has to leave q intact, because it is parked right after.
        if (! ps.renderRequests.push (std::move (q)))
        {
            parkedRequest = std::move (q);
            requestParked = true;
        }
        // Set for a parked request as well, which keeps it to one request per key.
        requested = true;
    }

    // True while the mix stands fully on the copy and no way back has begun; a running pre-delay
    // counts too.
    ps.renderPending = playing && crossfadePos == crossfadeLength && crossfadeDir == 0 && keepAlive == 0;
}

// Takes the live frame in l and r and replaces it with the mix. Needs a non-empty renderedLoop,
// and one call per output frame, since all its counters advance by one each time.
void SampleVoice::readRendered (float& l, float& r) noexcept
{
    if (preDelay > 0)
    {
        // The call that reaches zero is still silent, so a pre-delay of 100 mutes frames 0 to 99
        // and the copy starts on frame 100. renderedIndex stands still meanwhile.
        if (--preDelay == 0)
            fadeInLength = fadeInLeft = kStartFade;
        l = r = 0.0f;
        return;
    }
    const auto& loop = *renderedLoop;
    const auto N = (int32_t) loop.left.size();
    float rl = 0.0f, rr = 0.0f;
    if (crossfadePos > 0 || crossfadeDir > 0)
    {
        rl = loop.left[(size_t) renderedIndex];
        rr = loop.right[(size_t) renderedIndex];
        if (nudge != 0)
        {
            const auto j = (size_t) wrapIndex ((int64_t) renderedIndex + nudge, N);
            // Blends towards the neighbouring frame: half of each at step 48, and after step 96
            // the index itself moves by one.
            const float w = (float) nudgeStep / (float) kNudgeFrames;
            rl += (loop.left[j] - rl) * w;
            rr += (loop.right[j] - rr) * w;
        }
    }
    if (nudge != 0 && ++nudgeStep >= kNudgeFrames)
    {
        renderedIndex = wrapIndex ((int64_t) renderedIndex + nudge, N);
        nudge = nudgeStep = 0;
    }
    // Advances even while the copy is only armed and unheard, which keeps it in phase for the bar.
    if (++renderedIndex >= N)
        renderedIndex = 0;
    // A countdown of 224 passes below zero on the 225th call, which is frame 224 of the block.
    if (armed && countdown >= 0 && --countdown < 0)
    {
        armed = false;
        startRenderedCrossfade (+1);
    }
    if (keepAlive > 0 && --keepAlive == 0)
        startRenderedCrossfade (-1);
    if (crossfadeDir != 0)
    {
        // Moves before the mix, so the frame that starts a crossfade is already one step into it.
        crossfadePos += crossfadeDir;
        if (crossfadePos >= crossfadeLength)
        {
            crossfadePos = crossfadeLength;
            crossfadeDir = 0;
            clearRing(); // from here the live stretcher rests
        }
        else if (crossfadePos <= 0)
        {
            crossfadePos = 0;
            crossfadeDir = 0;
        }
    }
    l = renderedCurve[crossfadePos] * rl + liveCurve[crossfadePos] * l;
    r = renderedCurve[crossfadePos] * rr + liveCurve[crossfadePos] * r;
}

// Shapes both gain curves by how alike the two signals are. The curves are read by position, so
// the direction only sets which way crossfadePos moves.
void SampleVoice::startRenderedCrossfade (int direction) noexcept
{
    crossfadeDir = direction;
    // The correlation that shapes the crossfade reads the frames it fades.
    // Beside an ahead stream a fill moves at most a block (a copy from the
    // stream, or the callback's stretcher kept within a block of what is
    // heard), so small blocks take as many as the crossfade needs.
    const int rounds
        = aheadState != AheadOff ? std::max (kFillRounds, crossfadeLength / std::max (1, blockSize) + 2) : kFillRounds;
    // With a 480-frame crossfade and blocks of 64, an ahead stream gets 480 / 64 + 2 = 9 rounds
    // instead of 4.
    for (int k = 0; k < rounds && ringCount < crossfadeLength; ++k)
        fill();
    const int c = std::min (ringCount, crossfadeLength);
    const auto& loop = *renderedLoop;
    const auto N = (int32_t) loop.left.size();
    double num = 0.0, er = 0.0, el = 0.0;
    for (int i = 0; i < c; ++i)
    {
        const auto q = (size_t) ((ringRead + i) & (kRingSize - 1));
        const auto j = (size_t) wrapIndex ((int64_t) renderedIndex + i, N);
        const double rL = loop.left[j], rR = loop.right[j], lL = ringLeft[q], lR = ringRight[q];
        num += rL * lL + rR * lR;
        er += rL * rL + rR * rR;
        el += lL * lL + lR * lR;
    }
    // Normalised to -1 to 1, where 1 means the same waveform. Silence on either side, or an empty
    // ring, gives 0 and avoids dividing by zero.
    const double rho = (er > 0.0 && el > 0.0) ? num / std::sqrt (er * el) : 0.0;
    crossfadeCurves ((float) rho, crossfadeLength, fittedRenderedCurve.data(), fittedLiveCurve.data());
    renderedCurve = fittedRenderedCurve.data();
    liveCurve = fittedLiveCurve.data();
}

// Returns false when no fitting copy is at hand, with nothing changed. It compares with keyNow, as
// currentKey may date from the last block. anchorBeat has to be set beforehand, because
// renderedIndexAt counts from it.
bool SampleVoice::startFromRendered (
    PlayerState& ps, Transport& transport, double anchor, int64_t at) noexcept
{
    if (renderedLoop == nullptr || renderedLoop->left.empty() || ! cacheable (ps)
        || ! renderedLoop->key.sameKey (keyNow()))
        return false;
    // A copy that is still heard is kept as a tail before the reset below wipes its playback
    // state.
    if (isSounding() && (crossfadePos > 0 || keepAlive > 0))
        captureTail();
    resetRenderedPlayback();
    crossfadePos = crossfadeLength;
    clearRing();
    const int64_t launch = transport.sampleAtBeat (anchor);
    if (at < launch)
    {
        preDelay = (int32_t) std::min<int64_t> (launch - at, kStableCap);
        renderedIndex = 0;
        fadeInLeft = 0; // the fade-in comes when the pre-delay ends
    }
    else
    {
        renderedIndex = storedFrameOf (renderedIndexAt (transport, at), (int32_t) renderedLoop->left.size());
        fadeInLength = fadeInLeft = kStartFade;
    }
    return true;
}
} // namespace kobu
