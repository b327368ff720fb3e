/*
 * Links each player's kit record, which the interface reads, to the sample set its engine strip
 * plays. Edits to a kit go through setKit, which updates the record at once, loads samples on a
 * worker and returns through finishKitLoad on the message thread to publish the set. A generation
 * number per player decides which load may land, and a set that finds the strip's ring full waits
 * in the record until retryPendingKitSets pushes it. Saved kits, drops, pad steps and the library
 * fill differ only in the Kit they build and the flags they pass. capture and apply carry the kits
 * into and out of a session.
 */
#include "project/SoundsController.h"

#include "ai/AiSettings.h"
#include "look/LabelTables.h"
#include "look/Theme.h"
#include "project/KitSounds.h"
#include "project/SoundsControllerParts.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Crates.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace soundscontroller;

namespace
{
// SoundRecord's arrays and the "of 8 pads" log text spell out the same 8, so this number cannot
// change alone.
constexpr int kPads = 8;
constexpr int kKickPad = 0;
// Fixed, unlike the random seed in fillKitFromLibrary: a new seed on each press could reorder the
// list while stepKitPad is walking it.
constexpr uint32_t kPadStepSeed = 1263096832u;

const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");

bool isPad (int pad) { return pad >= 0 && pad < kPads; }

// Stricter than a null check: a sample that decoded to zero frames counts as loaded in the log but
// cannot key the ducker.
bool hasSound (const std::shared_ptr<const kobu::SampleData>& s) { return s != nullptr && s->frames > 0; }

/** A pad's display name, upper case ("CLOSED HAT"). */
juce::String padDisplayName (int pad) { return juce::String (kobu::library::kKitPads[(size_t) pad].name).toUpperCase(); }

/** A pad's kind as messages name it ("closed hat"). */
juce::String padKind (int pad) { return kobu::library::kKitPads[(size_t) pad].name; }

/** The sign-keeping remainder walk of the kit and pad steps. */
int wrapIndex (int n, int from, int direction) { return (n + (from + direction) % n) % n; }
} // namespace

// Apart from the port, which is moved in, the controller works through references, those inside
// Band included, so the objects behind them must outlive it.
SoundsController::SoundsController (Rig& rig, Players& p, SoundRecords& s, PlayersController& pc, Band b,
                                    SceneSamples& cache, TagLibrary& l, const Focus& f, Asks& a, StatusLine& st,
                                    Port portIn)
    : engine (rig.engine), transport (rig.transport), players (p), sounds (s), playersControl (pc), band (b),
      sceneCache (cache), library (l), focus (f), asks (a), status (st), port (std::move (portIn))
{
}

// One kit load's baggage: setKit fills in the request, the worker adds set and missing, and
// finishKitLoad reads the whole. It travels by value, so no thread shares it with another.
struct SoundsController::KitLoad
{
    int player = -1;
    // The value of the player's kitGeneration when the load began; a mismatch on arrival means a
    // newer setKit has replaced this one.
    int32_t generation = 0;
    // The paths the set is built from, stored as kitSetPaths on landing so that the next setKit
    // can tell which pads it may reuse.
    std::array<std::string, kPads> paths {};
    std::shared_ptr<const kobu::KitSet> set;
    std::array<bool, kPads> missing {};
    juce::String why;
    int auditionPad = -1;
    bool mayKeyDucker = false;
};

// ---- the link -------------------------------------------------------------------

