// The track builder's builds that ask no model: RND over the strips and a
// kit's pads, the producer's failure, and the build by name from the
// library alone.

#include "strips/TrackBuilder.h"
#include "strips/TrackBuilderParts.h"

#include "ai/AiClient.h"
#include "ai/AiReply.h"
#include "ai/AiSettings.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"
#include "strips/SectionLanding.h"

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

#include <algorithm>
#include <tuple>

namespace kobu::ui
{
using namespace trackbuilder;

namespace
{
/** The entries an RND pick keeps in its strip's or pad's crate. */
constexpr size_t kRndCrate = 10;
} // namespace

// ---- the builds that ask no model: RND and the build by name ---------------------------

bool TrackBuilder::randomizeStrips (int position)
{
    namespace building = kobu::ui::building;
    // Rolls one strip: gathers candidates, shuffles them, takes the first usable one and loads it.
    // False means nothing was loaded and no pick was made, so the strip's sample and crate stay
    // untouched.
    if (position < 0 || position >= kRows)
        return false;
    const int player = focus.playerOfColumn (position);
    const auto p = (size_t) player;
    const auto& row = createSettings.rows[(size_t) position];
    // A shelf or an instrument of -1 means none was chosen, so either one at 0 or above makes the
    // create row decide instead of the strip's own label.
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
    // Three sources in order of precedence: the whole library without full tracks, the strip's
    // current shelf and instrument when the row names nothing, or else what the row names.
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
        // Kind 0 is a loop and 1 a one-shot. Samples with no kind tag pass either way, and a slice
        // strip skips this filter and draws from both kinds.
        const int wanted = mode == kobu::ModeLoop ? 0 : 1;
        kobu::library::RowList kind;
        for (const auto* tags : candidates)
            if (! tags->kind.value || *tags->kind.value == wanted)
                kind.push_back (tags);
        // An empty result keeps the unfiltered candidates, so a LOOP strip in a library of
        // one-shots still gets a sample.
        if (! kind.empty())
            candidates = std::move (kind);
    }
    // The shuffled order is the roll itself: the search below takes the first entry that
    // qualifies. Mixing the position into the seed lets strips rolled in the same millisecond
    // differ.
    building::shuffleWithSeed (candidates, building::pickSeed ((uint32_t) host.nowMs(), position));

    // The paths and roots now: the load may add rows to the library.
    std::vector<wholeplayer::CrateEntry> list;
    list.reserve (candidates.size());
    for (const auto* tags : candidates)
        list.push_back ({ tags->path, tags->rootPitchClass(), false });
    const auto current = records[p].path.toStdString();
    // The sample now on the strip is passed over so that a roll is heard as a change, except when
    // it is the only candidate. Entries with no path or no file on disk are passed over too.
    const auto at = std::find_if (list.begin(), list.end(), [&] (const wholeplayer::CrateEntry& entry) {
        return (list.size() == 1 || entry.path != current) && ! entry.path.empty()
               && juce::File (juce::String::fromUTF8 (entry.path.c_str())).existsAsFile();
    });
    if (at == list.end())
        return false;
    // The list was filled from the candidates in the same order, so one index serves both. The row
    // is copied because the candidates are pointers into the library, which the load below may
    // change.
    const auto pick = *candidates[(size_t) (at - list.begin())];

    // A shelf of -1 offers no fallback: a pick without an instrument tag leaves the strip's label
    // as it was.
    labelFromPick (position, pick, -1);
    const juce::File file (juce::String::fromUTF8 (pick.path.c_str()));
    playersControl.loadStrip (position, file.getFullPathName(), false);
    namespace load = kobu::ui::loading;
    // Rooted to C and moved to the key the band sounds in; a sample with no
    // root still moves with the key.
    const int keyShift = load::foldSemitones (port.bar.key() - writtenRoot);
    bandControl.setStripPitch ("pick: rooted to C + KEY", player, (float) load::foldSemitones (at->transpose + keyShift), -2);
    playersControl.seatLoopKey (player, pick);

    // The pick goes in first and the rest follow in shuffled order up to ten entries: 25
    // candidates give the pick plus nine others. The pick index of 0 set below relies on this
    // order.
    auto& crate = records[p].crate;
    crate.clear();
    crate.push_back (*at);
    // Entries are compared by address, not by path, so just the one list element already placed at
    // the front is left out.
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

// Writes the strip's label from the sample's own instrument tag if it is in range, else from the
// given shelf with no instrument (-1). With neither, the records and the row display stay
// unchanged.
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

// Works on a copy of the player's kit and hands it over in one setKit call at the end, so the
// rolled pads reach the player together. Returns false when no pad found a sample.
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
        // A pad the library has nothing for keeps its present sample and crate.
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
            // With two or more candidates the pad's present sample is left out, so the roll
            // changes the pad. A lone candidate may be chosen again.
            if (tags->path.empty() || (candidates.size() >= 2 && tags->path == soundRecords[p].kit.paths[q])
                || ! juce::File (juce::String::fromUTF8 (tags->path.c_str())).existsAsFile())
                continue;
            crate.push_back ({ tags->path, 0, true });
        }
        if (! crate.empty())
        {
            // The crate's front becomes the pad's sample, which matches the pad pick of 0 set
            // above.
            kit.paths[q] = crate.front().path;
            ++rolled;
        }
    }
    if (rolled == 0)
        return false;
    // The pads' levels, ducking and drive stay the player's.
    soundsControl.setKit (player, kit, false, "RND, " + juce::String (rolled) + " pads rolled", -1, false);
    // Players are numbered across all screens; taking off the screen's first player and adding 1
    // gives the strip number as seen on the current screen.
    kobu::diagLog ("rnd strip " + juce::String (player - focus.screen * kRows + 1) + ": a kit, " + juce::String (rolled)
                   + " pads rolled from their own instruments");
    return true;
}

