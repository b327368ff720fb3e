// The tracks store under the track pass's load.
//
// contentKeyPerSong: the content key of an 8 MB song file written just
// before and dropped from the page cache, so each key reads from the disk as
// it does for a song the pass has not met yet. Reports bytes read per key.
//
// indexFirstPass/N: a first pass over N songs: one row stored per song job and
// the index saved every 50 jobs and once at the end, as the pass does. Reports
// the bytes of index.tsv written over the whole pass and the number of saves.
#include "passes/TrackStore.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
struct Folder
{
    Folder ()
        : root (juce::File::createTempFile ("kobu-bench-tracks"))
    {
        root.createDirectory ();
    }
    ~Folder () { root.deleteRecursively (); }
    const juce::File root;
};

void writeUncached (const juce::File& file, const std::string& bytes)
{
    const int fd = ::open (file.getFullPathName ().toRawUTF8 (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write (fd, bytes.data (), bytes.size ());
    ::fsync (fd);
    ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close (fd);
}

void contentKeyPerSong (benchmark::State& state)
{
    Folder folder;
    std::mt19937 rng (7);
    std::string bytes (8u << 20, '\0');
    for (auto& b : bytes)
        b = (char)(rng () & 0xFF);
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming ();
        const auto song = folder.root.getChildFile ("song " + juce::String (n++) + ".wav");
        bytes[(std::size_t)n % bytes.size ()] ^= 1; // a new song each time
        writeUncached (song, bytes);
        state.ResumeTiming ();
        benchmark::DoNotOptimize (kobu::tracks::contentKey (song));
        state.PauseTiming ();
        song.deleteFile ();
        state.ResumeTiming ();
    }
    state.counters["bytesReadPerKey"] = (double)kobu::kContentKeyWhole;
}
BENCHMARK (contentKeyPerSong)->Unit (benchmark::kMicrosecond)->Iterations (200);

void indexFirstPass (benchmark::State& state)
{
    const int songs = (int)state.range (0);
    double bytesWritten = 0.0;
    int saves = 0;
    for (auto _ : state)
    {
        Folder folder;
        kobu::tracks::TrackStore store (folder.root.getChildFile ("Tracks"));
        const auto index = store.getFolder ().getChildFile ("index.tsv");
        const auto save = [&]
        {
            if (store.isDirty () && store.saveIndex ())
            {
                bytesWritten += (double)index.getSize ();
                ++saves;
            }
        };
        for (int i = 0; i < songs; ++i)
        {
            kobu::tracks::TrackIndexRow row;
            row.path = "/home/musician/Music/Artist " + std::to_string (i % 400) + "/Album "
                + std::to_string (i % 37) + "/" + std::to_string (i) + " A Song Title.flac";
            row.size = 30000000u + (uint64_t)i;
            row.modifiedMs = 1700000000000 + i;
            row.seconds = 240.123456;
            row.key = kobu::contentKeyText (0x9e3779b97f4a7c15ull * (uint64_t)(i + 1), row.size);
            store.upsertRow (row);
            if ((i + 1) % 50 == 0)
                save ();
        }
        save ();
    }
    state.counters["indexBytesWritten"] = bytesWritten / (double)state.iterations ();
    state.counters["saves"] = (double)saves / (double)state.iterations ();
}
BENCHMARK (indexFirstPass)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
