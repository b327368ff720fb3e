/*
 * Turns note events and patch settings into stereo audio, one block at a time. The render call
 * works out the block's parameters, splits the block at the event offsets, renders the voices in
 * between and lays the chorus over their sum. Slots below kPlayable take notes, mono using slot 0,
 * while slots 8 and 9 hold cut-off voices as they fade. Voices read the shared BlockParams, so it
 * is filled before a note starts. The prepare call must come first, as it sizes the chorus lines.
 */
#include "kobu/synth/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kobu::synth
{
namespace
{
// Cycle lengths in beats of LFO2's synced divisions, "4 BAR" .. "1/32".
constexpr double kDivisionBeats[13] = { 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25,
                                        1.0 / 6.0, 0.125 };
constexpr double kTwoPi = 6.28318530717958647692;

// Rounds 50 ms plus 4 samples up to a power of two, so that an index wraps with a mask of length -
// 1. At 48000 Hz the need is 2404 and the length 4096.
int chorusLength (double sampleRate) noexcept
{
    const int need = 4 + (int) std::floor (0.05 * sampleRate);
    int length = 1;
    while (length < need)
        length <<= 1;
    return length;
}
} // namespace

// Allocates the chorus lines, so it belongs outside the audio callback. The wavetable pointer is
// kept, not owned, and must stay valid while the engine renders.
void SynthEngine::prepare (double rate, int, const WavetableStore* wavetables)
{
    store = wavetables;
    sampleRate = rate > 0.0 ? rate : 48000.0;
    for (auto& v : voices)
        v.reset();
    heldCount = 0;
    primed = lastPoly = resetCountSeen = notePlayed = false;
    lastResetCount = 0;
    lastNote = 0.0f;
    noteCounter = 0;
    lfo2FreePhase = beatCounter = 0.0;
    block = BlockParams();
    std::fill (std::begin (saved), std::end (saved), 0.0f);
    const int length = chorusLength (sampleRate);
    chorusLeft.assign ((size_t) length, 0.0f);
    chorusRight.assign ((size_t) length, 0.0f);
    chorusMask = length - 1;
    chorusWrite = 0;
    chorusPhase = 0.0;
    transposeNow = false;
}

bool SynthEngine::anySounding() const noexcept
{
    for (const auto& v : voices)
        if (! v.isOff())
            return true;
    return false;
}

void SynthEngine::silenceAll() noexcept
{
    for (auto& v : voices)
        v.fadeOut (kFadeSamples);
    heldCount = 0;
}

void SynthEngine::releaseAll() noexcept
{
    for (int i = 0; i < kPlayable; ++i)
        if (! voices[i].isOff())
            voices[i].release();
    heldCount = 0;
}

// Overwrites left and right. Events must come in offset order: one that lies before the point
// already rendered is applied late, at that point. With n 256 and events at 0 and 100, the voices
// render samples 0 to 99, then 100 to 255.
void SynthEngine::render (Patch& patch, const SynthInputs& in, const SynthEvent* events, int count, float* left,
                          float* right, int n) noexcept
{
    if (n > 0)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
    }
    patch.adoptSnapOnAudioThread();
    if (store == nullptr || n < 1)
    {
        transposeNow = false;
        return;
    }

    // Measured before the events are handled, so a note that starts from silence gets new settings
    // at once, without a ramp from the old ones.
    const bool silent = ! anySounding();
    updateParams (patch, in, n, silent);

    block.maxUnison = in.poly ? 4 : 7;
    if (in.poly != lastPoly)
    {
        releaseAll();
        lastPoly = in.poly;
    }
    // The first count after prepare is only a baseline. Without this, a count already at 5 would
    // differ from the initial 0 and release every note.
    if (! resetCountSeen)
    {
        lastResetCount = in.voiceResetCount;
        resetCountSeen = true;
    }
    else if (in.voiceResetCount != lastResetCount)
    {
        releaseAll();
        lastResetCount = in.voiceResetCount;
    }

    int done = 0;
    for (int i = 0; i < count; ++i)
    {
        const int o = std::clamp ((int) events[i].offset, 0, n - 1);
        if (o > done)
        {
            renderVoices (left, right, done, o);
            done = o;
        }
        handleEvent (events[i], in.poly);
    }
    renderVoices (left, right, done, n);

    applyChorus (left, right, n);

    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += std::abs (left[i]) + std::abs (right[i]);
    if (! std::isfinite (sum))
        clearAfterFault (left, right, n);
}

