// The loop re-picks of the progression options: five options over eight
// LOOP strips, each playing one heard loop of a crate of six, so every
// option but the one in force picks a loop for every strip (a loop picked
// by several options is decoded once). Timed from
// prepareLoopPicks until every pick is decoded on the option pool and back
// on the message thread; reported beside it: the loops decoded (those the
// strips play are shared) and the bytes mcpLoops holds once they are in,
// its peak (it only grows until the next preparation clears it).

#include "master/MasterBar.h"
#include "shell/MainComponent.h"

#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

constexpr int kStrips = 8, kCrate = 6, kOptions = 5;
constexpr int kLeads = 14; // a pitched shelf, as a loop strip that may swap

/** A C major leads loop in the library, heard as a two-bar line over the
    chord tones of `root` (so the options' chords rank the crate apart). */
std::string heardLoop (MainComponent& main, const juce::File& folder, const juce::String& name, int root)
{
    // Four seconds: two bars at 120 BPM.
    const auto file = kobu::bench::writeTone (folder, name, 4, false);
    kobu::library::SampleTags row;
    row.path = file.getFullPathName().toStdString();
    row.instrument = { kLeads, 0.95f, kobu::library::TagSource::user };
    row.kind = { 0, 1.0f, kobu::library::TagSource::user };
    row.root = { "C", 0.95f, kobu::library::TagSource::user };
    row.scale = { "major", 0.95f, kobu::library::TagSource::user };
    row.bpm = { 120, 0.95f, kobu::library::TagSource::user };
    main.getLibrary().put (std::vector<kobu::library::SampleTags> { row });

    kobu::harmony::SampleMap map;
    map.name = name.toStdString();
    map.tempo.bpm = 120;
    map.tempo.beats = 8;
    map.tempo.lengthOk = true;
    map.seconds = 4.0;
    for (int bar = 0; bar < 2; ++bar)
    {
        kobu::harmony::SampleMap::Bar b;
        b.bar = bar + 1;
        b.beats.resize (4);
        map.bars.push_back (b);
    }
    const int tones[] = { 0, 4, 7 };
    for (int beat = 0; beat < 8; ++beat)
        map.notes.push_back ({ (double) beat, 1.0, 60 + (root + tones[beat % 3]) % 12, 0.8, 0 });
    const auto mapFile = kobu::harmony::sampleMapFile (kobu::hearingKey (row.path));
    mapFile.getParentDirectory().createDirectory();
    mapFile.replaceWithText (kobu::harmony::writeSampleMap (map));
    return row.path;
}

kobu::SessionData::McpOption option (int index, std::vector<int> roots)
{
    kobu::SessionData::McpOption o;
    o.id = "option " + std::to_string (index + 1);
    o.name = "OPTION " + std::to_string (index + 1);
    for (const int root : roots)
    {
        const bool minor = root == 2 || root == 4 || root == 9;
        o.track.spans.push_back ({ o.track.beats, 4.0, root, minor ? "m" : "M", -1 });
        o.track.beats += 4.0;
    }
    o.track.key = { 0, 0, 1.0f, 3 };
    o.fit = 1.0f;
    return o;
}

/** Five options over C major; the first is in force. */
kobu::SessionData::Mcp fiveOptions()
{
    kobu::SessionData::Mcp block;
    block.source = 2;
    const std::vector<int> progressions[kOptions] = { { 0, 7 }, { 5, 0 }, { 9, 7 }, { 2, 5 }, { 4, 9 } };
    for (int j = 0; j < kOptions; ++j)
        block.options.push_back (option (j, progressions[j]));
    block.chosen = 0;
    block.track = block.options[0].track;
    return block;
}

size_t bytesHeld (const std::map<std::string, std::shared_ptr<const kobu::SampleData>>& loops)
{
    std::set<const kobu::SampleData*> seen;
    size_t bytes = 0;
    for (const auto& [path, sample] : loops)
        if (sample != nullptr && seen.insert (sample.get()).second)
            bytes += (sample->left.size() + sample->right.size()) * sizeof (float);
    return bytes;
}

void prepareLoopPicksUntilDecoded (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    main.getMasterBar().showKey (0, "major");
    const auto sounds = folder.folder.getChildFile ("loops");
    sounds.createDirectory();

    // Eight strips, each playing the first loop of its crate of six.
    const int roots[] = { 0, 2, 4, 5, 7, 9 };
    std::set<std::string> playing;
    for (int s = 0; s < kStrips; ++s)
    {
        std::vector<kobu::ui::wholeplayer::CrateEntry> crate;
        for (int k = 0; k < kCrate; ++k)
            crate.push_back ({ heardLoop (main, sounds, "strip " + juce::String (s) + " loop " + juce::String (k),
                                          roots[(k + s) % kCrate]),
                               0, false });
        playing.insert (crate.front().path);
        const auto present = juce::String::fromUTF8 (crate.front().path.c_str());
        main.players().loadStrip (s, present, false, kobu::loadSampleData (present));
        rig.engine.strip (s).mode.store (kobu::ModeLoop);
        main.players().setCrateForTests (s, std::move (crate));
    }

    const auto block = fiveOptions();
    double decodedLoops = 0.0, peakBytes = 0.0;
    for (auto _ : state)
    {
        // A fresh block each time: every pick is ranked and decoded again.
        main.projectBlocks().mcp = block;
        const auto start = std::chrono::steady_clock::now();
        main.songOptions().prepareLoopPicks();
        std::set<std::string> wanted;
        for (const auto& row : main.projectBlocks().mcp.loopPick)
            for (const auto& pick : row)
                if (! pick.path.empty())
                    wanted.insert (pick.path);
        const auto& loops = main.songOptions().mcpLoopsForTests();
        const auto allIn = [&] {
            for (const auto& path : wanted)
                if (loops.count (path) == 0)
                    return false;
            return true;
        };
        while (! allIn())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        // A loop a strip plays is shared, not decoded.
        decodedLoops = 0.0;
        for (const auto& path : wanted)
            decodedLoops += playing.count (path) == 0 ? 1.0 : 0.0;
        peakBytes = std::max (peakBytes, (double) bytesHeld (loops));
    }
    state.counters["decoded_loops"] = decodedLoops;
    state.counters["mcp_loops_peak_mb"] = peakBytes / (1024.0 * 1024.0);
}
BENCHMARK (prepareLoopPicksUntilDecoded)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
