/*
 * Records two kinds of take against the transport's bar grid: audio frames of a strip and MIDI
 * notes measured in beats. For audio, arm() and requestStop() only leave requests; process() picks
 * them up at the start of a block, goes from Armed to Recording, copies frames and publishes the
 * finished take through the ready flag to takeAudio(). For notes, a mutex guards the take:
 * process() decides when it starts and ends, noteOn() and noteOff() fill it, and takeNotes() hands
 * it over once. Both plan in bars and work out the end sample again as they run, so the end
 * follows a tempo change.
 */
#include "kobu/Recorders.h"

#include "kobu/Transport.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
// --- strip take recorder -----------------------------------------------------------

void TakeRecorder::prepare (double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The buffers get their full size here so that process() can record without allocating. They
    // are replaced in place, so this must not run at the same time as process() or takeAudio().
    capacityFrames = (int32_t) rate * kSeconds;
    left.assign ((size_t) capacityFrames, 0.0f);
    right.assign ((size_t) capacityFrames, 0.0f);
    // A take in progress is dropped by the next process(); only an idle recorder is cleared at
    // once below.
    resetRequest.store (1);
    if (stateNow == Idle)
    {
        ready.store (false);
        takeFrames = 0;
        countIn = 0;
    }
}

void TakeRecorder::arm (int newMode, int channelToRecord, int newBars) noexcept
{
    // A second call before the next block replaces the first, as there is one slot and no queue.
    requestedMode = newMode;
    requestedBars = newBars;
    armRequest.store (channelToRecord, std::memory_order_release); // written last; below 0 asks nothing
}

void TakeRecorder::requestStop (bool atBar) noexcept
{
    stopAtBar = atBar;
    stopRequest.store (1, std::memory_order_release);
}

void TakeRecorder::requestReset() noexcept
{
    resetRequest.store (1, std::memory_order_release);
    if (stateNow == Idle)
    {
        ready.store (false);
        takeFrames = 0;
        countIn = 0;
    }
}

// The start stays on the bar line without the latency, which process() adds by skipping frames.
// With bars at 0 the take is open, marked by an endSample of 0.
void TakeRecorder::planStart (Transport& transport, int64_t bar) noexcept
{
    startSample = transport.sampleAtBar (bar);
    if (bars > 0)
    {
        hasEnd = true;
        endBar = bar + bars;
        planEnd (transport);
    }
    else
    {
        hasEnd = false;
        endSample = 0;
        endBarAt = 0;
    }
}

// Keeps the bar line and the capture end apart. With bar 5 at sample 480,000 and a latency of
// 2,000, endBarAt is 480,000 and endSample 482,000.
void TakeRecorder::planEnd (Transport& transport) noexcept
{
    const int64_t at = transport.sampleAtBar (endBar);
    endBarAt = at;
    endSample = at + latencyCompensation.load();
}

void TakeRecorder::finish() noexcept
{
    // The length is stored before the release store of ready, so a reader that sees ready also
    // sees the length and the samples. A take without frames never becomes ready.
    takeFrames = captured;
    countIn = 0;
    stateNow = Idle;
    ready.store (captured > 0, std::memory_order_release);
}