// Non-finite values would live on in the voices and the chorus history, so both are wiped with the
// output. The next block then counts as silent, and updateParams takes prev from now, not from
// saved, which may hold the bad number.
void SynthEngine::clearAfterFault (float* left, float* right, int n) noexcept
{
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);
    for (auto& v : voices)
        v.reset();
    heldCount = 0;
    std::fill (chorusLeft.begin(), chorusLeft.end(), 0.0f);
    std::fill (chorusRight.begin(), chorusRight.end(), 0.0f);
}

// Fills block for the next n samples. Values advance first, macros then write over their targets,
// and the result goes into saved last, so that a routed parameter ramps between its routed values.
void SynthEngine::updateParams (Patch& patch, const SynthInputs& in, int n, bool silent) noexcept
{
    // A silent synth takes new settings at once.
    if (silent)
        for (auto& v : patch.values)
            v.snap();
    for (int id = 0; id < kParamCount; ++id)
        if (! isIntegerParam (id))
            patch.values[id].retarget (n);

    block.frames = std::max (n, 1);
    block.sampleRate = (float) sampleRate;
    for (int id = 0; id < kParamCount; ++id)
    {
        if (isIntegerParam (id))
        {
            block.choices[id] = (int32_t) clampParam (id, (float) patch.choices[id].load());
            block.now[id] = (float) block.choices[id];
        }
        else
            block.now[id] = patch.values[id].follower;
    }

    for (int m = 0; m < kMacros; ++m)
    {
        const float v = block.now[kFirstMacroParam + m];
        for (int r = 0; r < kRoutesPerMacro; ++r)
        {
            // Routes run in macro order, so where two share a target the later one wins.
            const MacroRoute route = patch.routes[m][r].load();
            if (! isRoutable (route.target))
                continue;
            const float mapped = mapRoute (route, v);
            if (isIntegerParam (route.target))
                block.choices[route.target] = (int32_t) mapped;
            else
                block.now[route.target] = mapped;
        }
    }

    // With nothing sounding, or in the first block after prepare, each ramp starts at its end
    // value.
    const bool fresh = silent || ! primed;
    if (fresh)
        std::copy (std::begin (block.now), std::end (block.now), std::begin (block.prev));
    else
        std::copy (std::begin (saved), std::end (saved), std::begin (block.prev));
    std::copy (std::begin (block.now), std::end (block.now), std::begin (saved));
    primed = true;

    const float pitchBefore = block.pitchNow;
    block.pitchNow = in.pitchOffset;
    block.pitchPrev = (fresh || transposeNow) ? block.pitchNow : pitchBefore;
    transposeNow = false;

    using namespace param;
    if (block.choices[l2Sync] == 0)
    {
        block.lfo2Phase0 = lfo2FreePhase;
        block.lfo2Step = (double) block.now[l2Rate] / sampleRate;
        lfo2FreePhase += (double) n * block.lfo2Step;
    }
    else
    {
        const double w = kDivisionBeats[std::clamp (block.choices[l2Div], 0, 12)];
        const double spb = std::max (1.0, in.samplesPerBeat);
        // While playing, the phase follows the incoming beat, so a jump in the song moves the LFO
        // too. Stopped, it runs on from beatCounter, which each synced block leaves at its own
        // end. Beat 3 with division 3, two beats long, gives phase 1.5.
        const double b = in.playing ? in.beat : beatCounter;
        beatCounter = b + (double) n / spb;
        block.lfo2Phase0 = b / w;
        block.lfo2Step = 1.0 / (spb * w);
    }
}

// Closes the gap in place and keeps the order, since the last entry is the note mono falls back
// to. Removing 4 from 0, 4, 7 leaves 0, 7.
void SynthEngine::removeHeld (int32_t note) noexcept
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (held[i].note != note)
            held[kept++] = held[i];
    heldCount = kept;
}