void SoundsController::setKit (int player, const Kit& kit, bool applyPadSettings, const juce::String& why,
                            int auditionPad, bool mayKeyDucker)
{
    if (! isPlayer (player))
        return;
    const auto p = (size_t) player;

    // A pad is reused only when the set it would come from was built from the
    // same path: sounds[p].kit changes at once, the set only when its load is done.
    std::array<std::shared_ptr<const kobu::SampleData>, kPads> slots {};
    // Example: stepping only pad 3 leaves seven paths equal, so seven samples are shared with the
    // old set and one file is read. Empty paths may match too, but the worker skips them before
    // looking at the slot.
    if (sounds[p].kitSet != nullptr)
        for (size_t i = 0; i < kPads; ++i)
            if (sounds[p].kitSetPaths[i] == kit.paths[i])
                slots[i] = sounds[p].kitSet->pads[i];

    // Must be worked out before the record's paths are overwritten below, since it asks whether
    // the kick pad was empty until now. Swapping one kick for another on a single pad therefore
    // does not switch a sidechain back on that was turned off in the meantime.
    const bool mayKey = mayKeyDucker && (applyPadSettings || sounds[p].kit.paths[kKickPad].empty());

    sounds[p].kit.name = kit.name;
    sounds[p].kit.paths = kit.paths;

    // Callers that change one pad pass false, so the strip keeps its current volumes, drives and
    // ducks and those in the passed kit are ignored.
    if (applyPadSettings)
    {
        auto& ks = engine.strip (player).kit;
        for (size_t i = 0; i < kPads; ++i)
        {
            // The limits apply to what the strip receives: a volume of 2.0 plays as 1.5 and a
            // drive of -0.2 as 0. The record below keeps the kit's numbers as given.
            ks.padVolume[i].value = std::clamp (kit.volumes[i], 0.0f, 1.5f);
            ks.padDrive[i].value = std::clamp (kit.drives[i], 0.0f, 1.0f);
            ks.padDuck[i] = kit.ducks[i];
        }
        ks.keySource = (uint8_t) std::clamp (kit.keySource, 0, 2);
        sounds[p].kit.volumes = kit.volumes;
        sounds[p].kit.drives = kit.drives;
        sounds[p].kit.ducks = kit.ducks;
        sounds[p].kit.keySource = kit.keySource;
    }

    KitLoad load;
    load.player = player;
    // Raising the counter makes any load still running for this player stale. With two quick steps
    // giving 5 and then 6, the result carrying 5 is dropped even if it arrives last.
    load.generation = ++sounds[p].kitGeneration;
    load.paths = kit.paths;
    load.why = why;
    load.auditionPad = auditionPad;
    load.mayKeyDucker = mayKey;

    // The controller may be gone before the worker ends. The worker only passes this reference
    // along; it is tested and used on the message thread.
    const auto safe = juce::WeakReference<SoundsController> (this);
    const bool launched = juce::Thread::launch ([safe, load, slots]() mutable {
        // The worker reads only its own copies and the files on disk.
        auto set = std::make_shared<kobu::KitSet>();
        for (size_t i = 0; i < kPads; ++i)
        {
            if (load.paths[i].empty())
                continue;
            // A reused pad does not touch the disk, so a sound already in memory keeps playing and
            // is not marked missing even if its file has since been deleted.
            if (slots[i] != nullptr)
            {
                set->pads[i] = std::move (slots[i]);
                continue;
            }
            const auto path = text (load.paths[i]);
            if (isFile (path))
                set->pads[i] = kobu::loadSampleData (path);
            // True both when the file is absent and when loading it gave nothing. Pads without a
            // path never get here, so an empty pad is not a missing one.
            load.missing[i] = set->pads[i] == nullptr;
        }
        load.set = std::move (set);
        juce::MessageManager::callAsync ([safe, load = std::move (load)] {
            if (safe != nullptr)
                safe->finishKitLoad (load);
        });
    });
    // Without a worker no completion follows: the record already names the new paths while kitSet
    // and kitSetPaths still describe the old set. Those two still agree with each other, so a
    // later setKit reuses samples correctly.
    if (! launched)
        kobu::diagLog ("kit: player " + juce::String (player + 1) + " " + why + dash
                       + "could not start the loader, the kit keeps its old sounds");
}