void TakeRecorder::process (Transport& transport, int64_t p, const float* inL, const float* inR, int n) noexcept
{
    // Requests are handled in the order reset, arm, stop. An arm left after prepare() therefore
    // survives its reset, and a stop pending together with an arm cancels it.
    if (resetRequest.exchange (0, std::memory_order_acq_rel) != 0)
    {
        stateNow = Idle;
        ready.store (false);
        takeFrames = 0;
        countIn = 0;
        captured = 0;
    }

    const int32_t c = armRequest.exchange (-1, std::memory_order_acq_rel);
    if (c >= 0)
    {
        mode = requestedMode;
        bars = std::max (0, requestedBars.load());
        channel = c;
        ready.store (false);
        // Below 0 means not planned yet: with the transport stopped there is no bar to aim at
        // until it runs.
        startSample = -1;
        endSample = 0;
        hasEnd = false;
        endBarAt = 0;
        startCountSeen = transport.getStartCount();
        // From sample 100,000, in bar 1 at 96,000 samples a bar, the start is bar 2, or bar 3 when
        // mode 1 puts a count-in bar first.
        if (transport.isPlaying())
            planStart (transport, transport.barAt (p) + (mode == 1 ? 2 : 1));
        stateNow = Armed;
    }

    if (stopRequest.exchange (0, std::memory_order_acq_rel) != 0)
    {
        if (stateNow == Armed)
        {
            stateNow = Idle;
            countIn = 0;
        }
        else if (stateNow != Idle && stopAtBar && transport.isPlaying())
        {
            // Also gives an open take an end: a stop during bar 4 sets the end to the line of bar
            // 5.
            hasEnd = true;
            endBar = transport.barAt (p) + 1;
            planEnd (transport);
            stateNow = RecordingToBar;
        }
        else if (stateNow != Idle)
        {
            endBarAt = 0;
            finish();
        }
    }

    if (stateNow == Idle || n <= 0)
        return;
    if (hasEnd)
        planEnd (transport); // a tempo change moves the end with its bar line

    if (stateNow == Armed)
    {
        if (! transport.isPlaying())
            return;
        const int32_t starts = transport.getStartCount();
        // A changed start count means playback began again, so a plan made for the earlier run no
        // longer holds. The new one counts from sample 0, not from p, as this block may already
        // lie past the first bar line.
        if (startSample < 0 || starts != startCountSeen)
        {
            startCountSeen = starts;
            planStart (transport, transport.nextBarAt (0) + (mode == 1 ? 1 : 0));
        }
        // Beat within the bar, from 1 to 4. The second modulo keeps negative beats in range: beat
        // 6.5 gives 3 and beat -1 gives 4.
        if (mode == 1)
            countIn = (int32_t) (((int64_t) std::floor (transport.beatAt (p)) % 4 + 4) % 4) + 1;
        if (startSample >= p + n)
            return;
        captured = 0;
        // Sound arrives late by the latency, so that many frames after the bar line are passed
        // over. They are counted down across blocks, as the latency may be longer than one.
        skipFrames = std::max (0, latencyCompensation.load());
        takeFrames = 0;
        countIn = 0;
        stateNow = Recording;
    }

    // Cuts the block to the take. For 512 frames at 191,744 and a start at 192,000, from is 256;
    // an end inside the block limits to in the same way.
    const int from = p < startSample ? (int) std::min<int64_t> (n, startSample - p) : 0;
    const int to = (endSample > 0 && endSample < p + n) ? (int) std::max<int64_t> (0, endSample - p) : n;
    for (int i = from; i < to; ++i)
    {
        if (skipFrames > 0)
        {
            --skipFrames;
            continue;
        }
        if (captured >= capacityFrames)
            break;
        // A missing left input records silence; a missing right one copies the left, so a mono
        // source fills both sides.
        const float l = inL != nullptr ? inL[i] : 0.0f;
        left[(size_t) captured] = l;
        right[(size_t) captured] = inR != nullptr ? inR[i] : l;
        ++captured;
    }
    takeFrames = captured;
    // A full buffer ends the take like a planned end does, which is what bounds an open take.
    if ((endSample > 0 && p + n >= endSample) || captured >= capacityFrames)
        finish();
}

int TakeRecorder::takeAudio (std::vector<float>& outL, std::vector<float>& outR)
{
    // Pairs with the release store in finish(): the samples may be read only after ready is seen.
    if (! ready.load (std::memory_order_acquire))
        return 0;
    const int frames = std::min (takeFrames.load(), capacityFrames);
    outL.assign (left.begin(), left.begin() + frames);
    outR.assign (right.begin(), right.begin() + frames);
    ready.store (false);
    return frames;
}

// --- MIDI note recorder --------------------------------------------------------------

namespace
{
// The floor for a note's length: at 24,000 samples a beat it is 750 samples.
constexpr double kShortestBeats = 1.0 / 32.0;
}

// -1 marks a key that isn't held; 0 would point at the first note.
NoteRecorder::NoteRecorder() noexcept { std::fill (std::begin (heldIndex), std::end (heldIndex), -1); }

int64_t NoteRecorder::positionNow (const Transport& transport) const noexcept
{
    // Where the player heard the transport to be. Held at 0, so position 100 with a latency of
    // 1,200 gives 0.
    return std::max<int64_t> (0, transport.getPosition() - latencyCompensation.load());
}

