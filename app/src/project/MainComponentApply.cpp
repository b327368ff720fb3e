// Applying a read project to the engine and the strips: the engine's fields
// in one call, then each strip's own fields in rising order, then the key and
// the written root. Message thread.

#include "shell/MainComponent.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/HearingFiles.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/ArpSettingsText.h"

#include <algorithm>

namespace
{
/** The caption of a loaded strip: a take's own display name when it differs
    from the file's base name, else the file name and its length. */
juce::String loadedCaption (const juce::String& path, const kobu::SampleData* sample)
{
    const auto fileName = kobu::ui::loading::fileNameOf (path);
    const auto shown = juce::String::fromUTF8 (kobu::sampleNameOfPath (path.toStdString ()).c_str ());
    const auto base = fileName.upToLastOccurrenceOf (".", false, false);
    if (shown.isNotEmpty () && shown != base && base.isNotEmpty ())
        return shown;
    const double seconds
        = sample != nullptr && sample->sampleRate > 0.0 ? (double)sample->frames / sample->sampleRate : 0.0;
    return fileName + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (seconds, 2) + " s";
}
} // namespace

void MainComponent::takePartRecord (int player, const kobu::SessionData::Player& part)
{
    const auto p = (size_t) player;
    players[p].notes = part.notes;
    players[p].fill = part.fill;
    players[p].manualSlices = part.sliceManual;
    players[p].loopSeat = part.loopSeat;
    players[p].loopSeatApplied = part.loopSeatApplied;
    auto& w = players[p].writing;
    w.roles = part.roles;
    w.fillRoles = part.fillRoles;
    w.writtenOver = part.writtenOver;
    w.strum = part.strum;
    w.grooveLocked = part.grooveLocked;
    ++w.partGeneration;
    players[p].family = std::clamp (part.family, 0, 7);
    players[p].instrument = part.instrument >= 0 && part.instrument <= 17 ? part.instrument : -1;
}