void SoundsController::finishKitLoad (const KitLoad& load)
{
    const auto p = (size_t) load.player;
    // Has to come before any write, or a slow older load would overwrite the set of a newer one.
    if (load.generation != sounds[p].kitGeneration)
        return;
    // Set, paths and missing flags change together; setKit's reuse test relies on kitSetPaths
    // describing exactly this kitSet.
    sounds[p].kitSet = load.set;
    sounds[p].kitSetPaths = load.paths;
    sounds[p].kitMissing = load.missing;

    auto& ps = engine.strip (load.player);
    // A separate pointer goes to the push, so load.set remains valid for the pending slot and the
    // counts below.
    auto forRing = load.set;
    if (ps.kit.kitRing.push (std::move (forRing)))
        sounds[p].pendingKitSets = nullptr;
    else
        sounds[p].pendingKitSets = load.set;

    if (load.mayKeyDucker)
    {
        const int source = ps.kit.keySource.load();
        const bool anySounds =
            std::any_of (load.set->pads.begin(), load.set->pads.end(), [] (const auto& s) { return hasSound (s); });
        // Key source 0 needs a sound on the kick pad, source 1 a sound on any pad, and source 2
        // never switches the sidechain on here. A kit with only hats thus keys under 1 but not
        // under 0.
        const bool keys = (source == 0 && hasSound (load.set->pads[kKickPad])) || (source == 1 && anySounds);
        // A sidechain that is already on is left alone and kitKeyedDucker stays as it was, so
        // releaseKitDucker does not switch off something the kit did not switch on.
        if (keys && ps.mode.load() == kobu::ModeKit && ! ps.isSidechainSource.load())
        {
            ps.isSidechainSource = true;
            sounds[p].kitKeyedDucker = true;
        }
    }

    const int loaded = (int) std::count_if (load.set->pads.begin(), load.set->pads.end(),
                                            [] (const auto& s) { return s != nullptr; });
    const int missing = (int) std::count (load.missing.begin(), load.missing.end(), true);
    auto line = "kit: player " + juce::String (load.player + 1) + " " + load.why + dash
                + (sounds[p].kit.name.empty() ? juce::String ("NEW KIT") : text (sounds[p].kit.name)) + ", "
                + juce::String (loaded) + " of 8 pads";
    if (missing > 0)
        line << ", " << missing << " missing";
    if (sounds[p].pendingKitSets != nullptr)
        line << " (ring full, retrying)";
    kobu::diagLog (line);

    refreshKitFace (load.player);

    // Played only now because the new sample did not exist when setKit returned. While the
    // transport runs the pad is not auditioned.
    if (isPad (load.auditionPad) && ! transport.isPlaying())
    {
        hitKitPad (load.player, load.auditionPad);
        if (focus.isShown (load.player))
            port.flashPad (load.player, load.auditionPad);
    }
}

// Makes one attempt per waiting player on each call, so it has to be called repeatedly until the
// rings have room.
void SoundsController::retryPendingKitSets()
{
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        auto& pending = sounds[(size_t) player].pendingKitSets;
        if (pending == nullptr)
            continue;
        // Pushes a copy of the pointer, so a refused push leaves the waiting set in place for the
        // next call.
        auto forRing = pending;
        if (engine.strip (player).kit.kitRing.push (std::move (forRing)))
            pending = nullptr;
    }
}

std::shared_ptr<const kobu::KitSet> SoundsController::resolveKitSamples (const Kit& kit, bool* missing) const
{
    auto set = std::make_shared<kobu::KitSet>();
    for (size_t i = 0; i < kPads; ++i)
    {
        // Cleared for each pad before the empty-path test, so the caller's array needs no
        // initialising but must hold eight entries.
        if (missing != nullptr)
            missing[i] = false;
        if (kit.paths[i].empty())
            continue;
        const auto hit = sceneCache.decoded().find (kit.paths[i]);
        if (hit != sceneCache.decoded().end())
            set->pads[i] = hit->second;
        else if (missing != nullptr)
            missing[i] = true;
    }
    return set;
}

// Reads pad settings through the strip as well as the record, because the record's own copies are
// written only when a kit is set with its settings. An invalid player gives a default Kit.
SoundsController::Kit SoundsController::currentKit (int player) const
{
    if (! isPlayer (player))
        return {};
    return withLiveSounds (sounds[(size_t) player].kit, engine.strip (player));
}

