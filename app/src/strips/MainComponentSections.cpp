// The producer's results after the plan: each writer's section, the
// arrangers' song, the fills and the transitions. A section ranks a crate
// for every strip its writer wrote, loads the first sample of it that is on
// disk (or the synth preset, or the producer's kit), writes the part, keeps
// what was served and seats the plan's master; every result counts down what
// the status line waits for and refreshes the line.

#include "shell/MainComponent.h"

#include "shell/SharedRoutines.h"
#include "strips/EngineArp.h"
#include "strips/ProducerKit.h"
#include "strips/SectionLanding.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/KitPads.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>

namespace
{
juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

constexpr uint8_t kMainMelodyRole = 3, kTopLoopRole = 6, kDrumLoopRole = 8, kFxRole = 10;
} // namespace

void MainComponent::applySection (const kobu::ui::AiProducer::SectionResult& section)
{
    using kobu::ui::AiProducer;
    namespace building = kobu::ui::building;
    if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << section.writer));

    // What the strips ask of the library now that this writer has answered.
    const auto asked = AiProducer::withWriterStyles (sheet, section);
    const int bank = screen * kRows;
    const auto fit = fitContext ([this, &section, bank] (int player) {
        const int slot = player - bank;
        if (slot < 0 || slot >= kRows || section.slots[(size_t) slot])
            return false;
        const int writer = sheet.writers[(size_t) slot];
        return writer < 0 || writer >= kobu::ui::BuildState::kWriters
               || (build.writersPending & (1u << writer)) == 0;
    });
    const auto* served = servedMemoryIfAvoiding();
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
    std::array<std::vector<CrateEntry>, kRows> ranked;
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
            writeSlotPart (player, slot, section);
            landed = landed || hasNotes;
        }
        else if (sheet.engines[s] == kobu::ui::SynthEngine)
        {
            if (loadSynthPreset (player, fromUtf8 (sheet.presets[s])))
            {
                ++build.loaded;
                landed = true;
            }
            writeSlotPart (player, slot, section);
        }
        else if (sheet.engines[s] == kobu::ui::KitEngine)
        {
            for (auto& path : buildProducerKit (player, slot, sheet, build.seed))
                servedNow.push_back (std::move (path));
            if (kits[p].hasAnyPad())
            {
                ++build.loaded;
                landed = true;
            }
            writeSlotPart (player, slot, section);
        }
        else
        {
            auto& crate = stripCrates[p];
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
            stripPick[p] = 0;
            if (const int at = building::firstOnDisk (crate); at >= 0)
            {
                pickFromCrate (player, slot, at, section, asked.request, asked.slots[s], fit);
                landed = true;
            }
        }
        if (isShown (player))
            strips[s]->refresh();
        lines.push_back ({ slot, (int) section.parts[s].notes.size(), (int) engine.strip (player).mode.load(), note });
    }

    const int master = sheet.master;
    if (sheet.anchor != kobu::library::Anchor::Auto && master >= 0 && master < kRows && section.slots[(size_t) master])
        setMasterFromCreate ((unsigned) (bank + master), (int) sheet.anchor);

    if (! blocks.mcp.options.empty())
    {
        // The loops each option picked were picked for the strips as they
        // were; only the chord loop that leads stays.
        const bool keepMaster = blocks.mcp.source == 1;
        for (auto& picks : blocks.mcp.loopPick)
            for (size_t i = 0; i < picks.size(); ++i)
                if (! (keepMaster && (int) i == blocks.master.slot))
                    picks[i] = {};
        prepareLoopPicks();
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
    }
    kobu::diagLog (building::sectionLine (section.writer, section.wave, section.error, lines));

    writePendingArps (build.writersPending == 0);
    if (build.writersPending == 0 && build.song.row >= 0 && ! build.song.captured)
        captureAnchorCell();
    buildStatus ({});
}

void MainComponent::pickFromCrate (int player, int slot, int index, const kobu::ui::AiProducer::SectionResult& section,
                                   const kobu::library::SampleRequest& request, const kobu::library::SlotQuery& query,
                                   const std::optional<kobu::library::FitContext>& fit)
{
    const auto s = (size_t) slot;
    const auto p = (size_t) player;
    const auto entry = stripCrates[p][(size_t) index];
    loadStrip (slot, juce::File (fromUtf8 (entry.path)).getFullPathName(), false);
    setStripPitch ("crate pick: rooted to C", player, (float) entry.transpose, -2);
    const auto* found = library.find (entry.path);
    const auto tags = found != nullptr ? *found : kobu::library::tagsFromPath (entry.path);
    seatLoopKey (player, tags);
    stripPick[p] = index;
    ++build.loaded;

    if (sheet.roles[s] == kFxRole && sheet.song.anchor >= 0 && ! sheet.song.sections.empty())
        placeFxStrip (player, fromUtf8 (entry.path));

    if (fit && query.isPitched())
    {
        // What the words alone would have chosen, beside how the pick fits.
        const auto alone = kobu::library::rankRows (kobu::library::candidatesForSlot (library, query), request,
                                                    query, (uint32_t) build.seed, 1, servedMemoryIfAvoiding(), nullptr);
        const auto wordsAlone = alone.empty() ? std::string() : alone.front()->path;
        fitLine (slot == sheet.master ? "master" : "band", player, tags, *fit, alone.empty() ? nullptr : &wordsAlone);
    }

    auto& state = engine.strip (player);
    if (const auto turntable = kobu::ui::building::turntableAfterPick (state.mode.load(), sheet.slots[s].instrument))
        state.pitchMode = *turntable;
    writeSlotPart (player, slot, section);
}

