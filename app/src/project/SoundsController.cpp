#include "project/SoundsController.h"

#include "ai/AiSettings.h"
#include "common/SharedRoutines.h"
#include "look/LabelTables.h"
#include "look/Theme.h"
#include "players/StripLoading.h"
#include "project/KitSounds.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/Pattern.h"
#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Crates.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/PlayerPreset.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kPads = 8;
constexpr int kKickPad = 0;
constexpr uint32_t kPadStepSeed = 1263096832u;

const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

bool isPlayer (int player) { return Players::isPlayer (player); }
bool isPad (int pad) { return pad >= 0 && pad < kPads; }

bool hasSound (const std::shared_ptr<const kobu::SampleData>& s) { return s != nullptr && s->frames > 0; }

/** An existing file that is not a folder. */
bool isFile (const juce::String& path) { return path.isNotEmpty() && juce::File (path).existsAsFile(); }

/** A pad's display name, upper case ("CLOSED HAT"). */
juce::String padDisplayName (int pad) { return juce::String (kobu::library::kKitPads[(size_t) pad].name).toUpperCase(); }

/** A pad's kind as messages name it ("closed hat"). */
juce::String padKind (int pad) { return kobu::library::kKitPads[(size_t) pad].name; }

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

/** The sign-keeping remainder walk of the kit and pad steps. */
int wrapIndex (int n, int from, int direction) { return (n + (from + direction) % n) % n; }

juce::String patchNameOf (const kobu::PlayerState& ps) { return juce::String::fromUTF8 (ps.synth.nameText().c_str()); }

/** The file name without folder and extension, as the log lines show it. */
juce::String stemOf (const std::string& path) { return text (kobu::sampleNameOfPath (path)); }

std::string mapName (const kobu::harmony::SampleMap& map, const std::string& path)
{
    return map.name.empty () ? kobu::sampleNameOfPath (path) : map.name;
}

constexpr uint64_t kWholePlayerBit = 1ull << 63;

const juce::String landedDot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

SoundsController::SoundsController (Rig& rig, Players& p, SoundRecords& s, PlayersController& pc, Band b,
                                    SceneSamples& cache, TagLibrary& l, const Focus& f, Asks& a, StatusLine& st,
                                    Port portIn)
    : engine (rig.engine), transport (rig.transport), players (p), sounds (s), playersControl (pc), band (b),
      sceneCache (cache), library (l), focus (f), asks (a), status (st), port (std::move (portIn))
{
}

struct SoundsController::KitLoad
{
    int player = -1;
    int32_t generation = 0;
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
    if (sounds[p].kitSet != nullptr)
        for (size_t i = 0; i < kPads; ++i)
            if (sounds[p].kitSetPaths[i] == kit.paths[i])
                slots[i] = sounds[p].kitSet->pads[i];

    const bool mayKey = mayKeyDucker && (applyPadSettings || sounds[p].kit.paths[kKickPad].empty());

    sounds[p].kit.name = kit.name;
    sounds[p].kit.paths = kit.paths;