void SoundsController::refreshKitFace (int player)
{
    if (! isPlayer (player) || ! focus.isShown (player))
        return;
    const auto& kit = sounds[(size_t) player].kit;
    PadInfo pads[kPads] {};
    for (size_t i = 0; i < kPads; ++i)
    {
        const auto path = text (kit.paths[i]);
        auto& pad = pads[i];
        // An empty path wins over the missing flag, so a flag left from an earlier load cannot
        // mark a pad that has since been emptied.
        pad.sampleState = path.isEmpty() ? PadInfo::empty
                          : sounds[(size_t) player].kitMissing[i] ? PadInfo::missing
                                                             : PadInfo::loaded;
        if (path.isEmpty())
            continue;
        pad.label = text (padLabel (kit.paths[i], (int) i));
        pad.fileName = text (std::string (kobu::library::fileNamePart (kit.paths[i])));
    }
    port.showKit (player, pads, kit);
}

void SoundsController::hitKitPad (int player, int pad)
{
    if (! isPlayer (player) || ! isPad (pad))
        return;
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::NoteOn;
    // For a kit the pitch field carries the pad index, not a musical pitch: pad 3 is sent as 3.0.
    c.pitch = (float) pad;
    c.velocity = 1.0f;
    c.noteSlot = 1;
    engine.strip (player).commands.tryPush (c); // a full queue drops the hit
}

bool SoundsController::sampleIsKick (int player) const
{
    if (! isPlayer (player))
        return false;
    const auto path = players[(size_t) player].path.toStdString();
    if (path.empty())
        return false;
    // The library's own tag decides first; words in the path are consulted only when the sample
    // has no row or its row has no instrument. A file named like a kick but tagged otherwise is
    // therefore not a kick.
    std::optional<int> instrument;
    if (const auto* row = library.find (path))
        instrument = row->instrument.value;
    if (! instrument.has_value())
        instrument = kobu::library::tagsFromPath (path).instrument.value;
    return instrument.has_value() && *instrument == 0;
}

void SoundsController::releaseKitDucker (int player, bool byScene)
{
    // Does nothing unless a kit load set the flag, so a sidechain switched on by other means
    // survives leaving the kit.
    if (! isPlayer (player) || ! sounds[(size_t) player].kitKeyedDucker)
        return;
    // Dropped even when the sidechain stays on for a kick sample: from here on the sample, not the
    // kit, is the reason it keys.
    sounds[(size_t) player].kitKeyedDucker = false;
    if (sampleIsKick (player))
        return;
    engine.strip (player).isSidechainSource = false;
    kobu::diagLog ("kit: player " + juce::String (player + 1) + " left KIT" + (byScene ? " by a scene" : "")
                   + ", its kick no longer keys the ducker");
}

void SoundsController::leaveKit (int player)
{
    if (! isPlayer (player))
        return;
    auto& ps = engine.strip (player);
    if (ps.mode.load() != kobu::ModeKit)
        return;
    auto mode = players[(size_t) player].modeBeforeKit;
    // The remembered mode must not be KIT itself, or the player would never leave; that and any
    // value out of range fall back to LOOP.
    if (mode == kobu::ModeKit || mode < kobu::ModeLoop || mode > kobu::ModeKit)
        mode = kobu::ModeLoop;
    ps.mode = mode;
    playersControl.refreshSlices (player);
    playersControl.changePlayerMode (player, kobu::ModeKit, mode);
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
}

// ---- operations on saved kits and pads ---------------------------------------------

