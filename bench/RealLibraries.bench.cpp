// Two real sample libraries as a new user adds them, tagged from their paths
// and, where the name does not say loop or one-shot, from their audio: Debian's
// lmms samples and hydrogen drum kits (scripts/setup installs both). Prints
// what the samples panel's LOOPS would list, folder by folder, beside the
// folders that hold loops and the kit folders, whose hits never belong there,
// then how many loops carry a tempo (from the name, else heard as the hear
// pass hears it) and how many chord loops a mode (the harmony map the hear
// pass makes, over that tempo), how many heard tempos fit neither the loop's
// length nor its onsets, and how many pitched one-shots the hearing gives a
// scale; the time is files tagged per second. Skipped with a message where the
// libraries are not installed.
//
// labelledCorpus does the same for a folder of loops whose tempo, bars and key
// are known (KOBU_LABELLED_CORPUS, holding labels.csv: file, family, bpm, bars,
// key, held or struck), and prints each file's figures beside its labels and
// the chord each bar of its map reads, from the beat its first bar starts on
// when that is not the first.
#include "ai/AiTagger.h"
#include "passes/KindPass.h"

#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/HeardFacts.h"
#include "kobu/analysis/LoopTempo.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/HearSample.h"
#include "kobu/listening/NoteModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
struct Library
{
    const char* name;
    const char* root;
};
constexpr Library kLibraries[] { { "lmms-common", "/usr/share/lmms/samples" },
    { "hydrogen-drumkits", "/usr/share/hydrogen/data/drumkits" } };

// A folder that holds loops by its name: "bassloops", "Drum Loops", "beats".
bool loopFolderName (const juce::String& folder)
{
    const auto lower = folder.toLowerCase ();
    return lower.contains ("loop") || lower.contains ("beats");
}

// The tempo a loop carries: its name's, else the one the hear pass keeps from
// its sound; 0 for none. `drums` says the hear pass tells it a drum loop by
// its noise, which it then does not listen to for a key.
int loopTempo (const kobu::library::SampleTags& row, const kobu::SampleData& sample, bool* drums = nullptr)
{
    if (row.bpm.value)
    {
        if (drums != nullptr)
            *drums = kobu::groove::drumsBySound (sample, kobu::groove::tempoTagsOf (row));
        return *row.bpm.value;
    }
    const auto heard = kobu::groove::hearLoopTempo (sample, kobu::groove::tempoTagsOf (row), std::nullopt);
    if (drums != nullptr)
        *drums = heard.drumsBySound;
    return heard.kept.value_or (0);
}

// A tempo fits the loop when its length is whole bars of it (within 1 %) or
// three in four of its onsets keep to its sixteenths.
bool tempoFits (int bpm, const kobu::SampleData& sample)
{
    const double bars = (double)sample.frames / sample.sampleRate * bpm / 240.0;
    if (std::round (bars) >= 1.0 && std::abs (bars - std::round (bars)) <= 0.01 * std::round (bars))
        return true;
    std::vector<float> mono (sample.left.size ());
    for (std::size_t i = 0; i < mono.size (); ++i)
        mono[i] = 0.5f * (sample.left[i] + sample.right[i]);
    return kobu::groove::onsetsOnGrid (mono, sample.sampleRate, bpm) >= 0.75;
}

// What the hear pass makes of a pitched row: its map's kind and mode, and the
// root and scale the row then carries.
struct Heard
{
    bool chordLoop = false, mapped = false;
    std::string mode = "-";
    std::string bars; ///< the chord of each bar of the map, "C G Am F"
    double downbeat = 0.0; ///< beats before the map's first bar
    kobu::library::SampleTags row;
};

