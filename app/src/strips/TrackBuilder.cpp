#include "strips/TrackBuilder.h"

#include "ai/AiClient.h"
#include "ai/AiProviders.h"
#include "ai/AiReply.h"
#include "ai/AiSettings.h"
#include "common/SharedRoutines.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"
#include "strips/EngineArp.h"
#include "strips/ProducerKit.h"
#include "strips/SectionLanding.h"
#include "strips/SongRows.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/SynthEngine.h"

#include <algorithm>
#include <tuple>

namespace kobu::ui
{
namespace
{
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

/** The entries an RND pick keeps in its strip's or pad's crate. */
constexpr size_t kRndCrate = 10;

constexpr uint8_t kMainMelodyRole = 3, kTopLoopRole = 6, kDrumLoopRole = 8, kFxRole = 10;
} // namespace

TrackBuilder::TrackBuilder (Rig& rig, Players& players, SoundRecords& sounds, TagLibrary& tagLibrary,
                            const Focus& focusIn, const Host& hostIn, StatusLine& status, Shared shared,
                            BandHarmony& band, PlayersController& playersIn, SoundsController& soundsIn,
                            DeckController& decks, LeadController& lead, SongOptionsController& songOptions,
                            SceneSamples& cellSamples, Port portIn)
    : engine (rig.engine), transport (rig.transport), records (players), soundRecords (sounds), library (tagLibrary),
      focus (focusIn), host (hostIn), statusLine (status), build (shared.build), sheet (shared.sheet),
      producer (shared.producer), buildSession (shared.buildSession), blocks (shared.blocks),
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
        const auto number = ++buildSession;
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
    port.showBuildBusy (false);
}

bool TrackBuilder::isCurrentBuild (uint64_t number, const char* step)
{
    if (number == buildSession)
        return true;
    kobu::diagLog ("build: a late " + juce::String (step) + " from build " + juce::String (number)
                   + " dropped -- the project is build " + juce::String (buildSession) + "'s");
    return false;
}

kobu::ui::AiProducer::Callbacks TrackBuilder::buildCallbacks (uint64_t number,
                                                               const kobu::library::SampleRequest& request)
{
    // The producer posts each to the message thread and drops it when the
    // producer is gone; the builder may go before it, so each holds the
    // builder weakly.
    kobu::ui::AiProducer::Callbacks callbacks;
    callbacks.onSheet = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::Sheet& plan) {
        if (self != nullptr && self->isCurrentBuild (number, "plan"))
            self->landPlan (plan);
    };
    callbacks.onSection = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::SectionResult& result) {
        if (self != nullptr && self->isCurrentBuild (number, "writer"))
            self->applySection (result);
    };
    callbacks.onSong = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::SongResult& result) {
        if (self != nullptr && self->isCurrentBuild (number, "song"))
            self->applySong (result);
    };
    callbacks.onFills = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::FillsResult& result) {
        if (self != nullptr && self->isCurrentBuild (number, "fills row"))
            self->applyFills (result);
    };
    callbacks.onTrans = [self = juce::WeakReference<TrackBuilder> (this), number] (const kobu::ui::AiProducer::TransResult& result) {
        if (self != nullptr && self->isCurrentBuild (number, "transitions row"))
            self->applyTransitions (result);
    };
    callbacks.onFailed = [self = juce::WeakReference<TrackBuilder> (this), number, request] (juce::String message) {
        if (self != nullptr && self->isCurrentBuild (number, "fallback"))
            self->producerFailed (std::move (message), request);
    };
    callbacks.onDone = [self = juce::WeakReference<TrackBuilder> (this), number] {
        if (self != nullptr && self->isCurrentBuild (number, "done"))
            self->finishBuild();
    };
    // Only while the plan is still coming: a late count never covers what
    // the landed plan put on the status line. Nothing is logged per count.
    callbacks.onPlanTokens = [self = juce::WeakReference<TrackBuilder> (this), number] (int tokens) {
        if (self != nullptr && number == self->buildSession && ! self->build.planLanded)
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

// ---- the builds that ask no model: RND and the build by name ---------------------------

bool TrackBuilder::randomizeStrips (int position)
{
    namespace building = kobu::ui::building;
    if (position < 0 || position >= kRows)
        return false;
    const int player = focus.playerOfColumn (position);
    const auto p = (size_t) player;
    const auto& row = createSettings.rows[(size_t) position];
    const bool rowNamesOne = row.shelf >= 0 || row.instrument >= 0;
    const int mode = engine.strip (player).mode.load();
    // A kit asked for nothing in particular rolls every pad from its own instrument.
    if (mode == kobu::ModeKit && ! row.anyInstrument && ! rowNamesOne)
    {
        const bool rolled = rollKitPads (player);
        if (rolled)
            port.refreshRow (position);
        return rolled;
    }

    kobu::library::RowList candidates;
    if (row.anyInstrument)
    {
        for (const auto& tags : library.rows())
            if (! tags.playsAsTrack())
                candidates.push_back (&tags);
    }
    else if (! rowNamesOne)
        candidates = library.rowsFor (records[p].stripFamily, records[p].instrument, records[p].userInstrument);
    else
        candidates = library.rowsFor (row.shelf, row.instrument, row.ownInstrument);
    if (candidates.empty())
        return false;

    // The strip keeps its kind of play: a LOOP draws loops, any other a
    // one-shot, unless the library has none of that kind.
    if (mode != kobu::ModeSlice)
    {
        const int wanted = mode == kobu::ModeLoop ? 0 : 1;
        kobu::library::RowList kind;
        for (const auto* tags : candidates)
            if (! tags->kind.value || *tags->kind.value == wanted)
                kind.push_back (tags);
        if (! kind.empty())
            candidates = std::move (kind);
    }
    building::shuffleWithSeed (candidates, building::pickSeed ((uint32_t) host.nowMs(), position));

    // The paths and roots now: the load may add rows to the library.
    std::vector<wholeplayer::CrateEntry> list;
    list.reserve (candidates.size());
    for (const auto* tags : candidates)
        list.push_back ({ tags->path, tags->rootPitchClass(), false });
    const auto current = records[p].path.toStdString();
    const auto at = std::find_if (list.begin(), list.end(), [&] (const wholeplayer::CrateEntry& entry) {
        return (list.size() == 1 || entry.path != current) && ! entry.path.empty()
               && juce::File (juce::String::fromUTF8 (entry.path.c_str())).existsAsFile();
    });
    if (at == list.end())
        return false;
    const auto pick = *candidates[(size_t) (at - list.begin())];

    labelFromPick (position, pick, -1);
    const juce::File file (juce::String::fromUTF8 (pick.path.c_str()));
    playersControl.loadStrip (position, file.getFullPathName(), false);
    namespace load = kobu::ui::loading;
    // Rooted to C and moved to the key the band sounds in; a sample with no
    // root still moves with the key.
    const int keyShift = load::foldSemitones (port.bar.key() - writtenRoot);
    bandControl.setStripPitch ("pick: rooted to C + KEY", player, (float) load::foldSemitones (at->transpose + keyShift), -2);
    playersControl.seatLoopKey (player, pick);

    auto& crate = records[p].crate;
    crate.clear();
    crate.push_back (*at);
    for (const auto& entry : list)
        if (&entry != &*at && crate.size() < kRndCrate)
            crate.push_back (entry);
    records[p].pick = 0;
    port.refreshRow (position);
    kobu::diagLog ("rnd strip " + juce::String (position + 1) + ": "
                   + juce::String::fromUTF8 (std::string (kobu::library::fileNamePart (pick.path)).c_str()) + " from "
                   + juce::String ((int) list.size()) + " candidates");
    return true;
}

void TrackBuilder::labelFromPick (int position, const kobu::library::SampleTags& pick, int shelf)
{
    if (position < 0 || position >= kRows)
        return;
    const auto p = (size_t) focus.playerOfColumn (position);
    const auto& tagged = pick.instrument.value;
    if (tagged && *tagged >= 0 && *tagged < kobu::library::kInstrumentCount)
    {
        records[p].instrument = *tagged;
        records[p].stripFamily = kobu::library::shelfOfInstrument (*tagged);
        records[p].userInstrument = pick.userInstrument.value.value_or (std::string());
    }
    else if (shelf >= 0 && shelf < kRows)
    {
        records[p].instrument = -1;
        records[p].stripFamily = shelf;
        records[p].userInstrument.clear();
    }
    else
        return;
    port.showInstrument (position, records[p].stripFamily, records[p].instrument, records[p].userInstrument);
}

bool TrackBuilder::rollKitPads (int player)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto p = (size_t) player;
    auto kit = soundRecords[p].kit;
    kit.name.clear();
    int rolled = 0;
    for (int pad = 0; pad < 8; ++pad)
    {
        auto candidates = kobu::library::samplesForPad (library, pad);
        if (candidates.empty())
            continue;
        kobu::ui::building::shuffleWithSeed (candidates,
                                             kobu::ui::building::pickSeed ((uint32_t) host.nowMs(), player));
        const auto q = (size_t) pad;
        auto& crate = soundRecords[p].padCrates[q];
        crate.clear();
        soundRecords[p].padPick[q] = 0;
        for (const auto* tags : candidates)
        {
            if (crate.size() >= kRndCrate)
                break;
            if (tags->path.empty() || (candidates.size() >= 2 && tags->path == soundRecords[p].kit.paths[q])
                || ! juce::File (juce::String::fromUTF8 (tags->path.c_str())).existsAsFile())
                continue;
            crate.push_back ({ tags->path, 0, true });
        }
        if (! crate.empty())
        {
            kit.paths[q] = crate.front().path;
            ++rolled;
        }
    }
    if (rolled == 0)
        return false;
    // The pads' levels, ducking and drive stay the player's.
    soundsControl.setKit (player, kit, false, "RND, " + juce::String (rolled) + " pads rolled", -1, false);
    kobu::diagLog ("rnd strip " + juce::String (player - focus.screen * kRows + 1) + ": a kit, " + juce::String (rolled)
                   + " pads rolled from their own instruments");
    return true;
}

