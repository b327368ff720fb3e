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
#include "strips/SongRows.h"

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
    const bool wasWriting = build.writersPending != 0;
    if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << section.writer));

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
            if (soundsControl.loadSynthPreset (player, fromUtf8 (sheet.presets[s])))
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
            if (soundRecords[p].kit.hasAnyPad())
            {
                ++build.loaded;
                landed = true;
            }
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
            strips[s]->refresh();
        lines.push_back ({ slot, (int) section.parts[s].notes.size(), (int) engine.strip (player).mode.load(), note });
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
            playFromLanding (bank + line.slot);
    if (build.writersPending == 0 && build.song.row >= 0 && ! build.song.captured)
        captureAnchorCell();
    buildStatus ({});
}

void MainComponent::everyWriterFailed()
{
    // The producer asks nothing more of this build: no arranger will answer.
    build.writersToArrange = 0;
    build.failedWriters = "every writer failed";
    kobu::diagLog (juce::String::fromUTF8 ("build: every writer failed, no more calls for this build \xe2\x80\x94 ")
                   + build.writerError);
    tellUser ("The writers could not run",
              build.writerError
                  + "\n\nThe plan landed and its strips were picked by search, but no patterns were written and this "
                    "build asks the service nothing more. Check the key and the model under Settings > AI; Settings > "
                    "ABOUT has the diagnostics.");
}

void MainComponent::pickFromCrate (int player, int slot, int index, const kobu::ui::AiProducer::SectionResult& section,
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
    playersControl.setPlayerNotes (strip, std::move (notes));
    records[(size_t) strip].writing.writtenOver = kobu::ui::AiProducer::sheetProgression (sheet);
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
    const auto crates = AiProducer::kitPadCrates (library, plan, slot, seed, soundsControl.servedMemoryIfAvoiding());
    const auto p = (size_t) player;
    Kit kit;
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

void MainComponent::turnToKit (int player)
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
namespace building = kobu::ui::building;
using Sheet = kobu::ui::AiProducer::Sheet;
using Song = kobu::ui::BuildState::Song;

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Per slot of the shown bank: whether its strip has a sound and whether it is an FX strip. */
struct BankSounds
{
    std::array<bool, kobu::ui::AiProducer::kStrips> hasSound {}, fx {};
};

BankSounds bankSounds (MainComponent& main, kobu::Engine& engine, int bank)
{
    BankSounds sounds;
    for (size_t m = 0; m < sounds.fx.size(); ++m)
    {
        const int player = bank + (int) m;
        sounds.hasSound[m] = building::stripHasSound (engine.strip (player).mode.load(), main.sounds().kitOf (player).hasAnyPad(),
                                                      main.players().sampleOf (player) != nullptr);
        sounds.fx[m] = main.keptPlan().roles[m] == kFxRole;
    }
    return sounds;
}

/** A FILLS or TRANSITIONS row goes in under `row`; the rows the main
    component keeps below it move with their cells. */
int insertSongRow (MainComponent& main, int row)
{
    auto& launch = main.launchState();
    auto& song = main.buildState().song;
    auto& grid = main.getSceneGrid();
    const int at = building::insertRowAfter (grid, row,
                                             { &launch.songRow, &launch.armedRow, &launch.playingRow, &launch.pressRow,
                                               &song.row, &song.fillsRow, &song.transitionsRow },
                                             song.transitionCells);
    if (launch.songRow >= 0)
        launch.songGridRows = (int) grid.rows.size(); // our own row: a playing song goes on
    return at;
}

/** The scenes panel shows the song's rows: laid out again when open, else opened. */
void showSongRows (MainComponent& main)
{
    auto* panel = main.getScenesPanel();
    if (panel == nullptr)
        return;
    const auto& launch = main.launchState();
    const auto& song = main.buildState().song;
    panel->setSongRow (launch.songRow);
    panel->setArmed (launch.armedRow, launch.armedCol);
    panel->setPlaying (launch.playingRow, launch.playingCol);
    panel->setFillCell (song.fillsRow, song.selectedFill);
    if (panel->isVisible())
        main.resized();
    else
        main.toggleScenesPanel();
    panel->repaint();
}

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

/** What the fill and transition cells are built from: the anchor's moment
    and the strips of the shown bank. */
building::FillCellInput fillInput (MainComponent& main, kobu::Engine& engine, int bank)
{
    const auto& song = main.buildState().song;
    const auto* anchor = songCell (main.getSceneGrid(), song, main.keptPlan().song.anchor);
    building::FillCellInput in;
    in.anchor = anchor != nullptr && anchor->used ? &anchor->session : nullptr;
    in.bank = bank;
    const auto sounds = bankSounds (main, engine, bank);
    in.hasSound = sounds.hasSound;
    in.fx = sounds.fx;
    in.groove = [&main] (std::vector<kobu::Note> n) { return main.sounds().grooveNotes (std::move (n)); };
    in.grooveLocked = main.projectBlocks().bandGroove.has_value();
    return in;
}

/** The start the FILLS and the TRANSITIONS rows share: nothing to lay (the
    reason logged) or no song row to lay it under refreshes the status line
    and gives -1; else the named row goes in under the song row (or under
    the fills row when that lies lower) and the anchor is captured. */
int openFillRow (MainComponent& main, bool none, const juce::String& why, const char* area, const char* name,
                 bool underFills)
{
    auto& song = main.buildState().song;
    auto& grid = main.getSceneGrid();
    if (none && why.isNotEmpty())
        kobu::diagLog (juce::String (area) + utf8 (": none \xe2\x80\x94 ") + why);
    if (none || ! songRowStands (grid, song, main.keptPlan()))
    {
        main.buildStatus ({});
        return -1;
    }
    const int row = insertSongRow (main, underFills ? std::max (song.row, song.fillsRow) : song.row);
    grid.rows[(size_t) row] = name;
    if (! song.captured)
        main.captureAnchorCell();
    return row;
}
} // namespace