bool SoundsController::openKit (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    auto kit = kitStore.load (name);
    if (! kit.has_value())
    {
        status.notice ("no kit called " + name);
        return false;
    }
    const auto p = (size_t) player;
    // The crates and walk positions belong to the kit being replaced; kept, they would put its
    // samples at the front of the next pad step.
    for (size_t i = 0; i < kPads; ++i)
    {
        sounds[p].padCrates[i].clear();
        sounds[p].padPick[i] = 0;
    }
    const auto why = "kit " + name + (kitStore.userNames.contains (name) ? " (yours)" : " (producer's)");
    setKit (player, *kit, true, why, -1, true);

    // Switching after setKit is still early enough: the load completes through a later message, by
    // which time the mode is KIT and finishKitLoad's ducker test passes. The old mode is read
    // first because changePlayerMode needs both.
    auto& ps = engine.strip (player);
    const auto old = (kobu::PlayMode) ps.mode.load();
    if (old != kobu::ModeKit)
    {
        ps.mode = kobu::ModeKit;
        playersControl.refreshSlices (player);
        playersControl.changePlayerMode (player, old, kobu::ModeKit);
    }
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
    return true;
}

void SoundsController::stepKit (int column, int direction)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player))
        return;
    kitStore.rescan();
    // The musician's kits come first and a producer's kit of the same name is not listed twice: A,
    // B and B, C give A, B, C.
    auto list = kitStore.userNames;
    for (const auto& n : kitStore.producerNames)
        list.addIfNotAlreadyThere (n);
    if (list.isEmpty())
    {
        status.notice (juce::String::fromUTF8 ("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one"));
        return;
    }
    const int n = list.size();
    int c = list.indexOf (text (sounds[(size_t) player].kit.name));
    // A kit that is not on the list starts just outside it: forward goes from -1 to the first
    // entry, backward from 0 wraps to the last. With five kits, 0 - 1 becomes 4.
    if (c < 0)
        c = direction >= 1 ? -1 : 0;
    const int next = wrapIndex (n, c, direction);
    if (openKit (player, list[next]))
        status.done (list[next] + dot + juce::String (next + 1) + " of " + juce::String (n));
}

void SoundsController::saveKit (int column, bool saveAs)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player) || engine.strip (player).mode.load() != kobu::ModeKit)
        return;
    kitStore.rescan();
    const auto current = text (sounds[(size_t) player].kit.name);
    // SAVE writes without asking only when the kit's name is already known. An unnamed kit, or one
    // whose name is no longer in either list, goes through the name dialog like SAVE AS.
    if (! saveAs && current.isNotEmpty()
        && (kitStore.userNames.contains (current) || kitStore.producerNames.contains (current)))
    {
        storeKit (player, current);
        return;
    }
    dialogs::NameRequest request;
    request.title = "Save kit";
    request.message = "A name for this kit, up to 12 letters or digits.";
    request.prefill = current.isNotEmpty() ? current : juce::String ("MY KIT");
    // The answer arrives later, so the player is captured rather than the column, which could show
    // another player by then. The kit itself is read when it is stored, so changes made while the
    // dialog is open are saved too.
    const auto safe = juce::WeakReference<SoundsController> (this);
    asks.dialogs.askName (request, [safe, player] (int result, const juce::String& typed) {
        // This dialog reports acceptance as 1, while the replace question in askToReplace reports
        // it as 0.
        if (safe == nullptr || result != 1)
            return;
        const auto name = kobu::KitStore::cleanName (typed);
        if (name.isEmpty())
        {
            safe->status.notice ("no name, so nothing was saved");
            return;
        }
        // Only the musician's own kits call for a replace question; a name used just by the
        // producer is stored straight away.
        if (! safe->kitStore.userNames.contains (name))
        {
            safe->storeKit (player, name);
            return;
        }
        safe->askToReplace ("kit", player, name, &SoundsController::storeKit);
    });
}

// The store step comes in as a member pointer so that one question can serve different kinds of
// sound. It runs only if the controller still exists and the answer is button 0.
void SoundsController::askToReplace (const char* kind, int player, const juce::String& name,
                                     bool (SoundsController::*store) (int, const juce::String&))
{
    dialogs::ReplaceRequest question;
    question.title = "Replace " + name + "?";
    question.message = "You already have a " + juce::String (kind) + " called " + name + ".";
    const auto safe = juce::WeakReference<SoundsController> (this);
    asks.dialogs.askReplace (question, [safe, player, name, store] (int button) {
        if (safe != nullptr && button == 0)
            (safe.get()->*store) (player, name);
    });
}

