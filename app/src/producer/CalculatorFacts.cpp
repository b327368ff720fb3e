/*
 * Builds the calculator text from up to four blocks: loops that could lead, samples that fit,
 * grooves and FX. calculatorFacts draws crates from the library for each block and, for each
 * sample it lists, writes a line and appends an entry with the path to handles. Which blocks are
 * tried depends on calculator, grooveLookup and fxShapeLookup; with none of them set the text is
 * empty. The small helpers format one sample each and return an empty string or nothing where a
 * fact is missing. Groove answers are kept in the producer from one call to the next.
 */
#include "producer/AiProducer.h"

#include "kobu/analysis/FxSeams.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/calculator/DegreeMap.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/library/Crates.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include <cmath>
#include <vector>

// THE CALCULATOR: what the app worked out before the executive producer
// chooses, every listed sample under a short handle the reply may name as a
// pick. Only names and numbers reach the text: never a path or a file name.

namespace kobu::ui
{
namespace
{
constexpr int kPercussion = 4, kTopLoops = 8, kDrumLoops = 9, kFx = 17;
constexpr size_t kLeadsPerInstrument = 2, kHitsPerInstrument = 5, kGroovesPerInstrument = 3, kFxLines = 5;

const char* const kMiddleDot = " \xc2\xb7 ";

// The one gate for a usable key, shared by chordsText and loopKey: the map must exist, hold notes
// and read as a mode inside the table. The range check comes before modeWord, which is asked only
// for a mode from 0 to kModeCount - 1.
std::optional<harmony::Scale> keyOfMap (const harmony::SampleMap* map)
{
    if (map == nullptr || !map->hasNotes ())
        return std::nullopt;
    const auto reading = map->scale ();
    if (!reading || reading->mode < 0 || reading->mode >= harmony::kModeCount)
        return std::nullopt;
    return harmony::makeScale (reading->tonic, harmony::modeWord (reading->mode));
}

/** The loop's chords bar by bar as degrees of its own key, equal bars run
    together: " · in A minor: i x4 | VI x2 | VII x2"; empty without a key or
    a usable map. */
std::string chordsText (const library::FitContext& context, const library::SampleTags& row)
{
    // The map is held here for the whole function, because keyOfMap and degreeMap work on the
    // object it points to.
    const auto map = context.mapOf ? context.mapOf (row) : nullptr;
    const auto key = keyOfMap (map.get ());
    if (!key)
        return {};
    std::string runs, last;
    int run = 0;
    for (const auto& bar : calculator::degreeMap (*map, *key).bars)
    {
        auto barText = bar.degree.empty () ? std::string ("N.C.") : bar.degree;
        if (bar.implied)
            barText += " implied";
        // Runs are compared by their finished text, so an implied bar does not join a plain one of
        // the same degree: i, i, i implied becomes "i x2 | i implied".
        if (run > 0 && barText == last)
        {
            ++run;
            continue;
        }
        AiProducer::flushBarRun (runs, last, run);
        last = std::move (barText);
        run = 1;
    }
    // The loop writes a run only when the next one starts, so the last run is written here. With
    // no bars at all the run is 0 and nothing is added.
    AiProducer::flushBarRun (runs, last, run);
    return runs.empty () ? std::string () : std::string (kMiddleDot) + "in " + key->name + ": " + runs;
}

// Counts up before it writes, so the first handle is number 1. Call it only once a sample is sure
// to be listed, or the numbers get gaps.
std::string numbered (char kind, int& count) { return std::string (1, kind) + std::to_string (++count); }
} // namespace

std::string AiProducer::sampleFacts (const library::SampleTags& row)
{
    std::string facts = row.kind.is (0) ? "loop" : row.kind.is (1) ? "one-shot" : "kind unknown";
    if (row.bpm.value)
        facts += kMiddleDot + std::to_string (*row.bpm.value) + " bpm";
    // A scale is written only behind a root; a scale tag on its own leaves no trace in the text.
    if (row.root.value && !row.root.value->empty ())
    {
        facts += kMiddleDot + *row.root.value;
        if (row.scale.value && !row.scale.value->empty ())
            facts += " " + *row.scale.value;
    }
    if (row.genre.value && !row.genre.value->empty ())
        facts += kMiddleDot + *row.genre.value;
    if (row.style.value && !row.style.value->empty ())
        facts += kMiddleDot + *row.style.value;
    return facts;
}

// Empty when there is no finite FIT, even if a move is set. calculatorFacts relies on that to drop
// a sample from the hits. Rounding goes to the nearest whole number, halves away from zero, so
// 50.5 reads as 51.
std::string AiProducer::fitText (const library::RowFit& fit)
{
    if (!fit.fit || !std::isfinite (*fit.fit))
        return {};
    std::string text = std::string (kMiddleDot) + "FIT " + std::to_string (std::lround (*fit.fit));
    // Only the plus sign is added by hand, as to_string already writes the minus: 3 gives "MOVE
    // +3" and -2 gives "MOVE -2".
    if (fit.move != 0)
        text += std::string (kMiddleDot) + "MOVE " + (fit.move > 0 ? "+" : "") + std::to_string (fit.move);
    return text;
}

std::optional<harmony::Scale> AiProducer::loopKey (
    const library::FitContext& context, const library::SampleTags& row)
{
    const auto map = context.mapOf ? context.mapOf (row) : nullptr;
    return keyOfMap (map.get ());
}

// Appends one finished run to the line and puts the separator before it, not after it, so the line
// never ends in a bar sign. A run of 1 is written without a count.
void AiProducer::flushBarRun (std::string& line, const std::string& barText, int run)
{
    if (run <= 0)
        return;
    if (!line.empty ())
        line += " | ";
    line += barText;
    if (run >= 2)
        line += " x" + std::to_string (run);
}

// The counters below start at 0 on each call while handles is only appended to, so handles must be
// empty beforehand or two entries would share a name.
std::string AiProducer::calculatorFacts (const TagLibrary& library)
{
    const auto crateSeed = seed == 0 ? 1u : (uint32_t)seed;
    const library::ServedMemory* memory = served ? &*served : nullptr;
    const bool door = calculator && calculator->mapOf;
    // A calculator without strips can still read chords but has nothing to fit against. That state
    // gives the leading loops without FIT and leaves out the hits.
    const bool stays = door && !calculator->strips.empty ();
    const library::FitContext* fit = stays ? &*calculator : nullptr;
    int leads = 0, hits = 0, grooves = 0, shapes = 0;

    std::string leading;
    if (door)
    {
        leading
            = "THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this brief";
        if (stays)
            leading += ", ranked with their FIT against what stays on the strips, " + calculator->scale.name;
        leading += "), each with its chords as degrees in its own key:\n";
        // The voicing is the outer loop, so the POLY loops of all instruments are numbered before
        // the first MONO one. Instrument 14 is asked in both passes.
        for (const int voicing : { 1, 0 })
            for (int i = kFirstPitched; i < kInstruments; ++i)
            {
                const bool asks
                    = voicing == 1 ? (i == 12 || i == 13 || i == 14) : (i == 11 || i == 14 || i == 15);
                const auto& heard = heardLoopCounts[(size_t)i];
                // Instruments with no loop heard in this voicing are passed over before the
                // costlier crate is built.
                if (!asks || (voicing == 1 ? heard.poly : heard.mono) <= 0)
                    continue;
                library::SlotQuery query;
                query.instrument = i;
                query.heardVoicing = voicing;
                // The offset keeps the blocks apart: bass, instrument 11, passes 211 here and 111
                // among the hits. The grooves start from 300 and the FX use 400.
                const auto crate = library::buildCrate (
                    library, request, query, crateSeed, memory, 200u + (uint32_t)i, fit, nullptr);
                for (size_t k = 0; k < crate.size () && k < kLeadsPerInstrument; ++k)
                {
                    const auto& row = *crate[k].first;
                    const auto handle = numbered ('L', leads);
                    leading += "  " + handle + ": " + std::string (library::instrumentWord (i))
                        + (voicing == 1 ? " POLY" : " MONO") + kMiddleDot + sampleFacts (row)
                        + (stays ? fitText (library::rowFit (row, *calculator)) : std::string ())
                        + chordsText (*calculator, row) + "\n";
                    handles.push_back ({ handle, row.path, i, voicing, true, false });
                }
            }
    }

    std::string fitting;
    if (stays)
    {
        std::string groups;
        for (int i = kFirstPitched; i < kInstruments; ++i)
        {
            library::SlotQuery query;
            query.instrument = i;
            query.followsChords = true;
            std::string lines;
            size_t taken = 0;
            for (const auto& [row, wild] : library::buildCrate (
                     library, request, query, crateSeed, memory, 100u + (uint32_t)i, fit, nullptr))
            {
                if (wild)
                    continue;
                // Tested before the handle is drawn, so samples without a FIT leave no gap in the
                // P numbers. The numbers run on from one instrument to the next, while the limit
                // of five starts again for each.
                const auto fitWords = fitText (library::rowFit (*row, *calculator));
                if (fitWords.empty ())
                    continue;
                const auto handle = numbered ('P', hits);
                lines += "  " + handle + ": " + sampleFacts (*row) + fitWords + "\n";
                handles.push_back ({ handle, row->path, i, -1, row->kind.is (0), false });
                if (++taken == kHitsPerInstrument)
                    break;
            }
            if (!lines.empty ())
                groups += std::string (library::instrumentWord (i)) + ":\n" + lines;
        }
        if (!groups.empty ())
            fitting = "THE HITS THAT FIT what stays on the strips (" + calculator->scale.name
                + "), 0-100, MOVE the semitones a sample is moved by:\n" + groups;
    }

    std::string measured;
    if (grooveLookup)
    {
        // Each crate asks for the groove of every loop it ranks and draws
        // from, the three crates share their rows, and the lookup hashes the
        // path under a lock: each row of the library is asked once, kept by
        // its position with its path. While the lookup's memory forgets
        // nothing, the next build keeps the answers of every row whose
        // position still holds the same path (a changed row keeps its path).
        const auto& all = library.rows ();
        const auto generation = grooveGeneration ? std::optional (grooveGeneration ()) : std::nullopt;
        // Without a generation nothing is carried over. The size limit matters because a groove
        // replaced by a new path stays in keptGrooves until the next reset: with 5 rows, more than
        // 74 kept grooves start it afresh. Both lists are cleared together, since the rows hold
        // indexes into the grooves.
        if (!generation || generation != keptGeneration || keptGrooves.size () > 2 * all.size () + 64)
        {
            keptGrooveRows.clear ();
            keptGrooves.clear ();
        }
        keptGeneration = generation;
        keptGrooveRows.resize (all.size ());
        const auto grooveOf = [this, &all] (const library::SampleTags& r) -> std::optional<groove::Groove>
        {
            // A row that is not part of the library has no position to be kept under, so it is
            // looked up directly each time.
            const auto at = library::rowPosition (all, r);
            if (!at)
                return grooveLookup (r.path);
            auto& kept = keptGrooveRows[*at];
            // A slot of -2 counts as not asked yet, while -1 records that the lookup had no
            // groove, so a miss is remembered too. The path check catches a position that now
            // holds another sample.
            if (kept.slot == -2 || kept.path != r.path)
            {
                auto found = grooveLookup (r.path);
                kept.path = r.path;
                kept.slot = found ? (int32_t)keptGrooves.size () : -1;
                if (found)
                    keptGrooves.push_back (std::move (*found));
            }
            return kept.slot >= 0 ? std::optional<groove::Groove> (keptGrooves[(size_t)kept.slot])
                                  : std::nullopt;
        };
        std::string lines;
        for (const int i : { kTopLoops, kDrumLoops, kPercussion })
        {
            library::GrooveLock lock;
            // The crate and the line below use the same kept answers, so asking again for a listed
            // row costs no second lookup.
            lock.grooveOf = grooveOf;
            // The top loop and the percussion lock the band without a kick;
            // a second drum loop may carry one.
            lock.noKick = i != kDrumLoops;
            library::SlotQuery query;
            query.instrument = i;
            size_t taken = 0;
            for (const auto& [row, wild] : library::buildCrate (
                     library, request, query, crateSeed, memory, 300u + (uint32_t)i, nullptr, &lock))
            {
                if (wild)
                    continue;
                const auto groove = grooveOf (*row);
                if (!groove)
                    continue;
                const auto handle = numbered ('T', grooves);
                lines += "  " + handle + ": " + std::string (library::instrumentWord (i)) + kMiddleDot
                    + sampleFacts (*row) + kMiddleDot + groove::describeGroove (*groove) + "\n";
                handles.push_back ({ handle, row->path, i, -1, true, groove->kick });
                if (++taken == kGroovesPerInstrument)
                    break;
            }
        }
        if (!lines.empty ())
            measured
                = "THE GROOVES (the ears measured these loops; the TOP LOOP is the groove the band locks to "
                  "\xe2\x80\x94 no kick \xe2\x80\x94 and a second DRUM LOOP swings with it):\n"
                + lines;
    }

    std::string effects;
    if (fxShapeLookup)
    {
        library::SlotQuery query;
        query.instrument = kFx;
        query.sequenced = true;
        // 0 stands for a brief without a tempo.
        const double bpm = request.bpm ? (double)*request.bpm : 0.0;
        std::string lines;
        for (const auto& [row, wild] :
            library::buildCrate (library, request, query, crateSeed, memory, 400u, nullptr, nullptr))
        {
            const auto shape = fxShapeLookup (row->path);
            if (!shape || shape->shape == fx::ShapeKind::Unknown)
                continue;
            const auto handle = numbered ('F', shapes);
            lines += "  " + handle + ": " + fx::describeShape (*shape, bpm) + "\n";
            handles.push_back ({ handle, row->path, kFx, -1, row->kind.is (0), false });
            // shapes counts the lines written, so rows without a known shape do not use up the
            // five places.
            if ((size_t)shapes == kFxLines)
                break;
        }
        if (!lines.empty ())
            effects = "THE FX (measured by their shape; an FX strip's pick sits on every seam of its kind "
                      "\xe2\x80\x94 a rise before the drop, a hit on its one, a fall after it, an atmosphere "
                      "under "
                      "the breakdown):\n"
                + lines;
    }

    // The loops header stays, even empty, when any L or P line was written.
    std::string text = leads + hits > 0 ? leading + fitting : std::string ();
    return text + measured + effects;
}
} // namespace kobu::ui
