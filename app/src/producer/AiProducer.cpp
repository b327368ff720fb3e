/*
 * Runs the first half of an AI build: gathering the inputs, asking the model for a plan and
 * handing that plan on to the writers. The message thread copies the settings and turns the
 * library into prompt texts, then a producer thread makes the blocking call and reads the reply
 * into a plan. The plan goes back to the message thread, which completes it, reports it and queues
 * the writer waves. One running flag covers the whole path, so a second build is refused until
 * this one has ended. Messages already queued test a shared flag before they touch the object,
 * which may be gone by then.
 */
#include "AiProducer.h"

#include "ReplyReading.h"
#include "ai/AiSettings.h"
#include "kobu/Diagnostics.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/library/BriefWords.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/LibraryDigests.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/UserVocab.h"
#include "kobu/synth/PresetText.h"

#include <juce_events/juce_events.h>

namespace kobu::ui
{
// The flag is held by shared pointer so that a message queued before destruction can still read it
// afterwards.
AiProducer::AiProducer ()
    : alive (std::make_shared<std::atomic<bool>> (true))
{
}

AiProducer::~AiProducer ()
{
    // Queued results must find the object gone before anything else happens.
    alive->store (false);
    // Set before the signal, so that a waiter woken by it finds the flag already true and does not
    // try again.
    cancelled = true;
    cancelWake.signal ();
    // A call blocks for minutes; cancelling closes every connection so the
    // thread and the jobs end promptly. Both are joined: nothing of ours
    // runs once the members go.
    calls.cancel ();
    if (producerThread.joinable ())
        producerThread.join ();
    pool.removeAllJobs ();
}

void AiProducer::setCalculator (std::optional<library::FitContext> context)
{
    calculator = std::move (context);
}

void AiProducer::setGrooveLookup (GrooveLookup lookup, GrooveGeneration generation)
{
    grooveLookup = std::move (lookup);
    grooveGeneration = std::move (generation);
    // Grooves kept from the former lookup must not answer for the new one, even if both report the
    // same generation number.
    keptGeneration.reset ();
}

void AiProducer::setFxShapeLookup (FxShapeLookup lookup) { fxShapeLookup = std::move (lookup); }

void AiProducer::setSeed (int newSeed, const library::ServedMemory* servedMemory)
{
    seed = newSeed;
    served.reset ();
    if (servedMemory != nullptr)
        served = *servedMemory;
}

void AiProducer::setModelHook (ModelHook hook) { modelHook = std::move (hook); }

void AiProducer::setRetryWait (RetryWait wait) { retryWait = std::move (wait); }

void AiProducer::countStock (const TagLibrary& library)
{
    // The counts may now belong to another library than the digests, so the next build has to make
    // both again.
    digestsOf.reset ();
    padsWithStock = 0;
    for (int p = 0; p < kPads; ++p)
    {
        padStock[(size_t)p] = (int)library::samplesForPad (library, p).size ();
        if (padStock[(size_t)p] > 0)
            ++padsWithStock;
    }
    oneShotStock.fill (0);
    rootedOneShotStock.fill (0);
    loopStock.fill (0);
    // The copies are written over the last build's, whose strings most rows
    // can reuse.
    size_t heard = 0, drums = 0;
    const auto keep = [] (std::vector<library::SampleTags>& copies, size_t& n, const library::SampleTags& row)
    {
        if (n < copies.size ())
            copies[n] = row;
        else
            copies.push_back (row);
        ++n;
    };

    for (const auto& row : library.rows ())
    {
        const bool decidedLoop = row.kind.is (0);
        // Only a voicing measured from the audio counts, 0 for mono or 1 for poly; one known from
        // any other source leaves the loop out.
        const bool heardVoicing
            = row.voicing.source == library::TagSource::audio && (row.voicing.is (0) || row.voicing.is (1));
        if (decidedLoop && heardVoicing)
            keep (heardLoops, heard, row);
        // Tested apart from the list above and before the instrument is looked at, so a row can be
        // in both lists, and a drum loop without a known instrument still counts.
        if (library::isDrumLoop (groove::tempoTagsOf (row)))
            keep (drumLoops, drums, row);

        if (!row.instrument.value || *row.instrument.value < 0 || *row.instrument.value >= kInstruments)
            continue;
        const auto instrument = (size_t)*row.instrument.value;
        if (decidedLoop)
        {
            ++loopStock[instrument];
            continue;
        }
        // Whatever is not decided to be a loop lands here, a sample of undecided kind included;
        // the rooted count below asks for a decided one-shot.
        ++oneShotStock[instrument];
        if ((int)instrument < kFirstPitched || !row.kind.is (1) || !row.root.value
            || row.root.value->empty ())
            continue;
        if (row.root.source == library::TagSource::audio)
        {
            // A heard root names one note only on a sample heard to play one.
            const bool heardPoly = row.voicing.source == library::TagSource::audio && row.voicing.is (1);
            // This drops only roots heard in the audio. A root from another source counts even for
            // the chords instrument or a poly sample.
            if (heardPoly || (int)instrument == kChordsInstrument)
                continue;
        }
        ++rootedOneShotStock[instrument];
    }
    // Rows left over from a longer earlier list go: after 5 copies last time and 3 now, the last 2
    // are erased.
    heardLoops.erase (heardLoops.begin () + (std::ptrdiff_t)heard, heardLoops.end ());
    drumLoops.erase (drumLoops.begin () + (std::ptrdiff_t)drums, drumLoops.end ());
}

bool AiProducer::start (const juce::String& briefText, const TagLibrary& library, ai::AiSettings& settings,
    const library::SampleRequest& briefRequest, const CreateSettings& createSettings,
    const library::UserVocab& vocabulary, const std::vector<std::string>& folderPaths,
    Callbacks buildCallbacks)
{
    // The refused callbacks die with the argument when this returns.
    if (running.exchange (true))
        return false;
    callCount = 0;
    cancelled = false;
    // The event is a manual-reset one, so a signal left on it would end every later wait at once.
    cancelWake.reset ();
    calls.reset ();
    brief = briefText;
    provider = settings.currentProvider ();
    apiKey = modelHook ? juce::String () : settings.keyFor (provider);
    model = settings.modelFor (ai::Role::Producer);
    request = briefRequest;
    create = createSettings;
    vocab = vocabulary;
    callbacks = std::move (buildCallbacks);

    const auto& rows = library.rows ();
    const auto text
        = [] (const std::string& s) { return juce::String::fromUTF8 (s.data (), (int)s.size ()); };
    // What is made of the rows and the vocabulary alone is made again only
    // when either changed since the last build.
    const auto vocabText = library::writeVocabulary (vocab);
    const bool digestsKept
        = digestsOf && digestsOf->first == library.rowsVersion () && digestsOf->second == vocabText;
    if (!digestsKept)
    {
        auto digests = library::libraryDigests (library, vocab);
        libraryText = text (digests.library);
        for (int i = 0; i < kInstruments; ++i)
        {
            auto& digest = digests.instruments[(size_t)i];
            instrumentIndex[(size_t)i] = text (digest.section);
            instrumentStyles[(size_t)i] = std::move (digest.styles);
        }
        kitText = text (library::kitDigest (library));
        countStock (library);
        heardText = text (library::heardDigest (rows));
        for (int i = 0; i < kInstruments; ++i)
            heardLoopCounts[(size_t)i]
                = { (int)library::heardCount (library, i, 1), (int)library::heardCount (library, i, 0) };
        // Recorded last, because countStock clears it and because a match promises that every text
        // and count above is in place.
        digestsOf.emplace (library.rowsVersion (), vocabText);
    }
    folders = library::libraryFolders (
        rows, folderPaths, kMaxFolders, library::briefWords (brief.toStdString (), request));
    foldersText = text (library::foldersText (folders));
    presetsText = text (synth::presetDigest ());

    // The candidates a reply may choose from, spelled in the key only when
    // the musician keeps it.
    progressionQuery = {};
    // The step through 32 bits keeps a negative seed from being sign-extended: -1 becomes
    // 4294967295.
    progressionQuery.seed = (uint64_t)(uint32_t)seed;
    progressionQuery.moods = briefMoods (brief, request);
    if (request.genre)
        progressionQuery.genre = library::genreIndex (*request.genre);
    const auto fixedKey
        = create.keepKey && request.root ? library::requestScale (request) : std::optional<harmony::Scale> {};
    candidates = harmony::progressionCandidates (progressionQuery, fixedKey);
    progressionLines = text (progressionsText (candidates, fixedKey));

    // The calculator works only for a caller that armed one of its inputs.
    handles.clear ();
    calculatorText = {};
    if (calculator || grooveLookup || fxShapeLookup)
        calculatorText = text (calculatorFacts (library));

    // The thread of the last build may still be returning from run.
    if (producerThread.joinable ())
        producerThread.join ();
    // Set before the thread exists, so that isThreadRunning is already true when start returns.
    threadRunning = true;
    // Assigning to a std::thread that is still joinable would end the process, hence the join
    // above.
    producerThread = std::thread (
        [this]
        {
            run ();
            threadRunning = false;
        });
    return true;
}

int AiProducer::retryWaitMs (int attempt, const ai::AiCallResult& outcome)
{
    if (attempt >= kMaxAttempts || outcome.cancelled)
        return 0;
    if (outcome.keyRejected || outcome.noCredit || outcome.timedOut || outcome.modelGone || outcome.cutOff
        || outcome.declined)
        return 0;
    // A named wait of 500 ms becomes 2000, one of 60000 becomes 20000, and none at all gives 4000.
    if (outcome.status == 429)
        return juce::jlimit (kMinRateLimitWaitMs, kMaxRateLimitWaitMs,
            outcome.retryAfterMs > 0 ? (int)outcome.retryAfterMs : kRateLimitWaitMs);
    // The attempts are counted together: after a rate limit on the first, any other failure on the
    // second gives up.
    return attempt >= 2 ? 0 : kRetryWaitMs;
}

bool AiProducer::callModel (const juce::String& label, const juce::String& system, const juce::String& user,
    juce::String& reply, juce::String& error, const char* afterTimeOut)
{
    ++callCount;
    if (modelHook)
        return modelHook (label, system, user, reply, error);
    ai::CallOptions options;
    options.role = ai::Role::Producer;
    options.stream = true;
    if (label == "producer")
    {
        // Shared, so that copies of the callback go on from one count. Counts of 40, 120, 190 and
        // 230 report 120 and 230.
        auto told = std::make_shared<int> (0);
        options.onTokens = [this, told] (int tokens)
        {
            if (tokens < *told + kPlanTokensStep)
                return;
            *told = tokens;
            auto report = callbacks.onPlanTokens;
            if (report)
                post ([report, tokens] { report (tokens); });
        };
    }
    int overloadedRetries = 0, waitedMs = 0, rateLimitedMs = 0;
    for (int attempt = 1;; ++attempt)
    {
        // Overload and cut-off repeats take back their step of attempt, so they do not use up
        // kMaxAttempts. attempt alone therefore cannot tell a repeat, and the other two tests make
        // sure no text of a failed try stays in reply or error.
        if (attempt > 1 || overloadedRetries > 0 || options.maxTokens > 0)
        {
            reply = {};
            error = {};
        }
        ai::AiCallResult outcome;
        if (ai::callService (provider, apiKey, model, system, user, reply, error, outcome, afterTimeOut, &calls,
                options))
            return true;
        if (cancelled || outcome.cancelled)
            return false;
        // A plan cut off short of what the model may write is asked for once
        // more with all the room the model has.
        const int larger = ai::documentedOutputLimit (provider, model.trim ());
        // maxTokens is 0 only until this has been done once. A reply cut off at, say, 8000 tokens
        // by a model documented for 32000 is asked for again with 32000; if that is cut off too,
        // retryWaitMs gives 0 and the call fails.
        if (outcome.cutOff && options.maxTokens == 0 && outcome.maxTokens > 0 && larger > outcome.maxTokens)
        {
            kobu::diagLog (label + ": cut off at " + juce::String (outcome.outputTokens) + " tokens"
                + juce::String::fromUTF8 (" \xe2\x80\x94 asked again with room for ") + juce::String (larger));
            options.maxTokens = larger;
            --attempt;
            continue;
        }
        if (outcome.overloaded)
        {
            const int ms = ai::overloadedWaitMs (++overloadedRetries, outcome);
            if (ms <= 0)
            {
                error = ai::stillOverloadedText (provider, overloadedRetries, waitedMs) + "\n\n" + error;
                return false;
            }
            waitedMs += ms;
            --attempt;
            if (!waitBeforeRetry (ms) || cancelled)
                return false;
            continue;
        }
        const bool rateLimited = outcome.status == 429;
        const int waitMs = retryWaitMs (attempt, outcome);
        if (waitMs <= 0 || cancelled)
        {
            // The added text tells of waits already made, so a refusal that was given up at once,
            // such as one for lack of credit, keeps the service's error alone.
            if (rateLimited && rateLimitedMs > 0)
                error = ai::stillRateLimitedText (provider, attempt, rateLimitedMs) + "\n\n" + error;
            return false;
        }
        if (rateLimited)
        {
            // The wait the service named, held to the producer's bounds.
            const int asked = outcome.retryAfterMs;
            kobu::diagLog (label + ": " + ai::providerDisplayName (provider) + " is rate-limiting this key"
                + juce::String::fromUTF8 (" \xe2\x80\x94 asking again in ") + ai::waitText (waitMs)
                + (asked <= 0 ? juce::String (" (it named no wait)")
                        : asked == waitMs ? juce::String (", as it asked")
                                          : " (it asked for " + ai::waitText (asked) + ")"));
            rateLimitedMs += waitMs;
        }
        if (!waitBeforeRetry (waitMs) || cancelled)
            return false;
    }
}

bool AiProducer::waitBeforeRetry (int ms)
{
    if (retryWait)
        return retryWait (ms, cancelWake) && !cancelled;
    // Why the wait ended does not matter here: the destructor sets cancelled before it signals, so
    // the flag tells a cut-short wait from a full one.
    cancelWake.wait (ms);
    return !cancelled;
}

void AiProducer::post (std::function<void ()> fn)
{
    // The lambda holds its own copy of the flag, so the test is valid after the object has gone.
    // The destructor runs on this same message thread and cannot come between the test and the
    // call.
    juce::MessageManager::callAsync (
        [flag = alive, fn = std::move (fn)]
        {
            if (flag->load ())
                fn ();
        });
}

void AiProducer::postDone ()
{
    // The callbacks are copied now, since running is already false and a new build may replace
    // them before the message is handled.
    post (
        [done = callbacks]
        {
            if (done.onDone)
                done.onDone ();
        });
}

void AiProducer::run ()
{
    // Linux keeps at most 15 bytes of a thread's name and refuses a longer one.
    juce::Thread::setCurrentThreadName (getThreadName ().substring (0, 15));
    const auto system = masterSystemPrompt (vocab);
    const auto user = masterUserPrompt ();
    juce::String reply, error;
    const bool answered = callModel ("producer", system, user, reply, error, kPlanAfterTimeOut);
    if (cancelled)
    {
        running = false;
        return;
    }

    Sheet plan;
    if (answered)
    {
        const band::StockTable stock { oneShotStock, rootedOneShotStock, loopStock, padsWithStock };
        plan = parseMasterReply (reply, request, &create, &vocab, &instrumentStyles, &folders, &padStock,
            &heardLoopCounts, brief, &stock);
    }
    if (plan.fromModel)
    {
        // The message thread reads the sheet only after the post below. running stays true, so no
        // new build can overwrite it in between.
        sheet = std::move (plan);
        sheet.seed = seed != 0 ? seed : (int32_t)juce::Time::getMillisecondCounter ();
        post ([this] { finishOnMessageThread (); });
        return;
    }

    if (error.isEmpty ())
        error = ai::providerDisplayName (provider) + ": " + kUnreadableReply + ".";
    // Copied before running turns false; from then on start may move new callbacks in on the
    // message thread.
    auto done = callbacks;
    running = false;
    // One message, so that nothing can come between the failure and the end.
    post (
        [done = std::move (done), error]
        {
            if (done.onFailed)
                done.onFailed (error);
            if (done.onDone)
                done.onDone ();
        });
}

void AiProducer::finishOnMessageThread ()
{
    if (cancelled)
    {
        running = false;
        if (callbacks.onDone)
            callbacks.onDone ();
        return;
    }
    // The order matters: the groove step looks first at the top loop's resolved pick, and the
    // master block tells the writers of the progression and picks settled before it. The sheet is
    // reported before any writer is queued, so onSheet comes ahead of their results.
    settleProgression ();
    resolvePicks ();
    grooveFromTopLoop ();
    writeMasterBlock ();
    if (callbacks.onSheet)
        callbacks.onSheet (sheet);
    // With no writer queued, no job is left to count down and end the build, so it ends here.
    if (!planWaves ())
    {
        running = false;
        postDone ();
    }
}
} // namespace kobu::ui