bool SoundsController::storeKit (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    // Read before saving, since afterwards the name may already count as the musician's own and
    // the message would be wrong.
    const bool producersOnly = kitStore.producerNames.contains (name) && ! kitStore.userNames.contains (name);
    juce::String error;
    if (! kitStore.saveUserKit (name, currentKit (player), error))
    {
        status.failure ("kit not saved: " + error);
        return false;
    }
    // The record takes the name only after a successful save, so a failed one leaves the player's
    // kit under its former name.
    sounds[(size_t) player].kit.name = name.toStdString();
    status.done (producersOnly ? "saved " + name + " into your kits (moved from the producer's)"
                            : "saved " + name + " to your kits");
    kobu::diagLog ("kit: player " + juce::String (player + 1) + " saved " + name + " -> "
                   + kitStore.folder.getChildFile (name + ".kobukit").getFullPathName());
    refreshKitFace (player);
    return true;
}

void SoundsController::dropOnPad (int player, int pad, const juce::File& file)
{
    if (! isPlayer (player) || ! isPad (pad))
        return;
    // Works on a copy of the record: setKit compares the new paths with the loaded set, and seven
    // unchanged paths keep their samples.
    auto kit = sounds[(size_t) player].kit;
    kit.paths[(size_t) pad] = file.getFullPathName().toStdString();
    setKit (player, kit, false, "drop on pad " + juce::String (pad + 1) + " (" + file.getFileName() + ")", -1, true);
    status.done (padDisplayName (pad) + dot + file.getFileNameWithoutExtension());
}

void SoundsController::stepKitPad (int player, int pad, int direction)
{
    // A direction of 0 would test the same entry on every try, so it is turned away here.
    if (! isPlayer (player) || ! isPad (pad) || direction == 0)
        return;
    const auto p = (size_t) player;
    const auto q = (size_t) pad;

    std::vector<std::string> list;
    // Keeps the first occurrence, so a sample in both the pad's crate and the library ranking
    // holds its crate position and the walk does not meet it twice.
    const auto addOnce = [&list] (const std::string& path) {
        if (std::find (list.begin(), list.end(), path) == list.end())
            list.push_back (path);
    };
    for (const auto& entry : sounds[p].padCrates[q])
        addOnce (entry.path);

    kobu::library::SlotQuery query;
    query.instrument = kobu::library::kKitPads[q].instrument;
    query.sequenced = true;
    query.kitPad = pad;
    const auto candidates = kobu::library::samplesForPad (library, pad);
    const auto ranked = kobu::library::rankRows (candidates, projectRequest(), query, kPadStepSeed + (uint32_t) pad,
                                                 (int32_t) candidates.size(), servedMemoryIfAvoiding(), nullptr);
    for (const auto* row : ranked)
        addOnce (row->path);

    if (list.empty())
    {
        status.notice ("no " + padKind (pad) + " one-shots in the library");
        return;
    }
    const int n = (int) list.size();
    // A reference into the record, so the position reached outlasts this call.
    auto& pick = sounds[p].padPick[q];
    const auto at = std::find (list.begin(), list.end(), sounds[p].kit.paths[q]);
    // The sample on the pad sets the starting point when it is listed. After dropping a file from
    // elsewhere the walk goes on from the remembered position instead.
    if (at != list.end())
        pick = (int32_t) (at - list.begin());
    // At most one full round, skipping files no longer on disk. With four entries, position 3 and
    // direction 1, it tries 0, 1, 2 and then 3 again before giving up.
    for (int tries = 0; tries < n; ++tries)
    {
        pick = wrapIndex (n, pick, direction);
        const auto& path = list[(size_t) pick];
        if (! isFile (text (path)))
            continue;
        auto kit = sounds[p].kit;
        kit.paths[q] = path;
        setKit (player, kit, false, "pad " + juce::String (pad + 1) + " step", pad, true);
        status.done (padDisplayName (pad) + dot + juce::String (pick + 1) + " of " + juce::String (n));
        return;
    }
    status.notice ("every " + padKind (pad) + " on the list is missing from the disk");
}