    if (applyPadSettings)
    {
        auto& ks = engine.strip (player).kit;
        for (size_t i = 0; i < kPads; ++i)
        {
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
    load.generation = ++sounds[p].kitGeneration;
    load.paths = kit.paths;
    load.why = why;
    load.auditionPad = auditionPad;
    load.mayKeyDucker = mayKey;

    const auto safe = juce::WeakReference<SoundsController> (this);
    const bool launched = juce::Thread::launch ([safe, load, slots]() mutable {
        // The worker reads only its own copies and the files on disk.
        auto set = std::make_shared<kobu::KitSet>();
        for (size_t i = 0; i < kPads; ++i)
        {
            if (load.paths[i].empty())
                continue;
            if (slots[i] != nullptr)
            {
                set->pads[i] = std::move (slots[i]);
                continue;
            }
            const auto path = text (load.paths[i]);
            if (isFile (path))
                set->pads[i] = kobu::loadSampleData (path);
            load.missing[i] = set->pads[i] == nullptr;
        }
        load.set = std::move (set);
        juce::MessageManager::callAsync ([safe, load = std::move (load)] {
            if (safe != nullptr)
                safe->finishKitLoad (load);
        });
    });
    if (! launched)
        kobu::diagLog ("kit: player " + juce::String (player + 1) + " " + why + dash
                       + "could not start the loader, the kit keeps its old sounds");
}

void SoundsController::finishKitLoad (const KitLoad& load)
{
    const auto p = (size_t) load.player;
    if (load.generation != sounds[p].kitGeneration)
        return;
    sounds[p].kitSet = load.set;
    sounds[p].kitSetPaths = load.paths;
    sounds[p].kitMissing = load.missing;

    auto& ps = engine.strip (load.player);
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
        const bool keys = (source == 0 && hasSound (load.set->pads[kKickPad])) || (source == 1 && anySounds);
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

    if (isPad (load.auditionPad) && ! transport.isPlaying())
    {
        hitKitPad (load.player, load.auditionPad);
        if (focus.isShown (load.player))
            port.flashPad (load.player, load.auditionPad);
    }
}

void SoundsController::retryPendingKitSets()
{
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        auto& pending = sounds[(size_t) player].pendingKitSets;
        if (pending == nullptr)
            continue;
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
    std::optional<int> instrument;
    if (const auto* row = library.find (path))
        instrument = row->instrument.value;
    if (! instrument.has_value())
        instrument = kobu::library::tagsFromPath (path).instrument.value;
    return instrument.has_value() && *instrument == 0;
}

void SoundsController::releaseKitDucker (int player, bool byScene)
{
    if (! isPlayer (player) || ! sounds[(size_t) player].kitKeyedDucker)
        return;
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
    for (size_t i = 0; i < kPads; ++i)
    {
        sounds[p].padCrates[i].clear();
        sounds[p].padPick[i] = 0;
    }
    const auto why = "kit " + name + (kitStore.userNames.contains (name) ? " (yours)" : " (producer's)");
    setKit (player, *kit, true, why, -1, true);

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
    const auto safe = juce::WeakReference<SoundsController> (this);
    asks.dialogs.askName (request, [safe, player] (int result, const juce::String& typed) {
        if (safe == nullptr || result != 1)
            return;
        const auto name = kobu::KitStore::cleanName (typed);
        if (name.isEmpty())
        {
            safe->status.notice ("no name, so nothing was saved");
            return;
        }
        if (! safe->kitStore.userNames.contains (name))
        {
            safe->storeKit (player, name);
            return;
        }
        safe->askToReplace ("kit", player, name, &SoundsController::storeKit);
    });
}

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
    const bool producersOnly = kitStore.producerNames.contains (name) && ! kitStore.userNames.contains (name);
    juce::String error;
    if (! kitStore.saveUserKit (name, currentKit (player), error))
    {
        status.failure ("kit not saved: " + error);
        return false;
    }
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
    auto kit = sounds[(size_t) player].kit;
    kit.paths[(size_t) pad] = file.getFullPathName().toStdString();
    setKit (player, kit, false, "drop on pad " + juce::String (pad + 1) + " (" + file.getFileName() + ")", -1, true);
    status.done (padDisplayName (pad) + dot + file.getFileNameWithoutExtension());
}

void SoundsController::stepKitPad (int player, int pad, int direction)
{
    if (! isPlayer (player) || ! isPad (pad) || direction == 0)
        return;
    const auto p = (size_t) player;
    const auto q = (size_t) pad;

    std::vector<std::string> list;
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
    auto& pick = sounds[p].padPick[q];
    const auto at = std::find (list.begin(), list.end(), sounds[p].kit.paths[q]);
    if (at != list.end())
        pick = (int32_t) (at - list.begin());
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
    if (! isPlayer (player) || sounds[(size_t) player].kit.hasAnyPad())
        return;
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
        sounds[p].padPick[i] = 0;
        if (! crate.empty())
        {
            kit.paths[i] = crate.front().path;
            ++filled;
        }
    }
    if (filled == 0)
        status.notice ("no drum one-shots in the library" + dash + "drop one on a pad");
    setKit (player, kit, true, "first press, " + juce::String (filled) + " pads from the library", -1, true);
}