void MainComponent::buildSongRows()
{
    const auto& plan = sheet.song;
    if (plan.anchor < 0 || plan.sections.empty())
        return;
    auto& song = build.song;
    const auto rowsBefore = sceneGrid.rows.size();
    song.row = building::songRowFor (sceneGrid);
    if (launch.songRow >= 0 && sceneGrid.rows.size() != rowsBefore)
        launch.songGridRows = (int) sceneGrid.rows.size();
    song.columns = building::laySongRow (sceneGrid, song.row, plan, building::songRowName (build.brief));
    kobu::diagLog (building::songRowLine (sceneGrid, song.row, plan, song.columns));
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    showSongRows (*this);
}

void MainComponent::captureAnchorCell()
{
    auto& song = build.song;
    if (song.captured || ! songRowStands (sceneGrid, song, sheet))
        return;
    const int anchor = sheet.song.anchor;
    auto* cell = songCell (sceneGrid, song, anchor);
    song.captured = true;
    // The cells play the strips' own samples; what else they use loads now.
    sceneCache.ensure();
    if (cell != nullptr)
    {
        // The anchor's cell is the captured moment; the other sections and
        // the fills are built over it.
        const auto snapshot = projectControl.captureSession();
        const int bank = focus.screen * kRows;
        const auto sounds = bankSounds (*this, engine, bank);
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
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    kobu::diagLog (utf8 ("song: the anchor is on the strips \xe2\x80\x94 cell ") + cellName (cell) + " captured");
}

void MainComponent::applySong (const kobu::ui::AiProducer::SongResult& result)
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
    const auto sounds = bankSounds (*this, engine, bank);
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
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    buildStatus ({});
}

void MainComponent::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    const int row = openFillRow (*this, result.fills.empty(), result.error, "fills", "FILLS", false);
    if (row < 0)
        return;
    while (sceneGrid.cols.size() < result.fills.size())
        sceneGrid.addColumn();
    const auto in = fillInput (*this, engine, focus.screen * kRows);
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
    sceneCache.ensure();
    selectFillCell (row, 0);
    showSongRows (*this);
    buildStatus ({});
}

void MainComponent::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    auto& song = build.song;
    const int row = openFillRow (*this, result.transitions.empty(), result.error, "transitions", "TRANSITIONS", true);
    if (row < 0)
        return;
    const auto in = fillInput (*this, engine, focus.screen * kRows);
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
    sceneCache.ensure();
    showSongRows (*this);
    buildStatus ({});
}

void MainComponent::writePendingArps (bool force)
{
    const int bank = focus.screen * kRows;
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
    if (focus.isShown (player))
        strips[(size_t) slot]->refresh();
    playFromLanding (player);
}

void MainComponent::playFromLanding (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = engine.strip (player);
    const int mode = state.mode.load();
    const bool sound = kobu::ui::building::stripHasSound (mode, soundRecords[(size_t) player].kit.hasAnyPad(),
                                                          records[(size_t) player].sample != nullptr);
    if (! kobu::ui::building::playsFromLanding (mode, sound, ! playersControl.notesOf (player).empty(), state.clipState.load()))
        return;
    // A request the audio thread has not taken yet (a press of the strip's
    // own button among them) stands.
    uint8_t none = 0;
    state.launchRequest.compare_exchange_strong (none, 1);
}