Heard hearRow (const kobu::library::SampleTags& row, const kobu::SampleData& sample, int bpm,
    kobu::harmony::NoteModel& noteModel)
{
    static const std::atomic<bool> stop { false };
    Heard out;
    out.row = row;
    auto identity = kobu::harmony::sampleIdentity (row, 0, 0, {}, {});
    identity.id = "bench";
    const kobu::harmony::TagTempo tempo { (double)bpm, bpm > 0 ? "audio" : "" };
    const auto heard = kobu::harmony::hearSample (
        sample, identity, row.bpm.value ? kobu::harmony::tagTempo (row) : tempo, noteModel, nullptr, {}, stop);
    if (heard.map)
    {
        out.mapped = heard.map->bars.size () > 0;
        out.downbeat = heard.map->tempo.downbeat;
        for (const auto& bar : heard.map->bars)
            out.bars += (out.bars.empty () ? "" : " ") + bar.chord;
        out.chordLoop = heard.map->verdict == 2 && row.kind.is (0);
        const bool moded = heard.map->key && heard.map->key->tonic >= 0;
        out.mode = moded ? heard.map->key->modeWord : "no mode";
    }
    if (!heard.notHeard)
    {
        auto facts = kobu::harmony::heardFacts (heard.listening.hearing);
        if (heard.map)
            kobu::harmony::followMapKey (facts, *heard.map);
        out.row.takeHeardFacts (facts);
    }
    return out;
}

std::string keyOf (const kobu::library::SampleTags& row)
{
    if (!row.root.value)
        return "-";
    return *row.root.value + (row.scale.value ? " " + *row.scale.value : "");
}

struct Count
{
    int files = 0, loops = 0;
    bool loopFolder = false, kitFolder = false;
};

