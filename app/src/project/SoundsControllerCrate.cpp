// The players' sounds: a strip's arrows and the crate walk, the FIT of its
// samples against the band, and the band groove relocked.

#include "project/SoundsController.h"
#include "project/SoundsControllerParts.h"

#include "ai/AiSettings.h"
#include "common/SharedRoutines.h"
#include "look/Theme.h"
#include "players/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/Pattern.h"
#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/GrooveText.h"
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
/** The file name without folder and extension, as the log lines show it. */
juce::String stemOf (const std::string& path) { return text (kobu::sampleNameOfPath (path)); }

// A map without a name of its own is labelled by its sample's file name, so every strip in a FIT
// context has something to show in the log.
std::string mapName (const kobu::harmony::SampleMap& map, const std::string& path)
{
    return map.name.empty () ? kobu::sampleNameOfPath (path) : map.name;
}
} // namespace

// ---- the arrows and the crate walk ----------------------------------------------------

void SoundsController::pickInstrument (int row, int shelf, int instrument, const std::string& word)
{
    // Two limits are checked because a row can be valid on the screen while the player it maps to
    // lies past the last one.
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
    // The pick is an index into the crate and goes back to 0 with it. While the crate stays empty,
    // cycleSample uses the same index for the library's rows.
    players[p].pick = 0;

    auto& state = engine.strip (player);
    if (state.mode.load() == kobu::ModeSynth)
    {
        // Back to the sample mode the player came from.
        auto back = players[p].modeBeforeSynth;
        // The player may have entered the synth from a kit, which is no sample mode either, so the
        // mode before the kit is looked at next: ModeKit before the synth and ModeLoop before the
        // kit gives ModeLoop.
        if (back == kobu::ModeKit)
            back = players[p].modeBeforeKit;
        // Synth, kit and values outside the range from ModeLoop to ModeKit all end as ModeLoop, so
        // the mode stored below is a sample mode whatever the remembered values were.
        if (back == kobu::ModeSynth || back == kobu::ModeKit || back < kobu::ModeLoop || back > kobu::ModeKit)
            back = kobu::ModeLoop;
        state.mode.store (back);
        playersControl.refreshSlices (player);
        playersControl.changePlayerMode (player, kobu::ModeSynth, back);
        port.refreshRow (row);
        // Step 0 loads the pick without moving it. It is needed only when the player holds no
        // sample; otherwise the sample from before the synth plays on.
        if (players[p].stripSamples == nullptr)
            cycleSample (row, 0);
    }
    leaveKit (player);
}