// In poly, releases every held voice on this pitch. In mono the note leaves the held list first.
// If it was the one sounding, the voice slides to the newest note still held, or is released when
// none is left.
void SynthEngine::noteOff (const SynthEvent& e, bool poly) noexcept
{
    if (poly)
    {
        for (int i = 0; i < kPlayable; ++i)
        {
            auto& v = voices[i];
            if (! v.isOff() && v.held && v.note == e.pitch)
                v.release();
        }
        return;
    }
    removeHeld (e.pitch);
    auto& v = voices[0];
    if (v.isOff() || v.isFading() || ! v.held || v.note != e.pitch)
        return;
    if (heldCount > 0)
    {
        const auto& to = held[heldCount - 1];
        const float slide = block.now[param::vSlide];
        v.legatoTo (to.note, to.live != 0, slide > 0.0f ? slide : block.now[param::vGlide]);
        lastNote = (float) to.note;
    }
    else
        v.release();
}

// Ends the notes that were not live and keeps the others. A mono voice on a live note carries on;
// any other glides to the newest live note still held.
void SynthEngine::releasePart (bool poly) noexcept
{
    if (poly)
    {
        for (int i = 0; i < kPlayable; ++i)
        {
            auto& v = voices[i];
            if (! v.isOff() && v.held && ! v.live)
                v.release();
        }
        return;
    }
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (held[i].live != 0)
            held[kept++] = held[i];
    heldCount = kept;
    auto& v = voices[0];
    if (v.isOff() || ! v.held || v.live)
        return;
    if (heldCount > 0)
    {
        const auto& to = held[heldCount - 1];
        v.legatoTo (to.note, to.live != 0, block.now[param::vGlide]);
        lastNote = (float) to.note;
    }
    else
        v.release();
}

void SynthEngine::handleEvent (const SynthEvent& e, bool poly) noexcept
{
    switch (e.kind)
    {
        case InstrumentEvent::NoteOff: noteOff (e, poly); break;
        case InstrumentEvent::Release: releasePart (poly); break;
        case InstrumentEvent::Stop: silenceAll(); break;
        case InstrumentEvent::NoteOn:
            if (e.pitch < -72 || e.pitch > 72)
                break;
            if (poly)
                noteOnPoly (e);
            else
                noteOnMono (e);
            break;
        default: break;
    }
}

// Looks for a slot in three steps: a voice already on this pitch, an empty slot, then a steal. A
// released voice that still rings counts for the first step; a fading one does not.
void SynthEngine::noteOnPoly (const SynthEvent& e) noexcept
{
    using namespace param;
    const float glideMs = block.now[vGlide];
    bool anyHeld = false;
    for (int i = 0; i < kPlayable; ++i)
        anyHeld = anyHeld || (! voices[i].isOff() && voices[i].held);
    // Unless vLegato is 0, a glide also needs another held note. This is settled before the new
    // note takes a slot, or it could count itself.
    const bool glide = glideMs > 0.0f && notePlayed && (block.choices[vLegato] == 0 || anyHeld);
    const float from = lastNote;
    notePlayed = true;
    lastNote = (float) e.pitch;

    for (int i = 0; i < kPlayable; ++i)
    {
        auto& v = voices[i];
        if (v.isOff() || v.isFading() || v.note != e.pitch)
            continue;
        // A running voice is struck again only if neither oscillator has its reset on. Otherwise
        // the old sound fades in a tail slot while a new voice starts here.
        if (block.choices[o1Reset] == 0 && block.choices[o2Reset] == 0)
        {
            ++noteCounter;
            v.retrigger (e.pitch, e.velocity, e.live != 0, 0.0f, noteCounter);
        }
        else
        {
            moveToTail (i);
            startVoice (i, e, glide, from, glideMs);
        }
        return;
    }

    for (int i = 0; i < kPlayable; ++i)
        if (voices[i].isOff())
        {
            startVoice (i, e, glide, from, glideMs);
            return;
        }

    // Steal: fading voices first, then released ones, then any; the oldest.
    auto pick = [&] (auto&& candidate) {
        int best = -1;
        for (int i = 0; i < kPlayable; ++i)
            if (candidate (voices[i]) && (best < 0 || voices[i].age < voices[best].age))
                best = i;
        return best;
    };
    int slot = pick ([] (const SynthVoice& v) { return v.isFading(); });
    if (slot < 0)
        slot = pick ([] (const SynthVoice& v) { return ! v.held; });
    if (slot < 0)
        slot = pick ([] (const SynthVoice&) { return true; });
    moveToTail (slot);
    startVoice (slot, e, glide, from, glideMs);
}

