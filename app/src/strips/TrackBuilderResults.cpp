// The track builder's landing of the producer's results after the plan:
// each section's players (their crates, the writers' parts, the producer's
// kits), what a build does when every writer failed, the ARP strips, and a
// strip that plays from its landing.

#include "strips/TrackBuilder.h"
#include "strips/TrackBuilderParts.h"

#include "ai/AiReply.h"
#include "ai/AiSettings.h"
#include "look/Glyphs.h"
#include "strips/EngineArp.h"
#include "strips/ProducerKit.h"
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
#include "kobu/synth/SynthEngine.h"

#include <algorithm>
#include <tuple>

namespace kobu::ui
{
using namespace trackbuilder;

// ---- the producer's results after the plan ---------------------------------------------------

void TrackBuilder::applySection (const kobu::ui::AiProducer::SectionResult& section)
{
    using kobu::ui::AiProducer;
    namespace building = kobu::ui::building;
    // Remembered before this writer's bit goes, so the every-writer-failed test further down runs
    // only on the result that empties writersPending, not on a later one. With writersPending
    // 0b0110 and writersSecondWave 0b0100, an answer from writer 1 leaves 0b0100; nothing outside
    // the second wave is pending, so that bit joins writersOut.
    const bool wasWriting = build.writersPending != 0;
    if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << section.writer));
    // The second wave goes out once the first has answered.
    if ((build.writersPending & ~build.writersSecondWave) == 0)
        build.writersOut = (uint8_t) (build.writersOut | build.writersSecondWave);

    // What the strips ask of the library now that this writer has answered.
    const auto asked = AiProducer::withWriterStyles (sheet, section);
    // First player of the shown screen: slot s of the sheet is player bank + s. On screen 1, slot
    // 2 is player kRows + 2.
    const int bank = focus.screen * kRows;
    // The filter says yes only to strips on this screen that this section is not about to replace
    // and whose writer has answered. A strip still waiting for its part is turned down, since its
    // sound may yet change.
    const auto fit = soundsControl.fitContext ([this, &section, bank] (int player) {
        const int slot = player - bank;
        if (slot < 0 || slot >= kRows || section.slots[(size_t) slot])
            return false;
        // A slot with no writer, or one out of range, has nothing to wait for and passes. The
        // range test also has to come before the shift, which needs a valid bit number.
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
        // Only slots of this section that ask for an instrument and carry one of the two loop
        // roles get a second crate; the rest keep the one from crateAlternatives.
        if (! section.slots[s] || asked.slots[s].instrument < 0 || (role != kTopLoopRole && role != kDrumLoopRole))
            continue;
        kobu::library::GrooveLock lock;
        lock.grooveOf = [this] (const kobu::library::SampleTags& row) {
            return kobu::groove::measuredGroove (grooveMemo, row.path);
        };
        // The two roles lock differently: a top loop is asked for without a kick, while a drum
        // loop takes the band's swing, and only when a band groove was measured.
        lock.noKick = role == kTopLoopRole;
        if (role == kDrumLoopRole && blocks.bandGroove)
            lock.swing = blocks.bandGroove->swing16;
        // This replaces the slot's whole crate, so it has to run before the FX ordering and the
        // producer's pick, which rearrange what is in it.
        crates[s] = kobu::library::buildCrate (library, asked.request, asked.slots[s], seed, served,
                                               (uint32_t) s + 1, nullptr, &lock);
    }

    // An FX slot the producer left to us plays the sample that fits the
    // song's seams best.
    const bool song = sheet.song.anchor >= 0 && ! sheet.song.sections.empty();
    for (size_t s = 0; song && s < (size_t) kRows; ++s)
    {
        auto& crate = crates[s];
        // The empty test matters further down: a choice below zero is turned into index 0, which
        // needs at least one entry to point at.
        if (! section.slots[s] || sheet.roles[s] != kFxRole || ! sheet.pickPaths[s].empty() || crate.empty())
            continue;
        // Both lists run parallel to the crate, so an index into one is an index into all three.
        // That is what lets the chosen candidate be looked up in the crate again.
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
        // A negative choice counts as the first entry here, so -1 becomes 0. The indexes refer to
        // the crate's old order, so the new order is built apart and moved in once complete.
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
        // The log may only claim the pick when it really heads the crate, so the front is compared
        // with the path after the attempt.
        if (crates[s].empty() || crates[s].front().first->path != pick)
            continue;
        const juce::String strip = "build: strip " + juce::String ((int) s + 1);
        // A path without a pick on the sheet did not come from the producer's own choice but from
        // the loop used for the groove lock, and the log tells the two apart.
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

    // Paths are gathered over all slots and recorded after the loop, so a strip landing early in
    // this section adds nothing here to the served memory while later strips are still choosing.
    std::vector<std::string> servedNow;
    std::vector<building::SectionSlot> lines;
    // Becomes true once some slot has a sound or notes to show for it; it decides whether the
    // transport is started below.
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
        // Tested before the engine, because such a strip keeps the sound it has and takes only the
        // notes. Without notes its pitch is left alone too.
        if (sheet.notesOnly[s])
        {
            if (hasNotes)
                pitchAsWritten (player);
            writeSlotPart (player, slot, section);
            landed = landed || hasNotes;
        }
        else if (sheet.engines[s] == kobu::ui::SynthEngine)
        {
            // The order counts: the preset comes first, then the pitch and the part, and the
            // headroom last, since that step reads the strip's mode, its synth settings and its
            // stored notes. The part is written even when the preset did not load.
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
            // The kit is built before the part is written because building it turns the strip to
            // kit mode, and takePart reads the mode to tell a sequenced part from a parked one.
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
            // The slot's own folder wins; the folder of the whole request is used only when the
            // slot names none.
            std::optional<kobu::library::LibraryFolder> folder = asked.slots[s].folder;
            if (! folder)
                folder = asked.request.folder;
            int inFolder = 0;
            for (const auto& entry : crate)
            {
                // Each entry offered in the crate counts as served, not just the one that gets
                // loaded.
                servedNow.push_back (entry.path);
                if (folder && folder->contains (entry.path))
                    ++inFolder;
            }
            if (folder)
                note = building::folderNote (folder->name, inFolder, (int) crate.size());
            // The pick starts at the front, and pickFromCrate sets the real index. If the first
            // two files are missing and the third exists, firstOnDisk gives 2 and the pick ends at
            // 2. With no file on disk nothing is loaded.
            records[p].pick = 0;
            if (const int at = building::firstOnDisk (crate); at >= 0)
            {
                pickFromCrate (player, slot, at, section, asked.request, asked.slots[s], fit);
                landed = true;
            }
        }
        if (focus.isShown (player))
            port.refreshRow (s);
        // Taken after the slot has landed, so the mode in the log line is the one the strip ended
        // up in.
        lines.push_back ({ slot, (int) section.parts[s].notes.size(), (int) engine.strip (player).mode.load(), note,
                           build.arpWaiting[s] });
    }

    const int master = sheet.master;
    // Only the section that holds the master slot sets the lead, so answers from the other writers
    // leave it alone. An Auto anchor sets nothing.
    if (sheet.anchor != kobu::library::Anchor::Auto && master >= 0 && master < kRows && section.slots[(size_t) master])
        leadControl.setMasterFromCreate ((unsigned) (bank + master), (int) sheet.anchor);

    if (! blocks.mcp.options.empty())
    {
        // The loops each option picked were picked for the strips as they
        // were; only the chord loop that leads stays.
        const bool keepMaster = blocks.mcp.source == 1;
        // With source 1 and the master in slot 2, each option keeps index 2 and loses the rest;
        // with another source all of its picks are cleared.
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

    // A transport already running is not touched, so later sections join the music instead of
    // restarting it.
    if (landed && ! transport.isPlaying())
        transport.setPlaying (true);

    if (section.error.isNotEmpty())
    {
        // Failures add up over the build as one comma-separated list, which everyWriterFailed
        // replaces with a single phrase when nobody delivered.
        if (build.failedWriters.isNotEmpty())
            build.failedWriters << ", ";
        build.failedWriters << AiProducer::writerName (section.writer) << " agent failed; its strips are search-only";
        if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
            build.writersFailed = (uint8_t) (build.writersFailed | (1u << section.writer));
        // The first error is kept and later ones do not overwrite it; it is the one the user is
        // shown if every writer fails.
        if (build.writerError.isEmpty())
            build.writerError = section.error;
    }
    kobu::diagLog (building::sectionLine (section.writer, section.wave, section.error, lines));
    // Has to follow the error block above, which sets this writer's bit in writersFailed;
    // otherwise the last failure would be missing from the count.
    if (wasWriting && build.writersPending == 0 && AiProducer::everyWriterFailed (sheet, build.writersFailed))
        everyWriterFailed();

    // Comes after the parts are written, so an ARP strip can follow the main melody collected in
    // writeSlotPart. Once no writer is pending, the strips still waiting are forced out.
    writePendingArps (build.writersPending == 0);
    // What the section line calls playing plays: the strips written here
    // start on one launch bar.
    for (const auto& line : lines)
        if (line.notes > 0)
            playFromLanding (bank + line.slot, false);
    // The captured flag keeps this to one capture per song row, and it waits for the last writer
    // so that the parts and ARPs are in place.
    if (build.writersPending == 0 && build.song.row >= 0 && ! build.song.captured)
        captureAnchorCell();
    buildStatus ({});
}

// Called from applySection when the last pending writer has answered and none succeeded. It ends
// the build's calls, takes back the song row and tells the user the first error, while the sounds
// already loaded stay.
void TrackBuilder::everyWriterFailed()
{
    // The producer asks nothing more of this build: no arranger will answer,
    // and the song row laid for the parts nobody wrote goes again.
    build.writersToArrange = 0;
    takeBackSongRow();
    build.failedWriters = "every writer failed";
    // The text holds bytes outside ASCII, so it goes through fromUTF8; juce::String's plain
    // constructor from a char pointer expects ASCII.
    kobu::diagLog (juce::String::fromUTF8 ("build: every writer failed, no more calls for this build \xe2\x80\x94 ")
                   + build.writerError);
    statusLine.tell ("The writers could not run",
              build.writerError
                  + "\n\nThe plan landed and its strips were picked by search, but no patterns were written and this "
                    "build asks the service nothing more. Check the key and the model under Settings > AI; Settings > "
                    "ABOUT has the diagnostics.");
}

// Loads one crate entry into a strip, settles its pitch and key, and then writes the section's
// part over it. The index must be valid for the player's crate; applySection passes it only when
// firstOnDisk found a file.
void TrackBuilder::pickFromCrate (int player, int slot, int index, const kobu::ui::AiProducer::SectionResult& section,
                                   const kobu::library::SampleRequest& request, const kobu::library::SlotQuery& query,
                                   const std::optional<kobu::library::FitContext>& fit)
{
    const auto s = (size_t) slot;
    const auto p = (size_t) player;
    // A copy, so the path and transpose stay valid whatever the calls below do to the crate.
    const auto entry = records[p].crate[(size_t) index];
    playersControl.loadStrip (slot, juce::File (fromUtf8 (entry.path)).getFullPathName(), false);
    bandControl.setStripPitch ("crate pick: rooted to C", player, (float) entry.transpose, -2);
    // Looked up after the load. A path the library does not know still gets tags, read from the
    // path itself, and the copy means no pointer into the library is kept.
    const auto* found = library.find (entry.path);
    const auto tags = found != nullptr ? *found : kobu::library::tagsFromPath (entry.path);
    playersControl.seatLoopKey (player, tags);
    records[p].pick = index;
    ++build.loaded;

    if (sheet.roles[s] == kFxRole && sheet.song.anchor >= 0 && ! sheet.song.sections.empty())
        playersControl.placeFxStrip (player, fromUtf8 (entry.path));

    // This block only feeds the log: it ranks the same query without the fit, limited to one row,
    // and changes nothing about the pick.
    if (fit && query.isPitched())
    {
        // What the words alone would have chosen, beside how the pick fits.
        const auto alone = kobu::library::rankRows (kobu::library::candidatesForSlot (library, query), request,
                                                    query, (uint32_t) build.seed, 1, soundsControl.servedMemoryIfAvoiding(), nullptr);
        // Held in a named string because fitLine is given its address; when the ranking found
        // nothing a null pointer is passed instead.
        const auto wordsAlone = alone.empty() ? std::string() : alone.front()->path;
        soundsControl.fitLine (slot == sheet.master ? "master" : "band", player, tags, *fit, alone.empty() ? nullptr : &wordsAlone);
    }

    auto& state = engine.strip (player);
    if (const auto turntable = kobu::ui::building::turntableAfterPick (state.mode.load(), sheet.slots[s].instrument))
        state.pitchMode = *turntable;
    writeSlotPart (player, slot, section);
}

// Puts a writer's part on a strip and records how it was made. An empty part leaves the strip's
// present notes in place; it counts as groove only if the writer answered without an error, so a
// failed writer is not counted here.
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
    // The strip gets the notes after grooveNotes, while the main melody below collects them as the
    // writer sent them.
    takePart (strip, soundsControl.grooveNotes (part.notes), part.lengthBeats);
    writing.roles = part.degrees;
    writing.strum = part.strum;
    // The writer's part replaces any ARP the engine wrote here.
    writing.arp.reset();
    ++writing.partGeneration;
    if (sheet.roles[(size_t) slot] == kMainMelodyRole)
        build.mainMelody.insert (build.mainMelody.end(), part.notes.begin(), part.notes.end());
}

