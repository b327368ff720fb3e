// The song options' pure steps: the kind labels, which option builds next,
// the cell parts an option writes, the key and length of a library loop, the
// kinds a failed option tries and the chords a loop option leads with.

#include "strips/SongOptions.h"

#include <gtest/gtest.h>

namespace
{
using Slot = kobu::SessionData::OptionSlot;
namespace options = kobu::ui::options;

std::vector<Slot> slotsOf (std::vector<int> states)
{
    std::vector<Slot> slots;
    for (const int state : states)
    {
        Slot s;
        s.state = state;
        slots.push_back (s);
    }
    return slots;
}

TEST (SongOptions, KindLabels)
{
    const std::pair<int, const char*> cases[] = { { 0, "AS CREATED" },   { 1, "CHORD LOOP" }, { 2, "MELODIC LOOP" },
                                                  { 3, "SYNTH BASS" },   { 4, "MELODY" },     { 5, "MIDI CHORD PART" },
                                                  { 6, "AS CREATED" },   { -1, "AS CREATED" } };
    for (const auto& [kind, label] : cases)
        EXPECT_STREQ (kobu::ui::optionKindName (kind), label) << kind;
}

TEST (SongOptions, OptionsTwoToFourBuildAtOnceTheRestWhenReached)
{
    constexpr int E = Slot::Empty, B = Slot::Building, R = Slot::Ready, F = Slot::Failed;
    struct Case
    {
        std::vector<int> states;
        int current, building, expected;
        const char* why;
    };
    const Case cases[] = {
        { { R }, 0, -1, -1, "one option: nothing to build" },
        { { R, E, E, E, E }, 0, -1, 1, "option 2 first" },
        { { R, R, E, E, E }, 0, -1, 2, "then option 3" },
        { { R, R, R, E, E }, 0, -1, 3, "then option 4" },
        { { R, R, R, R, E }, 0, -1, -1, "option 5 waits for the user" },
        { { R, R, R, R, E }, 2, -1, -1, "on option 3, option 4 is the nearest live one" },
        { { R, R, R, R, E }, 3, -1, 4, "on option 4, option 5 builds" },
        { { R, R, R, F, E }, 2, -1, 4, "option 4 dropped: on option 3 is enough" },
        { { R, F, F, F, F, E }, 0, -1, -1, "the walk back stops at option 2" },
        { { R, F, F, F, F, E }, 1, -1, 5, "on option 2 after the dropped run" },
        { { R, B, E, E }, 0, 1, -1, "no second build while one runs" },
        { { R, F, E }, 0, -1, 2, "a dropped option is passed over" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (options::nextToBuild (slotsOf (c.states), c.current, c.building), c.expected) << c.why;
}

TEST (SongOptions, CellPartsTakeTheLeaderAndSilenceTheOldMasterLoop)
{
    using Cell = kobu::SessionData::OptionCell;
    kobu::SessionData::Player other;
    other.samplePath = "keys.wav";
    other.notes = { { 0.0, 1.0, 60, 0.8f } };
    std::vector<Cell> base { { 0, 0, 2, other }, { 0, 1, 2, other }, { 1, 0, 5, other }, { 0, 0, 6, other } };

    kobu::SessionData::Player loop;
    loop.samplePath = "lead.wav";
    loop.mode = 0;
    loop.pitchSemitones = -3.0f;
    loop.loopLengthBarsX100 = 200;
    loop.notes = { { 1.0, 1.0, 64, 0.8f } };
    const auto looped = kobu::ui::optionCellParts (base, 2, loop, 5, true, false);
    ASSERT_EQ (looped.size(), base.size());
    for (int i : { 0, 1 })
    {
        EXPECT_EQ (looped[(size_t) i].p.samplePath, "lead.wav");
        EXPECT_FLOAT_EQ (looped[(size_t) i].p.pitchSemitones, -3.0f);
        EXPECT_EQ (looped[(size_t) i].p.loopLengthBarsX100, 200);
        EXPECT_TRUE (looped[(size_t) i].p.notes.empty()) << "a loop leader plays no part";
    }
    EXPECT_TRUE (looped[2].p.samplePath.empty()) << "the old master loop falls silent";
    EXPECT_EQ (looped[3].p.samplePath, "keys.wav");
    EXPECT_EQ (looped[3].p.notes.size(), 1u);

    kobu::SessionData::Player line;
    line.notes = { { 0.0, 0.5, 40, 0.9f }, { 1.0, 0.5, 43, 0.9f } };
    line.seqLengthBarsX100 = 400;
    line.strum = true;
    const auto written = kobu::ui::optionCellParts (base, 2, line, 5, false, true);
    EXPECT_EQ (written[0].p.samplePath, "keys.wav") << "a written leader keeps the cell's sound";
    EXPECT_EQ (written[0].p.notes.size(), 2u);
    EXPECT_EQ (written[0].p.seqLengthBarsX100, 400);
    EXPECT_TRUE (written[0].p.strum);
    EXPECT_EQ (written[2].p.samplePath, "keys.wav") << "the old master was no loop";
}

TEST (SongOptions, TheKeyAndLengthOfALibraryLoop)
{
    const auto row = [] (const char* root, const char* scale) {
        kobu::library::SampleTags r;
        if (root != nullptr)
            r.root.value = root;
        if (scale != nullptr)
            r.scale.value = scale;
        return r;
    };
    struct Case
    {
        const char* root;
        const char* scale;
        int tonic, minor, source;
    };
    const Case cases[] = { { "A", "minor", 9, 1, 1 }, { "D", "major", 2, 0, 1 },  { "F#", nullptr, 6, 1, 1 },
                           { "E", "Major", 4, 1, 1 }, { nullptr, "major", -1, 1, 0 }, { "H", "major", -1, 1, 0 } };
    for (const auto& c : cases)
    {
        const auto key = options::statedKey (row (c.root, c.scale));
        EXPECT_EQ (key.tonic, c.tonic) << (c.root ? c.root : "none");
        EXPECT_EQ (key.minor, c.minor) << (c.root ? c.root : "none");
        EXPECT_EQ (key.source, c.source) << (c.root ? c.root : "none");
        EXPECT_FLOAT_EQ (key.confidence, c.source == 1 ? 1.0f : 0.0f);
    }

    kobu::harmony::Hearing beats;
    beats.beats = true;
    beats.length = 9.0;
    EXPECT_DOUBLE_EQ (options::loopBeats (beats, 120.0), 8.0) << "rounded to whole bars";
    beats.length = 1.0;
    EXPECT_DOUBLE_EQ (options::loopBeats (beats, 120.0), 4.0) << "at least one bar";
    kobu::harmony::Hearing seconds;
    seconds.length = 8.0;
    EXPECT_DOUBLE_EQ (options::loopBeats (seconds, 120.0), 16.0) << "8 s at 120 BPM";
    const std::pair<double, int> bars[] = { { 2.0, 100 }, { 8.0, 200 }, { 14.0, 400 }, { 64.0, 800 } };
    for (const auto& [length, stored] : bars)
        EXPECT_EQ (options::barsX100 (length), stored) << length;
}

TEST (SongOptions, KindsToTryStartWithItsOwnThenTheUntriedThenTheFixedOrder)
{
    auto slots = slotsOf ({ Slot::Ready, Slot::Failed, Slot::Ready });
    slots[0].anchor = 0;
    slots[1].anchor = 3;
    slots[2].anchor = 1;
    EXPECT_EQ (options::kindsToTry (3, slots), (std::vector<int> { 3, 2, 4, 5, 2, 1, 4, 3, 5 }));
    EXPECT_EQ (options::kindsToTry (5, {}), (std::vector<int> { 5, 1, 2, 3, 4, 2, 1, 4, 3, 5 }));

    EXPECT_TRUE (options::writtenKindSuits (3, 0));
    EXPECT_TRUE (options::writtenKindSuits (5, 1));
    EXPECT_TRUE (options::writtenKindSuits (4, 2));
    EXPECT_FALSE (options::writtenKindSuits (4, 0));
    EXPECT_FALSE (options::writtenKindSuits (1, 2)) << "a loop kind is no written one";
}

TEST (SongOptions, AFailedOptionIsPlannedOntoTheFirstStripAndKindThatFit)
{
    using Facts = options::StripFacts;
    const auto loopStrip = [] { Facts f; f.candidate = true; f.mode = 0; return f; };
    const auto synth = [] (int pitchRole, int bandRole) {
        Facts f;
        f.candidate = true;
        f.mode = 3;
        f.pitchRole = pitchRole;
        f.bandRole = bandRole;
        return f;
    };
    auto slots = slotsOf ({ Slot::Ready, Slot::Failed, Slot::Ready });
    slots[1].anchor = 1;
    slots[1].leader = 10; // CHORD LOOP on strip 11
    slots[2].anchor = 1;
    slots[2].leader = 12;
    std::vector<Facts> bank (8);
    using Pair = std::optional<std::pair<int, int>>;

    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), Pair {}) << "no melodic strip at all";
    bank[2] = loopStrip(); // strip 11, its own leader
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), Pair {}) << "only its own strip";
    bank[4] = loopStrip(); // strip 13: CHORD LOOP is option 3's there
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), (Pair { { 2, 12 } })) << "another kind on that strip";
    slots[2].state = Slot::Failed;
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), (Pair { { 1, 12 } })) << "a dropped option takes no strip";

    // A SYNTH strip takes only a written kind, and only after a CREATE.
    bank = std::vector<Facts> (8);
    bank[5] = synth (0, 2);
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), (Pair { { 3, 13 } })) << "SYNTH BASS on the bass";
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, false), Pair {}) << "reopened: only loop kinds";
    bank[5] = synth (2, 4);
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), Pair {}) << "an ARP slot leads nothing written";
    bank[5] = synth (1, 1);
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), (Pair { { 5, 13 } })) << "MIDI CHORD PART on harmony";
    bank[6] = loopStrip();
    bank[6].playsItself = true;
    EXPECT_EQ (options::replanPair (slots, 1, bank, 8, true), (Pair { { 1, 14 } })) << "a loop kind first";
}

