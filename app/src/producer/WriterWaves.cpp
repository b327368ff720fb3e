/*
 * Splits the writers of a plan into waves, queues one pool job per model call and posts each
 * outcome to the callbacks. planWaves stores what planWaveWriters worked out in members and
 * launches wave 1; from then on finishOne, run at the end of each job, moves the build forward.
 * The jobs share the sheet, the parts behind partsLock, the failure mask and the pending count. A
 * job stores and posts its result before it calls finishOne, and calls it once on each path,
 * cancelled or not, since the build ends only when the count reaches zero.
 */
#include "producer/AiProducer.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/Sheets.h"

#include <algorithm>

// The writers of a landed plan, run in waves on the pool. Wave 1 writes what
// the track is built around, wave 2 the rest with wave 1's parts in view,
// wave 3 the song. A pending count ties a wave's jobs together: the job that
// brings it to zero starts the next wave or ends the build.

namespace kobu::ui
{
namespace
{
// Writer ids run from 0 to 4. Each has one bit in the uint8_t failure mask, so ids past 7 would
// not fit.
constexpr int kWriters = 5;
constexpr uint8_t kArpRole = 4, kFxRole = 10;
constexpr int kMaxFills = 6;

// Keeps the order of first insertion, which planWaveWriters relies on for its strip order.
void addOnce (std::vector<int>& writers, int writer)
{
    if (std::find (writers.begin (), writers.end (), writer) == writers.end ())
        writers.push_back (writer);
}

bool contains (const std::vector<int>& writers, int writer)
{
    return std::find (writers.begin (), writers.end (), writer) != writers.end ();
}

/** "writer:", the writer's word, " wave " and the wave. */
juce::String callLabel (int writer, int wave)
{
    return juce::String ("writer:") + AiProducer::writerName (writer) + " wave " + juce::String (wave);
}

} // namespace

// False for a writer whose strips are all ARP or FX: such a writer still gets a job and a result
// in runSection, but no model call.
bool AiProducer::hasWritableSlot (const Sheet& plan, int writer)
{
    for (int s = 0; s < kStrips; ++s)
        if (plan.writers[(size_t)s] == writer && plan.roles[(size_t)s] != kArpRole
            && plan.roles[(size_t)s] != kFxRole)
            return true;
    return false;
}

// Bit n of failed stands for writer n. With writers 0 and 1 writable, a mask of 3 gives true and a
// mask of 1 gives false. Writers without a writable strip are passed over, as they were not called
// and could not fail.
bool AiProducer::everyWriterFailed (const Sheet& plan, uint8_t failed)
{
    bool called = false;
    for (int writer = 0; writer < kWriters; ++writer)
    {
        if (!hasWritableSlot (plan, writer))
            continue;
        if (((failed >> writer) & 1) == 0)
            return false;
        called = true;
    }
    // Still false if no writer had a writable strip: nothing called is not the same as everything
    // failed.
    return called;
}

// Reads only its arguments and changes no member. For strips written by 0, 2, 1, 4, 0, 3 with
// master 5 and hero2 2, the leads are writers 3 and 1, so wave 1 is { 1, 3 } and wave 2 is { 0, 2,
// 4 }.
AiProducer::WavePlan AiProducer::planWaveWriters (const Sheet& plan, const CreateSettings& createSettings)
{
    WavePlan waves;
    // The writers, each once, in the order of its first strip.
    std::vector<int> writers;
    for (const int writer : plan.writers)
        if (writer >= 0 && writer < kWriters)
            addOnce (writers, writer);
    if (writers.empty ())
        return waves;

    // A loop master plays itself: nothing is written first.
    std::vector<int> first;
    // The range checks come before the lookup because -1 means no lead. Two leads of one writer
    // count once.
    if (plan.anchor != library::Anchor::PolyLoop && plan.anchor != library::Anchor::MonoLoop)
        for (const int lead : { plan.master, plan.hero2 })
            if (lead >= 0 && lead < kStrips && plan.writers[(size_t)lead] >= 0
                && plan.writers[(size_t)lead] < kWriters)
                addOnce (first, plan.writers[(size_t)lead]);
    // Without leads everybody goes to wave 1, so wave 1 is empty only when the plan has no writer.
    // Both waves keep strip order, while leads has the master's writer first.
    for (const int writer : writers)
        (first.empty () || contains (first, writer) ? waves.waveOne : waves.waveTwo).push_back (writer);
    waves.leads = first;

    const auto& song = plan.song;
    // createSettings.song is not asked here, so a loop build with two or more sections still gets
    // its arrangers.
    if (song.anchor >= 0 && song.sections.size () >= 2)
        for (const int writer : writers)
            if (hasWritableSlot (plan, writer))
                waves.arrangers.push_back (writer);

    // The clamp turns 0 into 1 and 9 into 6, so a count of 0 does not switch fills off; only the
    // song setting or a missing song does.
    if (song.anchor >= 0 && !song.sections.empty () && createSettings.song)
        waves.fillCount = std::clamp ((int)createSettings.fillCount, 1, kMaxFills);
    if (waves.fillCount >= 1)
    {
        bool lit = false, drumsLit = false;
        for (int s = 0; s < kStrips; ++s)
            if (song.fillBand[(size_t)s] && plan.writers[(size_t)s] >= 0 && plan.writers[(size_t)s] < kWriters)
            {
                waves.fillBand[(size_t)s] = true;
                lit = true;
                drumsLit = drumsLit || plan.writers[(size_t)s] == 0;
            }
        // writers is not empty after the early return above, so front() is valid.
        waves.fillsWriter = contains (writers, 0) ? 0 : writers.front ();
        if (!lit)
        {
            // No lit strip: the band becomes all strips of the fills writer.
            for (int s = 0; s < kStrips; ++s)
                waves.fillBand[(size_t)s] = plan.writers[(size_t)s] == waves.fillsWriter;
        }
        else if (!drumsLit)
        {
            // A lit band without a strip of writer 0 goes to the writer of its lowest strip. With
            // strips 1 and 3 lit and written by 1 and 2, writer 1 plays the fills.
            for (int s = 0; s < kStrips; ++s)
                if (waves.fillBand[(size_t)s])
                {
                    waves.fillsWriter = plan.writers[(size_t)s];
                    break;
                }
        }
    }
    return waves;
}

// Needs sheet, create and callbacks in place. On false nothing was queued and no done will be
// posted, so the caller has to end the build itself.
bool AiProducer::planWaves ()
{
    auto waves = planWaveWriters (sheet, create);
    if (waves.waveOne.empty ())
        return false;
    {
        std::lock_guard<std::mutex> hold (partsLock);
        firstWaveParts = {};
        writtenParts = {};
    }
    failedWriters = 0;
    // Copied, not moved, because launchWave below still reads the list.
    waveOneWriters = waves.waveOne;
    waveTwoWriters = std::move (waves.waveTwo);
    arrangerWriters = std::move (waves.arrangers);
    fillsWriter = waves.fillsWriter;
    fillCount = waves.fillCount;
    fillBand = waves.fillBand;
    // Comes last: a job may run as soon as it is added, and it reads the members set above.
    launchWave (1, waves.waveOne);
    return true;
}

// The list must not be empty, or no job would be there to call finishOne. The jobs hold a bare
// this, so the producer must outlive them.
void AiProducer::launchWave (int wave, const std::vector<int>& writers)
{
    // Counted in full before any job can finish.
    pending = (int)writers.size ();
    for (const int writer : writers)
        pool.addJob ([this, writer, wave] { runSection (writer, wave); });
}

void AiProducer::runSection (int writer, int wave)
{
    const auto label = callLabel (writer, wave);
    bool called = false, answered = false;
    juce::String reply, error;
    if (hasWritableSlot (sheet, writer))
    {
        called = true;
        const auto user = writerUserPrompt (writer, wave);
        const auto system = writerSystemPrompt (writer, sheet.genreSheet, vocab);
        answered = callModel (label, system, user, reply, error, kWriterAfterTimeOut);
    }
    if (cancelled)
    {
        // The result is dropped, but the job still counts down so the last one can end the build.
        finishOne (wave);
        return;
    }

    SectionResult result;
    if (answered)
        result = parseSectionReply (writer, reply, sheet, &instrumentStyles);
    else
    {
        // Without a reply the result still marks the writer's strips. The error is set only after
        // a real call, so a writer that was skipped does not count as failed.
        result.writer = writer;
        for (int s = 0; s < kStrips; ++s)
            result.slots[(size_t)s] = sheet.writers[(size_t)s] == writer;
        if (called)
            result.error = error;
    }
    result.wave = wave;
    // A reply that parsed with an error counts as failed too. Jobs of a wave run side by side,
    // hence the atomic or; finishOne reads the mask later.
    if (result.error.isNotEmpty () && writer >= 0 && writer < kWriters)
        failedWriters.fetch_or ((uint8_t)(1u << writer));

    {
        std::lock_guard<std::mutex> hold (partsLock);
        // Only lead strips covered by this result are copied, so two lead writers do not overwrite
        // each other.
        if (wave == 1)
            for (const int lead : { sheet.master, sheet.hero2 })
                if (lead >= 0 && lead < kStrips && result.slots[(size_t)lead])
                    firstWaveParts[(size_t)lead] = result.parts[(size_t)lead];
        for (int s = 0; s < kStrips; ++s)
            if (result.slots[(size_t)s])
                writtenParts[(size_t)s] = result.parts[(size_t)s];
    }

    post (
        [done = callbacks, result = std::move (result)]
        {
            if (done.onSection)
                done.onSection (result);
        });
    // After the post, so that done is queued behind the last result.
    finishOne (wave);
}

void AiProducer::finishOne (int wave)
{
    // fetch_sub returns the value before the subtraction: three jobs see 3, 2 and 1, and only the
    // one that sees 1 goes on. That lone job can change the writer lists below without a lock.
    if (pending.fetch_sub (1) != 1)
        return;
    if (wave == 1 && !waveTwoWriters.empty () && !cancelled)
    {
        const auto writers = std::move (waveTwoWriters);
        waveTwoWriters.clear ();
        launchWave (2, writers);
        return;
    }
    // A service that failed every writer is not asked to arrange, fill or
    // lead into sections of parts it never wrote.
    if (wave <= 2 && !cancelled && (!arrangerWriters.empty () || fillsWriter >= 0)
        && !everyWriterFailed (sheet, failedWriters.load ()))
    {
        const auto arrangers = std::move (arrangerWriters);
        arrangerWriters.clear ();
        const int writer = fillsWriter;
        fillsWriter = -1;
        // Only the calls queued are counted: a count that waits for a call
        // never made would never reach zero and the build would never end.
        const bool fills = writer >= 0;
        const bool transitions = fills && sheet.song.sections.size () >= 2;
        // Two arrangers with fills and transitions make 4. Set before the first addJob, as in
        // launchWave.
        pending = (int)arrangers.size () + (fills ? 1 : 0) + (transitions ? 1 : 0);
        for (const int arranger : arrangers)
            pool.addJob ([this, arranger] { runArranger (arranger); });
        if (fills)
            pool.addJob ([this, writer] { runFills (writer); });
        if (transitions)
            pool.addJob ([this, writer] { runTrans (writer); });
        return;
    }
    // Cleared before done is posted, so a listener of done already finds the build over. A
    // cancelled build ends here as well.
    running = false;
    postDone ();
}

// Asks for no writable strip, since planWaveWriters admits only writers that have one.
void AiProducer::runArranger (int writer)
{
    juce::String reply, error;
    const bool answered = callModel (callLabel (writer, 3), writerSystemPrompt (writer, sheet.genreSheet, vocab),
        songPrompt (writer), reply, error, kArrangerAfterTimeOut);
    if (cancelled)
    {
        finishOne (3);
        return;
    }
    SongResult result;
    if (answered)
        result = parseSongReply (writer, reply, sheet);
    else
    {
        result.writer = writer;
        for (int s = 0; s < kStrips; ++s)
            result.mySlots[(size_t)s] = sheet.writers[(size_t)s] == writer;
        result.error = error;
    }
    post (
        [done = callbacks, result = std::move (result)]
        {
            if (done.onSong)
                done.onSong (result);
        });
    finishOne (3);
}

void AiProducer::runFills (int writer)
{
    const auto label = juce::String ("writer:") + writerName (writer) + " fills";
    juce::String reply, error;
    // ARP and FX strips are never written by a writer call.
    const bool called = hasWritableSlot (sheet, writer);
    const bool answered = called
        && callModel (label, writerSystemPrompt (writer, sheet.genreSheet, vocab), fillsPrompt (), reply, error,
            kFillsAfterTimeOut);
    if (cancelled)
    {
        finishOne (3);
        return;
    }
    FillsResult result;
    if (answered)
        result = parseFillsReply (fillBand, reply, sheet, fillCount);
    else
        result.error = error;
    result.writer = writer;

    // No fill from the writer: the genre's own fills stand in.
    if (result.fills.empty () && !sheet.genreSheet.empty ())
    {
        std::array<int, kStrips> instruments {};
        std::array<uint8_t, kStrips> lit {};
        for (size_t s = 0; s < (size_t)kStrips; ++s)
        {
            // -1 marks a strip outside the band and -2 a kit, whose pads go into lit; otherwise
            // the strip's own instrument is passed.
            instruments[s] = -1;
            if (!fillBand[s])
                continue;
            if (sheet.engines[s] == KitEngine)
            {
                instruments[s] = -2;
                lit[s] = sheet.kits[s].padMask;
            }
            else
                instruments[s] = sheet.slots[s].instrument;
        }
        result.fills = library::sheetFills (library::genreSheetText (sheet.genreSheet), instruments, fillCount, lit);
        // Degrees from the writer's reply would not match the genre's fills. An error from a
        // failed call stays in the result beside them.
        result.degrees.clear ();
        result.fromProducer = false;
    }
    post (
        [done = callbacks, result = std::move (result)]
        {
            if (done.onFills)
                done.onFills (result);
        });
    finishOne (3);
}

void AiProducer::runTrans (int writer)
{
    const auto label = juce::String ("writer:") + writerName (writer) + " transitions";
    juce::String reply, error;
    const bool called = hasWritableSlot (sheet, writer);
    const bool answered = called
        && callModel (label, writerSystemPrompt (writer, sheet.genreSheet, vocab), transitionsPrompt (), reply, error,
            kTransitionsAfterTimeOut);
    if (cancelled)
    {
        finishOne (3);
        return;
    }
    TransResult result;
    if (answered)
        result = parseTransReply (fillBand, reply, sheet);
    else
        result.error = error;
    result.writer = writer;
    if (!result.transitions.empty ())
        post (
            [done = callbacks, result = std::move (result)]
            {
                if (done.onTrans)
                    done.onTrans (result);
            });
    else if (called)
        // Nothing is posted; the log keeps a failure from passing for a song
        // that needed no transitions.
        diagLog ("ai: " + label + " gave no transitions: " + result.error);
    finishOne (3);
}
} // namespace kobu::ui