// Stores a part and its length on the strip. Lengths are hundredths of a bar, so a part of 4 bars
// is stored as 400.
void TrackBuilder::takePart (int strip, std::vector<kobu::Note> notes, double beats)
{
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    const int length = kobu::ui::building::partBars (beats) * 100;
    // In loop mode the loop length is left as it is and only the sequence length follows the part.
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = length;
    state.seqLengthBarsX100 = length;
    const bool sequenced = mode == kobu::ModeOneShot || mode == kobu::ModeSynth || mode == kobu::ModeKit;
    // Must come before the notes are moved into the player, which would leave nothing here to
    // judge as chordal or not.
    polyFromPart (strip, notes, sequenced);
    playersControl.setPlayerNotes (strip, std::move (notes));
    records[(size_t) strip].writing.writtenOver = kobu::ui::AiProducer::sheetProgression (sheet);
    if (sequenced)
        ++build.sequenced;
    else
        ++build.parked;
}

// Matches a strip's poly switch to its part: chords turn it on, single lines turn it off. Parked
// parts and kits are left alone, and a synth is only ever switched to poly here, never back to
// mono.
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
        // Both halves of the held notes are cleared before the counter moves, so the audio thread
        // finds them empty when it reacts to the new count.
        state.heldNotes[1].store (0);
        state.heldNotesVersion.fetch_add (1);
    }
}