void TrackBuilder::producerFailed (juce::String message, const kobu::library::SampleRequest& request)
{
    // A provider may echo the request back: the stored key never reaches
    // the note, the alert or the log.
    kobu::ai::AiSettings settings;
    message = kobu::ai::hideKey (message, settings.keyFor (settings.currentProvider()));
    // The status line takes the sentence; the service's own status line and
    // body below it are for the alert and the log.
    statusLine.done (message.upToFirstOccurrenceOf ("\n\n", false, false));
    kobu::diagLog (utf8 ("build: the master producer failed \xe2\x80\x94 ") + message);
    const juce::String title ("The producer could not run");
    const juce::String check ("Check the key and the model under Settings > AI; Settings > ABOUT has the diagnostics.");
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;

    // The name build replaces the strips and moves the tempo and the key:
    // strips that hold the musician's work are replaced only when asked to.
    bool holdsWork = false;
    for (int i = 0; i < kRows && ! holdsWork; ++i)
    {
        const auto p = (size_t) focus.playerOfColumn (i);
        holdsWork = kobu::ui::building::stripHoldsWork (engine.strip ((int) p).mode.load(), soundRecords[p].kit.hasAnyPad(),
                                                        records[p].stripSamples != nullptr, ! records[p].notes.empty(),
                                                        deckControl.trackSlotOf (p).deckTrack != nullptr);
    }
    if (! holdsWork)
    {
        statusLine.tell (title, message + "\n\nSamples were picked by name instead, and no patterns were written. " + check);
        buildFromNames (plan, {});
        return;
    }
    const auto number = buildSession;
    auto answer = [safe = juce::WeakReference<TrackBuilder> (this), plan, number] (int pressed) {
        if (safe == nullptr || ! safe->isCurrentBuild (number, "fallback"))
            return;
        if (pressed == 0)
        {
            safe->buildFromNames (plan, {});
            return;
        }
        kobu::diagLog ("build: the strips stay as they were -- no build by name");
    };
    port.askUser (juce::MessageBoxIconType::WarningIcon, title,
             message + "\n\nNo patterns were written. BUILD BY NAME replaces the strips with samples picked by name; "
                       "KEEP MY STRIPS leaves them as they are. " + check,
             { "Build by name", "Keep my strips" }, std::move (answer));
}

void TrackBuilder::buildByName (int answer, const kobu::library::SampleRequest& request, uint64_t number)
{
    if (answer < 0)
    {
        kobu::diagLog ("build: the no-key question was closed unanswered -- the strips stay as they were");
        return;
    }
    if (answer == 0)
        port.openSettingsPage (4);
    if (! isCurrentBuild (number, "build by name"))
        return;
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;
    buildFromNames (plan, {});
}

