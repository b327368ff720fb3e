#include "kobu/library/LibraryDigests.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

using namespace kobu::library;
using kobu::ui::TagLibrary;

namespace
{
const std::string kDash = "\xe2\x80\x94";

SampleTags row (std::string path, std::optional<int> instrument, std::optional<int> kind = std::nullopt)
{
    SampleTags r;
    r.path = std::move (path);
    if (instrument)
        r.instrument = { *instrument, 0.8f, TagSource::filename };
    if (kind)
        r.kind = { *kind, 0.95f, TagSource::filename };
    return r;
}

SampleTags track (std::string path, int instrument)
{
    auto r = row (std::move (path), instrument, 0);
    r.seconds = { 200.0f, 1.0f, TagSource::audio };
    r.kind.source = TagSource::ai;
    r.kind.confidence = 0.8f;
    return r;
}

std::string emptyStock()
{
    std::string text = "instruments available (name: count) " + kDash + " ask only for these:";
    for (const auto word : kInstrumentWords)
        text += "\n  " + std::string (word) + ": 0";
    return text + "\ngenres present:\nstyles present:\ntempo range: no sample states a tempo"
           + "\nloops: 0, one-shots: 0, with a known key: 0, total: 0";
}

TagLibrary libraryOf (std::vector<SampleTags> rows)
{
    TagLibrary library;
    library.put (rows);
    return library;
}
} // namespace

TEST (StockLines, EmptyLibrary)
{
    EXPECT_EQ (stockLines ({}), emptyStock());
    EXPECT_EQ (libraryDigest ({}, UserVocab {}), emptyStock());
}

TEST (StockLines, Counts)
{
    auto house = row ("/l/a.wav", 0, 1);
    house.genre = { std::string ("house"), 0.9f, TagSource::folder };
    house.genre2 = { std::string ("house"), 0.9f, TagSource::folder };
    house.style = { std::string ("dark Dark notaword dark"), 0.9f, TagSource::folder };
    house.bpm = { 90, 0.9f, TagSource::filename };
    house.root = { std::string ("A"), 0.9f, TagSource::filename };
    auto techno = row ("/l/b.wav", 11, 0);
    techno.genre = { std::string ("techno"), 0.9f, TagSource::folder };

    const auto text = stockLines ({ house, techno, track ("/l/song.wav", 0) });
    EXPECT_NE (text.find ("\n  kick: 1\n"), std::string::npos);
    EXPECT_NE (text.find ("\n  bass: 1\n"), std::string::npos);
    EXPECT_NE (text.find ("\ngenres present: house(2) techno(1)\n"), std::string::npos);
    EXPECT_NE (text.find ("\nstyles present: dark(2)\n"), std::string::npos);
    EXPECT_NE (text.find ("\ntempo range: 90-90 bpm\n"), std::string::npos);
    EXPECT_EQ (text.substr (text.rfind ('\n') + 1), "loops: 1, one-shots: 1, with a known key: 1, total: 2");

    const auto withUnknown = stockLines ({ row ("/l/c.wav", 5) });
    EXPECT_EQ (withUnknown.substr (withUnknown.rfind ('\n') + 1),
        "loops: 0, one-shots: 0, unknown: 1, with a known key: 0, total: 1");
    // Rows that play as tracks change no number.
    EXPECT_EQ (stockLines ({ track ("/l/t1.wav", 3), track ("/l/t2.wav", 11) }), emptyStock());
}

TEST (LibraryDigest, OwnInstrumentsAndWords)
{
    UserVocab vocab;
    vocab.instruments.push_back ({ "rhodes", 12, {} });
    auto rhodes = row ("/l/rhodes 1.wav", 12, 1);
    rhodes.userInstrument = { std::string ("rhodes"), 0.85f, TagSource::user };
    auto elsewhere = row ("/l/rhodes 2.wav", 13, 1);
    elsewhere.userInstrument = { std::string ("rhodes"), 0.85f, TagSource::user };
    const std::vector<SampleTags> rows = { rhodes, elsewhere };

    const auto own = libraryDigest (rows, vocab);
    EXPECT_EQ (own, stockLines (rows)
                        + "\nthe musician's own instruments (name: count, and the one of the eighteen it is a kind of):"
                          "\n  rhodes: 1 (a kind of keys/piano)");

    UserVocab words;
    UserVocab::Concept entry;
    entry.name = "moody";
    entry.style = { "dark" };
    words.concepts.push_back (entry);
    auto dark = row ("/l/dark.wav", 12, 1);
    dark.style = { std::string ("dark"), 0.9f, TagSource::folder };
    const std::vector<SampleTags> darkRows = { dark, track ("/l/dark track.wav", 12) };
    EXPECT_EQ (libraryDigest (darkRows, words),
        stockLines (darkRows) + "\nthe musician's own words, each a bundle of the genres and styles above " + kDash
            + " when the brief says one, it means its parts:\n  moody = " + entry.describe() + " (1 samples)");
}