void SoundsController::fillKitFromLibrary (int player)
{
    // A kit with even one pad in use is left untouched; only an entirely empty one is filled.
    if (! isPlayer (player) || sounds[(size_t) player].kit.hasAnyPad())
        return;
    // The mask clears the sign bit, giving a seed from 0 to 2147483647 that differs between fills.
    const auto seed = (uint32_t) (juce::Random::getSystemRandom().nextInt() & 0x7fffffff);
    const auto crates = kobu::library::padCrates (library, projectRequest(), {}, std::nullopt, seed,
                                                  servedMemoryIfAvoiding(), player);
    Kit kit;
    int filled = 0;
    const auto p = (size_t) player;
    for (size_t i = 0; i < kPads; ++i)
    {
        auto& crate = sounds[p].padCrates[i];
        crate.clear();
        for (const auto& [row, wild] : crates[i])
            crate.push_back ({ row->path, 0, wild });
        // Position 0 is the crate entry put on the pad just below, so the first forward step goes
        // on to the second entry.
        sounds[p].padPick[i] = 0;
        if (! crate.empty())
        {
            kit.paths[i] = crate.front().path;
            ++filled;
        }
    }
    // The notice does not end the fill: setKit still runs and gives the player an empty set with
    // the default pad settings.
    if (filled == 0)
        status.notice ("no drum one-shots in the library" + dash + "drop one on a pad");
    setKit (player, kit, true, "first press, " + juce::String (filled) + " pads from the library", -1, true);
}

// ---- what the kit operations read ------------------------------------------------

kobu::library::SampleRequest SoundsController::projectRequest() const
{
    static const char* const roots[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    kobu::library::SampleRequest request;
    // Rounded to whole beats, so 127.6 asks for 128.
    request.bpm = (int32_t) std::lround (transport.tempo());
    // The limit keeps the index inside the twelve names; roots are spelled with sharps, so key 10
    // is "A#", never "Bb".
    request.root = roots[juce::jlimit (0, 11, port.key())];
    return request;
}

const kobu::library::ServedMemory* SoundsController::servedMemoryIfAvoiding() const
{
    // Read afresh: the AI page may have changed the choice since the last ask.
    kobu::ai::AiSettings settings;
    // Points into the library, which keeps ownership; the ranking calls here also accept null,
    // meaning no memory of served samples.
    return settings.avoidRepeats ? &library.served : nullptr;
}

void SoundsController::capture (SessionData& session) const
{
    // Bounded by both sizes, so a session with fewer players is not overrun. Only name, paths and
    // the keyed flag are written here, not the pad settings.
    for (size_t p = 0; p < session.players.size() && p < (size_t) Players::kPlayers; ++p)
    {
        auto& player = session.players[p];
        player.kit.name = sounds[p].kit.name;
        player.kit.paths = sounds[p].kit.paths;
        player.keyed = sounds[p].kitKeyedDucker;
    }
}

void SoundsController::apply (const SessionData& session)
{
    // Players beyond those in the session keep their present records.
    const int count = std::min ((int) session.players.size(), (int) Players::kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto p = (size_t) i;
        const auto& player = session.players[p];
        sounds[p].kitMissing = {};
        for (auto& crate : sounds[p].padCrates)
            crate.clear();
        sounds[p].synthChosen = ! isInitPatch (engine.strip (i));
        // The flag returns only if the session also has the sidechain on and the player in KIT;
        // otherwise leaving KIT later could switch off a sidechain the kit does not hold.
        sounds[p].kitKeyedDucker = player.keyed && player.isSidechainSource && player.mode == kobu::ModeKit;
        // A player with sounds also gets an empty project kit, which clears what it had loaded.
        // Ducker keying is off because the project's own sidechain setting must stand.
        if (player.kit.hasAnyPad() || sounds[p].kit.hasAnyPad() || sounds[p].kitSet != nullptr)
            setKit (i, player.kit, true, "from the project", -1, false);
    }
}
} // namespace kobu::ui