void TrackBuilder::buildFromNames (const kobu::ui::AiProducer::Sheet& plan,
                                    const std::array<kobu::ui::AiProducer::SlotPart, kRows>& parts)
{
    ++nameBuilds;
    const auto& request = plan.request;
    const auto picks = kobu::library::bestPerShelf (library, request, (uint32_t) host.nowMs(),
                                                    soundsControl.servedMemoryIfAvoiding());
    // The path and root of each shelf's pick now: a load may add rows to the library.
    std::array<std::optional<kobu::library::SampleTags>, kRows> offered;
    for (size_t i = 0; i < (size_t) kRows; ++i)
        if (picks[i] != nullptr)
            offered[i] = *picks[i];

    // The strips no longer play the plan whose song options these were.
    songOptionsControl.clearSongOptions();

    const auto aiRow = [this] (int position) {
        const auto& row = createSettings.rows[(size_t) position];
        return row.on && row.mode == 0 && engine.strip (focus.playerOfColumn (position)).mode.load() != kobu::ModeSlice;
    };
    const auto byName = [this, &aiRow] (int position) {
        const auto& row = createSettings.rows[(size_t) position];
        return aiRow (position) && ! row.kit && row.preset.empty();
    };
    for (int i = 0; i < kRows; ++i)
        if (byName (i))
        {
            records[(size_t) focus.playerOfColumn (i)].crate.clear();
            records[(size_t) focus.playerOfColumn (i)].pick = 0;
        }

    if (request.bpm)
        transport.setTempo ((double) *request.bpm);
    if (request.root)
        if (const int root = kobu::library::parsePitchClass (*request.root); root >= 0)
        {
            const auto scale = request.scale ? juce::String::fromUTF8 (request.scale->c_str()) : port.bar.scaleName();
            const int oldRoot = port.bar.key();
            port.bar.show (root, scale);
            leadControl.retuneToKey (oldRoot, root);
            writtenRoot = root;
        }

    // Every strip the build fills, to start as CREATE starts its own.
    std::vector<int> filled;
    int rows = 0;
    for (int i = 0; i < kRows; ++i)
        if (aiRow (i) && buildRowByName (i))
        {
            ++rows;
            filled.push_back (focus.playerOfColumn (i));
        }

    const int sequencedBefore = build.sequenced, parkedBefore = build.parked;
    int loaded = 0;
    std::vector<std::string> served;
    for (int j = 0; j < kRows; ++j)
    {
        const auto& pick = offered[(size_t) j];
        if (! byName (j) || ! pick || pick->path.empty())
            continue;
        const juce::File file (juce::String::fromUTF8 (pick->path.c_str()));
        if (! file.existsAsFile())
            continue;
        const int player = focus.playerOfColumn (j);
        dropPlanPart (player, true);
        labelFromPick (j, *pick, j);
        playersControl.loadStrip (j, file.getFullPathName(), false);
        ++loaded;
        bandControl.setStripPitch ("pick: rooted to C", player, (float) pick->rootPitchClass(), -2);
        playersControl.seatLoopKey (player, *pick);
        const auto& part = parts[(size_t) j];
        if (! part.notes.empty())
            takePart (player, part.notes, part.lengthBeats);
        port.refreshRow (j);
        served.push_back (pick->path);
        filled.push_back (player);
    }
    for (const auto& path : served)
        library.served.remember (path);
    if (! library.saveServed())
        kobu::diagLog ("build: samples-served.txt could not be written");

    int midiRows = 0;
    for (const auto& row : createSettings.rows)
        midiRows += row.on && row.mode == 1 ? 1 : 0;
    const auto text = kobu::ui::building::nameBuildText (loaded + rows, build.sequenced - sequencedBefore,
                                                         build.parked - parkedBefore, request.bpm, midiRows);
    statusLine.done (text);
    kobu::diagLog (utf8 ("build: done \xe2\x80\x94 ") + text);
    if (loaded + rows > 0 && ! transport.isPlaying())
        transport.setPlaying (true);
    for (const int player : filled)
        playFromLanding (player, true);
}

bool TrackBuilder::buildRowByName (int position)
{
    if (position < 0 || position >= kRows)
        return false;
    const int player = focus.playerOfColumn (position);
    if (player >= kPlayers)
        return false;
    const auto& row = createSettings.rows[(size_t) position];
    const auto p = (size_t) player;
    // The strip is what it now plays, as a plan's kit or synth strip is.
    const auto label = [this, position, p] (int instrument) {
        records[p].instrument = instrument;
        records[p].stripFamily = kobu::library::shelfOfInstrument (instrument);
        records[p].userInstrument.clear();
        port.showInstrument (position, records[p].stripFamily, instrument, {});
    };
    if (! row.kit)
    {
        if (row.preset.empty() || ! soundsControl.loadSynthPreset (player, juce::String::fromUTF8 (row.preset.c_str())))
            return false;
        dropPlanPart (player, false);
        label (kobu::ui::AiProducer::instrumentForPreset (row.preset, -1));
        pitchAsWritten (player);
        return true;
    }
    label (0);
    dropPlanPart (player, false);
    // A fresh kit, filled from the library's one-shots.
    soundsControl.setKit (player, SessionData::Player::Kit {}, true, "build by name, a fresh kit", -1, false);
    soundsControl.fillKitFromLibrary (player);
    turnToKit (player);
    pitchAsWritten (player);
    port.refreshRow (position);
    return true;
}

// ---- the producer's results after the plan ---------------------------------------------------

