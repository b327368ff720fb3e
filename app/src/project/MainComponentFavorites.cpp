// The main component's player favourites and whole-player changes: a player
// saved whole under a free name, the PLAYERS list, and a favourite or a
// copied strip landing on a player at the next launch bar through a launch
// snapshot, checked against what the engine adopted.

#include "shell/MainComponent.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"

#include <algorithm>

namespace
{
using kobu::ui::wholeplayer::Preset;

bool isPlayer (int player) { return player >= 0 && player < MainComponent::kPlayers; }

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

bool isFile (const std::string& path) { return ! path.empty() && juce::File (text (path)).existsAsFile(); }

constexpr uint64_t kWholePlayerBit = 1ull << 63;

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

// ---- favourites -------------------------------------------------------------------

Preset MainComponent::captureWholePlayer (int player) const
{
    Preset preset;
    if (! isPlayer (player))
        return preset;
    const auto p = (size_t) player;
    const auto session = captureSession();
    if (p < session.players.size())
        preset.player = session.players[p];
    preset.player.mute = false;
    preset.player.solo = false;
    auto& card = preset.card;
    card.name = kobu::ui::loading::sampleNameOf (records[p].path, records[p].name).toStdString();
    card.child = records[p].child;
    card.crate = records[p].crate;
    card.pick = records[p].pick;
    card.padCrates = soundRecords[p].padCrates;
    card.padPick = soundRecords[p].padPick;
    card.synthChosen = soundRecords[p].synthChosen;
    card.modeBeforeSynth = records[p].modeBeforeSynth;
    card.modeBeforeKit = records[p].modeBeforeKit;
    card.handLoaded = records[p].handLoaded;
    return preset;
}

void MainComponent::savePlayerFavorite (int player)
{
    if (! isPlayer (player))
        return;
    const auto channel = mixerChannel (player);
    auto& strip = *strips[(size_t) (player % kRows)];
    if (! channel.hasContent)
    {
        if (focus.isShown (player))
            strip.flashName ("nothing to save");
        return;
    }
    const auto base = (channel.subtitle.isNotEmpty() ? channel.subtitle : channel.name).replace ("/", " ");
    favoriteStore.list();
    const auto name = kobu::ui::wholeplayer::freeName (base, favoriteStore.names);
    juce::String error;
    if (! name.has_value())
        kobu::diagLog ("favorites: player " + juce::String (player + 1)
                       + " NOT saved: no free name was found for " + kobu::FavoriteStore::cleanName (base));
    else if (saveFavorite (player, *name, error) && focus.isShown (player))
        strip.flashName ("saved to favorites");
    publishFavorites();
}

bool MainComponent::saveFavorite (int player, const juce::String& name, juce::String& error)
{
    auto preset = captureWholePlayer (player);
    preset.name = kobu::FavoriteStore::cleanName (name).toStdString();
    const bool ok = favoriteStore.save (preset, error);
    kobu::diagLog ("favorites: player " + juce::String (player + 1)
                   + (ok ? " saved as " + text (preset.name) : " NOT saved: " + error));
    return ok;
}

void MainComponent::publishFavorites()
{
    if (samplesPanel == nullptr)
        return;
    favoriteStore.list();
    struct Row
    {
        kobu::ui::SamplesPanel::Favorite favorite;
        juce::int64 written = 0;
    };
    std::vector<Row> rows;
    for (const auto& name : favoriteStore.names)
    {
        const auto preset = favoriteStore.load (name, nullptr);
        if (! preset.has_value())
            continue;
        Row row;
        row.favorite.name = text (preset->name);
        row.favorite.detail = kobu::ui::wholeplayer::summaryLine (*preset);
        row.favorite.kind = preset->player.mode;
        row.written = favoriteStore.folder.getChildFile (name + ".kobuplayer").getLastModificationTime().toMilliseconds();
        rows.push_back (std::move (row));
    }
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.written > b.written; });
    std::vector<kobu::ui::SamplesPanel::Favorite> list;
    for (auto& r : rows)
        list.push_back (std::move (r.favorite));
    samplesPanel->setFavorites (std::move (list));
}