// Fills the pads' crates, loads the first file on disk for each pad, turns the strip to the kit
// and saves it if any pad was filled. It returns every path offered to the pads, not just the
// loaded ones, so the caller can record them as served.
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
            // Pads are played untransposed, hence the zero.
            crate.push_back ({ row->path, 0, wild });
            rows.push_back (row->path);
        }
        // The log counts the pad as the crate's first even when a missing
        // file made it take a later one; the pick says which.
        if (const int at = building::firstOnDisk (crate); at >= 0)
        {
            // A pad with no file on disk keeps an empty path and pick 0. If the first of three
            // files is missing and the second exists, the pad loads index 1.
            kit.paths[i] = crate[(size_t) at].path;
            soundRecords[p].padPick[i] = at;
            anyPad = true;
        }
        pads[i] = building::kitPadText (kit.paths[i], (int) crate.size());
    }

    // The model's name becomes a file name only in the store's form.
    const auto name = building::producerKitName (plan.kits[(size_t) slot].name, build.brief);
    kit.name = name.toStdString();
    // The kit is set before the mode changes, so the strip does not enter kit mode with its
    // previous pads.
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

// Sets the pitch so that written notes sound at their own height. A one-shot gets its sample's
// root pitch class, so a root of D gives 2, or 0 without a sample; synths and kits get 0. Other
// modes, loops among them, return unchanged and keep their seat.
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