TEST (SongOptions, FittingLoopsComeFirstAtTheFloorItself)
{
    EXPECT_EQ (options::fittingFirst ({ 0.2f, 0.7f, 0.69f, 0.9f }), (std::vector<size_t> { 1, 3, 0, 2 }));
    EXPECT_TRUE (options::fittingFirst ({}).empty());
}

/** Two bars of chords heard on beats: C major, then F major. */
kobu::HeardLoop chordLoop()
{
    kobu::HeardLoop loop;
    loop.path = "/lib/keys.wav";
    loop.name = "keys";
    auto& h = loop.hearing;
    h.tonal = true;
    h.voicing = 2;
    h.poly = 1.0f;
    h.beats = true;
    h.length = 8.0;
    for (int beat = 0; beat < 8; ++beat)
        for (const int pitch : beat < 4 ? std::vector<int> { 48, 60, 64, 67 } : std::vector<int> { 53, 65, 69, 72 })
            h.notes.push_back ({ (double) beat, 1.0, pitch, 0.8f });
    loop.span = { 0.0, 1.0, 120.0, 8.0, 0 };
    loop.stated = { 0, 0, 1.0f, 1 };
    loop.pitch = 2.0f;
    return loop;
}

TEST (SongOptions, AChordLoopLeadsWithItsOwnChordsAMelodicLoopNever)
{
    const auto loop = chordLoop();
    const kobu::harmony::Key key { 0, 0, 1.0f, 1 };
    const auto locked = options::loopOptionBlock (true, loop, key, {}, -1, 5);
    ASSERT_FALSE (locked.options.empty());
    EXPECT_EQ (locked.source, 1);
    EXPECT_EQ (locked.options[0].id, loop.path);
    EXPECT_EQ (locked.options[0].why, "its own chords");
    ASSERT_EQ (locked.loopPick.size(), locked.options.size());
    ASSERT_EQ (locked.loopPick[0].size(), 6u);
    EXPECT_EQ (locked.loopPick[0][5].path, loop.path);
    EXPECT_FLOAT_EQ (locked.loopPick[0][5].pitch, 2.0f);
    EXPECT_EQ (locked.chosen, 0);
    EXPECT_EQ (locked.track.key.tonic, 0);

    const auto melodic = options::loopOptionBlock (false, loop, key, {}, -1, 5);
    EXPECT_NE (melodic.source, 1) << "a melodic loop is fitted, never locked";
    EXPECT_LE (melodic.options.size(), 5u);
    for (const auto& option : melodic.options)
        EXPECT_EQ (option.track.key.tonic, 0);

    kobu::HeardLoop silent;
    silent.path = "/lib/quiet.wav";
    EXPECT_TRUE (options::loopOptionBlock (true, silent, key, {}, -1, 5).options.empty()) << "no chords at all";
}
} // namespace