// Reports the failure, then falls back to the build by name: at once when no strip on this screen
// holds work, otherwise only if the user picks it.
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
    // The sheet carries just the request, so the fallback can still apply the brief's tempo and
    // key although no plan was made.
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;

    // The name build replaces the strips and moves the tempo and the key:
    // strips that hold the musician's work are replaced only when asked to.
    bool holdsWork = false;
    // One strip with work is enough to require the question, so the loop stops at the first.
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
    // The build number is kept with the question: if a newer build has started by the time the
    // answer comes, the gate turns the answer away.
    const auto number = gate.current();
    // The answer can arrive after the builder is destroyed, so it holds a weak reference and its
    // own copy of the plan instead of a plain this.
    auto answer = [safe = juce::WeakReference<TrackBuilder> (this), plan, number] (int pressed) {
        if (safe == nullptr || ! safe->gate.isCurrent (number, "fallback"))
            return;
        // 0 is the first button, "Build by name". Any other value, a closed box included, leaves
        // the strips alone.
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

// Takes the answer to the no-key question: negative means closed and builds nothing, 0 opens the
// AI settings and then builds as well, and any other answer just builds.
void TrackBuilder::buildByName (int answer, const kobu::library::SampleRequest& request, uint64_t number)
{
    if (answer < 0)
    {
        kobu::diagLog ("build: the no-key question was closed unanswered -- the strips stay as they were");
        return;
    }
    if (answer == 0)
        port.openSettingsPage (4);
    // The gate is asked before anything on the strips changes, so an answer to an outdated
    // question is logged and dropped.
    if (! gate.isCurrent (number, "build by name"))
        return;
    kobu::ui::AiProducer::Sheet plan;
    plan.request = request;
    buildFromNames (plan, {});
}

// Runs in a fixed order: choose samples, clear the old song options and crates, set tempo and key,
// fill kit and synth rows, load sample rows, then start playback. Parts may be empty, as both
// fallbacks above pass them; the strips then get samples without new notes.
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

    // A row takes part if it is on, in mode 0, and its strip is not slicing; the build leaves
    // slice strips as they are.
    const auto aiRow = [this] (int position) {
        const auto& row = createSettings.rows[(size_t) position];
        return row.on && row.mode == 0 && engine.strip (focus.playerOfColumn (position)).mode.load() != kobu::ModeSlice;
    };
    // Rows that name a kit or a preset are excluded here because buildRowByName fills them, so no
    // strip is filled or counted twice.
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
            // The old key has to be read before the bar shows the new one, since the retune needs
            // both. This happens ahead of the loads, which set the pitch of their own samples.
            const int oldRoot = port.bar.key();
            port.bar.show (root, scale);
            leadControl.retuneToKey (oldRoot, root);
            writtenRoot = root;
        }

    // Every strip the build fills, to start as CREATE starts its own.
    std::vector<int> filled;
    int rows = 0;
    // buildRowByName returns false for a plain sample row, so only kit and synth rows are counted
    // here; the loop further down handles the samples.
    for (int i = 0; i < kRows; ++i)
        if (aiRow (i) && buildRowByName (i))
        {
            ++rows;
            filled.push_back (focus.playerOfColumn (i));
        }

    // These are running totals, so they are noted before the sample loop and subtracted later: 5
    // before and 7 after reports 2 sequenced.
    const int sequencedBefore = build.sequenced, parkedBefore = build.parked;
    int loaded = 0;
    std::vector<std::string> served;
    for (int j = 0; j < kRows; ++j)
    {
        const auto& pick = offered[(size_t) j];
        if (! byName (j) || ! pick || pick->path.empty())
            continue;
        const juce::File file (juce::String::fromUTF8 (pick->path.c_str()));
        // A pick whose file is gone is skipped before it is counted, so it is neither reported as
        // loaded nor remembered as served.
        if (! file.existsAsFile())
            continue;
        const int player = focus.playerOfColumn (j);
        // The earlier plan's part has to go before takePart below, which may bring the new one.
        dropPlanPart (player, true);
        // The row's own position doubles as the fallback shelf, because the picks are made one per
        // shelf in row order.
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
    // A failed write is only logged; the build goes on, and the served samples were already
    // remembered in memory.
    if (! library.saveServed())
        kobu::diagLog ("build: samples-served.txt could not be written");

    int midiRows = 0;
    for (const auto& row : createSettings.rows)
        midiRows += row.on && row.mode == 1 ? 1 : 0;
    const auto text = kobu::ui::building::nameBuildText (loaded + rows, build.sequenced - sequencedBefore,
                                                         build.parked - parkedBefore, request.bpm, midiRows);
    statusLine.done (text);
    kobu::diagLog (utf8 ("build: done \xe2\x80\x94 ") + text);
    // Playback starts only if at least one strip was filled, and a transport that is already
    // running is not touched.
    if (loaded + rows > 0 && ! transport.isPlaying())
        transport.setPlaying (true);
    for (const int player : filled)
        playFromLanding (player, true);
}

// Fills a kit row or a synth preset row without the model. False tells the caller the row is
// neither, or that its preset did not load.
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
        // The preset is loaded before anything else changes, so a failure leaves the strip's part
        // and label as they were.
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
} // namespace kobu::ui
