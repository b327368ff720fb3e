// The arrows of a strip: a SYNTH steps through the synth presets, a KIT
// through the saved kits, any other strip walks the crate its build picked
// it from, each sample rooted to C and moved to the key the band sounds in;
// a strip with no crate walks the library rows of its instrument. Walking the
// MASTER logs how the new loop fits the band, walking the strip the band's
// groove comes from locks the band to the new loop. The FIT context of the
// strips on screen and the master's crate ranked by it live here too.

#include "shell/MainComponent.h"

#include "shell/SharedRoutines.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/Pattern.h"
#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>

namespace
{
juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str ()); }

/** The file name without folder and extension, as the log lines show it. */
juce::String stemOf (const std::string& path) { return fromUtf8 (kobu::sampleNameOfPath (path)); }

std::string mapName (const kobu::harmony::SampleMap& map, const std::string& path)
{
    return map.name.empty () ? kobu::sampleNameOfPath (path) : map.name;
}
} // namespace

void MainComponent::cycleSample (int slot, int step)
{
    const int s = focus.screen * kRows + slot;
    if (slot < 0 || slot >= kRows || s >= kPlayers)
        return;
    const auto mode = engine.strip (s).mode.load ();
    if (step != 0 && mode == kobu::ModeSynth)
    {
        soundsControl.stepSynthPreset (slot, step);
        return;
    }
    if (step != 0 && mode == kobu::ModeKit)
    {
        soundsControl.stepKit (slot, step);
        return;
    }

    const bool isMaster = s == blocks.master.slot;
    if (isMaster && records[(size_t)s].crate.empty () && mode == kobu::ModeLoop)
        parkMasterCrate (s, 9);

    const auto& crate = records[(size_t)s].crate;
    const int size = (int)crate.size ();
    auto& position = records[(size_t)s].pick;
    namespace load = kobu::ui::loading;
    const int keyShift = load::foldSemitones (masterBar->key () - writtenRoot);
    auto setPitch = [this, s, keyShift] (int toC, const juce::String& reason)
    {
        bandControl.setStripPitch (reason, s, (float)load::foldSemitones (toC + keyShift), -2);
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
        const juce::File file (fromUtf8 (entry.path));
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
        if (s == blocks.topLoop && blocks.bandGroove)
            relockToLoop (entry.path);
        strips[(size_t)slot]->refresh ();
        sayBriefly (juce::String (position + 1) + " of " + juce::String (size) + " in the crate"
            + juce::String::fromUTF8 (entry.wild ? " \xc2\xb7 wild" : " \xc2\xb7 ranked"));
        return;
    }

    // No crate, or none of it on disk: the library's rows of the instrument.
    const auto p = (size_t)s;
    auto rows = library.rowsFor (records[p].family, records[p].instrument, records[p].userInstrument);
    if (rows.empty ())
    {
        sayBriefly (records[p].instrument < 0 ? juce::String ("nothing indexed for this family")
                                           : "nothing indexed for " + instrumentName (s));
        return;
    }
    kobu::library::SlotQuery query;
    query.instrument = records[p].instrument;
    query.userInstrument = records[p].userInstrument;
    const auto request = soundsControl.projectRequest ();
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
    const juce::File file (fromUtf8 (row.path));
    if (row.path.empty () || !file.existsAsFile ())
    {
        sayBriefly ("missing: " + file.getFileName ());
        return;
    }
    const auto tags = row; // the load may merge the library's rows
    playersControl.loadStrip (slot, file.getFullPathName (), false);
    setPitch (tags.rootPitchClass (), "the arrows walk: rooted to C + KEY");
    playersControl.seatLoopKey (s, tags);
    strips[(size_t)slot]->refresh ();
    sayBriefly (juce::String (position + 1) + " of " + juce::String (count));
}

void MainComponent::logMasterSwap (int player, const std::string& path)
{
    const auto& crate = records[(size_t)player].crate;
    const auto* row = library.find (path);
    if (row == nullptr || crate.empty () || crate.front ().path == path)
        return;
    auto context = fitContext ([player] (int p) { return p != player; });
    if (!context)
        return;
    // The loop it replaces still counts, twice as much as a band strip.
    if (const auto old = kobu::harmony::sampleMapFor (sampleMaps, crate.front ().path);
        old != nullptr && old->hasNotes ())
        context->strips.push_back ({ old, 2.0, mapName (*old, crate.front ().path) });
    fitLine ("master swap", player, *row, *context, nullptr);
}

void MainComponent::relockToLoop (const std::string& path)
{
    const auto measured = kobu::groove::measuredGroove (grooveMemo, path);
    const auto name = kobu::sampleNameOfPath (path);
    const auto swing = kobu::groove::bandSwing (measured, name, build.storedSwing);
    relockBandGroove (swing.groove, fromUtf8 (swing.reason));
}

// ---- FIT against the band ----------------------------------------------------------------