void TrackBuilder::applySection (const kobu::ui::AiProducer::SectionResult& section)
{
    using kobu::ui::AiProducer;
    namespace building = kobu::ui::building;
    const bool wasWriting = build.writersPending != 0;
    if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << section.writer));
    // The second wave goes out once the first has answered.
    if ((build.writersPending & ~build.writersSecondWave) == 0)
        build.writersOut = (uint8_t) (build.writersOut | build.writersSecondWave);

    // What the strips ask of the library now that this writer has answered.
    const auto asked = AiProducer::withWriterStyles (sheet, section);
    const int bank = focus.screen * kRows;
    const auto fit = soundsControl.fitContext ([this, &section, bank] (int player) {
        const int slot = player - bank;
        if (slot < 0 || slot >= kRows || section.slots[(size_t) slot])
            return false;
        const int writer = sheet.writers[(size_t) slot];
        return writer < 0 || writer >= kobu::ui::BuildState::kWriters
               || (build.writersPending & (1u << writer)) == 0;
    });
    const auto* served = soundsControl.servedMemoryIfAvoiding();
    const auto seed = (uint32_t) build.seed;
    auto crates = kobu::library::crateAlternatives (library, asked.request, asked.slots, seed, served,
                                                    fit ? &*fit : nullptr, nullptr, nullptr);

    // Loops that play with the band rank by their groove too.
    for (size_t s = 0; s < (size_t) kRows; ++s)
    {
        const auto role = sheet.roles[s];
        if (! section.slots[s] || asked.slots[s].instrument < 0 || (role != kTopLoopRole && role != kDrumLoopRole))
            continue;
        kobu::library::GrooveLock lock;
        lock.grooveOf = [this] (const kobu::library::SampleTags& row) {
            return kobu::groove::measuredGroove (grooveMemo, row.path);
        };
        lock.noKick = role == kTopLoopRole;
        if (role == kDrumLoopRole && blocks.bandGroove)
            lock.swing = blocks.bandGroove->swing16;
        crates[s] = kobu::library::buildCrate (library, asked.request, asked.slots[s], seed, served,
                                               (uint32_t) s + 1, nullptr, &lock);
    }

    // An FX slot the producer left to us plays the sample that fits the
    // song's seams best.
    const bool song = sheet.song.anchor >= 0 && ! sheet.song.sections.empty();
    for (size_t s = 0; song && s < (size_t) kRows; ++s)
    {
        auto& crate = crates[s];
        if (! section.slots[s] || sheet.roles[s] != kFxRole || ! sheet.pickPaths[s].empty() || crate.empty())
            continue;
        std::vector<kobu::fx::FxCandidate> candidates;
        std::vector<bool> measured;
        for (const auto& [row, wild] : crate)
        {
            candidates.push_back ({ row->path, kobu::fx::measuredShape (fxShapes, row->path) });
            measured.push_back (candidates.back().shape.has_value());
        }
        std::string text;
        const int chosen = kobu::fx::pickForSong (candidates, sheet.song, transport.tempo(), &text);
        kobu::library::Crate ordered;
        for (const auto i : building::fxCrateOrder ((size_t) std::max (chosen, 0), measured))
            ordered.push_back (crate[i]);
        crate = std::move (ordered);
        kobu::diagLog ("build: strip " + juce::String ((int) s + 1) + " FX: " + fromUtf8 (text));
    }

    // The producer's pick plays first.
    for (size_t s = 0; s < (size_t) kRows; ++s)
    {
        const auto& pick = sheet.pickPaths[s];
        if (! section.slots[s] || pick.empty())
            continue;
        AiProducer::putPickFirst (crates[s], library, pick);
        if (crates[s].empty() || crates[s].front().first->path != pick)
            continue;
        const juce::String strip = "build: strip " + juce::String ((int) s + 1);
        if (sheet.picks[s].empty())
            kobu::diagLog (strip + " plays the loop the band's groove was locked to first");
        else
            kobu::diagLog (strip + " plays the producer's pick "
                           + fromUtf8 (std::string (kobu::library::fileNamePart (pick))) + " first");
    }

    // The crates as paths: a load may add rows to the library, which the
    // crates point into.
    std::array<std::vector<wholeplayer::CrateEntry>, kRows> ranked;
    for (size_t s = 0; s < (size_t) kRows; ++s)
        for (const auto& [row, wild] : crates[s])
            ranked[s].push_back ({ row->path, row->rootPitchClass(), wild });

    std::vector<std::string> servedNow;
    std::vector<building::SectionSlot> lines;
    bool landed = false;
    for (int slot = 0; slot < kRows; ++slot)
    {
        const auto s = (size_t) slot;
        if (! section.slots[s])
            continue;
        const int player = bank + slot;
        const auto p = (size_t) player;
        const bool hasNotes = ! section.parts[s].notes.empty();
        juce::String note;
        if (sheet.notesOnly[s])
        {
            if (hasNotes)
                pitchAsWritten (player);
            writeSlotPart (player, slot, section);
            landed = landed || hasNotes;
        }
        else if (sheet.engines[s] == kobu::ui::SynthEngine)
        {
            if (soundsControl.loadSynthPreset (player, fromUtf8 (sheet.presets[s])))
            {
                ++build.loaded;
                landed = true;
            }
            pitchAsWritten (player);
            writeSlotPart (player, slot, section);
            headroomForPart (player);
        }
        else if (sheet.engines[s] == kobu::ui::KitEngine)
        {
            for (auto& path : buildProducerKit (player, slot, sheet, build.seed))
                servedNow.push_back (std::move (path));
            if (soundRecords[p].kit.hasAnyPad())
            {
                ++build.loaded;
                landed = true;
            }
            pitchAsWritten (player);
            writeSlotPart (player, slot, section);
        }
        else
        {
            auto& crate = records[p].crate;
            crate = ranked[s];
            std::optional<kobu::library::LibraryFolder> folder = asked.slots[s].folder;
            if (! folder)
                folder = asked.request.folder;
            int inFolder = 0;
            for (const auto& entry : crate)
            {
                servedNow.push_back (entry.path);
                if (folder && folder->contains (entry.path))
                    ++inFolder;
            }
            if (folder)
                note = building::folderNote (folder->name, inFolder, (int) crate.size());
            records[p].pick = 0;
            if (const int at = building::firstOnDisk (crate); at >= 0)
            {
                pickFromCrate (player, slot, at, section, asked.request, asked.slots[s], fit);
                landed = true;
            }
        }
        if (focus.isShown (player))
            port.refreshRow (s);
        lines.push_back ({ slot, (int) section.parts[s].notes.size(), (int) engine.strip (player).mode.load(), note,
                           build.arpWaiting[s] });
    }

    const int master = sheet.master;
    if (sheet.anchor != kobu::library::Anchor::Auto && master >= 0 && master < kRows && section.slots[(size_t) master])
        leadControl.setMasterFromCreate ((unsigned) (bank + master), (int) sheet.anchor);

    if (! blocks.mcp.options.empty())
    {
        // The loops each option picked were picked for the strips as they
        // were; only the chord loop that leads stays.
        const bool keepMaster = blocks.mcp.source == 1;
        for (auto& picks : blocks.mcp.loopPick)
            for (size_t i = 0; i < picks.size(); ++i)
                if (! (keepMaster && (int) i == blocks.master.slot))
                    picks[i] = {};
        songOptionsControl.prepareLoopPicks();
    }

    for (const auto& path : servedNow)
        library.served.remember (path);
    if (! library.saveServed())
        kobu::diagLog ("build: samples-served.txt could not be written");

    if (landed && ! transport.isPlaying())
        transport.setPlaying (true);

    if (section.error.isNotEmpty())
    {
        if (build.failedWriters.isNotEmpty())
            build.failedWriters << ", ";
        build.failedWriters << AiProducer::writerName (section.writer) << " agent failed; its strips are search-only";
        if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
            build.writersFailed = (uint8_t) (build.writersFailed | (1u << section.writer));
        if (build.writerError.isEmpty())
            build.writerError = section.error;
    }
    kobu::diagLog (building::sectionLine (section.writer, section.wave, section.error, lines));
    if (wasWriting && build.writersPending == 0 && AiProducer::everyWriterFailed (sheet, build.writersFailed))
        everyWriterFailed();

    writePendingArps (build.writersPending == 0);
    // What the section line calls playing plays: the strips written here
    // start on one launch bar.
    for (const auto& line : lines)
        if (line.notes > 0)
            playFromLanding (bank + line.slot, false);
    if (build.writersPending == 0 && build.song.row >= 0 && ! build.song.captured)
        captureAnchorCell();
    buildStatus ({});
}

