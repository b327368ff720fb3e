// The players' sounds: the player favourites saved and listed, and a
// favourite or a copied strip landing whole on a player at the next launch
// bar, checked against what the engine adopted.

#include "project/SoundsController.h"
#include "project/SoundsControllerParts.h"

#include "ai/AiSettings.h"
#include "look/Theme.h"
#include "players/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/Crates.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace soundscontroller;

namespace
{
// Marks the tickets of whole-player changes. A ticket with its top bit clear can never equal one
// of these serials, so checkWholePlayerLanded does not take such an option for its own.
constexpr uint64_t kWholePlayerBit = 1ull << 63;

const juce::String landedDot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

// ---- favourites ----------------------------------------------------------------

wholeplayer::Preset SoundsController::captureWholePlayer (int player) const
{
    // Joins two halves: the session's record of the player, and a card read from the controller's
    // own players and sounds. landWholePlayer writes both halves back and then calls this again to
    // compare. A number that is no player yields a default preset.
    wholeplayer::Preset preset;
    if (! isPlayer (player))
        return preset;
    const auto p = (size_t) player;
    const auto session = port.captureSession();
    if (p < session.players.size())
        preset.player = session.players[p];
    // Mute and solo are not carried along with a sound. They are stored as off, and
    // postNextWholePlayer fills in what the target has at that moment.
    preset.player.mute = false;
    preset.player.solo = false;
    auto& card = preset.card;
    card.name = loading::sampleNameOf (players[p].path, players[p].stripNames).toStdString();
    card.child = players[p].child;
    card.crate = players[p].crate;
    card.pick = players[p].pick;
    card.padCrates = sounds[p].padCrates;
    card.padPick = sounds[p].padPick;
    card.synthChosen = sounds[p].synthChosen;
    card.modeBeforeSynth = players[p].modeBeforeSynth;
    card.modeBeforeKit = players[p].modeBeforeKit;
    card.handLoaded = players[p].handLoaded;
    return preset;
}

// Saves the player under a free name built from its subtitle, or from its name when the subtitle
// is empty. The result flashes on the player only if it is on the screen shown.
void SoundsController::savePlayerFavorite (int player)
{
    if (! isPlayer (player))
        return;
    const auto channel = port.channel (player);
    if (! channel.hasContent)
    {
        if (focus.isShown (player))
            port.flashName (player, "nothing to save");
        return;
    }
    const auto base = (channel.subtitle.isNotEmpty() ? channel.subtitle : channel.name).replace ("/", " ");
    // The list is brought up to date first, because freeName tests the new name against it.
    favoriteStore.list();
    const auto name = wholeplayer::freeName (base, favoriteStore.names);
    juce::String error;
    if (! name.has_value())
        kobu::diagLog ("favorites: player " + juce::String (player + 1)
                       + " NOT saved: no free name was found for " + kobu::FavoriteStore::cleanName (base));
    else if (saveFavorite (player, *name, error) && focus.isShown (player))
        port.flashName (player, "saved to favorites");
    publishFavorites();
}

// The name is cleaned before it goes into the preset, so the log shows the name as it was stored.
// On failure the store's error text goes back to the caller through error.
bool SoundsController::saveFavorite (int player, const juce::String& name, juce::String& error)
{
    auto preset = captureWholePlayer (player);
    preset.name = kobu::FavoriteStore::cleanName (name).toStdString();
    const bool ok = favoriteStore.save (preset, error);
    kobu::diagLog ("favorites: player " + juce::String (player + 1)
                   + (ok ? " saved as " + text (preset.name) : " NOT saved: " + error));
    return ok;
}

void SoundsController::publishFavorites()
{
    if (! port.hasFavoritesList())
        return;
    favoriteStore.list();
    struct Row
    {
        Favorite favorite;
        juce::int64 written = 0;
    };
    std::vector<Row> rows;
    for (const auto& name : favoriteStore.names)
    {
        Row row;
        // held also fills in row.written, which the sort below depends on. A name without a held
        // preset is left out of the list.
        const auto* preset = favoriteStore.held (name, row.written);
        if (preset == nullptr)
            continue;
        row.favorite.name = text (preset->name);
        row.favorite.detail = wholeplayer::summaryLine (*preset);
        row.favorite.kind = preset->player.mode;
        rows.push_back (std::move (row));
    }
    // The largest written value comes first, and rows with equal values keep the order of the
    // store's names.
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.written > b.written; });
    std::vector<Favorite> list;
    for (auto& r : rows)
        list.push_back (std::move (r.favorite));
    port.showFavorites (std::move (list));
}

// True means the change was handed on, not that it is heard already: it lands later through the
// queue. No sample or kit is passed, so applyWholePlayer has to find or load them.
bool SoundsController::loadFavoriteOntoPlayer (const juce::String& name, int player, juce::String& error)
{
    auto preset = favoriteStore.load (name, &error);
    if (! preset.has_value())
        return false;
    applyWholePlayer (player, *preset, nullptr, nullptr);
    kobu::diagLog ("favorites: " + text (preset->name) + " onto player " + juce::String (player + 1));
    return true;
}