void NoteRecorder::planStart (Transport& transport) noexcept
{
    // For a run that has just begun the plan counts from 0, because some of it has passed by the
    // time process() notices. Using the current position would push the start on by a bar.
    const int64_t a = fromRunStart ? 0 : positionNow (transport);
    const int64_t b = transport.nextBarAt (a) + (countIn ? 1 : 0);
    startCountSeen = transport.getStartCount();
    startSample = transport.sampleAtBar (b);
    hasStop = bars > 0;
    stopBar = b + bars;
    stopSample = bars > 0 ? transport.sampleAtBar (b + bars) : 0;
    // With a requested start, beats keep counting from that sample although recording begins
    // later, as for an overdub into a running clip.
    if (requestedStartSample < 0)
        recordStartSample = startSample;
}

void NoteRecorder::clearTake() noexcept
{
    std::fill (std::begin (heldIndex), std::end (heldIndex), -1);
    count = 0;
    countInBeatNow = 0;
    stateNow = Idle;
    changed();
}

double NoteRecorder::lengthUpTo (const Transport& transport, int64_t end, const Entry& e) const noexcept
{
    // startBeat is relative to recordStartSample, so the end is made relative too before the two
    // are subtracted.
    return std::max (transport.beatAt (end) - transport.beatAt (recordStartSample) - e.startBeat, kShortestBeats);
}

void NoteRecorder::finishAll (Transport& transport) noexcept
{
    // The planned end, or where the take stopped when that came first (the
    // transport stopped mid-take): a held key never lasts past what played.
    const int64_t p = positionNow (transport);
    const int64_t end = (stopSample != 0 && stopSample < p) ? stopSample : p;
    // Closes only notes their key still points to. One pushed out by a second note-on of the same
    // pitch keeps its negative length, which takeNotes() resolves.
    for (int i = 0; i < count; ++i)
        if (lengths[i] < 0.0 && heldIndex[notes[i].pitch - kLowestOffset] == i)
            lengths[i] = lengthUpTo (transport, end, notes[i]);
    std::fill (std::begin (heldIndex), std::end (heldIndex), -1);
    countInBeatNow = 0;
    stateNow = Idle;
    ready = true;
    changed();
}

void NoteRecorder::arm (Transport& transport, int stripToRecord, bool withCountIn, int barCount,
                        bool clearPartOnStart, int64_t requestedStart)
{
    const std::lock_guard<std::mutex> lock (mutex);
    generationCount.fetch_add (1);
    std::fill (std::begin (heldIndex), std::end (heldIndex), -1);
    count = 0;
    strip = stripToRecord;
    countIn = withCountIn;
    bars = std::max (0, barCount);
    clearOnStart = clearPartOnStart;
    requestedStartSample = requestedStart;
    startSample = -1;
    stopSample = 0;
    hasStop = false;
    changed();
    recordStartSample = std::max<int64_t> (0, requestedStart);
    ready = false;
    countInBeatNow = 0;
    stateNow = Armed;
    startCountSeen = transport.getStartCount();
    // Remembered so that a take armed while stopped is later planned from the beginning of the
    // run.
    fromRunStart = ! transport.isPlaying();
    if (transport.isPlaying())
        planStart (transport);
}

void NoteRecorder::stop()
{
    const std::lock_guard<std::mutex> lock (mutex);
    generationCount.fetch_add (1);
    startSample = -1;
    stopSample = 0;
    ready = false;
    clearTake();
}

void NoteRecorder::requestStop (Transport& transport)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (stateNow == Armed)
    {
        clearTake();
        return;
    }
    if (stateNow != Recording)
        return;
    if (! transport.isPlaying())
    {
        finishAll (transport);
        return;
    }
    // A press during bar 3 ends the take at bar 4, unless the planned end comes sooner; a press
    // never lengthens a take.
    int64_t b = transport.barAt (positionNow (transport)) + 1;
    if (hasStop && stopBar < b)
        b = stopBar;
    stopBar = b;
    hasStop = true;
    stopSample = transport.sampleAtBar (b);
}