// The held list runs from oldest to newest. A repeated pitch is taken out before heldBefore is
// read, so striking the only held note again counts as a separate note, not an overlap.
void SynthEngine::noteOnMono (const SynthEvent& e) noexcept
{
    using namespace param;
    removeHeld (e.pitch);
    const bool heldBefore = heldCount > 0;
    if (heldCount == kHeld)
    {
        std::copy (held + 1, held + kHeld, held);
        --heldCount;
    }
    held[heldCount++] = { e.pitch, e.velocity, e.live != 0 ? 1 : 0 };

    float glideMs = block.now[vGlide];
    auto& v = voices[0];
    if (! v.isOff() && ! v.isFading() && v.held && heldBefore)
    {
        // Overlapping notes slide and never restart the envelopes.
        const float slide = block.now[vSlide];
        v.legatoTo (e.pitch, e.live != 0, slide > 0.0f ? slide : glideMs);
        lastNote = (float) e.pitch;
        return;
    }

    if (block.choices[vLegato] == 1)
        glideMs = 0.0f;
    if (v.isOff() || v.isFading())
    {
        moveToTail (0);
        startVoice (0, e, glideMs > 0.0f && notePlayed, lastNote, glideMs);
    }
    else if (block.choices[o1Reset] == 0 && block.choices[o2Reset] == 0)
    {
        ++noteCounter;
        v.retrigger (e.pitch, e.velocity, e.live != 0, glideMs, noteCounter);
    }
    else
    {
        // The pitch sounding now, perhaps mid-glide, must be read before moveToTail resets the
        // slot.
        const float from = v.pitch;
        moveToTail (0);
        startVoice (0, e, glideMs > 0.0f, from, glideMs);
    }
    notePlayed = true;
    lastNote = (float) e.pitch;
}

// Derives the seed from noteCounter alone, so the same run of notes gets the same seeds after
// prepare. The counter also serves as the voice's age, where smaller means older.
void SynthEngine::startVoice (int slot, const SynthEvent& e, bool glide, float from, float glideMs) noexcept
{
    ++noteCounter;
    uint64_t x = 0x632BE59BD9B4E019ull + noteCounter * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    const uint32_t seed = (uint32_t) x ^ (uint32_t) (x >> 32);
    voices[slot].start (e.pitch, e.velocity, e.live != 0, seed, from, glide, glideMs, block, noteCounter);
}

// Copies the whole voice, so the fade carries on from its present state, then frees the slot. If
// both tails are busy, the one nearer its end is cut: with 220 samples left in slot 8 and 230 in
// slot 9, slot 8 is replaced.
void SynthEngine::moveToTail (int slot) noexcept
{
    if (voices[slot].isOff())
        return;
    int tail;
    if (voices[8].isOff())
        tail = 8;
    else if (voices[9].isOff())
        tail = 9;
    else
        tail = voices[9].fadeLeft < voices[8].fadeLeft ? 9 : 8;
    voices[tail] = voices[slot];
    voices[tail].fadeOut (kFadeSamples);
    voices[slot].reset();
}

void SynthEngine::renderVoices (float* left, float* right, int from, int to) noexcept
{
    if (to <= from)
        return;
    // Sounding voices render two at a time, in slot order, so every sample
    // still takes the voices' terms in that order.
    SynthVoice* waiting = nullptr;
    for (auto& v : voices)
    {
        if (v.isOff())
            continue;
        if (waiting == nullptr)
            waiting = &v;
        else
        {
            SynthVoice::renderPair (*waiting, v, block, *store, left, right, from, to);
            waiting = nullptr;
        }
    }
    if (waiting != nullptr)
        waiting->render (block, *store, left, right, from, to);
}