bool MainComponent::loadFavoriteOntoPlayer (const juce::String& name, int player, juce::String& error)
{
    auto preset = favoriteStore.load (name, &error);
    if (! preset.has_value())
        return false;
    applyWholePlayer (player, *preset, nullptr, nullptr);
    kobu::diagLog ("favorites: " + text (preset->name) + " onto player " + juce::String (player + 1));
    return true;
}

bool MainComponent::copyWholePlayer (int from, int to)
{
    if (! isPlayer (from) || ! isPlayer (to) || from == to)
        return false;
    applyWholePlayer (to, captureWholePlayer (from), records[(size_t) from].sample, soundRecords[(size_t) from].kitSet);
    kobu::diagLog ("player: " + juce::String (from + 1) + " copied whole onto " + juce::String (to + 1));
    return true;
}

// ---- whole-player changes -----------------------------------------------------------

void MainComponent::applyWholePlayer (int player, const Preset& preset, std::shared_ptr<const kobu::SampleData> sample,
                                      std::shared_ptr<const kobu::KitSet> kit)
{
    if (! isPlayer (player))
        return;
    kobu::PlayerLoad load;
    load.player = player;
    load.preset = preset;
    load.sample = std::move (sample);
    load.kit = std::move (kit);
    const auto& path = preset.player.samplePath;
    if (! path.empty() && text (path) == records[(size_t) player].path && records[(size_t) player].sample != nullptr)
        load.sample = records[(size_t) player].sample;
    if (load.sample == nullptr && ! path.empty())
        if (const auto hit = sceneCache.decoded().find (path); hit != sceneCache.decoded().end())
            load.sample = hit->second;

    const bool needSample = load.sample == nullptr && ! path.empty();
    const bool needKit = load.kit == nullptr && preset.player.kit.hasAnyPad();
    if (! needSample && ! needKit)
    {
        wholeQueue.push_back (std::move (load));
        postNextWholePlayer();
        return;
    }
    const auto safe = juce::Component::SafePointer<MainComponent> (this);
    const bool launched = juce::Thread::launch ([safe, load, needSample, needKit]() mutable {
        if (needSample && isFile (load.preset.player.samplePath))
            load.sample = kobu::loadSampleData (text (load.preset.player.samplePath));
        if (needKit)
        {
            auto set = std::make_shared<kobu::KitSet>();
            for (size_t i = 0; i < set->pads.size(); ++i)
                if (isFile (load.preset.player.kit.paths[i]))
                    set->pads[i] = kobu::loadSampleData (text (load.preset.player.kit.paths[i]));
            load.kit = std::move (set);
        }
        juce::MessageManager::callAsync ([safe, load = std::move (load)]() mutable {
            if (safe == nullptr)
                return;
            safe->wholeQueue.push_back (std::move (load));
            safe->postNextWholePlayer();
        });
    });
    if (! launched)
        kobu::diagLog ("player: " + juce::String (player + 1) + " could not start loading its whole change");
}

void MainComponent::postNextWholePlayer()
{
    if (pendingWhole.has_value() || wholeQueue.empty() || engine.optionQueued.load())
        return;
    auto load = std::move (wholeQueue.front());
    wholeQueue.pop_front();
    const auto now = captureSession();
    const auto p = (size_t) load.player;

    kobu::PlayerSwap swap;
    swap.player = load.player;
    swap.sample = load.sample;
    swap.kit = load.kit;
    swap.settings = load.preset.player;
    if (p < now.players.size())
    {
        swap.settings.mute = now.players[p].mute;
        swap.settings.solo = now.players[p].solo;
    }
    swap.play = engine.strip (load.player).clipState.load() != 0;
    const auto bar = transport.launchBar (transport.getPosition());
    auto option = kobu::optionFromSwap (now, swap, bar);
    if (option == nullptr)
        return;
    const uint64_t serial = ++wholeSerial | kWholePlayerBit;
    option->ticket = (int64_t) serial;
    load.serial = serial;

    const int adopted = engine.optionsAdopted.load();
    if (! engine.pushOption (std::move (option)))
    {
        wholeQueue.push_front (std::move (load));
        return;
    }
    pendingAdoptions = adopted;
    kobu::diagLog ("player: " + juce::String (load.player + 1) + " replaced whole, posted for bar " + juce::String (bar)
                   + (transport.isPlaying() ? "" : " (stopped: the next block)"));
    pendingWhole = std::move (load);
}