void TrackBuilder::everyWriterFailed()
{
    // The producer asks nothing more of this build: no arranger will answer,
    // and the song row laid for the parts nobody wrote goes again.
    build.writersToArrange = 0;
    takeBackSongRow();
    build.failedWriters = "every writer failed";
    kobu::diagLog (juce::String::fromUTF8 ("build: every writer failed, no more calls for this build \xe2\x80\x94 ")
                   + build.writerError);
    statusLine.tell ("The writers could not run",
              build.writerError
                  + "\n\nThe plan landed and its strips were picked by search, but no patterns were written and this "
                    "build asks the service nothing more. Check the key and the model under Settings > AI; Settings > "
                    "ABOUT has the diagnostics.");
}

void TrackBuilder::pickFromCrate (int player, int slot, int index, const kobu::ui::AiProducer::SectionResult& section,
                                   const kobu::library::SampleRequest& request, const kobu::library::SlotQuery& query,
                                   const std::optional<kobu::library::FitContext>& fit)
{
    const auto s = (size_t) slot;
    const auto p = (size_t) player;
    const auto entry = records[p].crate[(size_t) index];
    playersControl.loadStrip (slot, juce::File (fromUtf8 (entry.path)).getFullPathName(), false);
    bandControl.setStripPitch ("crate pick: rooted to C", player, (float) entry.transpose, -2);
    const auto* found = library.find (entry.path);
    const auto tags = found != nullptr ? *found : kobu::library::tagsFromPath (entry.path);
    playersControl.seatLoopKey (player, tags);
    records[p].pick = index;
    ++build.loaded;

    if (sheet.roles[s] == kFxRole && sheet.song.anchor >= 0 && ! sheet.song.sections.empty())
        playersControl.placeFxStrip (player, fromUtf8 (entry.path));

    if (fit && query.isPitched())
    {
        // What the words alone would have chosen, beside how the pick fits.
        const auto alone = kobu::library::rankRows (kobu::library::candidatesForSlot (library, query), request,
                                                    query, (uint32_t) build.seed, 1, soundsControl.servedMemoryIfAvoiding(), nullptr);
        const auto wordsAlone = alone.empty() ? std::string() : alone.front()->path;
        soundsControl.fitLine (slot == sheet.master ? "master" : "band", player, tags, *fit, alone.empty() ? nullptr : &wordsAlone);
    }

    auto& state = engine.strip (player);
    if (const auto turntable = kobu::ui::building::turntableAfterPick (state.mode.load(), sheet.slots[s].instrument))
        state.pitchMode = *turntable;
    writeSlotPart (player, slot, section);
}

void TrackBuilder::writeSlotPart (int strip, int slot, const kobu::ui::AiProducer::SectionResult& section)
{
    if (strip < 0 || strip >= kPlayers || slot < 0 || slot >= kRows)
        return;
    const auto& part = section.parts[(size_t) slot];
    if (part.notes.empty())
    {
        if (section.error.isEmpty())
            ++build.groove;
        return;
    }
    auto& writing = records[(size_t) strip].writing;
    writing.grooveLocked = blocks.bandGroove.has_value();
    takePart (strip, soundsControl.grooveNotes (part.notes), part.lengthBeats);
    writing.roles = part.degrees;
    writing.strum = part.strum;
    // The writer's part replaces any ARP the engine wrote here.
    writing.arp.reset();
    ++writing.partGeneration;
    if (sheet.roles[(size_t) slot] == kMainMelodyRole)
        build.mainMelody.insert (build.mainMelody.end(), part.notes.begin(), part.notes.end());
}

void TrackBuilder::takePart (int strip, std::vector<kobu::Note> notes, double beats)
{
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    const int length = kobu::ui::building::partBars (beats) * 100;
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = length;
    state.seqLengthBarsX100 = length;
    const bool sequenced = mode == kobu::ModeOneShot || mode == kobu::ModeSynth || mode == kobu::ModeKit;
    polyFromPart (strip, notes, sequenced);
    playersControl.setPlayerNotes (strip, std::move (notes));
    records[(size_t) strip].writing.writtenOver = kobu::ui::AiProducer::sheetProgression (sheet);
    if (sequenced)
        ++build.sequenced;
    else
        ++build.parked;
}

void TrackBuilder::polyFromPart (int strip, const std::vector<kobu::Note>& notes, bool sequenced)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    if (! sequenced || mode == kobu::ModeKit)
        return;
    const bool chordal = kobu::ui::building::isChordal (notes);
    if (chordal == state.poly.load() || (! chordal && mode == kobu::ModeSynth))
        return;
    state.poly = chordal;
    if (! chordal)
    {
        // The audio thread sends every sounding voice into its release when
        // it sees the counter move.
        state.heldNotes[0].store (0);
        state.heldNotes[1].store (0);
        state.heldNotesVersion.fetch_add (1);
    }
}

std::vector<std::string> TrackBuilder::buildProducerKit (int player, int slot,
                                                          const kobu::ui::AiProducer::Sheet& plan, int seed)
{
    namespace building = kobu::ui::building;
    using kobu::ui::AiProducer;
    if (player < 0 || player >= kPlayers || slot < 0 || slot >= kRows)
        return {};
    const auto crates = AiProducer::kitPadCrates (library, plan, slot, seed, soundsControl.servedMemoryIfAvoiding());
    const auto p = (size_t) player;
    SessionData::Player::Kit kit;
    std::array<juce::String, AiProducer::kPads> pads;
    std::vector<std::string> rows;
    bool anyPad = false;
    for (size_t i = 0; i < (size_t) AiProducer::kPads; ++i)
    {
        auto& crate = soundRecords[p].padCrates[i];
        crate.clear();
        soundRecords[p].padPick[i] = 0;
        for (const auto& [row, wild] : crates[i])
        {
            if (row->path.empty())
                continue;
            crate.push_back ({ row->path, 0, wild });
            rows.push_back (row->path);
        }
        // The log counts the pad as the crate's first even when a missing
        // file made it take a later one; the pick says which.
        if (const int at = building::firstOnDisk (crate); at >= 0)
        {
            kit.paths[i] = crate[(size_t) at].path;
            soundRecords[p].padPick[i] = at;
            anyPad = true;
        }
        pads[i] = building::kitPadText (kit.paths[i], (int) crate.size());
    }

    // The model's name becomes a file name only in the store's form.
    const auto name = building::producerKitName (plan.kits[(size_t) slot].name, build.brief);
    kit.name = name.toStdString();
    soundsControl.setKit (player, kit, true, "producer kit", -1, true);
    turnToKit (player);

    juce::String saved = " has no pad";
    if (anyPad)
    {
        juce::String reason;
        saved = soundsControl.getKitStore().saveProducerKit (name, kit, reason) ? juce::String (" saved to PRODUCER KITS")
                                                             : " NOT saved (" + reason + ")";
    }
    kobu::diagLog (building::producerKitLine (slot, name, saved, pads));
    soundsControl.refreshKitFace (player);
    return rows;
}

