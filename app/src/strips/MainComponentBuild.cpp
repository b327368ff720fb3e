// BUILD and RND: the one door from a brief to a track, the build-number gate
// every producer result passes, landing the producer's plan and the status
// line that follows a build.

#include "shell/MainComponent.h"

#include "ai/AiProviders.h"
#include "ai/AiSettings.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleTags.h"
#include "producer/ProducerCaches.h"

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
} // namespace

void MainComponent::buildTrack (const juce::String& brief)
{
    if (createPanel != nullptr && createPanel->isVisible())
        toggleCreatePanel();
    if (library.rows().empty())
    {
        noteDone (utf8 ("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
        return;
    }
    if (producer.running.load())
    {
        noteDone ("still thinking about the last one");
        return;
    }

    // What the brief leaves open, the project answers: the master bar's key
    // and the transport's tempo.
    auto request = kobu::library::parseBrief (brief.toStdString(), library.vocabulary);
    const auto project = soundsControl.projectRequest();
    if (! request.root)
        request.root = project.root;
    if (! request.scale)
        request.scale = masterBar->scaleName().toStdString();
    if (! request.bpm)
        request.bpm = project.bpm;

    if (createSettings.rowsOn() == 0)
    {
        noteDone (utf8 ("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));
        return;
    }

    const auto [attempts, successes] = rollRandomRows();
    if (createSettings.rowsOnWith (0) + createSettings.rowsOnWith (1) == 0)
    {
        const auto text = kobu::ui::building::randomizedText (attempts, successes);
        noteDone (text);
        kobu::diagLog (utf8 ("build: RND only \xe2\x80\x94 ") + text);
        if (successes > 0 && ! transport.isPlaying())
            transport.setPlaying (true);
        return;
    }

    if (const auto line = kobu::ui::building::settingsLine (createSettings); line.isNotEmpty())
        kobu::diagLog (line);

    // The CREATE rows, and the strips of the shown bank as they are.
    kobu::ui::CreateSettings create;
    create = createSettings;
    for (int i = 0; i < kRows; ++i)
    {
        const int player = focus.playerOfColumn (i);
        const auto slot = (size_t) i;
        auto& state = engine.strip (player);
        const auto mode = (kobu::PlayMode) state.mode.load();
        create.stripInstrument[slot] = records[(size_t) player].instrument;
        create.stripNotes[slot] = records[(size_t) player].notes;
        create.stripInSlice[slot] = mode == kobu::ModeSlice;
        create.stripEngine[slot] = mode == kobu::ModeKit ? 2 : mode == kobu::ModeSynth ? 1 : 0;
        if (mode == kobu::ModeSynth)
            create.stripPreset[slot] = state.synth.nameText();
        if (mode == kobu::ModeKit)
        {
            uint8_t mask = 0;
            for (size_t p = 0; p < 8; ++p)
                if (! soundRecords[(size_t) player].kit.paths[p].empty() && ! soundRecords[(size_t) player].kitMissing[p])
                    mask = (uint8_t) (mask | (1u << p));
            create.stripPadMask[slot] = mask;
        }
    }

    kobu::ai::AiSettings settings;
    const auto provider = settings.currentProvider();
    const bool hasKey = fakeModel != nullptr || settings.keyFor (provider).isNotEmpty();
    const auto quoted = "\"" + brief + "\"";
    if (! hasKey)
    {
        kobu::diagLog ("build: " + quoted + utf8 (" \xe2\x80\x94 no API key, name parser only"));
        const auto number = ++buildSession;
        const juce::StringArray buttons { "Open AI settings", "Build by name" };
        const auto title = juce::String ("The producer needs an AI key");
        const auto message = juce::String (
            "CREATE picks samples by name on its own, but writing the patterns takes a model: paste an OpenAI, "
            "Claude or Gemini key under Settings > AI (GET A KEY opens the right page).\n\nThis build will pick "
            "samples by name and write no patterns.");
        auto answer = [safe = juce::Component::SafePointer<MainComponent> (this), request, number] (int pressed) {
            if (safe != nullptr)
                safe->buildByName (pressed, request, number);
        };
        askUser (juce::MessageBoxIconType::InfoIcon, title, message, buttons, std::move (answer));
        return;
    }

    build.brief = brief;
    build.planLanded = false;
    masterBar->setBuildBusy (true);
    noteDone (utf8 ("the producer is thinking\xe2\x80\xa6"));
    kobu::diagLog ("build: " + quoted + utf8 (" \xe2\x80\x94 asking ") + kobu::ai::providerDisplayName (provider) + " "
                   + settings.modelFor (kobu::ai::Role::Producer) + " against " + juce::String ((int) library.rows().size())
                   + " rows");
    const auto number = ++buildSession;
    auto callbacks = buildCallbacks (number, request);

    // The calculator hears what stays on the shown bank: a strip whose row is
    // off, not written by the producer, or playing SLICE. With none of them
    // to fit against it gets the sample maps and the defaults.
    auto context = soundsControl.fitContext ([this] (int player) {
        const int column = player - focus.screen * kRows;
        if (column < 0 || column >= kRows)
            return false;
        const auto& row = createSettings.rows[(size_t) column];
        return ! row.on || row.mode != 0 || engine.strip (player).mode.load() == kobu::ModeSlice;
    });
    if (! context || context->strips.empty())
    {
        context.emplace();
        context->mapOf = [this] (const kobu::library::SampleTags& row) {
            return kobu::harmony::sampleMapFor (sampleMaps, row.path);
        };
    }
    producer.setModelHook (fakeModel);
    producer.setSeed ((int) (uint32_t) host.nowMs(), soundsControl.servedMemoryIfAvoiding());
    producer.setCalculator (std::move (context));
    kobu::ui::configureProducer (producer, { grooveMemo, fxShapes });
    if (! producer.start (brief, library, settings, request, create, library.vocabulary, library.folderPaths(),
                          std::move (callbacks)))
    {
        masterBar->setBuildBusy (false);
        noteDone ("a build is already going");
    }
}

std::pair<int, int> MainComponent::rollRandomRows()
{
    int attempts = 0, successes = 0;
    for (int i = 0; i < kRows; ++i)
    {
        const auto& row = createSettings.rows[(size_t) i];
        if (! row.on || row.mode != 2 || engine.strip (focus.playerOfColumn (i)).mode.load() == kobu::ModeSlice)
            continue;
        ++attempts;
        if (randomizeStrips (i))
            ++successes;
    }
    return { attempts, successes };
}

void MainComponent::replaceBuildSession (const juce::String& why)
{
    ++buildSession;
    kobu::diagLog ("build: session replaced by " + why + ", now build " + juce::String (buildSession)
                   + " -- anything an older build still sends is dropped");
    sheet = {};
    // Nothing of the old build waits any more: no writer or song arranging
    // for the status line to list, no ARP strip to write when a melody lands.
    build.writersPending = 0;
    build.writersToArrange = 0;
    build.arpWaiting = {};
    // What the old build left on the strips goes with it: the shape of an
    // ARP the engine wrote (a project read next gives its own back) and the
    // loop an option put on the master.
    for (auto& record : records)
        record.writing.arp.reset();
    build.masterPickKey.clear();
    // The old build's end is dropped with the rest, so its busy look goes
    // now; BUILD would otherwise ignore every click until a later build ends.
    if (masterBar != nullptr)
        masterBar->setBuildBusy (false);
}

bool MainComponent::isCurrentBuild (uint64_t number, const char* step)
{
    if (number == buildSession)
        return true;
    kobu::diagLog ("build: a late " + juce::String (step) + " from build " + juce::String (number)
                   + " dropped -- the project is build " + juce::String (buildSession) + "'s");
    return false;
}

kobu::ui::AiProducer::Callbacks MainComponent::buildCallbacks (uint64_t number,
                                                               const kobu::library::SampleRequest& request)
{
    // The producer posts each to the message thread and drops it when the
    // producer (a member, so this component too) is gone.
    kobu::ui::AiProducer::Callbacks callbacks;
    callbacks.onSheet = [this, number] (const kobu::ui::AiProducer::Sheet& plan) {
        if (isCurrentBuild (number, "plan"))
            landPlan (plan);
    };
    callbacks.onSection = [this, number] (const kobu::ui::AiProducer::SectionResult& result) {
        if (isCurrentBuild (number, "writer"))
            applySection (result);
    };
    callbacks.onSong = [this, number] (const kobu::ui::AiProducer::SongResult& result) {
        if (isCurrentBuild (number, "song"))
            applySong (result);
    };
    callbacks.onFills = [this, number] (const kobu::ui::AiProducer::FillsResult& result) {
        if (isCurrentBuild (number, "fills row"))
            applyFills (result);
    };
    callbacks.onTrans = [this, number] (const kobu::ui::AiProducer::TransResult& result) {
        if (isCurrentBuild (number, "transitions row"))
            applyTransitions (result);
    };
    callbacks.onFailed = [this, number, request] (juce::String message) {
        if (isCurrentBuild (number, "fallback"))
            producerFailed (std::move (message), request);
    };
    callbacks.onDone = [this, number] {
        if (isCurrentBuild (number, "done"))
            finishBuild();
    };
    return callbacks;
}

void MainComponent::finishBuild()
{
    writePendingArps (true);
    masterBar->setBuildBusy (false);
    // A run that failed before its plan landed said so itself; the plan
    // kept is the last build's, and so are its status and its options.
    if (! build.planLanded)
        return;
    // A plan that planned a strip is one that landed.
    if (sheet.fromModel)
        buildStatus ({}, true);
    songOptionsControl.recordCreateAsOption();
}

void MainComponent::landPlan (const kobu::ui::AiProducer::Sheet& plan)
{
    kobu::diagLog (kobu::ui::building::planLine (plan));
    for (const auto& note : plan.bandNotes)
        kobu::diagLog ("build: band check: " + fromStd (note));
    // The band locks to the top loop's groove only when it was measured sure
    // enough; otherwise the sheet's swing is all there is.
    const bool grooveLock = plan.bandSwing.fromTopLoop;
    if (grooveLock)
        kobu::diagLog ("build: every sequenced part locks to " + fromStd (plan.bandSwing.reason));

    sheet = plan;
    blocks.bandGroove.reset();
    if (grooveLock)
        blocks.bandGroove = plan.bandSwing.groove;
    build.storedSwing = plan.swing;

    // The per-build state the writers' results fill, in a fixed order.
    const int bank = focus.screen * kRows;
    blocks.topLoop = -1;
    for (int s = 0; s < kRows; ++s)
        if (plan.roles[(size_t) s] == 6)
            blocks.topLoop = bank + s;
    build.seed = plan.seed != 0 ? plan.seed : (int32_t) (uint32_t) host.nowMs();
    build.loaded = build.sequenced = build.parked = build.groove = 0;
    build.failedWriters = {};
    build.writersFailed = 0;
    build.writerError = {};
    build.writersPending = kobu::ui::building::writersOf (plan);
    build.doneLine = {};
    build.planLanded = true;
    build.mainMelody.clear();
    for (int s = 0; s < kRows; ++s)
    {
        const auto slot = (size_t) s;
        build.arpWaiting[slot] = plan.roles[slot] == 4 && plan.writers[slot] >= 0 && plan.engines[slot] != kobu::ui::KitEngine;
    }
    const bool song = plan.song.anchor >= 0 && ! plan.song.sections.empty();
    // A writer that holds only ARP or FX strips is never asked to arrange.
    build.writersToArrange = kobu::ui::building::arrangersOf (plan);
    const auto kept = build.song;
    build.song = {};
    build.song.fillsRow = kept.fillsRow;
    build.song.transitionsRow = kept.transitionsRow;
    build.song.selectedFill = kept.selectedFill;
    build.song.preparedTransition = kept.preparedTransition;
    songMarks = kobu::ui::markSongRows (sceneGrid, build.song);

    if (plan.request.bpm)
        transport.setTempo ((double) *plan.request.bpm);

    if (plan.request.root)
        if (const int root = kobu::library::parsePitchClass (*plan.request.root); root >= 0)
        {
            const int oldRoot = masterBar->key();
            const auto scale = plan.request.scale ? fromStd (*plan.request.scale)
                                                  : kobu::ui::MasterBar::scaleNameOf (masterBar->scale());
            masterBar->showKey (root, scale);
            leadControl.retuneToKey (oldRoot, root);
            writtenRoot = root;
        }

    for (int s = 0; s < kRows; ++s)
    {
        const auto slot = (size_t) s;
        const int instrument = plan.slots[slot].instrument;
        if (instrument < 0 || plan.keep[slot] || plan.notesOnly[slot])
            continue;
        const auto player = (size_t) (bank + s);
        records[player].instrument = instrument;
        records[player].family = kobu::library::shelfOfInstrument (instrument);
        records[player].userInstrument = plan.slots[slot].userInstrument;
        strips[slot]->setInstrument (records[player].family, instrument, records[player].userInstrument);
        records[player].crate.clear();
        records[player].pick = 0;
    }

    if (blocks.master.slot >= 0)
        leadControl.setMaster (blocks.master.slot);

    blocks.options = {};
    songOptionsControl.refreshOptionsView();
    auto options = kobu::ui::SongOptionsController::optionsFromSheet (plan);
    if (options.options.empty())
        kobu::diagLog ("mcp: this sheet has no chords -- the last MCP stands");
    else
        songOptionsControl.setProgressionOptions (std::move (options), "CREATE, " + fromStd (plan.progressionSource));

    if (song)
        buildSongRows();
    buildStatus ({});
}

void MainComponent::buildStatus (const juce::String& extra, bool runEnded)
{
    std::optional<int32_t> tempo;
    if (sheet.request.bpm)
        tempo = *sheet.request.bpm;
    const auto text = kobu::ui::building::statusText (build, tempo, extra);
    noteDone (text);
    if (! kobu::ui::building::doneLineDue (build, text, runEnded))
        return;
    build.doneLine = text;
    kobu::diagLog (utf8 ("build: done \xe2\x80\x94 ") + text);
}