// Moves the pick by step and loads what it lands on, first from the player's crate and, when that
// yields no file, from the library's rows for its family and instrument. Step 0 loads the current
// pick again, and it alone passes the synth and kit branches, where other steps walk presets or
// kits.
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
    // The master's crate is built only when it is first needed. Its entry 0 is the sample the
    // strip already holds, so from there a step of 1 lands on the best ranked candidate and -1 on
    // the last. If the crate stays empty, the library walk further down takes over.
    if (isMaster && players[(size_t)s].crate.empty () && mode == kobu::ModeLoop)
        parkMasterCrate (s, 9);

    const auto& crate = players[(size_t)s].crate;
    const int size = (int)crate.size ();
    // Held by reference, so each move is kept in the player at once, including moves over missing
    // files.
    auto& position = players[(size_t)s].pick;
    namespace load = kobu::ui::loading;
    const int keyShift = load::foldSemitones (port.key () - port.writtenRoot ());
    // Adds the key shift to a sample's own shift to C and folds the sum again, since two folded
    // values can add up to more than one fold allows.
    auto setPitch = [this, s, keyShift] (int toC, const juce::String& reason)
    {
        band.harmony.setStripPitch (reason, s, (float)load::foldSemitones (toC + keyShift), -2);
    };
    // Returns the tags by value and is called after loadStrip, so no pointer to a library row has
    // to survive the load. A file the library does not hold gets its tags from its path.
    auto tagsOf = [this] (const std::string& path)
    {
        const auto* row = library.find (path);
        return row != nullptr ? *row : kobu::library::tagsFromPath (path);
    };

    // A missing file is passed over, by the same step again.
    for (int tries = 0; tries < size; ++tries)
    {
        // The remainder of a negative number is negative in C++, hence the added size and the
        // second remainder: with 9 entries, position 0 and step -1, (-1 + 9) % 9 gives 8. A pick
        // beyond the end of the crate is brought back into range the same way.
        position = ((position + step) % size + size) % size;
        const auto entry = crate[(size_t)position];
        const juce::File file (text (entry.path));
        if (entry.path.empty () || !file.existsAsFile ())
        {
            // Without a step each further try would test the same entry, so one miss ends the
            // crate walk and the library's rows are used.
            if (step == 0)
                break;
            continue;
        }
        playersControl.loadStrip (slot, file.getFullPathName (), false);

        // In a parked crate position 0 is the loop the others are measured against, so coming back
        // to it is no swap to log.
        if (isMaster && position != 0)
            logMasterSwap (s, entry.path);

        setPitch (entry.transpose, "crate walk: rooted to C + KEY");
        playersControl.seatLoopKey (s, tagsOf (entry.path));
        // Only a change of the top loop moves the band's groove, and only when a groove is already
        // set.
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
        // A negative instrument means that just the family is set, so the message speaks of the
        // family.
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
    // The ranking is made anew on every step, so equal scores are ordered by path. Without that
    // fixed order the same position could mean another sample on the next press.
    std::stable_sort (ranked.begin (), ranked.end (),
        [] (const auto& a, const auto& b)
        { return a.first != b.first ? a.first > b.first : a.second->path < b.second->path; });

    const int count = (int)ranked.size ();
    // count is at least 1 here, because an empty row list has already returned. The same wrapping
    // as in the crate walk applies.
    position = ((position + step) % count + count) % count;
    const auto& row = *ranked[(size_t)position].second;
    const juce::File file (text (row.path));
    // Unlike the crate walk, a missing file ends this step with a message. The pick has moved
    // already, so the next press carries on from the missing row.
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

// Logs how a sample from the crate fits when it takes the master's place. The strip itself is kept
// out of the context, and the crate's first sample is put in as the loop being replaced. Nothing
// is logged for a path the library does not hold, for the first sample itself or when there is no
// context.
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

// Measures the loop's groove, lets bandSwing settle it together with the loop's name and the
// stored swing, and hands the result to relockBandGroove with the reason as its log text.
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
    // Key and scale name must give a known scale. Otherwise there is no context, and logMasterSwap
    // and parkMasterCrate give up.
    const auto scale = kobu::library::scaleOf (port.key (), port.scaleName ());
    if (!scale)
        return std::nullopt;
    kobu::library::FitContext context;
    // The function keeps a pointer to this controller and looks into its sample maps at each call,
    // so a context must not outlive the controller.
    context.mapOf = [this] (const kobu::library::SampleTags& row)
    { return kobu::harmony::sampleMapFor (band.sampleMaps, row.path); };
    context.scale = *scale;
    context.fitWeight = 0.6;
    // Only the strips of the screen shown are heard as the band.
    for (int i = 0; i < Focus::kRows; ++i)
    {
        const int p = focus.screen * Focus::kRows + i;
        const auto& path = players[(size_t)p].path;
        // A strip is heard as band only if the caller's filter accepts it, it has a sample, it is
        // in loop mode and its shelf is above 3. Strips whose map is absent or has no notes drop
        // out just below.
        if (!counts (p) || path.isEmpty () || engine.strip (p).mode.load () != kobu::ModeLoop
            || band.harmony.stripShelf (p) <= 3)
            continue;
        const auto text = kobu::toForwardSlashes (path);
        const auto map = kobu::harmony::sampleMapFor (band.sampleMaps, text);
        if (map == nullptr || !map->hasNotes ())
            continue;
        // The master weighs 2 and any other strip 1, so a master with two band strips gives the
        // weights 2, 1 and 1.
        context.strips.push_back ({ map, p == band.blocks.master.slot ? 2.0 : 1.0, mapName (*map, text) });
    }
    return context;
}

// Writes one log line for a row and tells three cases apart: a FIT value, a mapped sample with
// nothing to be compared with, and a sample without a map. When wordsAlone is given, the line also
// tells whether that path is the same as the row's or names the other sample.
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
    // Only a positive MOVE needs its sign added, as negative numbers print their own: 2 shows as
    // +2, -3 as -3 and 0 as 0. Strips are counted from 1 in the log.
    auto line = "fit: " + juce::String (who) + " strip " + juce::String (player + 1) + " " + stemOf (row.path)
        + " -- " + fitText + ", MOVE " + (fit.move > 0 ? "+" : "") + juce::String (fit.move) + " into "
        + text (context.scale.name);
    if (wordsAlone != nullptr)
        line << " | words alone: "
             << (*wordsAlone == row.path ? juce::String ("the same") : stemOf (*wordsAlone));
    kobu::diagLog (line);
}

