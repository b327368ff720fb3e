// Every digest of one build over a 50,000-row library: the stock lines, the
// library digest, the eighteen section digests, the heard and kit digests and
// the 36 heard counts; and the producer's stock counts, heard loops and drum
// loops. The producer builds them on the message thread before its thread
// starts, so together they should stay well under 100 ms.
#include "producer/AiProducer.h"

#include "kobu/library/LibraryDigests.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace kobu::library;

const kobu::ui::TagLibrary& bigLibrary()
{
    static const kobu::ui::TagLibrary library = [] {
        const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
            "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_", "Perc, Shaker 95 ", "Open Hat ", "Ride " };
        std::vector<SampleTags> rows;
        rows.reserve (50000);
        for (int i = 0; i < 50000; ++i)
        {
            auto r = tagsFromPath ("/samples/Pack " + std::to_string (i % 97) + "/" + names[i % 10] + std::to_string (i)
                                   + ".wav");
            r.style = { std::string (i % 3 ? "dark warm punchy" : "bright wide"), 0.9f, TagSource::folder };
            r.genre = { std::string (i % 2 ? "house" : "techno"), 0.9f, TagSource::folder };
            if (i % 5 == 0)
                r.voicing = { i % 2, 0.9f, TagSource::audio };
            rows.push_back (std::move (r));
        }
        kobu::ui::TagLibrary lib;
        lib.put (rows);
        return lib;
    }();
    return library;
}

void BM_AllDigestsOfOneBuild (benchmark::State& state)
{
    const auto& library = bigLibrary();
    UserVocab vocab;
    vocab.instruments.push_back ({ "rhodes", 12, {} });
    for (auto _ : state)
    {
        auto stock = stockLines (library.rows());
        auto digest = libraryDigest (library.rows(), vocab);
        std::string sections;
        for (int32_t i = 0; i < 18; ++i)
            sections += sectionDigest (library, { i }, vocab);
        auto heard = heardDigest (library.rows());
        auto kit = kitDigest (library);
        uint32_t counts = 0;
        for (int32_t i = 0; i < 18; ++i)
            counts += heardCount (library, i, 1) + heardCount (library, i, 0);
        benchmark::DoNotOptimize (stock);
        benchmark::DoNotOptimize (digest);
        benchmark::DoNotOptimize (sections);
        benchmark::DoNotOptimize (heard);
        benchmark::DoNotOptimize (kit);
        benchmark::DoNotOptimize (counts);
    }
}
BENCHMARK (BM_AllDigestsOfOneBuild)->Unit (benchmark::kMillisecond);

void BM_StockCountsOfOneBuild (benchmark::State& state)
{
    const auto& library = bigLibrary();
    kobu::ui::AiProducer producer;
    for (auto _ : state)
    {
        producer.countStock (library);
        benchmark::DoNotOptimize (producer.padsWithStock);
    }
    state.counters["drumLoops"] = (double) producer.drumLoops.size();
}
BENCHMARK (BM_StockCountsOfOneBuild)->Unit (benchmark::kMillisecond);
} // namespace
