#include "strips/TrackBuilder.h"

#include "ai/AiProviders.h"
#include "ai/AiReply.h"
#include "ai/AiSettings.h"
#include "look/Glyphs.h"
#include "strips/SectionLanding.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/SampleTags.h"

#include <algorithm>
#include <tuple>

namespace kobu::ui
{
namespace
{
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
} // namespace

TrackBuilder::TrackBuilder (Rig& rig, Players& players, SoundRecords& sounds, TagLibrary& tagLibrary,
                            const Focus& focusIn, const Host& hostIn, StatusLine& status, Shared shared,
                            BandHarmony& band, PlayersController& playersIn, SoundsController& soundsIn,
                            DeckController& decks, LeadController& lead, SongOptionsController& songOptions,
                            SceneSamples& cellSamples, Port portIn)
    : engine (rig.engine), transport (rig.transport), records (players), soundRecords (sounds), library (tagLibrary),
      focus (focusIn), host (hostIn), statusLine (status), build (shared.build), sheet (shared.sheet),
      producer (shared.producer), gate (shared.gate), blocks (shared.blocks),
      sceneGrid (shared.sceneGrid), launch (shared.launch), songMarks (shared.songMarks),
      createSettings (shared.createSettings), writtenRoot (shared.writtenRoot), grooveMemo (shared.caches.grooves),
      fxShapes (shared.caches.fxShapes), sampleMaps (shared.sampleMaps), bandControl (band),
      playersControl (playersIn), soundsControl (soundsIn), deckControl (decks), leadControl (lead),
      songOptionsControl (songOptions), sceneCache (cellSamples), port (std::move (portIn))
{
}

void TrackBuilder::buildTrack (const juce::String& brief)
{
    port.closeCreatePanel();
    if (library.rows().empty())
    {
        statusLine.done (utf8 ("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
        return;
    }
    if (producer.running.load())
    {
        statusLine.done ("still thinking about the last one");
        return;
    }

    // What the brief leaves open, the project answers: the master bar's key
    // and the transport's tempo.
    auto request = kobu::library::parseBrief (brief.toStdString(), library.vocabulary);
    const auto project = soundsControl.projectRequest();
    if (! request.root)
        request.root = project.root;
    if (! request.scale)
        request.scale = port.bar.scaleName().toStdString();
    if (! request.bpm)
        request.bpm = project.bpm;

    if (createSettings.rowsOn() == 0)
    {
        statusLine.done (utf8 ("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));
        return;
    }

    // The model is asked only about something: an empty brief asks for one.
    if (brief.trim().isEmpty() && createSettings.rowsOnWith (0) + createSettings.rowsOnWith (1) > 0)
    {
        statusLine.done (utf8 ("type a brief first \xe2\x80\x94 say what the track should be"));
        kobu::diagLog ("build: no brief -- nothing asked");
        return;
    }

    const auto [attempts, successes] = rollRandomRows();
    if (createSettings.rowsOnWith (0) + createSettings.rowsOnWith (1) == 0)
    {
        const auto text = kobu::ui::building::randomizedText (attempts, successes);
        statusLine.done (text);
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
        const auto number = gate.next();
        const juce::StringArray buttons { "Open AI settings", "Build by name" };
        const auto title = juce::String ("The producer needs an AI key");
        const auto message = juce::String (
            "CREATE picks samples by name on its own, but writing the patterns takes a model: paste an OpenAI, "
            "Claude or Gemini key under Settings > AI (GET A KEY opens the right page).\n\nThis build will pick "
            "samples by name and write no patterns.");
        auto answer = [safe = juce::WeakReference<TrackBuilder> (this), request, number] (int pressed) {
            if (safe != nullptr)
                safe->buildByName (pressed, request, number);
        };
        port.askUser (juce::MessageBoxIconType::InfoIcon, title, message, buttons, std::move (answer));
        return;
    }

    build.brief = brief;
    build.planLanded = false;
    port.showBuildBusy (true);
    statusLine.done (utf8 ("the producer is thinking\xe2\x80\xa6"));
    kobu::diagLog ("build: " + quoted + utf8 (" \xe2\x80\x94 asking ") + kobu::ai::providerDisplayName (provider) + " "
                   + settings.modelFor (kobu::ai::Role::Producer) + " against " + juce::String ((int) library.rows().size())
                   + " rows");
    const auto number = gate.next();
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
        // Kept by the producer, which outlives the builder (read when a build
        // starts, on the message thread).
        context->mapOf = [&maps = sampleMaps] (const kobu::library::SampleTags& row) {
            return kobu::harmony::sampleMapFor (maps, row.path);
        };
    }
    producer.setModelHook (fakeModel);
    producer.setSeed ((int) (uint32_t) host.nowMs(), soundsControl.servedMemoryIfAvoiding());
    producer.setCalculator (std::move (context));
    kobu::ui::configureProducer (producer, { grooveMemo, fxShapes });
    if (! producer.start (brief, library, settings, request, create, library.vocabulary, library.folderPaths(),
                          std::move (callbacks)))
    {
        port.showBuildBusy (false);
        statusLine.done ("a build is already going");
    }
}

std::pair<int, int> TrackBuilder::rollRandomRows()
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

void TrackBuilder::replaceBuildSession (const juce::String& why)
{
    gate.replace (why);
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
    port.showBuildBusy (false);
}

kobu::ui::AiProducer::Callbacks TrackBuilder::buildCallbacks (uint64_t number,
                                                               const kobu::library::SampleRequest& request)
{
    // The producer posts each to the message thread and drops it when the
    // producer is gone; the builder may go before it, so each holds the
    // builder weakly.
    kobu::ui::AiProducer::Callbacks callbacks;
    callbacks.onSheet = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::Sheet& plan) {
        if (self != nullptr && self->gate.isCurrent (number, "plan"))
            self->landPlan (plan);
    };
    callbacks.onSection = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::SectionResult& result) {
        if (self != nullptr && self->gate.isCurrent (number, "writer"))
            self->applySection (result);
    };
    callbacks.onSong = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::SongResult& result) {
        if (self != nullptr && self->gate.isCurrent (number, "song"))
            self->applySong (result);
    };
    callbacks.onFills = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::FillsResult& result) {
        if (self != nullptr && self->gate.isCurrent (number, "fills row"))
            self->applyFills (result);
    };
    callbacks.onTrans = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::TransResult& result) {
        if (self != nullptr && self->gate.isCurrent (number, "transitions row"))
            self->applyTransitions (result);
    };
    callbacks.onFailed = [self = juce::WeakReference<TrackBuilder> (this), number, request] (juce::String message) {
        if (self != nullptr && self->gate.isCurrent (number, "fallback"))
            self->producerFailed (std::move (message), request);
    };
    callbacks.onDone = [self = juce::WeakReference<TrackBuilder> (this), number] {
        if (self != nullptr && self->gate.isCurrent (number, "done"))
            self->finishBuild();
    };
    // Only while the plan is still coming: a late count never covers what
    // the landed plan put on the status line. Nothing is logged per count.
    callbacks.onPlanTokens = [self = juce::WeakReference<TrackBuilder> (this), number] (int tokens) {
        if (self != nullptr && number == self->gate.current() && ! self->build.planLanded)
            self->statusLine.done (utf8 ("writing the plan\xe2\x80\xa6 ") + kobu::ai::tokenCountText (tokens)
                                   + " tokens");
    };
    return callbacks;
}