bool MainComponent::checkWholePlayerLanded()
{
    if (! pendingWhole.has_value() || engine.optionsAdopted.load() == pendingAdoptions)
        return false;
    if ((uint64_t) engine.adoptedTicket.load() == pendingWhole->serial)
    {
        landWholePlayer();
        return true;
    }
    kobu::diagLog ("player: " + juce::String (pendingWhole->player + 1)
                   + " not landed - another scene replaced it; posted again on the next free bar");
    wholeQueue.push_front (std::move (*pendingWhole));
    pendingWhole.reset();
    return false;
}

void MainComponent::landWholePlayer()
{
    if (! pendingWhole.has_value())
        return;
    const auto load = std::move (*pendingWhole);
    pendingWhole.reset();
    const int player = load.player;
    const auto p = (size_t) player;
    const auto& record = load.preset.player;
    const auto& card = load.preset.card;

    records[p].partShift = 0;
    records[p].onsets = {};

    // The sample and its caption.
    if (! record.samplePath.empty())
    {
        const auto path = text (record.samplePath);
        records[p].sample = load.sample;
        records[p].path = path;
        const auto file = juce::File (path).getFileName();
        records[p].name = load.sample == nullptr ? "missing: " + file
                        : card.name.empty()    ? juce::File (path).getFileNameWithoutExtension()
                                               : text (card.name);
    }
    else
    {
        records[p].sample = nullptr;
        records[p].path.clear();
        records[p].name.clear();
    }

    // The kit: everything about the target is replaced, so a record without
    // pads leaves no kit behind.
    ++soundRecords[p].kitGeneration;
    if (record.kit.hasAnyPad() && load.kit != nullptr)
    {
        soundRecords[p].kit.name = record.kit.name;
        soundRecords[p].kit.paths = record.kit.paths;
        soundRecords[p].kitSet = load.kit;
        soundRecords[p].kitSetPaths = record.kit.paths;
        for (size_t i = 0; i < soundRecords[p].kitMissing.size(); ++i)
            soundRecords[p].kitMissing[i] = ! record.kit.paths[i].empty() && load.kit->pads[i] == nullptr;
    }
    else
    {
        soundRecords[p].kit = {};
        soundRecords[p].kitSet = nullptr;
        soundRecords[p].kitSetPaths = {};
        soundRecords[p].kitMissing = {};
    }
    soundRecords[p].pendingKitSet = nullptr;

    soundRecords[p].padCrates = card.padCrates;
    soundRecords[p].padPick = card.padPick;
    records[p].child = card.child;
    records[p].crate = card.crate;
    records[p].pick = card.pick;
    soundRecords[p].synthChosen = card.synthChosen;
    records[p].modeBeforeSynth = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeSynth);
    records[p].modeBeforeKit = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeKit);
    records[p].handLoaded = card.handLoaded;

    auto& ps = engine.strip (player);
    soundRecords[p].kitKeyedDucker = record.keyed && record.isSidechainSource && record.mode == kobu::ModeKit;
    records[p].family = juce::jlimit (0, 7, record.family);
    records[p].instrument = record.instrument >= 18 ? -1 : record.instrument;
    records[p].notes = record.notes;
    records[p].fill = record.fill;
    playersControl.refreshSlices (player);

    if (focus.isShown (player))
        setScreen (focus.screen);
    soundsControl.refreshKitFace (player);

    // Self-check: the player as it plays now against what was asked for.
    const auto now = captureWholePlayer (player);
    const auto differ = kobu::FavoriteStore::changedKeys (now.player, record);
    const bool sameCard = kobu::ui::wholeplayer::sameCard (now.card, card);
    kobu::diagLog ("player: " + juce::String (player + 1) + " landed whole" + dot
                   + (differ.isEmpty() ? juce::String ("0 fields differ")
                                       : juce::String (differ.size()) + " fields differ: " + differ.joinIntoString (" "))
                   + dot + (sameCard ? "card same" : "CARD DIFFERS") + dot + (ps.mute.load() ? "MUTED" : "unmuted")
                   + (ps.solo.load() ? " SOLO" : ""));
    postNextWholePlayer();
}