// Passes on the source's decoded sample and kit, so what it already holds need not be read from
// disk again. Copying a player onto itself is refused.
bool SoundsController::copyWholePlayer (int from, int to)
{
    if (! isPlayer (from) || ! isPlayer (to) || from == to)
        return false;
    applyWholePlayer (to, captureWholePlayer (from), players[(size_t) from].stripSamples, sounds[(size_t) from].kitSet);
    kobu::diagLog ("player: " + juce::String (from + 1) + " copied whole onto " + juce::String (to + 1));
    return true;
}

// ---- whole-player changes -----------------------------------------------------------

void SoundsController::applyWholePlayer (int player, const wholeplayer::Preset& preset,
                                         std::shared_ptr<const kobu::SampleData> sample,
                                         std::shared_ptr<const kobu::KitSet> kit)
{
    // The sample is looked for in memory first. One the target already holds for the same path
    // wins over the one passed in, and the scene cache is asked last. Only what is still absent
    // goes to a background thread.
    if (! isPlayer (player))
        return;
    kobu::PlayerLoad load;
    load.player = player;
    load.preset = preset;
    load.sample = std::move (sample);
    load.kit = std::move (kit);
    const auto& path = preset.player.samplePath;
    if (! path.empty() && text (path) == players[(size_t) player].path && players[(size_t) player].stripSamples != nullptr)
        load.sample = players[(size_t) player].stripSamples;
    if (load.sample == nullptr && ! path.empty())
        if (const auto hit = sceneCache.decoded().find (path); hit != sceneCache.decoded().end())
            load.sample = hit->second;

    const bool needSample = load.sample == nullptr && ! path.empty();
    const bool needKit = load.kit == nullptr && preset.player.kit.hasAnyPad();
    // With nothing left to decode the change joins the queue at once and no thread is started.
    if (! needSample && ! needKit)
    {
        wholeQueue.push_back (std::move (load));
        postNextWholePlayer();
        return;
    }
    // The controller may be gone before the files are read. The worker therefore fills only its
    // own load, and the reference is tested back on the message thread, where the queue is
    // touched.
    const auto safe = juce::WeakReference<SoundsController> (this);
    const bool launched = juce::Thread::launch ([safe, load, needSample, needKit]() mutable {
        // A missing file leaves the sample null and the change still goes ahead; landWholePlayer
        // then captions the strip as missing.
        if (needSample && isFile (text (load.preset.player.samplePath)))
            load.sample = kobu::loadSampleData (text (load.preset.player.samplePath));
        if (needKit)
        {
            auto set = std::make_shared<kobu::KitSet>();
            // Pads whose file is absent stay null in the set, which is how landWholePlayer later
            // finds the missing ones.
            for (size_t i = 0; i < set->pads.size(); ++i)
                if (isFile (text (load.preset.player.kit.paths[i])))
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

// Posts at most one change to the engine. The rest wait while one is pending or the engine still
// has an option queued. It is called when a load joins the queue and again when one has landed.
void SoundsController::postNextWholePlayer()
{
    if (pendingWhole.has_value() || wholeQueue.empty() || engine.optionQueued.load())
        return;
    auto load = std::move (wholeQueue.front());
    wholeQueue.pop_front();
    // Captured when posting rather than when the change was asked for, so the mute and solo kept
    // for the target are those it has now, even after a long load.
    const auto now = port.captureSession();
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
    // A target whose clip state is not 0 goes on playing with the new sound, and a stopped one
    // stays stopped.
    swap.play = engine.strip (load.player).clipState.load() != 0;
    const auto bar = transport.launchBar (transport.getPosition());
    auto option = kobu::optionFromSwap (now, swap, bar);
    if (option == nullptr)
        return;
    // The counter is raised before the marker bit is added, so the third change gets the top bit
    // plus 3. The ticket is signed, and the cast back in checkWholePlayerLanded restores the same
    // 64 bits.
    const uint64_t serial = ++wholeSerial | kWholePlayerBit;
    option->ticket = (int64_t) serial;
    load.serial = serial;

    // Read before the push, since the audio side may adopt the option right after it. A count read
    // later could already include this adoption, and the check would go on waiting for a change
    // that has happened.
    const int adopted = engine.optionsAdopted.load();
    if (! engine.pushOption (std::move (option)))
    {
        // A refused option puts the load back at the front, so it keeps its turn. Nothing is
        // marked as pending.
        wholeQueue.push_front (std::move (load));
        return;
    }
    pendingAdoptions = adopted;
    kobu::diagLog ("player: " + juce::String (load.player + 1) + " replaced whole, posted for bar " + juce::String (bar)
                   + (transport.isPlaying() ? "" : " (stopped: the next block)"));
    pendingWhole = std::move (load);
}

// Waits until the adoption count moves, then lets the ticket decide: its own serial means the
// change has landed, any other that a different option came first. Returns true only for a
// landing.
bool SoundsController::checkWholePlayerLanded()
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
    // A moved-from optional still has a value, so without this reset postNextWholePlayer would see
    // a pending change and post nothing more.
    pendingWhole.reset();
    return false;
}

// Brings the controller's own state in line with what the engine has adopted, then compares the
// result with the request. checkWholePlayerLanded calls it once the ticket matches.
void SoundsController::landWholePlayer()
{
    if (! pendingWhole.has_value())
        return;
    // Taken out and cleared at the start, so that the call at the end is free to post the next
    // change.
    const auto load = std::move (*pendingWhole);
    pendingWhole.reset();
    const int player = load.player;
    const auto p = (size_t) player;
    const auto& record = load.preset.player;
    const auto& card = load.preset.card;

    players[p].partShift = 0;
    players[p].onsetCache = {};

    // The sample and its caption.
    if (! record.samplePath.empty())
    {
        const auto path = text (record.samplePath);
        players[p].stripSamples = load.sample;
        players[p].path = path;
        const auto file = juce::File (path).getFileName();
        // Three captions are possible: the file name marked as missing when nothing was decoded,
        // the bare file name when the card has no name, and otherwise the card's name.
        players[p].stripNames = load.sample == nullptr ? "missing: " + file
                        : card.name.empty()    ? juce::File (path).getFileNameWithoutExtension()
                                               : text (card.name);
    }
    else
    {
        players[p].stripSamples = nullptr;
        players[p].path.clear();
        players[p].stripNames.clear();
    }

    // The kit: everything about the target is replaced, so a record without
    // pads leaves no kit behind.
    ++sounds[p].kitGeneration;
    if (record.kit.hasAnyPad() && load.kit != nullptr)
    {
        sounds[p].kit.name = record.kit.name;
        sounds[p].kit.paths = record.kit.paths;
        sounds[p].kitSet = load.kit;
        sounds[p].kitSetPaths = record.kit.paths;
        // A pad counts as missing only if the record names a file for it and none was decoded. A
        // pad without a path is simply empty.
        for (size_t i = 0; i < sounds[p].kitMissing.size(); ++i)
            sounds[p].kitMissing[i] = ! record.kit.paths[i].empty() && load.kit->pads[i] == nullptr;
    }
    else
    {
        sounds[p].kit = {};
        sounds[p].kitSet = nullptr;
        sounds[p].kitSetPaths = {};
        sounds[p].kitMissing = {};
    }
    sounds[p].pendingKitSets = nullptr;

    sounds[p].padCrates = card.padCrates;
    sounds[p].padPick = card.padPick;
    players[p].child = card.child;
    players[p].crate = card.crate;
    players[p].pick = card.pick;
    sounds[p].synthChosen = card.synthChosen;
    // The card may come from a stored favourite, so its numbers are limited to 0 up to ModeKit
    // before they are cast to a mode.
    players[p].modeBeforeSynth = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeSynth);
    players[p].modeBeforeKit = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeKit);
    players[p].handLoaded = card.handLoaded;

    auto& ps = engine.strip (player);
    sounds[p].kitKeyedDucker = record.keyed && record.isSidechainSource && record.mode == kobu::ModeKit;
    players[p].stripFamily = juce::jlimit (0, 7, record.family);
    // Values from 18 up become -1, which the rest of the controller reads as no instrument chosen;
    // 17 is kept.
    players[p].instrument = record.instrument >= 18 ? -1 : record.instrument;
    players[p].notes = record.notes;
    players[p].stripFills = record.fill;
    playersControl.refreshSlices (player);

    if (focus.isShown (player))
        port.refreshScreen();
    refreshKitFace (player);

    // Self-check: the player as it plays now against what was asked for.
    const auto now = captureWholePlayer (player);
    // The capture has mute and solo off, so the target keeping its own does not show as a
    // difference from a record captured the same way. The log line reads both from the strip
    // instead.
    const auto differ = kobu::FavoriteStore::changedKeys (now.player, record);
    const bool sameCard = wholeplayer::sameCard (now.card, card);
    kobu::diagLog ("player: " + juce::String (player + 1) + " landed whole" + landedDot
                   + (differ.isEmpty() ? juce::String ("0 fields differ")
                                       : juce::String (differ.size()) + " fields differ: " + differ.joinIntoString (" "))
                   + landedDot + (sameCard ? "card same" : "CARD DIFFERS") + landedDot + (ps.mute.load() ? "MUTED" : "unmuted")
                   + (ps.solo.load() ? " SOLO" : ""));
    // Nothing is pending any more, so the next waiting change can be posted.
    postNextWholePlayer();
}
} // namespace kobu::ui