// ---- what the kit operations read ------------------------------------------------

kobu::library::SampleRequest SoundsController::projectRequest() const
{
    static const char* const roots[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    kobu::library::SampleRequest request;
    request.bpm = (int32_t) std::lround (transport.tempo());
    request.root = roots[juce::jlimit (0, 11, port.key())];
    return request;
}

const kobu::library::ServedMemory* SoundsController::servedMemoryIfAvoiding() const
{
    // Read afresh: the AI page may have changed the choice since the last ask.
    kobu::ai::AiSettings settings;
    return settings.avoidRepeats ? &library.served : nullptr;
}


// ---- synth presets ---------------------------------------------------------------

void SoundsController::saveSynthPreset (int column, bool askName)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player) || engine.strip (player).mode.load() != kobu::ModeSynth)
        return;
    const auto name = patchNameOf (engine.strip (player));
    const bool mine = presetStore.names.contains (name);
    if (! askName && mine)
    {
        storeSynthPreset (player, name);
        return;
    }
    dialogs::NameRequest request;
    request.title = "Save preset";
    request.message = "A name for this sound, up to 12 letters or digits.";
    request.prefill = mine ? name : kobu::SynthPresetStore::cleanName (name + " 2");
    const auto safe = juce::WeakReference<SoundsController> (this);
    asks.dialogs.askName (request, [safe, player] (int result, const juce::String& typed) {
        if (safe == nullptr || result != 1)
            return;
        const auto text = kobu::SynthPresetStore::cleanName (typed);
        if (text.isEmpty())
            safe->status.notice ("no name, so nothing was saved");
        else if (kobu::SynthPresetStore::isFactory (text))
            safe->status.notice (text + " is a factory preset; choose another name");
        else if (! safe->presetStore.names.contains (text))
            safe->storeSynthPreset (player, text);
        else
            safe->askToReplace ("preset", player, text, &SoundsController::storeSynthPreset);
    });
}

bool SoundsController::storeSynthPreset (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    auto& ps = engine.strip (player);
    juce::String error;
    if (! presetStore.save (name, kobu::synth::presetFromPlayer (ps), error))
    {
        status.failure ("preset not saved: " + error);
        return false;
    }
    ps.synth.setNameText (name.toStdString());
    sounds[(size_t) player].synthChosen = true;
    status.done ("saved " + name + " to your presets");
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " saved preset " + name + " -> "
                   + presetStore.folder.getChildFile (name + ".kobusynth").getFullPathName());
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
    return true;
}

bool SoundsController::loadSynthPreset (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    auto preset = presetStore.load (name);
    if (! preset.has_value())
        if (const auto* factory = kobu::synth::findFactoryPreset (name.toStdString()))
            preset = kobu::synth::readPresetText (factory->text);
    if (! preset.has_value())
    {
        status.notice ("no preset called " + name);
        return false;
    }
    auto& ps = engine.strip (player);
    const bool wasPoly = ps.poly.load();
    const auto old = (kobu::PlayMode) ps.mode.load();
    kobu::synth::applyPreset (ps, *preset, old != kobu::ModeSynth, true);
    if (wasPoly && ! preset->poly)
    {
        // The audio thread sends every sounding voice into its release when
        // it sees the counter move.
        ps.heldNotes[0].store (0);
        ps.heldNotes[1].store (0);
        ps.heldNotesVersion.fetch_add (1);
    }
    sounds[(size_t) player].synthChosen = true;
    if (old != kobu::ModeSynth)
    {
        ps.mode = kobu::ModeSynth;
        playersControl.refreshSlices (player);
        playersControl.changePlayerMode (player, old, kobu::ModeSynth);
    }
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " preset " + name
                   + (presetStore.names.contains (name) ? " (yours)" : " (factory)"));
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
    return true;
}