// Lowers a synth strip's fader when the loudest moment of its part would pass the headroom; it
// never raises one. It needs the part already stored and the poly switch settled, so callers run
// it after both.
void TrackBuilder::headroomForPart (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = engine.strip (player);
    const auto& notes = records[(size_t) player].notes;
    if (state.mode.load() != kobu::ModeSynth || notes.empty())
        return;
    const auto chord = kobu::ui::building::loudestMoment (notes);
    // A tempo under 20 counts as 20, which also rules out dividing by zero. At 120 a beat lasts
    // 0.5 s, so a chord of 2 beats is measured over 1 s and one of 16 beats over the 4 s limit
    // instead of 8.
    const double secondsPerBeat = 60.0 / std::max (20.0, transport.tempo());
    const double held = std::clamp (chord.beats * secondsPerBeat, 0.25, 4.0);
    const float peak = kobu::synth::heldNotesPeak (kobu::synth::presetFromPatch (state.synth, state.poly.load()),
                                                   chord.notes, held);
    constexpr float kHeadroom = 0.5f; // -6 dBFS: the mix and the master have room
    const float fader = state.volume.value.load();
    // With a peak of 0.8 and the fader at 0.9 the level is 0.72, so the fader drops to 0.5 / 0.8 =
    // 0.625; at 0.5 the level is 0.4 and nothing changes. Written as a negated comparison, it also
    // returns on a peak of zero or NaN, before the division.
    if (! (peak * fader > kHeadroom))
        return;
    const float lowered = kHeadroom / peak;
    state.volume.value.store (lowered);
    kobu::diagLog ("build: strip " + juce::String (player - focus.screen * kRows + 1) + " synth peaks at "
                   + juce::String (juce::Decibels::gainToDecibels (peak * fader), 1) + " dBFS at its written velocities"
                   + " -- its fader " + juce::String (fader, 2) + " -> " + juce::String (lowered, 2) + " for headroom");
}