void TrackBuilder::pitchAsWritten (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto mode = engine.strip (player).mode.load();
    float pitch = 0.0f;
    if (mode == kobu::ModeOneShot)
        pitch = records[(size_t) player].stripSamples != nullptr ? (float) bandControl.stripTags (player).rootPitchClass() : 0.0f;
    else if (mode != kobu::ModeSynth && mode != kobu::ModeKit)
        return;
    // Only a LOOP carries a seat.
    records[(size_t) player].loopSeatApplied = 0;
    bandControl.setStripPitch ("written part: its notes as written", player, pitch, -2);
}

void TrackBuilder::headroomForPart (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = engine.strip (player);
    const auto& notes = records[(size_t) player].notes;
    if (state.mode.load() != kobu::ModeSynth || notes.empty())
        return;
    const auto chord = kobu::ui::building::loudestMoment (notes);
    const double secondsPerBeat = 60.0 / std::max (20.0, transport.tempo());
    const double held = std::clamp (chord.beats * secondsPerBeat, 0.25, 4.0);
    const float peak = kobu::synth::heldNotesPeak (kobu::synth::presetFromPatch (state.synth, state.poly.load()),
                                                   chord.notes, held);
    constexpr float kHeadroom = 0.5f; // -6 dBFS: the mix and the master have room
    const float fader = state.volume.value.load();
    if (! (peak * fader > kHeadroom))
        return;
    const float lowered = kHeadroom / peak;
    state.volume.value.store (lowered);
    kobu::diagLog ("build: strip " + juce::String (player - focus.screen * kRows + 1) + " synth peaks at "
                   + juce::String (juce::Decibels::gainToDecibels (peak * fader), 1) + " dBFS at its written velocities"
                   + " -- its fader " + juce::String (fader, 2) + " -> " + juce::String (lowered, 2) + " for headroom");
}

void TrackBuilder::dropPlanPart (int player, bool leaveKit)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    build.parkedParts[p] = {};
    playersControl.setPlayerNotes (player, {});
    playersControl.setPlayerFill (player, {});
    auto& writing = records[p].writing;
    writing.roles = {};
    writing.fillRoles = {};
    writing.writtenOver = {};
    writing.arp.reset();
    writing.strum = false;
    writing.grooveLocked = false;
    ++writing.partGeneration;

    auto& state = engine.strip (player);
    const auto old = (kobu::PlayMode) state.mode.load();
    if (! leaveKit || old != kobu::ModeKit)
        return;
    const auto before = records[p].modeBeforeKit;
    const auto to = before == kobu::ModeKit || before == kobu::ModeSynth ? kobu::ModeLoop : before;
    state.mode = to;
    playersControl.refreshSlices (player);
    playersControl.changePlayerMode (player, old, to);
}

void TrackBuilder::turnToKit (int player)
{
    auto& state = engine.strip (player);
    const auto old = (kobu::PlayMode) state.mode.load();
    if (old == kobu::ModeKit)
        return;
    state.mode = kobu::ModeKit;
    playersControl.refreshSlices (player);
    playersControl.changePlayerMode (player, old, kobu::ModeKit);
}

// ---- the song on the scene grid -------------------------------------------------------------

namespace
{
using Sheet = AiProducer::Sheet;
using Song = BuildState::Song;

kobu::SceneCell* songCell (kobu::SceneGrid& grid, const Song& song, int section)
{
    if (section < 0 || section >= (int) song.columns.size())
        return nullptr;
    return grid.cell (song.row, song.columns[(size_t) section]);
}

juce::String cellName (const kobu::SceneCell* cell) { return cell != nullptr ? fromUtf8 (cell->name) : juce::String(); }

bool songRowStands (const kobu::SceneGrid& grid, const Song& song, const Sheet& plan)
{
    return song.row >= 0 && song.row < (int) grid.rows.size() && plan.song.anchor >= 0 && ! plan.song.sections.empty();
}
} // namespace

TrackBuilder::BankSounds TrackBuilder::bankSounds (int bank) const
{
    BankSounds sounds;
    for (size_t m = 0; m < sounds.fx.size(); ++m)
    {
        const int player = bank + (int) m;
        sounds.hasSound[m] = building::stripHasSound (engine.strip (player).mode.load(), soundsControl.kitOf (player).hasAnyPad(),
                                                      playersControl.sampleOf (player) != nullptr);
        sounds.fx[m] = sheet.roles[m] == kFxRole;
    }
    return sounds;
}

int TrackBuilder::insertSongRow (int row)
{
    auto& song = build.song;
    auto& grid = sceneGrid;
    const int at = building::insertRowAfter (grid, row,
                                             { &launch.songRow, &launch.armedRow, &launch.playingRow, &launch.pressRow,
                                               &song.row, &song.fillsRow, &song.transitionsRow },
                                             song.transitionCells);
    if (launch.songRow >= 0)
        launch.songGridRows = (int) grid.rows.size(); // our own row: a playing song goes on
    return at;
}

building::FillCellInput TrackBuilder::fillInput (int bank)
{
    const auto& song = build.song;
    const auto* anchor = songCell (sceneGrid, song, sheet.song.anchor);
    building::FillCellInput in;
    in.anchor = anchor != nullptr && anchor->used ? &anchor->session : nullptr;
    in.bank = bank;
    const auto sounds = bankSounds (bank);
    in.hasSound = sounds.hasSound;
    in.fx = sounds.fx;
    in.groove = [this] (std::vector<kobu::Note> n) { return soundsControl.grooveNotes (std::move (n)); };
    in.grooveLocked = blocks.bandGroove.has_value();
    return in;
}

int TrackBuilder::openFillRow (bool none, const juce::String& why, const char* area, const char* name, bool underFills)
{
    auto& song = build.song;
    auto& grid = sceneGrid;
    if (none && why.isNotEmpty())
        kobu::diagLog (juce::String (area) + utf8 (": none \xe2\x80\x94 ") + why);
    if (none || ! songRowStands (grid, song, sheet))
    {
        buildStatus ({});
        return -1;
    }
    const int row = insertSongRow (underFills ? std::max (song.row, song.fillsRow) : song.row);
    grid.rows[(size_t) row] = name;
    if (! song.captured)
        captureAnchorCell();
    return row;
}