void SoundsController::stepSynthPreset (int column, int delta)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player))
        return;
    presetStore.rescan();
    auto list = presetStore.names;
    for (const auto& f : kobu::synth::factoryPresets())
        list.add (f.name);
    if (list.isEmpty())
        return;
    const int n = list.size();
    const int d = list.indexOf (patchNameOf (engine.strip (player)));
    const int e = d >= 0 ? d : delta > 0 ? -1 : 0;
    const int next = (n + (delta + e) % n) % n;
    if (loadSynthPreset (player, list[next]))
        status.done (list[next] + dot + juce::String (next + 1) + " of " + juce::String (n));
}

void SoundsController::giveFirstSynthSound (int player)
{
    if (! isPlayer (player) || sounds[(size_t) player].synthChosen || ! isInitPatch (engine.strip (player)))
        return;
    const auto& sound = firstSoundPreset (playersControl.instrumentOf (player), playersControl.familyOf (player));
    kobu::synth::applyPreset (engine.strip (player), kobu::synth::readPresetText (sound.text), true, true);
    sounds[(size_t) player].synthChosen = true;
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " first sound " + sound.name);
}

bool SoundsController::isInitPatch (const kobu::PlayerState& player)
{
    auto live = kobu::synth::presetFromPlayer (player);
    live.poly = false;
    return kobu::synth::samePreset (live, kobu::synth::makeInitPreset());
}

const kobu::synth::FactoryPreset& SoundsController::firstSoundPreset (int instrument, int family)
{
    const int chosen =
        instrument >= 0 ? instrument : kobu::library::kShelves[(size_t) juce::jlimit (0, 7, family)].representative;
    const auto word = kobu::library::instrumentWord (chosen);
    if (const auto* f = kobu::synth::factoryPresetForCategory (word))
        return *f;
    const bool drum = word == "kick" || word == "toms" || word == "drum-loops";
    return *kobu::synth::findFactoryPreset (drum ? "808" : "TRANCE PLUCK");
}
// ---- the arrows and the crate walk ----------------------------------------------------

void SoundsController::pickInstrument (int row, int shelf, int instrument, const std::string& word)
{
    if (row < 0 || row >= Focus::kRows)
        return;
    const int player = focus.playerOfColumn (row);
    if (player >= Players::kPlayers)
        return;
    const auto p = (size_t) player;
    players[p].stripFamily = shelf;
    players[p].instrument = instrument;
    players[p].userInstrument = word;
    // The crate was the old instrument's.
    players[p].crate.clear();
    players[p].pick = 0;

    auto& state = engine.strip (player);
    if (state.mode.load() == kobu::ModeSynth)
    {
        // Back to the sample mode the player came from.
        auto back = players[p].modeBeforeSynth;
        if (back == kobu::ModeKit)
            back = players[p].modeBeforeKit;
        if (back == kobu::ModeSynth || back == kobu::ModeKit || back < kobu::ModeLoop || back > kobu::ModeKit)
            back = kobu::ModeLoop;
        state.mode.store (back);
        playersControl.refreshSlices (player);
        playersControl.changePlayerMode (player, kobu::ModeSynth, back);
        port.refreshRow (row);
        if (players[p].stripSamples == nullptr)
            cycleSample (row, 0);
    }
    leaveKit (player);
}