void loopsOfRealLibraries (benchmark::State& state)
{
    for (const auto& library : kLibraries)
        if (!juce::File (library.root).isDirectory ())
        {
            const auto message = std::string (library.root) + " is missing: install " + library.name
                + " (scripts/setup does)";
            std::printf ("%s\n", message.c_str ());
            state.SkipWithError (message.c_str ());
            return;
        }

    int files = 0;
    for (auto _ : state)
    {
        files = 0;
        int loops = 0, inLoopFolders = 0, inKitFolders = 0, loopFolderFiles = 0;
        juce::StringArray elsewhere; // loops by their sound alone, to listen to
        std::vector<kobu::library::SampleTags> loopRows, oneShotRows;
        std::printf ("%-20s %-34s %6s %6s\n", "library", "folder", "files", "LOOPS");
        for (const auto& library : kLibraries)
        {
            const juce::File root (library.root);
            std::map<std::string, Count> byFolder;
            for (const auto& path : kobu::ui::AiTagger::collectAudioFiles (root))
            {
                auto row = kobu::ui::AiTagger::nameRow (path, {});
                if (!row.kind.value)
                    kobu::library::measureSampleAudio (juce::File (path), row);
                const juce::File file (path);
                const auto folder = file.getParentDirectory ().getRelativePathFrom (root).toStdString ();
                auto& count = byFolder[folder];
                count.loopFolder = loopFolderName (file.getParentDirectory ().getFileName ());
                count.kitFolder = kobu::library::pathInKitFolder (row.path);
                const bool loop = row.kind.is (0);
                ++count.files;
                count.loops += loop ? 1 : 0;
                ++files;
                loops += loop ? 1 : 0;
                loopFolderFiles += count.loopFolder ? 1 : 0;
                inLoopFolders += loop && count.loopFolder ? 1 : 0;
                inKitFolders += loop && count.kitFolder ? 1 : 0;
                if (loop && !count.kitFolder)
                    loopRows.push_back (row);
                if (row.kind.is (1) && kobu::library::isPitchedCandidate (row))
                    oneShotRows.push_back (row);
                if (loop && !count.loopFolder)
                    elsewhere.add (file.getRelativePathFrom (root)
                        + (row.kind.source == kobu::library::TagSource::audio ? " (by its sound)" : " (by its name)"));
            }
            for (const auto& [folder, count] : byFolder)
                std::printf ("%-20s %-34s %6d %6d%s\n", library.name, folder.c_str (), count.files, count.loops,
                    count.kitFolder ? "  kit" : count.loopFolder ? "  loops" : "");
        }
        std::printf ("LOOPS %d of %d files: %d of the %d in loop folders, %d from kit folders, %d elsewhere\n", loops,
            files, inLoopFolders, loopFolderFiles, inKitFolders, loops - inLoopFolders - inKitFolders);
        for (const auto& path : elsewhere)
            std::printf ("  a loop outside the loop folders: %s\n", path.toRawUTF8 ());

        // Tempo and mode of every loop, as the hear pass would give them.
        int withTempo = 0, chordLoops = 0, withMode = 0, unfit = 0;
        std::map<std::string, std::pair<int, int>> tempoByFolder; // loops with a tempo, loops
        const auto noteModel = kobu::harmony::makeNoteModel (1);
        for (const auto& row : loopRows)
        {
            const auto sample = kobu::loadSampleData (juce::String::fromUTF8 (row.path.c_str ()));
            bool drums = false;
            const int bpm = sample != nullptr ? loopTempo (row, *sample, &drums) : 0;
            withTempo += bpm > 0 ? 1 : 0;
            const bool fits = bpm <= 0 || row.bpm.value || tempoFits (bpm, *sample);
            unfit += fits ? 0 : 1;
            std::string mode = "-";
            if (sample != nullptr && noteModel != nullptr && kobu::library::isPitchedCandidate (row) && !drums)
            {
                const auto heard = hearRow (row, *sample, bpm, *noteModel);
                if (heard.chordLoop)
                {
                    ++chordLoops;
                    withMode += heard.mode != "no mode" ? 1 : 0;
                    mode = heard.mode;
                }
                if (heard.downbeat > 0.0)
                    mode += " (bars from beat " + std::to_string ((int)heard.downbeat + 1) + ")";
            }
            const juce::File file (row.path);
            auto& inFolder = tempoByFolder[file.getParentDirectory ().getFileName ().toStdString ()];
            inFolder.first += bpm > 0 ? 1 : 0;
            ++inFolder.second;
            std::printf ("  %-44s %4s BPM %s%s\n", (file.getParentDirectory ().getFileName () + "/" + file.getFileName ()).toRawUTF8 (),
                bpm > 0 ? juce::String (bpm).toRawUTF8 () : "-", mode.c_str (), fits ? "" : "  fits neither length nor onsets");
        }
        // The pitched one-shots as the hear pass hears them: a hit's key is its note.
        int oneShots = 0, withScale = 0;
        for (const auto& row : oneShotRows)
        {
            const auto sample = noteModel != nullptr ? kobu::loadSampleData (juce::String::fromUTF8 (row.path.c_str ())) : nullptr;
            if (sample == nullptr)
                continue;
            const auto heard = hearRow (row, *sample, 0, *noteModel);
            ++oneShots;
            if (heard.row.scale.value && heard.row.scale.source == kobu::library::TagSource::audio)
            {
                ++withScale;
                std::printf ("  a one-shot with a scale: %s %s\n", row.path.c_str (), keyOf (heard.row).c_str ());
            }
        }
        std::printf ("LOOPS with a tempo %d of %d (%d fit neither length nor onsets); chord loops with a mode %d of %d%s\n",
            withTempo, (int)loopRows.size (), unfit, withMode, chordLoops,
            noteModel == nullptr ? " (no note model in this build)" : "");
        std::printf ("pitched one-shots heard %d, with a scale from the audio %d\n", oneShots, withScale);
        for (const auto& [folder, count] : tempoByFolder)
            std::printf ("  %s/: %d of %d with a tempo\n", folder.c_str (), count.first, count.second);
        state.counters["tempoFitsNeither"] = unfit;
        state.counters["oneShotsWithScale"] = withScale;
        state.counters["loopsWithTempo"] = withTempo;
        state.counters["chordLoops"] = chordLoops;
        state.counters["chordLoopsWithMode"] = withMode;
        state.counters["loops"] = loops;
        state.counters["inLoopFolders"] = inLoopFolders;
        state.counters["loopFolderFiles"] = loopFolderFiles;
        state.counters["fromKitFolders"] = inKitFolders;
    }
    state.SetItemsProcessed (state.iterations () * files);
}
BENCHMARK (loopsOfRealLibraries)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace

