#include "AiProducer.h"

#include "ai/AiClient.h"
#include "ai/AiSettings.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/TagLibrary.h"

#include <juce_events/juce_events.h>

namespace kobu::ui
{
AiProducer::AiProducer ()
    : juce::Thread ("kobu-ai-producer")
    , alive (std::make_shared<std::atomic<bool>> (true))
{
}

AiProducer::~AiProducer ()
{
    // Queued results must find the object gone before anything else happens.
    alive->store (false);
    cancelled = true;
    // A call blocks for minutes; cancelling closes every connection so the
    // thread and the jobs end promptly. Waiting for them without a limit
    // keeps a forced kill from leaving a job on members about to be destroyed.
    calls.cancel ();
    signalThreadShouldExit ();
    waitForThreadToExit (-1);
    pool.removeAllJobs (true, -1);
}

void AiProducer::setCalculator (std::optional<library::FitContext> context)
{
    calculator = std::move (context);
}

void AiProducer::setGrooveLookup (GrooveLookup lookup) { grooveLookup = std::move (lookup); }

void AiProducer::setFxShapeLookup (FxShapeLookup lookup) { fxShapeLookup = std::move (lookup); }

void AiProducer::setSeed (int newSeed, const library::ServedMemory* servedMemory)
{
    seed = newSeed;
    served.reset ();
    if (servedMemory != nullptr)
        served = *servedMemory;
}

void AiProducer::setModelHook (ModelHook hook) { modelHook = std::move (hook); }

void AiProducer::countStock (const TagLibrary& library)
{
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
    heardLoops.clear ();
    drumLoops.clear ();

    for (const auto& row : library.rows ())
    {
        const bool decidedLoop = row.kind.is (0);
        const bool heardVoicing
            = row.voicing.source == library::TagSource::audio && (row.voicing.is (0) || row.voicing.is (1));
        if (decidedLoop && heardVoicing)
            heardLoops.push_back (row);
        if (library::isDrumLoop (groove::tempoTagsOf (row)))
            drumLoops.push_back (row);

        if (!row.instrument.value || *row.instrument.value < 0 || *row.instrument.value >= kInstruments)
            continue;
        const auto instrument = (size_t)*row.instrument.value;
        if (decidedLoop)
        {
            ++loopStock[instrument];
            continue;
        }
        ++oneShotStock[instrument];
        if ((int)instrument < kFirstPitched || !row.kind.is (1) || !row.root.value
            || row.root.value->empty ())
            continue;
        if (row.root.source == library::TagSource::audio)
        {
            // A heard root names one note only on a sample heard to play one.
            const bool heardPoly = row.voicing.source == library::TagSource::audio && row.voicing.is (1);
            if (heardPoly || (int)instrument == kChordsInstrument)
                continue;
        }
        ++rootedOneShotStock[instrument];
    }
}

bool AiProducer::start (const juce::String& briefText, const TagLibrary& library, ai::AiSettings& settings,
    Callbacks buildCallbacks)
{
    if (running.exchange (true))
        return false;
    cancelled = false;
    callCount = 0;
    calls.reset ();
    brief = briefText;
    provider = settings.currentProvider ();
    apiKey = modelHook ? juce::String () : settings.keyFor (provider);
    model = settings.modelFor (ai::Role::Producer);
    callbacks = std::move (buildCallbacks);
    countStock (library);
    // The thread of the last build clears running just before it returns.
    waitForThreadToExit (-1);
    startThread ();
    return true;
}

bool AiProducer::callModel (const juce::String& label, const juce::String& system, const juce::String& user,
    juce::String& reply, juce::String& error)
{
    ++callCount;
    if (modelHook)
        return modelHook (label, system, user, reply, error);
    ai::AiCallResult result;
    return ai::callService (provider, apiKey, model, system, user, reply, error, result, &calls);
}

void AiProducer::post (std::function<void ()> fn)
{
    juce::MessageManager::callAsync (
        [flag = alive, fn = std::move (fn)]
        {
            if (flag->load ())
                fn ();
        });
}

void AiProducer::run ()
{
    juce::String reply, error;
    const bool ok = callModel ("producer", {},
        "WHAT THE LIBRARY HOLDS:\n" + libraryText + "\nHEARD LOOPS:\n" + heardText, reply, error);
    running = false;
    if (cancelled || threadShouldExit ())
        return;
    auto done = callbacks;
    if (ok)
        post (
            [done]
            {
                if (done.onDone)
                    done.onDone ();
            });
    else
        post (
            [done, error]
            {
                if (done.onFailed)
                    done.onFailed (error);
            });
}
} // namespace kobu::ui