void SoundsController::cycleSample (int slot, int step)
{
    const int s = focus.screen * Focus::kRows + slot;
    if (slot < 0 || slot >= Focus::kRows || s >= Players::kPlayers)
        return;
    const auto mode = engine.strip (s).mode.load ();
    if (step != 0 && mode == kobu::ModeSynth)
    {
        stepSynthPreset (slot, step);
        return;
    }
    if (step != 0 && mode == kobu::ModeKit)
    {
        stepKit (slot, step);
        return;
    }

    const bool isMaster = s == band.blocks.master.slot;
    if (isMaster && players[(size_t)s].crate.empty () && mode == kobu::ModeLoop)
        parkMasterCrate (s, 9);

    const auto& crate = players[(size_t)s].crate;
    const int size = (int)crate.size ();
    auto& position = players[(size_t)s].pick;
    namespace load = kobu::ui::loading;
    const int keyShift = load::foldSemitones (port.key () - port.writtenRoot ());
    auto setPitch = [this, s, keyShift] (int toC, const juce::String& reason)
    {
        band.harmony.setStripPitch (reason, s, (float)load::foldSemitones (toC + keyShift), -2);
    };
    auto tagsOf = [this] (const std::string& path)
    {
        const auto* row = library.find (path);
        return row != nullptr ? *row : kobu::library::tagsFromPath (path);
    };

    // A missing file is passed over, by the same step again.
    for (int tries = 0; tries < size; ++tries)
    {
        position = ((position + step) % size + size) % size;
        const auto entry = crate[(size_t)position];
        const juce::File file (text (entry.path));
        if (entry.path.empty () || !file.existsAsFile ())
        {
            if (step == 0)
                break;
            continue;
        }
        playersControl.loadStrip (slot, file.getFullPathName (), false);

        if (isMaster && position != 0)
            logMasterSwap (s, entry.path);

        setPitch (entry.transpose, "crate walk: rooted to C + KEY");
        playersControl.seatLoopKey (s, tagsOf (entry.path));
        if (s == band.blocks.topLoop && band.blocks.bandGroove)
            relockToLoop (entry.path);
        port.refreshRow (slot);
        status.sayBriefly (juce::String (position + 1) + " of " + juce::String (size) + " in the crate"
            + juce::String::fromUTF8 (entry.wild ? " \xc2\xb7 wild" : " \xc2\xb7 ranked"), theme::mint);
        return;
    }

    // No crate, or none of it on disk: the library's rows of the instrument.
    const auto p = (size_t)s;
    auto rows = library.rowsFor (players[p].stripFamily, players[p].instrument, players[p].userInstrument);
    if (rows.empty ())
    {
        status.sayBriefly (players[p].instrument < 0 ? juce::String ("nothing indexed for this family")
                                           : "nothing indexed for " + port.instrumentName (s), theme::mint);
        return;
    }
    kobu::library::SlotQuery query;
    query.instrument = players[p].instrument;
    query.userInstrument = players[p].userInstrument;
    const auto request = projectRequest ();
    std::vector<std::pair<float, const kobu::library::SampleTags*>> ranked;
    ranked.reserve (rows.size ());
    for (const auto* row : rows)
        ranked.emplace_back (row->score (request, query), row);
    std::stable_sort (ranked.begin (), ranked.end (),
        [] (const auto& a, const auto& b)
        { return a.first != b.first ? a.first > b.first : a.second->path < b.second->path; });

    const int count = (int)ranked.size ();
    position = ((position + step) % count + count) % count;
    const auto& row = *ranked[(size_t)position].second;
    const juce::File file (text (row.path));
    if (row.path.empty () || !file.existsAsFile ())
    {
        status.sayBriefly ("missing: " + file.getFileName (), theme::mint);
        return;
    }
    const auto tags = row; // the load may merge the library's rows
    playersControl.loadStrip (slot, file.getFullPathName (), false);
    setPitch (tags.rootPitchClass (), "the arrows walk: rooted to C + KEY");
    playersControl.seatLoopKey (s, tags);
    port.refreshRow (slot);
    status.sayBriefly (juce::String (position + 1) + " of " + juce::String (count), theme::mint);
}

