// Crates for the strips of one build over a 20,000-row library in which 2,000
// loops have sample maps, fitted against three strips. The map cache is what
// the build reads maps through: cold, every map is read from its file text on
// first use; warm, every map is already held.
#include "kobu/library/Crates.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/library/TagLibrary.h"

#include "LoopMaps.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using namespace kobu::library;
using kobu::harmony::SampleMap;

constexpr int kRows = 20000;
constexpr int kMapped = 2000;
// Instruments of the rows without a map, taken in turn by i % 10; that divisor has to match the
// length of this list.
const int kInstruments[] = { 0, 2, 5, 8, 9, 11, 12, 13, 14, 15 };

// The path depends on i alone, so a row and its map text get the same key: 57 gives
// /samples/pack7/loop_57.wav.
SampleMap loopMap (int i)
{
    return kobu::bench::loopMap ("/samples/pack" + std::to_string (i % 50) + "/loop_" + std::to_string (i) + ".wav", i);
}

struct Library
{
    kobu::ui::TagLibrary library;
    // Map file texts keyed by row path; rows without a map have no entry.
    std::unordered_map<std::string, std::string> mapTexts;
};

// Built once on first use and shared, read-only, by the cold and the warm benchmark, so both
// search the same rows.
const Library& bigLibrary()
{
    static const Library lib = [] {
        Library l;
        std::vector<SampleTags> rows;
        rows.reserve (kRows);
        for (int i = 0; i < kRows; ++i)
        {
            const bool mapped = i < kMapped;
            // The first 2,000 rows are the mapped loops and cycle through instruments 11 to 15:
            // row 7 gets 13. The rest draw on the list above.
            const int instrument = mapped ? 11 + i % 5 : kInstruments[i % 10];
            auto r = kobu::bench::benchRow (
                mapped ? loopMap (i).path : "/samples/pack" + std::to_string (i % 50) + "/s_" + std::to_string (i) + ".wav",
                i, instrument, mapped);
            if (mapped)
            {
                r.voicing = { i % 2, 0.9f, TagSource::audio };
                l.mapTexts.emplace (r.path, kobu::harmony::writeSampleMap (loopMap (i)));
            }
            rows.push_back (std::move (r));
        }
        l.library.put (rows);
        return l;
    }();
    return lib;
}

// Keeps a reference to the library, which must outlive it, and parses a map's text at most once
// until held is cleared.
struct MapCache
{
    const Library& lib;
    std::unordered_map<std::string, MapPtr> held;

    MapPtr get (const SampleTags& row)
    {
        if (auto it = held.find (row.path); it != held.end())
            return it->second;
        MapPtr map;
        if (auto text = lib.mapTexts.find (row.path); text != lib.mapTexts.end())
            if (auto read = kobu::harmony::readSampleMap (text->second))
                map = std::make_shared<const SampleMap> (std::move (*read));
        // A null result is held too, so a row with no map, or with a text that cannot be read, is
        // not looked up again.
        held.emplace (row.path, map);
        return map;
    }
};

void buildCrates (benchmark::State& state, bool warm)
{
    const auto& lib = bigLibrary();
    SampleRequest request;
    request.bpm = 124;
    request.root = "A";
    request.scale = "minor";
    request.genre = "house";
    request.styleWords = { "dark" };
    std::array<SlotQuery, 8> strips;
    const int instruments[] = { 12, 11, 14, 9, 8, 13, 15, 0 };
    for (size_t s = 0; s < 8; ++s)
        strips[s].instrument = instruments[s];
    strips[0].heardVoicing = 1;

    MapCache cache { lib, {} };
    // Asks for every row ahead of the timed loop, which leaves all 20,000 held, 18,000 of them as
    // null.
    if (warm)
        for (const auto& row : lib.library.rows())
            cache.get (row);
    FitContext fit;
    // Pitch class 9 is A counted from C as 0, in agreement with the request's root and scale.
    fit.scale = *kobu::harmony::makeScale (9, "minor");
    fit.fitWeight = 0.6;
    // Captures the cache by reference, so the cache has to live as long as this context is used.
    fit.mapOf = [&] (const SampleTags& row) { return cache.get (row); };
    // Numbers 2000 to 2002 lie just past the mapped rows, so the strips' loops are not rows of the
    // library.
    for (int s = 0; s < 3; ++s)
        fit.strips.push_back ({ std::make_shared<const SampleMap> (loopMap (kMapped + s)), 1.0, "strip" });

    // The seed moves on with each iteration, so the runs do not repeat a single draw.
    uint32_t seed = 1;
    for (auto _ : state)
    {
        // Emptied before each build with the clock stopped, so freeing the old maps is not
        // counted. Within one build a map read for one strip is still held for the next.
        if (! warm)
        {
            state.PauseTiming();
            cache.held.clear();
            state.ResumeTiming();
        }
        auto crates = crateAlternatives (lib.library, request, strips, seed++, nullptr, &fit, nullptr, nullptr);
        benchmark::DoNotOptimize (crates);
    }
}

void BM_CratesColdMapCache (benchmark::State& state) { buildCrates (state, false); }
void BM_CratesWarmMapCache (benchmark::State& state) { buildCrates (state, true); }
BENCHMARK (BM_CratesColdMapCache)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CratesWarmMapCache)->Unit (benchmark::kMillisecond);
} // namespace