void TrackBuilder::buildSongRows()
{
    const auto& plan = sheet.song;
    if (plan.anchor < 0 || plan.sections.empty())
        return;
    auto& song = build.song;
    const auto rowsBefore = sceneGrid.rows.size();
    song.row = building::songRowFor (sceneGrid);
    song.rowAdded = sceneGrid.rows.size() != rowsBefore;
    if (launch.songRow >= 0 && sceneGrid.rows.size() != rowsBefore)
        launch.songGridRows = (int) sceneGrid.rows.size();
    song.columns = building::laySongRow (sceneGrid, song.row, plan, building::songRowName (build.brief));
    kobu::diagLog (building::songRowLine (sceneGrid, song.row, plan, song.columns));
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.showSongRows();
}

void TrackBuilder::takeBackSongRow()
{
    auto& song = build.song;
    const int row = song.row;
    if (row < 0 || row >= (int) sceneGrid.rows.size() || song.captured)
        return;
    for (const auto column : song.columns)
        if (auto* cell = sceneGrid.cell (row, column))
            *cell = kobu::SceneCell {};
    sceneGrid.rows[(size_t) row].clear();
    if (row < (int) sceneGrid.launchOrders.size())
        sceneGrid.launchOrders[(size_t) row].clear();
    // A row the song added goes whole when nothing was put under it.
    if (song.rowAdded && row == (int) sceneGrid.rows.size() - 1 && sceneGrid.deleteRow (row) && launch.songRow >= 0)
        launch.songGridRows = (int) sceneGrid.rows.size();
    kobu::diagLog ("song: row " + juce::String (row + 1) + " taken back -- no writer wrote a part for it");
    song.row = -1;
    song.rowAdded = false;
    song.columns.clear();
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.showSongRows();
}

void TrackBuilder::captureAnchorCell()
{
    auto& song = build.song;
    if (song.captured || ! songRowStands (sceneGrid, song, sheet))
        return;
    const int anchor = sheet.song.anchor;
    auto* cell = songCell (sceneGrid, song, anchor);
    song.captured = true;
    // The cells play the strips' own samples; what else they use loads now.
    sceneCache.ensureSceneSamples();
    if (cell != nullptr)
    {
        // The anchor's cell is the captured moment; the other sections and
        // the fills are built over it.
        const auto snapshot = port.captureMoment();
        const int bank = focus.screen * kRows;
        const auto sounds = bankSounds (bank);
        building::SectionCellInput in;
        in.anchor = &snapshot;
        for (int p = 0; p < kPlayers; ++p)
            in.playing[(size_t) p] = engine.strip (p).clipState.load() != 0;
        in.bank = bank;
        in.isAnchor = true;
        in.sectionBars = sheet.song.sections[(size_t) anchor].bars;
        in.plays = sheet.song.sections[(size_t) anchor].plays;
        in.hasSound = sounds.hasSound;
        in.fx = sounds.fx;
        for (int m = 0; m < kRows; ++m)
            if (sounds.fx[(size_t) m])
                in.fxNotes[(size_t) m] = playersControl.fxNotesForSection (bank + m, anchor, false);
        *cell = building::arrangedCell (*cell, in);
        sceneGrid.cellId (song.row, song.columns[(size_t) anchor]);
    }
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.redrawGrid();
    kobu::diagLog (utf8 ("song: the anchor is on the strips \xe2\x80\x94 cell ") + cellName (cell) + " captured");
}

void TrackBuilder::applySong (const kobu::ui::AiProducer::SongResult& result)
{
    using kobu::ui::AiProducer;
    if (result.writer >= 0 && result.writer < kobu::ui::BuildState::kWriters)
        build.writersToArrange = (uint8_t) (build.writersToArrange & ~(1u << result.writer));
    auto& song = build.song;
    if (! songRowStands (sceneGrid, song, sheet))
    {
        buildStatus ({});
        return;
    }
    if (! song.captured)
        captureAnchorCell();
    ++song.arranged;

    const auto& plan = sheet.song;
    const auto* anchorCell = songCell (sceneGrid, song, plan.anchor);
    const auto name = juce::String (AiProducer::writerName (result.writer));
    juce::String line = "song: " + name
                        + (result.error.isNotEmpty() ? utf8 (" arranger FAILED \xe2\x80\x94 ") + result.error
                                                     : juce::String (" arranged"));
    const int bank = focus.screen * kRows;
    const auto sounds = bankSounds (bank);
    const size_t sections = std::min (plan.sections.size(), result.parts.size());
    for (size_t h = 0; h < sections && anchorCell != nullptr && anchorCell->used; ++h)
    {
        // This answer's parts go over what the section's cell already holds
        // (the earlier arrangers' parts), else over the anchor's moment.
        building::SectionArrangement parts {}, variants {};
        bool copied = false, writesHere = false;
        int notes = 0;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (result.parts[h].written[i])
            {
                parts[i] = { result.parts[h].parts[i], true };
                notes += (int) result.parts[h].parts[i].notes.size();
                copied = true;
            }
            if (h < result.variants.size() && result.variants[h].written[i])
            {
                variants[i] = { result.variants[h].parts[i], true };
                copied = true;
            }
            writesHere = writesHere || (sheet.writers[i] == result.writer && plan.sections[h].plays[i]);
        }
        auto* cell = songCell (sceneGrid, song, (int) h);
        if (cell == nullptr || (! copied && ! writesHere && (int) h != plan.anchor))
            continue;
        const auto base = cell->used ? *cell : *anchorCell;
        building::SectionCellInput in;
        in.anchor = &base.session;
        for (int p = 0; p < kPlayers; ++p)
            in.playing[(size_t) p] = base.partPlays (p);
        in.bank = bank;
        in.isAnchor = (int) h == plan.anchor;
        in.sectionBars = plan.sections[h].bars;
        in.plays = plan.sections[h].plays;
        in.hasSound = sounds.hasSound;
        in.fx = sounds.fx;
        for (int m = 0; m < kRows; ++m)
            if (sounds.fx[(size_t) m])
                in.fxNotes[(size_t) m] = playersControl.fxNotesForSection (bank + m, (int) h, false);
        in.parts = &parts;
        in.variants = &variants;
        in.groove = [this] (std::vector<kobu::Note> n) { return soundsControl.grooveNotes (std::move (n)); };
        in.grooveLocked = blocks.bandGroove.has_value();
        in.writtenOver = AiProducer::sheetProgression (sheet);
        auto arranged = building::arrangedCell (*cell, in);
        for (size_t p = 0; p < arranged.variant.size() && cell->used; ++p)
            if (arranged.variant[p].empty())
            {
                arranged.variant[p] = cell->variant[p]; // an earlier arranger's variant
                arranged.variantParts[p] = cell->variantParts[p];
                arranged.variantBeats[p] = cell->variantBeats[p];
                arranged.variantStrum[p] = cell->variantStrum[p];
            }
        *cell = std::move (arranged);
        sceneGrid.cellId (song.row, song.columns[h]);
        line << utf8 (" \xc2\xb7 ") << cellName (cell) << " " << notes << " notes";
    }
    kobu::diagLog (line);
    if (result.error.isNotEmpty())
    {
        if (build.failedWriters.isNotEmpty())
            build.failedWriters << ", ";
        build.failedWriters << name << " arranger failed; its strips play the anchor's parts";
    }
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.redrawGrid();
    buildStatus ({});
}