void SoundsController::logMasterSwap (int player, const std::string& path)
{
    const auto& crate = players[(size_t)player].crate;
    const auto* row = library.find (path);
    if (row == nullptr || crate.empty () || crate.front ().path == path)
        return;
    auto context = fitContext ([player] (int p) { return p != player; });
    if (!context)
        return;
    // The loop it replaces still counts, twice as much as a band strip.
    if (const auto old = kobu::harmony::sampleMapFor (band.sampleMaps, crate.front ().path);
        old != nullptr && old->hasNotes ())
        context->strips.push_back ({ old, 2.0, mapName (*old, crate.front ().path) });
    fitLine ("master swap", player, *row, *context, nullptr);
}

void SoundsController::relockToLoop (const std::string& path)
{
    const auto measured = kobu::groove::measuredGroove (band.grooveMemo, path);
    const auto name = kobu::sampleNameOfPath (path);
    const auto swing = kobu::groove::bandSwing (measured, name, band.build.storedSwing);
    relockBandGroove (swing.groove, text (swing.reason));
}

// ---- FIT against the band ----------------------------------------------------------------

std::optional<kobu::library::FitContext> SoundsController::fitContext (const std::function<bool (int)>& counts)
{
    const auto scale = kobu::library::scaleOf (port.key (), port.scaleName ());
    if (!scale)
        return std::nullopt;
    kobu::library::FitContext context;
    context.mapOf = [this] (const kobu::library::SampleTags& row)
    { return kobu::harmony::sampleMapFor (band.sampleMaps, row.path); };
    context.scale = *scale;
    context.fitWeight = 0.6;
    // Only the strips of the screen shown are heard as the band.
    for (int i = 0; i < Focus::kRows; ++i)
    {
        const int p = focus.screen * Focus::kRows + i;
        const auto& path = players[(size_t)p].path;
        if (!counts (p) || path.isEmpty () || engine.strip (p).mode.load () != kobu::ModeLoop
            || band.harmony.stripShelf (p) <= 3)
            continue;
        const auto text = kobu::toForwardSlashes (path);
        const auto map = kobu::harmony::sampleMapFor (band.sampleMaps, text);
        if (map == nullptr || !map->hasNotes ())
            continue;
        context.strips.push_back ({ map, p == band.blocks.master.slot ? 2.0 : 1.0, mapName (*map, text) });
    }
    return context;
}

void SoundsController::fitLine (const char* who, int player, const kobu::library::SampleTags& row,
    const kobu::library::FitContext& context, const std::string* wordsAlone)
{
    const auto fit = kobu::library::rowFit (row, context);
    juce::String fitText;
    if (fit.fit)
        fitText = "FIT " + juce::String (*fit.fit, 1) + " (" + text (fit.text) + ")";
    else if (fit.mapped)
        fitText = "FIT - (nothing to fit against yet)";
    else
        fitText = "no map: by words";
    auto line = "fit: " + juce::String (who) + " strip " + juce::String (player + 1) + " " + stemOf (row.path)
        + " -- " + fitText + ", MOVE " + (fit.move > 0 ? "+" : "") + juce::String (fit.move) + " into "
        + text (context.scale.name);
    if (wordsAlone != nullptr)
        line << " | words alone: "
             << (*wordsAlone == row.path ? juce::String ("the same") : stemOf (*wordsAlone));
    kobu::diagLog (line);
}