void NoteRecorder::noteOn (Transport& transport, int pitchOffset, float velocity)
{
    if (pitchOffset < kLowestOffset || pitchOffset > kHighestOffset)
        return;
    const std::lock_guard<std::mutex> lock (mutex);
    if (stateNow != Armed && stateNow != Recording)
        return;
    int64_t p = positionNow (transport);
    if (count >= kMaxNotes)
        return;
    // A note can arrive before process() has noticed that playback began, so the start is planned
    // here if need be.
    if (startSample < 0)
    {
        if (! transport.isPlaying())
            return;
        planStart (transport);
    }
    if (p < startSample)
    {
        // A note up to a sixteenth of a beat early, 1,500 samples at 24,000 a beat, counts as
        // meant for the start and is moved there. Anything earlier is dropped.
        if ((double) (startSample - p) > transport.samplesPerBeat() * 0.0625)
            return;
        p = startSample;
    }
    if (stopSample != 0 && p >= stopSample)
        return;
    auto& e = notes[count];
    e.startBeat = transport.beatAt (p) - transport.beatAt (recordStartSample);
    // NaN and infinities become 0, since clamp alone would let a NaN through.
    e.velocity = std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f;
    e.pitch = pitchOffset;
    // A negative length marks a note still sounding; noteOff() finds it through the key's entry in
    // heldIndex.
    lengths[count] = -1.0;
    heldIndex[pitchOffset - kLowestOffset] = count;
    ++count;
    changed();
}

void NoteRecorder::noteOff (Transport& transport, int pitchOffset)
{
    if (pitchOffset < kLowestOffset || pitchOffset > kHighestOffset)
        return;
    const std::lock_guard<std::mutex> lock (mutex);
    if (stateNow != Armed && stateNow != Recording)
        return;
    auto& k = heldIndex[pitchOffset - kLowestOffset];
    // A release without a recorded press, such as a key held since before the take, changes
    // nothing.
    if (k < 0 || k >= count)
        return;
    const int64_t p = positionNow (transport);
    const int64_t end = (stopSample != 0 && stopSample < p) ? stopSample : p;
    lengths[k] = lengthUpTo (transport, end, notes[k]);
    k = -1;
    changed();
}

void NoteRecorder::process (Transport& transport)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (stateNow == Idle)
        return;
    if (! transport.isPlaying())
    {
        if (stateNow == Recording)
            finishAll (transport);
        return;
    }
    // Playback restarted while armed: the old start belongs to the earlier run, so it is planned
    // afresh from 0.
    if (stateNow == Armed && transport.getStartCount() != startCountSeen)
    {
        fromRunStart = true;
        planStart (transport);
    }
    else if (startSample < 0)
    {
        planStart (transport);
    }
    // The stop is kept as a bar and turned into samples each time, so a tempo change moves it.
    if (hasStop)
        stopSample = transport.sampleAtBar (stopBar);

    const int64_t p = positionNow (transport);
    if (stateNow == Armed)
    {
        if (countIn)
            countInBeatNow = (int32_t) (((int64_t) std::floor (transport.beatAt (p)) % 4 + 4) % 4) + 1;
        if (p < startSample)
            return;
        countInBeatNow = 0;
        stateNow = Recording;
        changed();
    }
    if (stateNow == Recording && stopSample != 0 && p >= stopSample)
        finishAll (transport);
}

int NoteRecorder::snapshot (Transport& transport, std::vector<Note>& out)
{
    const std::lock_guard<std::mutex> lock (mutex);
    out.clear();
    const int64_t p = positionNow (transport);
    const int64_t end = (stopSample > 0 && stopSample < p) ? stopSample : p;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = notes[i];
        // A held note is shown as long as it has sounded so far, but its stored length stays
        // negative so that its release can still close it.
        const double length = lengths[i] < 0.0 ? lengthUpTo (transport, end, e) : lengths[i];
        out.push_back ({ e.startBeat, length, e.pitch, e.velocity });
    }
    return count;
}

int NoteRecorder::takeNotes (std::vector<Note>& out)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! ready)
        return 0;
    out.clear();
    for (int i = 0; i < count; ++i)
    {
        const auto& e = notes[i];
        // A note that never got an end is given the shortest length. If it began before beat 0 it
        // reaches up to beat 0 instead: a start of -2 gives a length of 2.
        const double length = lengths[i] < 0.0 ? std::max (kShortestBeats, -e.startBeat) : lengths[i];
        out.push_back ({ e.startBeat, length, e.pitch, e.velocity });
    }
    const int taken = count;
    count = 0;
    ready = false;
    changed();
    return taken;
}

} // namespace kobu