void TrackBuilder::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    const int row = openFillRow (result.fills.empty(), result.error, "fills", "FILLS", false);
    if (row < 0)
        return;
    while (sceneGrid.cols.size() < result.fills.size())
        sceneGrid.addColumn();
    const auto in = fillInput (focus.screen * kRows);
    auto line = building::fillsLineHead (row, (int) result.fills.size(), result.fromProducer);
    for (size_t i = 0; i < result.fills.size(); ++i)
    {
        int notes = 0;
        const auto* roles = i < result.degrees.size() ? &result.degrees[i] : nullptr;
        *sceneGrid.cell (row, (int) i) = building::fillCell (result.fills[i], roles, in, notes);
        sceneGrid.renumberCell (row, (int) i);
        line << building::cellLineEntry (result.fills[i].name, notes);
    }
    build.song.fillsRow = row;
    kobu::diagLog (line);
    sceneCache.ensureSceneSamples();
    port.selectFillCell (row, 0);
    port.showSongRows();
    buildStatus ({});
}

void TrackBuilder::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    auto& song = build.song;
    const int row = openFillRow (result.transitions.empty(), result.error, "transitions", "TRANSITIONS", true);
    if (row < 0)
        return;
    const auto in = fillInput (focus.screen * kRows);
    juce::String line = "transitions: row " + juce::String (row + 1) + utf8 (" \xc2\xb7 ")
                        + juce::String ((int) result.transitions.size()) + ":";
    for (const auto& transition : result.transitions)
    {
        const int section = transition.section;
        if (section < 0 || section >= (int) song.columns.size() || song.columns[(size_t) section] < 0)
            continue; // a section with no column has nowhere to go
        const int col = song.columns[(size_t) section];
        while ((int) sceneGrid.cols.size() <= col)
            sceneGrid.addColumn();
        kobu::library::Fill bar;
        bar.name = transition.name;
        bar.notes = transition.notes;
        int notes = 0;
        auto& cell = *sceneGrid.cell (row, col);
        cell = building::fillCell (bar, &transition.degrees, in, notes);
        song.transitionCells.push_back ({ row, col, section });
        // The FX strips (playing in every fill cell) take what falls in the
        // section's last bar.
        for (int m = 0; m < kRows; ++m)
        {
            const int player = in.bank + m;
            if (! in.fx[(size_t) m] || ! in.hasSound[(size_t) m] || player >= (int) cell.session.players.size())
                continue;
            auto& part = cell.session.players[(size_t) player].notes;
            for (const auto& note : playersControl.fxNotesForSection (player, section, true))
                part.push_back (note);
        }
        sceneGrid.renumberCell (row, col);
        line << building::cellLineEntry (transition.name, notes);
    }
    song.transitionsRow = row;
    song.preparedTransition = -1;
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    kobu::diagLog (line);
    sceneCache.ensureSceneSamples();
    port.showSongRows();
    buildStatus ({});
}

void TrackBuilder::writePendingArps (bool force)
{
    const int bank = focus.screen * kRows;
    for (const int slot : kobu::ui::building::arpsDue (sheet, build.arpWaiting, build.writersPending, force))
    {
        // Cleared first: every ARP strip is written at most once per build.
        build.arpWaiting[(size_t) slot] = false;
        writeArpStrip (bank + slot, slot);
    }
}

void TrackBuilder::writeArpStrip (int player, int slot)
{
    namespace building = kobu::ui::building;
    using kobu::ui::AiProducer;
    if (player < 0 || player >= kPlayers || slot < 0 || slot >= kRows)
        return;
    const auto p = (size_t) player;
    const auto settings = AiProducer::arpSettingsFor (sheet, slot, building::guitarStyle (bandControl.stripTags (player).style.value),
                                                      (uint32_t) build.seed);
    const bool melody = ! build.mainMelody.empty();
    std::optional<int32_t> hand;
    auto roles = AiProducer::writeArp (settings, sheet, melody ? &build.mainMelody : nullptr, &hand);
    auto track = AiProducer::sheetProgression (sheet);
    if (roles.notes.empty() || kobu::harmony::hasNoChords (track))
    {
        kobu::diagLog ("build: strip " + juce::String (slot + 1) + " ARP: nothing to write over");
        return;
    }

    auto& writing = records[p].writing;
    writing.grooveLocked = blocks.bandGroove.has_value();
    auto loop = bandControl.renderRolesOverTrack (player, roles, track, 2, false, false);
    if (loop.notes.empty())
        return;

    const int bars = building::partBars (loop.lengthBeats);
    auto& state = engine.strip (player);
    const int mode = state.mode.load();
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = bars * 100;
    state.seqLengthBarsX100 = bars * 100;
    const int notes = (int) loop.notes.size();
    playersControl.setPlayerNotes (player, loop.notes);
    writing.writtenOver = std::move (track);
    writing.roles = std::move (roles);
    writing.strum = false;
    writing.arp = settings;
    ++writing.partGeneration;

    const bool brokenChord = settings.feel == 1;
    if (mode == kobu::ModeOneShot || mode == kobu::ModeSynth)
    {
        polyFromPart (player, loop.notes, true);
        // A broken chord lets its tones ring into each other.
        if (brokenChord && ! state.poly.load())
            state.poly = true;
        ++build.sequenced;
    }
    else
    {
        polyFromPart (player, loop.notes, false);
        ++build.parked;
    }
    kobu::diagLog (building::arpLine ({ slot, brokenChord, notes, bars, hand, melody, state.poly.load() }));
    headroomForPart (player);
    if (focus.isShown (player))
        port.refreshRow (slot);
    playFromLanding (player, false);
}

void TrackBuilder::playFromLanding (int player, bool loopsStart)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = engine.strip (player);
    const int mode = state.mode.load();
    const bool sound = kobu::ui::building::stripHasSound (mode, soundRecords[(size_t) player].kit.hasAnyPad(),
                                                          records[(size_t) player].stripSamples != nullptr);
    if (! kobu::ui::building::playsFromLanding (mode, sound, ! playersControl.notesOf (player).empty(), loopsStart,
                                                state.clipState.load()))
        return;
    // A request the audio thread has not taken yet (a press of the strip's
    // own button among them) stands.
    uint8_t none = 0;
    state.launchRequest.compare_exchange_strong (none, 1);
}
} // namespace kobu::ui