void MainComponent::applySession (
    const kobu::SessionData& session, const std::vector<kobu::ExtraChannel>& extras)
{
    // The extra live-input channels: the project's settings at once, and a
    // channel in use that the project does not hold back to its defaults.
    if (! rig.hostOwnsInputs())
        for (int k = 0; k < kobu::Engine::kExtraChannels; ++k)
        {
            const auto entry = std::find_if (
                extras.begin (), extras.end (), [k] (const kobu::ExtraChannel& e) { return e.slot == k; });
            if (entry == extras.end ())
            {
                if (inputRouting.channels[(size_t)(kPlayers + k)].inUse.load ())
                    engine.resetExtraChannel (k);
                continue;
            }
            auto& channel = engine.extra (k);
            channel.applyMixAndPan (entry->p, true);
            channel.mute = entry->p.mute;
            channel.solo = entry->p.solo;
            channel.fx.loadSlots (entry->p.fx);
        }

    for (auto& record : players)
        record.partShift = 0;
    auto waiting = engine.applySession (session, transport);
    for (auto& part : waiting)
        pendingParts.push_back (std::move (part));

    const int count = std::min ((int)session.players.size (), (int)kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto p = (size_t)i;
        const auto& player = session.players[p];
        auto& state = engine.strip (i);

        takePartRecord (i, player);

        players[p].shownSlices.clear ();
        players[p].onsets = {};
        kitMissing[p] = {};
        for (auto& crate : padCrates[p])
            crate.clear ();
        players[p].modeBeforeSynth = kobu::ModeLoop;
        players[p].modeBeforeKit = kobu::ModeLoop;
        synthChosen[p] = !isInitPatch (state);

        kitKeyedDucker[p] = player.keyed && player.isSidechainSource && player.mode == kobu::ModeKit;
        auto& w = players[p].writing;
        w.cardView = player.cardView;
        auto& deck = deckSettings[p];
        deck.launch = (kobu::ui::deck::Launch) std::clamp (player.deckLaunch, 0, 2);
        deck.loopIndex = std::clamp (player.deckLoop, 0, 7);
        deck.jumpIndex = std::clamp (player.deckJump, 0, 6);
        postDeckLaunch (i);
        pushCuesToDeck (i);
        w.keyLink = player.keyLink;
        w.keyMaster = player.keyMaster;
        w.arp = player.arp;
        if (player.arp)
            kobu::diagLog ("project: strip " + juce::String (i + 1) + " ARP shape back: "
                + juce::String::fromUTF8 (kobu::harmony::arpSettingsToText (*player.arp).c_str ()));

        if (player.kit.hasAnyPad () || kits[p].hasAnyPad () || kitSets[p] != nullptr)
            setKit (i, player.kit, true, "from the project", -1, false);

        const auto path = juce::String::fromUTF8 (player.samplePath.c_str ());
        const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File ();
        players[p].waiting = nullptr;
        players[p].sample = nullptr;
        if (path.isEmpty () || !file.existsAsFile ())
        {
            // The path stays: a drive that is offline today is back tomorrow,
            // and the next save must still name the file.
            players[p].path = path;
            players[p].missing = path.isNotEmpty ();
            players[p].name
                = path.isEmpty () ? juce::String () : "missing: " + kobu::ui::loading::fileNameOf (path);
            state.stemMask.store (player.stems);
            continue;
        }

        players[p].missing = false;
        players[p].path = path;
        auto sample = kobu::sampleAtRate (kobu::loadSampleData (path), rig.deviceRate.load());
        players[p].name = loadedCaption (path, sample.get());
        state.stemMask.store (player.stems);
        if (sample != nullptr)
            handStripSample (i, std::move (sample));
    }

    // One key master at most: the first keeps it and follows no one.
    bool masterSeen = false;
    for (auto& record : players)
    {
        auto& w = record.writing;
        if (w.keyMaster && !masterSeen)
        {
            masterSeen = true;
            w.keyLink = false;
        }
        else
            w.keyMaster = false;
    }

    masterBar->showKey (session.root, kobu::ui::MasterBar::scaleNameOf (session.mode));
    masterBar->setKeyAuto (session.keyAuto);
    writtenRoot = session.writtenRoot < 0 ? session.root : session.writtenRoot;

    // The band groove, and the loop it was measured from when a strip still
    // plays it.
    blocks.bandGroove = session.bandGroove;
    blocks.topLoop = -1;
    if (session.bandGroove && session.bandGroove->bars > 0)
    {
        const auto band = kobu::groove::grooveJson (*session.bandGroove);
        for (int i = 0; i < kPlayers && blocks.topLoop < 0; ++i)
        {
            if (players[(size_t)i].path.isEmpty ())
                continue;
            const auto measured = kobu::groove::measuredGroove (grooveMemo, players[(size_t)i].path.toStdString ());
            if (measured && kobu::groove::grooveJson (*measured) == band)
            {
                blocks.topLoop = i;
                kobu::diagLog ("groove: strip " + juce::String (i + 1) + " is the top loop the band locks to");
            }
        }
    }

    // A hearing of the old master that lands later is ignored.
    build.bandSwing = 50;
    ++build.masterHearingGeneration;

    blocks.master = session.master;
    blocks.mcp = session.mcp;
    blocks.options = session.options;
    optionList.clear();
    for (const auto& slot : session.options.slots)
    {
        kobu::ui::AiProducer::LeadOption entry;
        entry.anchor = (kobu::library::Anchor) std::clamp (slot.anchor, 0, 5);
        entry.slot = slot.leader < 0 ? -1 : slot.leader % kRows;
        entry.pickPath = slot.pickPath;
        entry.why = slot.why;
        optionList.push_back (std::move (entry));
    }
    // Nothing of the old project's option building is waiting any more.
    build.buildingOption = -1;
    build.requestedOption = -1;
    replanCounts.clear();
    optionSampleFailures.clear();
    optionWaitLogged = { -1, 0 };
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    for (auto& record : players)
        record.handLoaded = false;
    build.masterHearing.reset();
    build.hearingKey.clear();
    build.listening = false;
    build.lastRetuneBar = -1;
    ++build.progressionGeneration;
    // The old project's recorded key pitches would otherwise stand in for
    // the opened strips' own pitches in every later capture.
    build.keyPitchesSet = false;
    build.turntableToStretch = false;

    if (session.master.slot >= 0)
        kobu::diagLog ("master: player " + juce::String (session.master.slot + 1) + " leads, from the project, "
            + juce::String ((int)session.master.corrections.size ()) + " corrected");
    kobu::diagLog ("mcp: from the project, " + juce::String ((int)session.mcp.options.size ()) + " options, "
        + juce::String ((int)session.mcp.track.spans.size ()) + " chords, option "
        + juce::String (session.mcp.chosen + 1));

    // The strips mark the project's master, the chord screen shows its MCP
    // and the chord-change targets, once they exist, act on it.
    showMasterOnStrips();
    // The loops the project's progression options swap in are decoded before any step.
    prepareLoopPicks();
    for (int i = 0; i < count; ++i)
        refreshSlices (i);
    closeEditWindow();
    for (int slot = 0; slot < kRows; ++slot)
    {
        const auto p = (size_t)(focus.screen * kRows + slot);
        showStripSample (slot, players[p].sample, players[p].name, players[p].missing);
        pushDeckSettings ((int) p);
    }
    // The project's master settings are in place: the effects row shows them.
    if (masterFxBar != nullptr)
        masterFxBar->refresh();
}