void MainComponent::writeSlotPart (int strip, int slot, const kobu::ui::AiProducer::SectionResult& section)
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
    auto& writing = stripWriting[(size_t) strip];
    writing.grooveLocked = blocks.bandGroove.has_value();
    takePart (strip, grooveNotes (part.notes), part.lengthBeats);
    writing.roles = part.degrees;
    writing.strum = part.strum;
    // The writer's part replaces any ARP the engine wrote here.
    writing.arp.reset();
    ++writing.partGeneration;
    if (sheet.roles[(size_t) slot] == kMainMelodyRole)
        build.mainMelody.insert (build.mainMelody.end(), part.notes.begin(), part.notes.end());
}

void MainComponent::takePart (int strip, std::vector<kobu::Note> notes, double beats)
{
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    const int length = kobu::ui::building::partBars (beats) * 100;
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = length;
    state.seqLengthBarsX100 = length;
    const bool sequenced = mode == kobu::ModeOneShot || mode == kobu::ModeSynth || mode == kobu::ModeKit;
    polyFromPart (strip, notes, sequenced);
    setPlayerNotes (strip, std::move (notes));
    stripWriting[(size_t) strip].writtenOver = kobu::ui::AiProducer::sheetProgression (sheet);
    if (sequenced)
        ++build.sequenced;
    else
        ++build.parked;
}

void MainComponent::polyFromPart (int strip, const std::vector<kobu::Note>& notes, bool sequenced)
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

std::vector<std::string> MainComponent::buildProducerKit (int player, int slot,
                                                          const kobu::ui::AiProducer::Sheet& plan, int seed)
{
    namespace building = kobu::ui::building;
    using kobu::ui::AiProducer;
    if (player < 0 || player >= kPlayers || slot < 0 || slot >= kRows)
        return {};
    const auto crates = AiProducer::kitPadCrates (library, plan, slot, seed, servedMemoryIfAvoiding());
    const auto p = (size_t) player;
    Kit kit;
    std::array<juce::String, AiProducer::kPads> pads;
    std::vector<std::string> rows;
    bool anyPad = false;
    for (size_t i = 0; i < (size_t) AiProducer::kPads; ++i)
    {
        auto& crate = padCrates[p][i];
        crate.clear();
        padPick[p][i] = 0;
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
            padPick[p][i] = at;
            anyPad = true;
        }
        pads[i] = building::kitPadText (kit.paths[i], (int) crate.size());
    }

    // The model's name becomes a file name only in the store's form.
    const auto name = building::producerKitName (plan.kits[(size_t) slot].name, build.brief);
    kit.name = name.toStdString();
    setKit (player, kit, true, "producer kit", -1, true);
    turnToKit (player);

    juce::String saved = " has no pad";
    if (anyPad)
    {
        juce::String reason;
        saved = kitStore.saveProducerKit (name, kit, reason) ? juce::String (" saved to PRODUCER KITS")
                                                             : " NOT saved (" + reason + ")";
    }
    kobu::diagLog (building::producerKitLine (slot, name, saved, pads));
    refreshKitFace (player);
    return rows;
}

void MainComponent::turnToKit (int player)
{
    auto& state = engine.strip (player);
    const auto old = (kobu::PlayMode) state.mode.load();
    if (old == kobu::ModeKit)
        return;
    state.mode = kobu::ModeKit;
    refreshSlices (player);
    changePlayerMode (player, old, kobu::ModeKit);
}

void MainComponent::captureAnchorCell()
{
    // The song's anchor cell is captured by the arranger's own change.
}

void MainComponent::applySong (const kobu::ui::AiProducer::SongResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::buildSongRows()
{
    // The song's scene rows are laid by the arranger's own change.
}

void MainComponent::writePendingArps (bool force)
{
    const int bank = screen * kRows;
    for (const int slot : kobu::ui::building::arpsDue (sheet, build.arpWaiting, build.writersPending, force))
    {
        // Cleared first: every ARP strip is written at most once per build.
        build.arpWaiting[(size_t) slot] = false;
        writeArpStrip (bank + slot, slot);
    }
}

void MainComponent::writeArpStrip (int player, int slot)
{
    namespace building = kobu::ui::building;
    using kobu::ui::AiProducer;
    if (player < 0 || player >= kPlayers || slot < 0 || slot >= kRows)
        return;
    const auto p = (size_t) player;
    const auto settings = AiProducer::arpSettingsFor (sheet, slot, building::guitarStyle (stripTags (player).style.value),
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

    auto& writing = stripWriting[p];
    writing.grooveLocked = blocks.bandGroove.has_value();
    auto loop = renderRolesOverTrack (player, roles, track, 2, false, false);
    if (loop.notes.empty())
        return;

    const int bars = building::partBars (loop.lengthBeats);
    auto& state = engine.strip (player);
    const int mode = state.mode.load();
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = bars * 100;
    state.seqLengthBarsX100 = bars * 100;
    const int notes = (int) loop.notes.size();
    setPlayerNotes (player, loop.notes);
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
    if (isShown (player))
        strips[(size_t) slot]->refresh();
}