bool SoundsController::parkMasterCrate (int player, int limit)
{
    if (player < 0 || player >= Players::kPlayers)
        return false;
    const auto p = (size_t)player;
    const auto path = kobu::toForwardSlashes (players[p].path);
    const auto* own = path.empty () ? nullptr : library.find (path);

    kobu::library::SlotQuery query;
    query.instrument = players[p].instrument;
    if (query.instrument < 0 && own != nullptr && own->instrument.value)
        query.instrument = *own->instrument.value;
    if (query.instrument < 0)
        return false;
    query.userInstrument = players[p].userInstrument;

    kobu::library::RowList candidates;
    for (const auto* row : library.rowsFor (players[p].stripFamily, players[p].instrument, players[p].userInstrument))
        if (row->path != path && !row->kind.is (1))
            candidates.push_back (row);

    auto context = fitContext ([player] (int other) { return other != player; });
    if (!context)
        return false;
    const auto bandSize = context->strips.size ();
    if (const auto map = path.empty () ? nullptr : kobu::harmony::sampleMapFor (band.sampleMaps, path);
        map != nullptr && map->hasNotes ())
        context->strips.push_back ({ map, 2.0, mapName (*map, path) });

    auto request = projectRequest ();
    if (band.sheet.request.genre)
        request.genre = band.sheet.request.genre;
    const auto ranked = kobu::library::rankRows (
        candidates, request, query, (uint32_t)band.build.seed, limit, servedMemoryIfAvoiding (), &*context);

    auto& crate = players[p].crate;
    crate.clear ();
    crate.push_back ({ path, own != nullptr ? own->rootPitchClass () : 0, false });
    juce::StringArray names;
    for (const auto* row : ranked)
    {
        crate.push_back ({ row->path, row->rootPitchClass (), false });
        names.add (stemOf (row->path));
    }
    players[p].pick = 0;
    kobu::diagLog ("fit: master crate for strip " + juce::String (player + 1) + ", by FIT against "
        + stemOf (path) + " and " + juce::String ((int)bandSize)
        + " of the band: " + names.joinIntoString (", "));
    return crate.size () >= 2;
}

// ---- the band groove -----------------------------------------------------------------------

std::vector<kobu::Note> SoundsController::grooveNotes (std::vector<kobu::Note> notes) const
{
    if (band.blocks.bandGroove)
        kobu::groove::applyGroove (notes, *band.blocks.bandGroove, { 1.0f, false });
    return notes;
}

void SoundsController::relockBandGroove (kobu::groove::Groove groove, const juce::String& name)
{
    const auto earlier = band.blocks.bandGroove;
    band.blocks.bandGroove = std::move (groove);
    int count = 0;
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        const auto p = (size_t)player;
        auto& writing = players[p].writing;
        if (!writing.grooveLocked)
            continue;
        ++count;
        if (!writing.roles.notes.empty ())
        {
            // Rendered from roles: a follower is rendered again by the next
            // followMaster, any other strip plays its written part on the new groove.
            ++writing.partGeneration;
            if (band.build.followSeen[p].following)
                continue;
            auto part = band.harmony.writtenPartOf (player);
            band.harmony.pushStripPattern (player, part.notes, part.lengthBeats);
            band.harmony.applyStripNotes (player, std::move (part.notes), part.lengthBeats);
            continue;
        }
        if (!earlier || players[p].notes.empty ())
            continue;
        auto notes = players[p].notes;
        kobu::groove::regroove (notes, *earlier, *band.blocks.bandGroove);
        const int bars = engine.strip (player).seqLengthBarsX100.load ();
        const double length = bars > 0 ? bars * 4.0 / 100.0 : kobu::patternLengthBeats (notes);
        band.harmony.pushStripPattern (player, notes, length);
        band.harmony.applyStripNotes (player, std::move (notes), length);
    }
    kobu::diagLog ("groove: the band re-locked to " + name + ", " + juce::String (count) + " strips");
}

// ---- favourites ----------------------------------------------------------------

wholeplayer::Preset SoundsController::captureWholePlayer (int player) const
{
    wholeplayer::Preset preset;
    if (! isPlayer (player))
        return preset;
    const auto p = (size_t) player;
    const auto session = port.captureSession();
    if (p < session.players.size())
        preset.player = session.players[p];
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
        const auto* preset = favoriteStore.held (name, row.written);
        if (preset == nullptr)
            continue;
        row.favorite.name = text (preset->name);
        row.favorite.detail = wholeplayer::summaryLine (*preset);
        row.favorite.kind = preset->player.mode;
        rows.push_back (std::move (row));
    }
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.written > b.written; });
    std::vector<Favorite> list;
    for (auto& r : rows)
        list.push_back (std::move (r.favorite));
    port.showFavorites (std::move (list));
}