void TrackBuilder::finishBuild()
{
    writePendingArps (true);
    port.showBuildBusy (false);
    // A run that failed before its plan landed said so itself; the plan
    // kept is the last build's, and so are its status and its options.
    if (! build.planLanded)
        return;
    // A plan that planned a strip is one that landed.
    if (sheet.fromModel)
        buildStatus ({}, true);
    // A build whose every writer failed said it asks the service nothing
    // more: it leads no song option, which would call the writers again.
    if (kobu::ui::AiProducer::everyWriterFailed (sheet, build.writersFailed))
    {
        songOptionsControl.clearSongOptions();
        kobu::diagLog ("options: none -- every writer of this build failed");
        return;
    }
    songOptionsControl.recordCreateAsOption();
}

void TrackBuilder::landPlan (const kobu::ui::AiProducer::Sheet& plan)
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
    std::tie (build.writersOut, build.writersSecondWave) = kobu::ui::building::calledWaves (plan, createSettings);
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
            const int oldRoot = port.bar.key();
            const auto scale = plan.request.scale ? fromStd (*plan.request.scale)
                                                  : scaleNameOf (port.bar.scale());
            port.bar.show (root, scale);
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
        records[player].stripFamily = kobu::library::shelfOfInstrument (instrument);
        records[player].userInstrument = plan.slots[slot].userInstrument;
        port.showInstrument (slot, records[player].stripFamily, instrument, records[player].userInstrument);
        records[player].crate.clear();
        records[player].pick = 0;
    }

    if (blocks.master.slot >= 0)
        leadControl.setMaster (blocks.master.slot);

    blocks.options = {};
    songOptionsControl.refreshOptionsView();
    auto options = SongOptionsController::optionsFromSheet (plan);
    if (options.options.empty())
        kobu::diagLog ("mcp: this sheet has no chords -- the last MCP stands");
    else
        songOptionsControl.setProgressionOptions (std::move (options), "CREATE, " + fromStd (plan.progressionSource));

    if (song)
        buildSongRows();
    buildStatus ({});
}

void TrackBuilder::buildStatus (const juce::String& extra, bool runEnded)
{
    std::optional<int32_t> tempo;
    if (sheet.request.bpm)
        tempo = *sheet.request.bpm;
    const auto text = kobu::ui::building::statusText (build, tempo, extra);
    statusLine.done (text);
    if (! kobu::ui::building::doneLineDue (build, text, runEnded))
        return;
    build.doneLine = text;
    kobu::diagLog (utf8 ("build: done \xe2\x80\x94 ") + text);
}
} // namespace kobu::ui