std::optional<kobu::library::FitContext> MainComponent::fitContext (const std::function<bool (int)>& counts)
{
    const auto scale = kobu::library::scaleOf (masterBar->key (), masterBar->scaleName ().toStdString ());
    if (!scale)
        return std::nullopt;
    kobu::library::FitContext context;
    context.mapOf = [this] (const kobu::library::SampleTags& row)
    { return kobu::harmony::sampleMapFor (sampleMaps, row.path); };
    context.scale = *scale;
    context.fitWeight = 0.6;
    // Only the strips of the screen shown are heard as the band.
    for (int i = 0; i < kRows; ++i)
    {
        const int p = focus.screen * kRows + i;
        const auto& path = records[(size_t)p].path;
        if (!counts (p) || path.isEmpty () || engine.strip (p).mode.load () != kobu::ModeLoop
            || bandControl.stripShelf (p) <= 3)
            continue;
        const auto text = kobu::toForwardSlashes (path);
        const auto map = kobu::harmony::sampleMapFor (sampleMaps, text);
        if (map == nullptr || !map->hasNotes ())
            continue;
        context.strips.push_back ({ map, p == blocks.master.slot ? 2.0 : 1.0, mapName (*map, text) });
    }
    return context;
}

void MainComponent::fitLine (const char* who, int player, const kobu::library::SampleTags& row,
    const kobu::library::FitContext& context, const std::string* wordsAlone)
{
    const auto fit = kobu::library::rowFit (row, context);
    juce::String fitText;
    if (fit.fit)
        fitText = "FIT " + juce::String (*fit.fit, 1) + " (" + fromUtf8 (fit.text) + ")";
    else if (fit.mapped)
        fitText = "FIT - (nothing to fit against yet)";
    else
        fitText = "no map: by words";
    auto line = "fit: " + juce::String (who) + " strip " + juce::String (player + 1) + " " + stemOf (row.path)
        + " -- " + fitText + ", MOVE " + (fit.move > 0 ? "+" : "") + juce::String (fit.move) + " into "
        + fromUtf8 (context.scale.name);
    if (wordsAlone != nullptr)
        line << " | words alone: "
             << (*wordsAlone == row.path ? juce::String ("the same") : stemOf (*wordsAlone));
    kobu::diagLog (line);
}

bool MainComponent::parkMasterCrate (int player, int limit)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto p = (size_t)player;
    const auto path = kobu::toForwardSlashes (records[p].path);
    const auto* own = path.empty () ? nullptr : library.find (path);

    kobu::library::SlotQuery query;
    query.instrument = records[p].instrument;
    if (query.instrument < 0 && own != nullptr && own->instrument.value)
        query.instrument = *own->instrument.value;
    if (query.instrument < 0)
        return false;
    query.userInstrument = records[p].userInstrument;

    kobu::library::RowList candidates;
    for (const auto* row : library.rowsFor (records[p].family, records[p].instrument, records[p].userInstrument))
        if (row->path != path && !row->kind.is (1))
            candidates.push_back (row);

    auto context = fitContext ([player] (int other) { return other != player; });
    if (!context)
        return false;
    const auto band = context->strips.size ();
    if (const auto map = path.empty () ? nullptr : kobu::harmony::sampleMapFor (sampleMaps, path);
        map != nullptr && map->hasNotes ())
        context->strips.push_back ({ map, 2.0, mapName (*map, path) });

    auto request = soundsControl.projectRequest ();
    if (sheet.request.genre)
        request.genre = sheet.request.genre;
    const auto ranked = kobu::library::rankRows (
        candidates, request, query, (uint32_t)build.seed, limit, soundsControl.servedMemoryIfAvoiding (), &*context);

    auto& crate = records[p].crate;
    crate.clear ();
    crate.push_back ({ path, own != nullptr ? own->rootPitchClass () : 0, false });
    juce::StringArray names;
    for (const auto* row : ranked)
    {
        crate.push_back ({ row->path, row->rootPitchClass (), false });
        names.add (stemOf (row->path));
    }
    records[p].pick = 0;
    kobu::diagLog ("fit: master crate for strip " + juce::String (player + 1) + ", by FIT against "
        + stemOf (path) + " and " + juce::String ((int)band)
        + " of the band: " + names.joinIntoString (", "));
    return crate.size () >= 2;
}

// ---- the band groove -----------------------------------------------------------------------

std::vector<kobu::Note> MainComponent::grooveNotes (std::vector<kobu::Note> notes) const
{
    if (blocks.bandGroove)
        kobu::groove::applyGroove (notes, *blocks.bandGroove, { 1.0f, false });
    return notes;
}

void MainComponent::relockBandGroove (kobu::groove::Groove groove, const juce::String& name)
{
    const auto earlier = blocks.bandGroove;
    blocks.bandGroove = std::move (groove);
    int count = 0;
    for (int player = 0; player < kPlayers; ++player)
    {
        const auto p = (size_t)player;
        auto& writing = records[p].writing;
        if (!writing.grooveLocked)
            continue;
        ++count;
        if (!writing.roles.notes.empty ())
        {
            // Rendered from roles: a follower is rendered again by the next
            // followMaster, any other strip plays its written part on the new groove.
            ++writing.partGeneration;
            if (build.followSeen[p].following)
                continue;
            auto part = bandControl.writtenPartOf (player);
            bandControl.pushStripPattern (player, part.notes, part.lengthBeats);
            bandControl.applyStripNotes (player, std::move (part.notes), part.lengthBeats);
            continue;
        }
        if (!earlier || records[p].notes.empty ())
            continue;
        auto notes = records[p].notes;
        kobu::groove::regroove (notes, *earlier, *blocks.bandGroove);
        const int bars = engine.strip (player).seqLengthBarsX100.load ();
        const double length = bars > 0 ? bars * 4.0 / 100.0 : kobu::patternLengthBeats (notes);
        bandControl.pushStripPattern (player, notes, length);
        bandControl.applyStripNotes (player, std::move (notes), length);
    }
    kobu::diagLog ("groove: the band re-locked to " + name + ", " + juce::String (count) + " strips");
}