// Clears what a plan wrote on a strip: notes, fill, parked part and the record of how they were
// made. The sound stays loaded, and the mode changes only if leaveKit is set and the strip is in
// kit mode.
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
    // Goes back to the mode the strip had before the kit, except that a remembered kit or synth
    // mode becomes a loop.
    const auto before = records[p].modeBeforeKit;
    const auto to = before == kobu::ModeKit || before == kobu::ModeSynth ? kobu::ModeLoop : before;
    state.mode = to;
    playersControl.refreshSlices (player);
    playersControl.changePlayerMode (player, old, to);
}

// Switches a strip to kit mode, and does nothing if it is there already. The new mode is stored
// before the slices are refreshed, and the old one is kept aside because changePlayerMode needs
// both. The caller checks the player's range.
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

// ---- the ARP strips, and a strip that plays from its landing ------------------------------

void TrackBuilder::writePendingArps (bool force)
{
    // The list of due slots is worked out once, before the loop starts clearing the waiting flags
    // it was made from.
    const int bank = focus.screen * kRows;
    for (const int slot : kobu::ui::building::arpsDue (sheet, build.arpWaiting, build.writersPending, force))
    {
        // Cleared first: every ARP strip is written at most once per build.
        build.arpWaiting[(size_t) slot] = false;
        writeArpStrip (bank + slot, slot);
    }
}

// Writes an ARP over the sheet's chords and starts it. If there are no notes or chords, or the
// rendering comes back empty, the strip keeps its notes; its waiting flag is already cleared, so
// this build does not try again.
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
    // The melody is passed only when a writer delivered one, otherwise as null; hand is filled by
    // the call and used in the log line.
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
    // Copied rather than moved, because polyFromPart still reads these notes below. The track and
    // roles are moved away only after the rendering has used them.
    playersControl.setPlayerNotes (player, loop.notes);
    writing.writtenOver = std::move (track);
    writing.roles = std::move (roles);
    writing.strum = false;
    writing.arp = settings;
    ++writing.partGeneration;

    const bool brokenChord = settings.feel == 1;
    if (mode == kobu::ModeOneShot || mode == kobu::ModeSynth)
    {
        // Runs before the broken-chord test because it may turn poly off for notes that do not
        // overlap; the test then turns it on again for a broken chord.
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
    // Placed after the poly switch is final, since the peak is computed from it; for a strip that
    // is not a synth it returns at once.
    headroomForPart (player);
    if (focus.isShown (player))
        port.refreshRow (slot);
    playFromLanding (player, false);
}

// Asks for a launch if the strip has a sound and the mode, notes and clip state allow it. Both
// callers here pass false for loopsStart.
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
    // The exchange succeeds only from 0, so a request already waiting is not overwritten. On
    // failure the call writes the value it found into none, which is why that is a throwaway
    // local.
    state.launchRequest.compare_exchange_strong (none, 1);
}
} // namespace kobu::ui