// Rebuilds the player's crate as its current sample followed by library rows ranked by FIT, with
// limit passed on to the ranking. The checks that return false early run before the crate is
// cleared, so the old crate and pick stay in place then.
bool SoundsController::parkMasterCrate (int player, int limit)
{
    if (player < 0 || player >= Players::kPlayers)
        return false;
    const auto p = (size_t)player;
    const auto path = kobu::toForwardSlashes (players[p].path);
    const auto* own = path.empty () ? nullptr : library.find (path);

    kobu::library::SlotQuery query;
    query.instrument = players[p].instrument;
    // Without a chosen instrument the ranking takes the one tagged on the current sample. The
    // candidates are still fetched with the player's own setting, so this affects the query alone.
    if (query.instrument < 0 && own != nullptr && own->instrument.value)
        query.instrument = *own->instrument.value;
    if (query.instrument < 0)
        return false;
    query.userInstrument = players[p].userInstrument;

    kobu::library::RowList candidates;
    // The current sample is left out because it gets entry 0 on its own; otherwise the walk would
    // meet it twice.
    for (const auto* row : library.rowsFor (players[p].stripFamily, players[p].instrument, players[p].userInstrument))
        if (row->path != path && !row->kind.is (1))
            candidates.push_back (row);

    auto context = fitContext ([player] (int other) { return other != player; });
    if (!context)
        return false;
    // Read before the current sample joins the context, so the count in the log covers the other
    // strips only.
    const auto bandSize = context->strips.size ();
    if (const auto map = path.empty () ? nullptr : kobu::harmony::sampleMapFor (band.sampleMaps, path);
        map != nullptr && map->hasNotes ())
        context->strips.push_back ({ map, 2.0, mapName (*map, path) });

    auto request = projectRequest ();
    // A genre in the band's sheet takes precedence over the project's.
    if (band.sheet.request.genre)
        request.genre = band.sheet.request.genre;
    const auto ranked = kobu::library::rankRows (
        candidates, request, query, (uint32_t)band.build.seed, limit, servedMemoryIfAvoiding (), &*context);

    auto& crate = players[p].crate;
    crate.clear ();
    // The current sample has to stay first, because cycleSample and logMasterSwap take the front
    // entry as the loop being replaced. If the library does not know it, its shift to C is 0.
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
    // One entry would be the current sample alone, so true means there is at least one other to
    // walk to.
    return crate.size () >= 2;
}

// ---- the band groove -----------------------------------------------------------------------

std::vector<kobu::Note> SoundsController::grooveNotes (std::vector<kobu::Note> notes) const
{
    // The notes arrive by value, so the caller's list is untouched, and without a band groove they
    // come back unchanged.
    if (band.blocks.bandGroove)
        kobu::groove::applyGroove (notes, *band.blocks.bandGroove, { 1.0f, false });
    return notes;
}

// Replaces the band's groove and brings the groove-locked players along in one of two ways: parts
// with roles are rendered from those again, while plain notes are shifted from the earlier groove
// to the new one. Players that are not locked keep their notes.
void SoundsController::relockBandGroove (kobu::groove::Groove groove, const juce::String& name)
{
    // Copied before it is overwritten, because regroove needs the groove the notes sit on now as
    // well as the new one. Without an earlier groove, plain notes are left as they are.
    const auto earlier = band.blocks.bandGroove;
    band.blocks.bandGroove = std::move (groove);
    int count = 0;
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        const auto p = (size_t)player;
        auto& writing = players[p].writing;
        if (!writing.grooveLocked)
            continue;
        // Counted before the branches, so the number in the log is that of the locked strips,
        // including followers and strips without notes.
        ++count;
        if (!writing.roles.notes.empty ())
        {
            // Rendered from roles: a follower is rendered again by the next
            // followMaster, any other strip plays its written part on the new groove.
            ++writing.partGeneration;
            if (band.build.followSeen[p].following)
                continue;
            auto part = band.harmony.writtenPartOf (player);
            // The pattern is pushed while part.notes is still filled; the next line moves the
            // notes away, so the two calls cannot change places.
            band.harmony.pushStripPattern (player, part.notes, part.lengthBeats);
            band.harmony.applyStripNotes (player, std::move (part.notes), part.lengthBeats);
            continue;
        }
        if (!earlier || players[p].notes.empty ())
            continue;
        auto notes = players[p].notes;
        kobu::groove::regroove (notes, *earlier, *band.blocks.bandGroove);
        const int bars = engine.strip (player).seqLengthBarsX100.load ();
        // The stored length is in hundredths of a bar and a bar counts as 4 beats, so 200 gives
        // 200 * 4 / 100 = 8 beats. At 0 or below the length is taken from the notes.
        const double length = bars > 0 ? bars * 4.0 / 100.0 : kobu::patternLengthBeats (notes);
        band.harmony.pushStripPattern (player, notes, length);
        band.harmony.applyStripNotes (player, std::move (notes), length);
    }
    kobu::diagLog ("groove: the band re-locked to " + name + ", " + juce::String (count) + " strips");
}
} // namespace kobu::ui