void SynthEngine::applyChorus (float* left, float* right, int n) noexcept
{
    using namespace param;
    const float a = block.prev[fxChorus];
    const float b = block.now[fxChorus];
    float* lineL = chorusLeft.data();
    float* lineR = chorusRight.data();
    if (! (a > 0.0f || b > 0.0f))
    {
        // Keep the lines filled so the chorus starts with a full history.
        for (int i = 0; i < n; ++i)
        {
            lineL[chorusWrite] = left[i];
            lineR[chorusWrite] = right[i];
            chorusWrite = (chorusWrite + 1) & chorusMask;
        }
        return;
    }

    // At 48000 Hz the base delay is 576 samples and a depth of 1 swings it by 288, so the taps lie
    // 288 to 864 samples back, inside the line of 4096.
    const double depth = (double) block.now[fxCdepth] * 0.006 * sampleRate;
    const double baseDelay = 0.012 * sampleRate;
    const double phaseStep = (double) block.now[fxCrate] / sampleRate;
    auto tap = [&] (const float* line, double pos) {
        // The floor from a truncation: the same value, without the library's
        // general case on the audio thread's hottest loop.
        auto whole = (int64_t) pos;
        // Truncation goes towards zero, so a negative position needs one less: -1.25 gives -1,
        // then -2 with t at 0.75. The mask wraps -2 to 4094 in a line of 4096.
        whole -= (double) whole > pos ? 1 : 0;
        const float t = (float) (pos - (double) whole);
        const int i0 = (int) (whole & chorusMask);
        const int i1 = (i0 + 1) & chorusMask;
        return line[i0] + (line[i1] - line[i0]) * t;
    };
    // The LFO's sine and cosine turn by one phase step a sample: a rotation,
    // started from the block's first phase, so the error of the turns (below
    // 1e-13 over a block) never builds up from block to block.
    double sine = std::sin (kTwoPi * chorusPhase), cosine = std::cos (kTwoPi * chorusPhase);
    const double turnSine = std::sin (kTwoPi * phaseStep), turnCosine = std::cos (kTwoPi * phaseStep);
    for (int i = 0; i < n; ++i)
    {
        lineL[chorusWrite] = left[i];
        lineR[chorusWrite] = right[i];
        const float tapL = tap (lineL, (double) chorusWrite - (sine * depth + baseDelay));
        const float tapR = tap (lineR, (double) chorusWrite - (cosine * depth + baseDelay));
        const double turned = sine * turnCosine + cosine * turnSine;
        cosine = cosine * turnCosine - sine * turnSine;
        sine = turned;
        chorusPhase += phaseStep;
        if (chorusPhase >= 1.0)
            chorusPhase -= 1.0;
        // Ramps the mix so that b is met at the next block's start. The half makes full chorus
        // equal parts dry and delayed. From 0 to 1 over 256 samples, c is 0.25 at sample 128.
        const float c = (a + (b - a) * (float) i / (float) n) * 0.5f;
        left[i] += (tapL - left[i]) * c;
        right[i] += (tapR - right[i]) * c;
        chorusWrite = (chorusWrite + 1) & chorusMask;
    }
}

// Plays the notes on an engine of its own and returns the largest absolute sample. They are struck
// in the first block and not released. It allocates, so keep it off the audio thread. No notes, or
// a time or rate not above zero, gives 0.
float heldNotesPeak (const Preset& preset, const std::vector<HeldNote>& notes, double seconds, double sampleRate)
{
    if (notes.empty() || ! (seconds > 0.0) || ! (sampleRate > 0.0))
        return 0.0f;
    constexpr int kBlock = 512;
    auto patch = std::make_unique<Patch>();
    applyPresetToPatch (*patch, preset, true);
    auto synth = std::make_unique<SynthEngine>();
    synth->prepare (sampleRate, kBlock, &wavetableBanks());

    SynthInputs in;
    in.poly = preset.poly;
    in.samplesPerBeat = sampleRate / 2.0;
    std::vector<SynthEvent> strike;
    for (const auto& note : notes)
    {
        // More notes than this would steal voices in poly or slide away from the first in mono.
        if ((int) strike.size() >= (preset.poly ? SynthEngine::kPlayable : 1))
            break;
        SynthEvent on;
        on.kind = SynthEvent::NoteOn;
        on.pitch = note.note;
        on.velocity = std::clamp (note.velocity, 0.0f, 1.0f);
        strike.push_back (on);
    }

    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);
    // Capped at 30 seconds. One second at 48000 Hz takes 93 full blocks and a last one of 384
    // samples.
    const auto total = (int64_t) std::ceil (std::min (seconds, 30.0) * sampleRate);
    float peak = 0.0f;
    for (int64_t done = 0; done < total; done += kBlock)
    {
        const int n = (int) std::min<int64_t> (kBlock, total - done);
        synth->render (*patch, in, done == 0 ? strike.data() : nullptr, done == 0 ? (int) strike.size() : 0, left.data(),
                       right.data(), n);
        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
    }
    return peak;
}
} // namespace kobu::synth