namespace
{
// One file of the labelled corpus.
struct Label
{
    juce::String file, family, key, play;
    int bpm = 0, bars = 0;
};

std::vector<Label> readLabels (const juce::File& csv)
{
    std::vector<Label> out;
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString ());
    for (int i = 1; i < lines.size (); ++i)
    {
        juce::StringArray f;
        f.addTokens (lines[i], ",", "");
        if (f.size () >= 6)
            out.push_back ({ f[0], f[1], f[4], f[5], f[2].getIntValue (), f[3].getIntValue () });
    }
    return out;
}

// The key as a pitch class and minor flag, -1 for none ("A minor", "F# major").
std::pair<int, bool> keyOfText (const juce::String& text)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* flats[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const auto root = text.upToFirstOccurrenceOf (" ", false, false);
    for (int pc = 0; pc < 12; ++pc)
        if (root == names[pc] || root == flats[pc])
            return { pc, text.contains ("minor") };
    return { -1, false };
}

void labelledCorpus (benchmark::State& state)
{
    const char* folder = std::getenv ("KOBU_LABELLED_CORPUS");
    const juce::File root (folder != nullptr ? juce::String (folder) : juce::String ());
    const auto labels = folder != nullptr ? readLabels (root.getChildFile ("labels.csv")) : std::vector<Label> {};
    if (labels.empty ())
    {
        state.SkipWithError ("KOBU_LABELLED_CORPUS names no folder with a labels.csv");
        return;
    }
    const auto noteModel = kobu::harmony::makeNoteModel (1);
    for (auto _ : state)
    {
        std::map<std::string, std::array<int, 5>> byFamily; // files, loops, right tempo, mapped, right key
        int unfit = 0;
        for (const auto& label : labels)
        {
            const auto path = root.getChildFile (label.file).getFullPathName ();
            auto row = kobu::ui::AiTagger::nameRow (path, {});
            if (!row.kind.value)
                kobu::library::measureSampleAudio (juce::File (path), row);
            const auto sample = kobu::loadSampleData (path);
            if (sample == nullptr)
                continue;
            const bool loop = row.kind.is (0);
            bool drums = false;
            const int bpm = loop ? loopTempo (row, *sample, &drums) : 0;
            const bool fits = bpm <= 0 || tempoFits (bpm, *sample);
            unfit += fits ? 0 : 1;
            Heard heard;
            heard.row = row;
            if (noteModel != nullptr && kobu::library::isPitchedCandidate (row) && !drums)
                heard = hearRow (row, *sample, bpm, *noteModel);
            const auto want = keyOfText (label.key);
            const auto got = keyOfText (juce::String (keyOf (heard.row)));
            const bool keyRight = want.first < 0 || (got == want && heard.row.scale.value);
            auto& f = byFamily[label.family.upToFirstOccurrenceOf ("-", false, false).toStdString ()];
            ++f[0];
            f[1] += loop ? 1 : 0;
            f[2] += bpm == label.bpm ? 1 : 0;
            f[3] += heard.mapped && loop ? 1 : 0;
            f[4] += keyRight ? 1 : 0;
            const auto from = heard.downbeat > 0.0 ? " from beat " + std::to_string ((int)heard.downbeat + 1) : "";
            std::printf ("  %-16s %-16s %3d BPM %d bars %-10s | %-8s %4s BPM%s  key %-10s map %s%s%s%s\n",
                label.file.toRawUTF8 (), label.family.toRawUTF8 (), label.bpm, label.bars, label.key.toRawUTF8 (),
                loop ? "loop" : row.kind.is (1) ? "one-shot" : "?", bpm > 0 ? juce::String (bpm).toRawUTF8 () : "-",
                fits ? "" : " (fits neither)", keyOf (heard.row).c_str (), heard.mode.c_str (), from.c_str (),
                heard.bars.empty () ? "" : ": ", heard.bars.c_str ());
        }
        for (const auto& [family, f] : byFamily)
            std::printf ("%-8s %2d files: %2d loops, %2d at their tempo, %2d loops with a map, %2d keys right\n",
                family.c_str (), f[0], f[1], f[2], f[3], f[4]);
        std::printf ("tempos that fit neither length nor onsets: %d%s\n", unfit,
            noteModel == nullptr ? " (no note model in this build)" : "");
        state.counters["tempoFitsNeither"] = unfit;
    }
}
BENCHMARK (labelledCorpus)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