bool SoundsController::loadFavoriteOntoPlayer (const juce::String& name, int player, juce::String& error)
{
    auto preset = favoriteStore.load (name, &error);
    if (! preset.has_value())
        return false;
    applyWholePlayer (player, *preset, nullptr, nullptr);
    kobu::diagLog ("favorites: " + text (preset->name) + " onto player " + juce::String (player + 1));
    return true;
}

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
    if (! needSample && ! needKit)
    {
        wholeQueue.push_back (std::move (load));
        postNextWholePlayer();
        return;
    }
    const auto safe = juce::WeakReference<SoundsController> (this);
    const bool launched = juce::Thread::launch ([safe, load, needSample, needKit]() mutable {
        if (needSample && isFile (text (load.preset.player.samplePath)))
            load.sample = kobu::loadSampleData (text (load.preset.player.samplePath));
        if (needKit)
        {
            auto set = std::make_shared<kobu::KitSet>();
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

void SoundsController::postNextWholePlayer()
{
    if (pendingWhole.has_value() || wholeQueue.empty() || engine.optionQueued.load())
        return;
    auto load = std::move (wholeQueue.front());
    wholeQueue.pop_front();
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
    pendingWhole.reset();
    return false;
}

void SoundsController::landWholePlayer()
{
    if (! pendingWhole.has_value())
        return;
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
    players[p].modeBeforeSynth = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeSynth);
    players[p].modeBeforeKit = (kobu::PlayMode) juce::jlimit (0, (int) kobu::ModeKit, card.modeBeforeKit);
    players[p].handLoaded = card.handLoaded;

    auto& ps = engine.strip (player);
    sounds[p].kitKeyedDucker = record.keyed && record.isSidechainSource && record.mode == kobu::ModeKit;
    players[p].stripFamily = juce::jlimit (0, 7, record.family);
    players[p].instrument = record.instrument >= 18 ? -1 : record.instrument;
    players[p].notes = record.notes;
    players[p].stripFills = record.fill;
    playersControl.refreshSlices (player);

    if (focus.isShown (player))
        port.refreshScreen();
    refreshKitFace (player);

    // Self-check: the player as it plays now against what was asked for.
    const auto now = captureWholePlayer (player);
    const auto differ = kobu::FavoriteStore::changedKeys (now.player, record);
    const bool sameCard = wholeplayer::sameCard (now.card, card);
    kobu::diagLog ("player: " + juce::String (player + 1) + " landed whole" + landedDot
                   + (differ.isEmpty() ? juce::String ("0 fields differ")
                                       : juce::String (differ.size()) + " fields differ: " + differ.joinIntoString (" "))
                   + landedDot + (sameCard ? "card same" : "CARD DIFFERS") + landedDot + (ps.mute.load() ? "MUTED" : "unmuted")
                   + (ps.solo.load() ? " SOLO" : ""));
    postNextWholePlayer();
}

void SoundsController::capture (SessionData& session) const
{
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
    const int count = std::min ((int) session.players.size(), (int) Players::kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto p = (size_t) i;
        const auto& player = session.players[p];
        sounds[p].kitMissing = {};
        for (auto& crate : sounds[p].padCrates)
            crate.clear();
        sounds[p].synthChosen = ! isInitPatch (engine.strip (i));
        sounds[p].kitKeyedDucker = player.keyed && player.isSidechainSource && player.mode == kobu::ModeKit;
        if (player.kit.hasAnyPad() || sounds[p].kit.hasAnyPad() || sounds[p].kitSet != nullptr)
            setKit (i, player.kit, true, "from the project", -1, false);
    }
}
} // namespace kobu::ui