TEST (SectionDigest, Lines)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 3; ++i)
    {
        auto r = row ("/l/chord " + std::to_string (i) + ".wav", 13, i == 0 ? 0 : 1);
        r.bpm = { 90 + 10 * i, 0.9f, TagSource::filename };
        r.style = { std::string (i == 2 ? "warm dark" : "dark"), 0.9f, TagSource::folder };
        r.genre = { std::string ("house"), 0.9f, TagSource::folder };
        rows.push_back (r);
    }
    rows.push_back (row ("/l/pad.wav", 16));
    rows.push_back (track ("/l/long chord.wav", 13));
    const auto library = libraryOf (rows);

    EXPECT_EQ (instrumentLine (library, { 12 }), "keys/piano: 0 " + kDash + " none indexed, do not ask for this");
    EXPECT_EQ (instrumentLine (library, { 13 }),
        "chords: 3 (2 one-shots, 1 loops); tempo 90-110; styles: dark(3), warm(1); genres: house(3)");
    EXPECT_EQ (instrumentLine (library, { 16 }), "ambient: 1 (0 one-shots, 0 loops, 1 unknown)");
    EXPECT_EQ (instrumentLine (library, { 12, 13, 16 }),
        instrumentLine (library, { 12 }) + "\n" + instrumentLine (library, { 13 }) + "\n" + instrumentLine (library, { 16 }));
    EXPECT_EQ (instrumentLine (library, {}), "nothing indexed for this section");
    EXPECT_EQ (instrumentLine (library, { 18 }), "nothing indexed for this section");

    UserVocab vocab;
    vocab.instruments.push_back ({ "mellotron", 13, {} });
    EXPECT_EQ (sectionDigest (library, {}, vocab), "nothing indexed for this section");
    EXPECT_EQ (sectionDigest (library, { 18 }, vocab), "nothing indexed for this section");
    EXPECT_EQ (sectionDigest (library, { 12, 13 }, vocab),
        instrumentLine (library, { 12 }) + "\n" + instrumentLine (library, { 13 }) + "; the musician's own: mellotron(0)");
    EXPECT_EQ (sectionDigest (library, { 13 }, UserVocab {}), instrumentLine (library, { 13 }));
}

TEST (SectionDigest, TopWordsKeepListOrderOnTies)
{
    const auto& styles = styleWordList();
    std::vector<int32_t> counts (styles.size(), 0);
    for (size_t i = 0; i < 20; ++i)
        counts[i * 3] = 1;
    std::string text;
    appendTopWords (text, counts, styles, 8, "; styles:");
    std::string expected = "; styles:";
    for (size_t i = 0; i < 8; ++i)
        expected += (i == 0 ? " " : ", ") + styles[i * 3] + "(1)";
    EXPECT_EQ (text, expected);
    std::string none;
    appendTopWords (none, std::vector<int32_t> (styles.size(), 0), styles, 8, "; styles:");
    EXPECT_TRUE (none.empty());
}

TEST (HeardDigest, NoneHeardYet)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 30; ++i)
    {
        auto r = row ("/l/loop " + std::to_string (i) + ".wav", 12, 0);
        r.voicing = { 1, 0.9f, TagSource::filename };
        rows.push_back (r);
    }
    const std::string oneShots = "\n  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): "
                                 "808 0, bass 0, keys/piano 0, chords 0, leads 0, vocals 0, ambient 0, fx 0";
    EXPECT_EQ (heardDigest (rows), "  none heard yet " + kDash
                                       + " no loop can lead this track; write the lead (BASS MELODY, MAIN MELODY or "
                                         "CHORD PROGRESSION)"
                                       + oneShots);
}

