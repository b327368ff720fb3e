#pragma once

// The library rows and sample maps the crate benchmarks rank: tags that
// vary with the row's index, and maps of four bars of sixteen beats with a
// key and chords that move with the index and 32 notes.

#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SampleTags.h"

#include <string>

namespace kobu::bench
{
inline harmony::SampleMap loopMap (const std::string& path, int i)
{
    harmony::SampleMap m;
    m.path = path;
    m.name = "loop_" + std::to_string (i) + ".wav";
    m.tempo.bpm = 120;
    m.tempo.beats = 16;
    m.tempo.bars = 4;
    m.seconds = 8.0;
    m.key.emplace();
    m.key->tonic = i % 12;
    m.key->modeWord = i % 2 ? "minor" : "major";
    for (int bar = 0; bar < 4; ++bar)
    {
        harmony::SampleMap::Bar b;
        b.bar = bar + 1;
        b.beats.resize (4);
        for (auto& beat : b.beats)
        {
            beat.root = (i + bar * 5) % 12;
            beat.quality = "M";
        }
        m.bars.push_back (b);
    }
    for (int n = 0; n < 32; ++n)
        m.notes.push_back ({ 0.25 * n, 0.25, 48 + (i * 7 + n * 3) % 24, 0.8, 0 });
    return m;
}

/** Row i of a benchmark library: a loop when mapped (or every third row),
    else a one-shot; tempo, root, genre and style from the index. */
inline library::SampleTags benchRow (const std::string& path, int i, int instrument, bool mapped)
{
    using library::TagSource;
    library::SampleTags r;
    r.path = path;
    r.instrument = { instrument, 0.8f, TagSource::filename };
    r.kind = { mapped || i % 3 == 0 ? 0 : 1, 0.9f, TagSource::filename };
    r.bpm = { 110 + i % 30, 0.9f, TagSource::filename };
    r.root = { std::string ("C"), 0.9f, TagSource::filename };
    if (i % 4)
        r.genre = { std::string (i % 8 ? "house" : "techno"), 0.9f, TagSource::folder };
    r.style = { std::string (i % 2 ? "dark warm" : "bright"), 0.9f, TagSource::folder };
    return r;
}
} // namespace kobu::bench