TEST (HeardDigest, GroupsTalliesAndOneShots)
{
    std::vector<SampleTags> rows;
    const auto heard = [] (std::string path, int instrument, std::string root, TagSource rootSource, std::string scale) {
        auto r = row (std::move (path), instrument, 0);
        r.voicing = { 1, 0.9f, TagSource::audio };
        if (! root.empty())
            r.root = { root, 0.9f, rootSource };
        if (! scale.empty())
            r.scale = { scale, 0.9f, TagSource::filename };
        return r;
    };
    rows.push_back (heard ("/l/a.wav", 12, "A", TagSource::filename, "minor"));
    rows.push_back (heard ("/l/b.wav", 11, "A", TagSource::audio, "minor"));
    rows.push_back (heard ("/l/c.wav", 11, "A", TagSource::filename, "Minor"));
    rows[0].genre = { std::string ("house"), 0.9f, TagSource::folder };
    // One-shots: a chords hit with a heard root never counts, one with a named
    // root counts though heard as chords.
    auto heardChord = row ("/l/hit1.wav", 13, 1);
    heardChord.root = { std::string ("C"), 0.9f, TagSource::audio };
    auto namedChord = row ("/l/hit2.wav", 13, 1);
    namedChord.root = { std::string ("C"), 0.9f, TagSource::filename };
    namedChord.voicing = { 1, 0.9f, TagSource::audio };
    auto heardBass = row ("/l/hit3.wav", 11, 1);
    heardBass.root = { std::string ("E"), 0.9f, TagSource::audio };
    rows.insert (rows.end(), { heardChord, namedChord, heardBass });

    EXPECT_EQ (heardDigest (rows),
        "  POLY LOOP (already chords): 3 " + kDash
            + " by instrument: bass 2, keys/piano 1; by genre: house 1; by key (? = heard, a guess): A 1, Am 1, Am? 1"
              "\n  MONO LOOP (one line at a time): 0"
              "\n  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): "
              "808 0, bass 1, keys/piano 0, chords 1, leads 0, vocals 0, ambient 0, fx 0");

    WordTally many;
    for (const auto* word : { "g", "f", "e", "d", "c", "b", "a" })
        tallyWord (many, word);
    tallyWord (many, "g");
    EXPECT_EQ (topCountsText (many), "g 2, a 1, b 1, c 1, d 1, e 1");
    EXPECT_EQ (topCountsText ({}), "none");
}

TEST (KitDigest, PadsRidesAndWords)
{
    auto kick = row ("/d/kick 1.wav", 0, 1);
    kick.style = { std::string ("punchy dark"), 0.9f, TagSource::folder };
    kick.genre = { std::string ("techno"), 0.9f, TagSource::folder };
    const auto text = kitDigest (libraryOf ({ kick, row ("/d/Crash 1.wav", 7, 1), row ("/d/ride 2.wav", 7, 1) }));
    const std::string head
        = "drum kit pads (known one-shots only; a KIT strip plays nothing else, and a pad at 0 stays empty):";
    EXPECT_EQ (text, head + "\n  1 kick: 1; styles: dark(1), punchy(1); genres: techno(1)\n  2 snare: 0\n  3 clap: 0"
                            "\n  4 closed hat: 0\n  5 open hat: 0\n  6 perc: 0\n  7 tom: 0\n  8 cymbal: 2 (1 rides)");
    EXPECT_EQ (kitDigest (libraryOf ({ row ("/d/crash.wav", 7, 1) })).substr (head.size()),
        "\n  1 kick: 0\n  2 snare: 0\n  3 clap: 0\n  4 closed hat: 0\n  5 open hat: 0\n  6 perc: 0\n  7 tom: 0"
        "\n  8 cymbal: 1 (0 rides)");
    EXPECT_EQ (kitDigest (TagLibrary {}).find ("rides"), std::string::npos);
}

TEST (HeardCount, CountsHeardLoopsOfOneVoicing)
{
    auto poly = row ("/l/keys.wav", 12, 0);
    poly.voicing = { 1, 0.9f, TagSource::audio };
    auto named = row ("/l/keys2.wav", 12, 0);
    named.voicing = { 1, 0.9f, TagSource::filename };
    const auto library = libraryOf ({ poly, named });
    EXPECT_EQ (heardCount (library, 12, 1), 1u);
    EXPECT_EQ (heardCount (library, 12, 0), 0u);
    EXPECT_EQ (heardCount (library, 18, 1), 0u);
    EXPECT_EQ (heardCount (library, -1, 1), 0u);
}
