#include "ProjectPlayer.h"
#include "ProjectTesting.h"

#include "common/AiJson.h"
#include "kobu/PlayerState.h"
#include "kobu/fx/Rack.h"
#include "kobu/library/ArpSettingsText.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::projectfile::readPlayer;
using kobu::projectfile::writePlayer;
using kobu::projectfile::test::has;
using kobu::projectfile::test::keysOf;
using kobu::projectfile::test::parsed;
using kobu::projectfile::test::randomValue;
using Player = kobu::SessionData::Player;

Player read (const std::string& text) { return readPlayer (parsed (text)); }

TEST (ProjectPlayer, ADefaultPlayerWritesExactlyItsAlwaysKeys)
{
    const std::vector<std::string> expected { "samplePath", "mode", "markerL", "markerS", "markerE", "linkSL",
        "loopLengthBarsX100", "seqLengthBarsX100", "loopStartBarsX100", "loopFollowsRoll", "sampleBpm",
        "bpmManual", "pitchSemitones", "detuneCents", "fadeInMs", "fadeOutMs", "stems", "gateOn",
        "gateReleaseMs", "volume", "pan", "mute", "solo", "delaySend", "reverbSend", "sidechainAmount",
        "isSidechainSource", "eqHpFreq", "eqHpRes", "eqLpFreq", "eqLpRes", "eqMidFreq", "eqMidGainDb",
        "eqLowGainDb", "eqHighGainDb", "drive", "engine", "pitchMode", "poly", "sigBlock", "sigInterval",
        "sigTonality", "sigFormant", "sigFormantComp", "sigFormantBase", "bungeeHop", "rbEngine", "rbWindow",
        "rbTransients", "rbDetector", "rbPhase", "rbPitchQuality", "rbSmoothing", "rbStereoTog",
        "rbFormantOn", "rbFormantScale", "family", "instrument", "notes", "sliceType", "sliceGridDiv32",
        "transientAmount", "sliceManual" };
    const auto full = writePlayer (Player {}, true);
    EXPECT_EQ (keysOf (full), expected);
    EXPECT_EQ (full["notes"].size (), 0);
    EXPECT_TRUE (full["notes"].isArray ());
    EXPECT_TRUE (full["sliceManual"].isArray ());

    auto shortKeys = expected;
    shortKeys.erase (std::find (shortKeys.begin (), shortKeys.end (), "pan"),
        std::find (shortKeys.begin (), shortKeys.end (), "delaySend"));
    EXPECT_EQ (keysOf (writePlayer (Player {}, false)), shortKeys);
}

TEST (ProjectPlayer, ModeAndPlayModeAreSplit)
{
    struct Written
    {
        int mode, wroteMode, wrotePlayMode; // -1: no "playMode"
    };
    for (const auto c : { Written { 0, 0, -1 }, Written { 1, 1, -1 }, Written { 2, 2, -1 },
             Written { 3, 0, 3 }, Written { 4, 0, 4 }, Written { 9, 0, 4 }, Written { -2, 0, -1 } })
    {
        Player p;
        p.mode = c.mode;
        const auto v = writePlayer (p, true);
        EXPECT_EQ ((int)v["mode"], c.wroteMode) << c.mode;
        EXPECT_EQ (has (v, "playMode"), c.wrotePlayMode >= 0) << c.mode;
        if (c.wrotePlayMode >= 0)
        {
            EXPECT_EQ ((int)v["playMode"], c.wrotePlayMode) << c.mode;
            EXPECT_EQ (keysOf (v)[2], "playMode") << "right after mode";
        }
    }
    struct ReadCase
    {
        const char* json;
        int mode;
    };
    for (const auto c :
        { ReadCase { R"({"mode": 2})", kobu::ModeSlice }, ReadCase { R"({"mode": 7})", kobu::ModeLoop },
            ReadCase { R"({"mode": 1, "playMode": 9})", kobu::ModeOneShot },
            ReadCase { R"({"mode": 0, "playMode": 4})", kobu::ModeKit },
            ReadCase { R"({"mode": 5, "playMode": 3})", kobu::ModeSynth },
            ReadCase { R"({"playMode": 1})", kobu::ModeOneShot } })
        EXPECT_EQ (read (c.json).mode, c.mode) << c.json;
}

TEST (ProjectPlayer, KeysAreReadIntoRange)
{
    struct Case
    {
        const char* json;
        std::function<int (const Player&)> field;
        int expected;
    };
    const std::vector<Case> cases {
        { R"({"stems": 18})", [] (const Player& p) { return p.stems; }, 2 },
        { R"({"stems": -1})", [] (const Player& p) { return p.stems; }, 15 },
        { R"({"loopLengthBarsX100": 400})", [] (const Player& p) { return p.seqLengthBarsX100; }, 400 },
        { R"({"loopLengthBarsX100": -5})", [] (const Player& p) { return p.seqLengthBarsX100; }, 0 },
        { R"({"loopLengthBarsX100": 400, "seqLengthBarsX100": 100})",
            [] (const Player& p) { return p.seqLengthBarsX100; }, 100 },
        // Beyond all range: brought to the longest loop a roll holds.
        { R"({"loopLengthBarsX100": 1e300})", [] (const Player& p) { return p.loopLengthBarsX100; }, 3200 },
        { R"({"seqLengthBarsX100": 2147483647})", [] (const Player& p) { return p.seqLengthBarsX100; }, 3200 },
        { R"({"cardView": -3})", [] (const Player& p) { return p.cardView; }, 0 },
        { R"({"cardView": 12})", [] (const Player& p) { return p.cardView; }, 4 },
        { R"({"deckLoop": 99})", [] (const Player& p) { return p.deckLoop; }, 7 },
        { R"({"deckLaunch": -1})", [] (const Player& p) { return p.deckLaunch; }, 0 },
        { R"({"deckJump": 40})", [] (const Player& p) { return p.deckJump; }, 6 },
        { R"({"loopSeat": -9})", [] (const Player& p) { return p.loopSeat; }, -6 },
        { R"({"loopSeatApplied": 9})", [] (const Player& p) { return p.loopSeatApplied; }, 6 },
        // Fields that later index a table or divide.
        { R"({"family": 40})", [] (const Player& p) { return p.family; }, 7 },
        { R"({"family": -3})", [] (const Player& p) { return p.family; }, 0 },
        { R"({"instrument": 99})", [] (const Player& p) { return p.instrument; }, 17 },
        { R"({"instrument": -9})", [] (const Player& p) { return p.instrument; }, -1 },
        { R"({"sliceType": 5})", [] (const Player& p) { return p.sliceType; }, 2 },
        { R"({"sliceGridDiv32": 0})", [] (const Player& p) { return p.sliceGridDiv32; }, 1 },
        { R"({"sliceGridDiv32": -8})", [] (const Player& p) { return p.sliceGridDiv32; }, 1 },
        { R"({"engine": 9})", [] (const Player& p) { return p.engine; }, 3 },
        { R"({"engine": -1})", [] (const Player& p) { return p.engine; }, 0 },
        { R"({"sigBlock": 1000000000})", [] (const Player& p) { return p.sigBlock; }, 16384 },
        { R"({"sigInterval": 99999})", [] (const Player& p) { return p.sigInterval; }, 4096 },
        { R"({"sigBlock": -4})", [] (const Player& p) { return p.sigBlock; }, 0 },
        { R"({"kit": {"paths": ["a"], "keySource": 5}})", [] (const Player& p) { return p.kit.keySource; },
            2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.field (read (c.json)), c.expected) << c.json;

    // In range, the same values come back unchanged.
    const auto p = read (R"({"family": 5, "instrument": 17, "sliceType": 0, "sliceGridDiv32": 3, "engine": 2,
                             "sigBlock": 512, "sigInterval": 128, "rbWindow": 7})");
    EXPECT_EQ (p.family, 5);
    EXPECT_EQ (p.instrument, 17);
    EXPECT_EQ (p.sliceType, 0);
    EXPECT_EQ (p.sliceGridDiv32, 3);
    EXPECT_EQ (p.engine, 2);
    EXPECT_EQ (p.sigBlock, 512);
    EXPECT_EQ (p.sigInterval, 128);
    EXPECT_EQ (p.rbWindow, 7) << "a setting nothing indexes stays as stored";

    auto* o = new juce::DynamicObject ();
    o->setProperty ("volume", "inf");
    o->setProperty ("sampleBpm", 1e300);
    o->setProperty ("markerE", std::numeric_limits<double>::quiet_NaN ());
    const auto odd = readPlayer (juce::var (o));
    EXPECT_EQ (odd.volume, 0.85f);
    EXPECT_EQ (odd.sampleBpm, 999.0f) << "the fastest tempo a sample is read with";
    EXPECT_EQ (odd.markerE, 1.0f);
}

TEST (ProjectPlayer, DeckAndFlagKeysAreWrittenOnlyWhenTheyHoldSomething)
{
    Player p;
    EXPECT_FALSE (has (writePlayer (p, true), "deckLaunch"));
    p.deckLaunch = 1;
    auto v = writePlayer (p, true);
    for (const char* key : { "deckLaunch", "deckLoop", "deckJump" })
        EXPECT_TRUE (has (v, key)) << key;
    EXPECT_EQ ((int)v["deckLoop"], 3);
    EXPECT_EQ ((int)v["deckJump"], 5);

    p.keyLink = p.keyMaster = p.grooveLocked = p.strum = true;
    p.cardView = 2;
    p.loopSeatApplied = -2;
    p.markerLE = 0.5f;
    p.fill = { { 0, 1, 3, 1 } };
    v = writePlayer (p, true);
    for (const char* key : { "keyLink", "keyMaster", "grooveLocked", "strum", "cardView", "loopSeat",
             "loopSeatApplied", "sustainLoop", "markerLS", "markerLE", "loopXfadeMs", "fill" })
        EXPECT_TRUE (has (v, key)) << key;
    EXPECT_FALSE (has (v, "synth"));
    EXPECT_FALSE (has (v, "kit"));
    EXPECT_FALSE (has (v, "arp"));
    EXPECT_FALSE (has (v, "roles"));
    EXPECT_FALSE (has (v, "writtenOver"));
    EXPECT_FALSE (has (v, "fx"));

    const auto shortForm = writePlayer (p, false);
    for (const char* key : { "pan", "mute", "solo", "cardView", "deckLaunch", "deckLoop", "deckJump",
             "keyLink", "keyMaster", "fx" })
        EXPECT_FALSE (has (shortForm, key)) << key;
    const auto back = readPlayer (shortForm);
    EXPECT_FALSE (back.keyLink);
    EXPECT_EQ (back.cardView, 0);
    EXPECT_EQ (back.deckLaunch, 0);
}

TEST (ProjectPlayer, PatchesDifferingFromInitOnlyInPolyAreNotWritten)
{
    Player p;
    p.synth.poly = true;
    EXPECT_FALSE (has (writePlayer (p, true), "synth"));
    EXPECT_FALSE (readPlayer (writePlayer (p, true)).synth.poly) << "comes back as INIT";

    p.synth = kobu::synth::readPresetText (kobu::synth::findFactoryPreset ("PAD")->text);
    const auto v = writePlayer (p, true);
    ASSERT_TRUE (v["synth"].isString ());
    EXPECT_TRUE (kobu::synth::samePreset (readPlayer (v).synth, p.synth));
    EXPECT_TRUE (kobu::synth::samePreset (
        read (R"({"synth": "not a preset"})").synth, kobu::synth::makeInitPreset ()));
    EXPECT_TRUE (kobu::synth::samePreset (read (R"({"synth": 5})").synth, kobu::synth::makeInitPreset ()));
}

TEST (ProjectPlayer, KitAndListsAreReadEntryByEntry)
{
    Player p;
    p.kit.name = "MY KIT";
    p.kit.volumes[2] = 0.3f;
    EXPECT_FALSE (has (writePlayer (p, true), "kit")) << "a kit without pads is not written";
    EXPECT_TRUE (readPlayer (writePlayer (p, true)).kit.name.empty ());

    p.kit.paths[5] = "/kits/snare.wav";
    p.keyed = true;
    const auto v = writePlayer (p, true);
    EXPECT_EQ (keysOf (v["kit"]),
        (std::vector<std::string> {
            "name", "paths", "volumes", "drives", "muted", "playing", "keySource", "ducks", "keyed" }));
    for (const char* list : { "paths", "volumes", "drives", "muted", "playing", "ducks" })
        EXPECT_EQ (v["kit"][list].size (), 8) << list;

    const auto k = read (R"({"kit": {"paths": ["a", 7, null, "d", "e", "f", "g", "h", "i"],
                                     "volumes": [2, "x", 0.5], "drives": [-1, 0.5, 9],
                                     "muted": [true, 1, "yes", 0], "playing": [false, 0.0], "ducks": [2]}})");
    EXPECT_EQ (k.kit.paths[0], "a");
    EXPECT_EQ (k.kit.paths[1], "7");
    EXPECT_EQ (k.kit.paths[2], "");
    EXPECT_EQ (k.kit.paths[7], "h") << "only eight pads";
    EXPECT_EQ (k.kit.volumes, (std::array<float, 8> { 1.5f, 1.0f, 0.5f, 1, 1, 1, 1, 1 }));
    EXPECT_EQ (k.kit.drives[0], 0.0f);
    EXPECT_EQ (k.kit.drives[1], 0.5f);
    EXPECT_EQ (k.kit.drives[2], 1.0f);
    EXPECT_EQ (k.kit.muted, (std::array<bool, 8> { true, true, false, false, false, false, false, false }));
    EXPECT_FALSE (k.kit.playing[0]);
    EXPECT_TRUE (k.kit.playing[1]) << "a decimal is no flag";
    EXPECT_TRUE (k.kit.ducks[0]);
    EXPECT_FALSE (k.keyed);

    const auto n = read (R"({"notes": [5], "fill": [{"start": 2, "len": "1", "semi": 3.7, "vel": 0.5}]})");
    ASSERT_EQ (n.notes.size (), 1u);
    EXPECT_EQ (n.notes[0].start, 0.0);
    EXPECT_EQ (n.notes[0].length, 0.25);
    EXPECT_EQ (n.notes[0].pitch, 0);
    EXPECT_EQ (n.notes[0].velocity, 0.8f);
    ASSERT_EQ (n.fill.size (), 1u);
    EXPECT_EQ (n.fill[0].start, 2.0);
    EXPECT_EQ (n.fill[0].length, 1.0);
    EXPECT_EQ (n.fill[0].pitch, 3);
    EXPECT_EQ (n.fill[0].velocity, 0.5f);

    EXPECT_EQ (read (R"({"sliceManual": [1.5, "a", -1, 0.25]})").sliceManual,
        (std::vector<float> { 1.0f, 0.0f, 0.25f }));
    EXPECT_FALSE (read (R"({"arp": "v2 rate=1"})").arp.has_value ());
    for (const char* other : { "[]", "\"player\"", "12", "null" })
    {
        const auto d = read (other);
        EXPECT_EQ (d.volume, 0.85f) << other;
        EXPECT_TRUE (d.pitchMode) << other;
    }
}

// A player whose every stored field differs from the default in a way the
// record keeps: values inside the clamps, a kit with a pad, parts with notes.
Player randomPlayer (std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto any = [&] (float lo, float hi) { return lo + (hi - lo) * unit (rng); };
    const auto pick = [&] (int lo, int hi) { return lo + (int)(rng () % (unsigned)(hi - lo + 1)); };
    const auto coin = [&] { return (rng () & 1) != 0; };

    Player p;
    p.samplePath = "/loops/ünïcode " + std::to_string (rng ());
    p.mode = pick (0, 4);
    p.markerL = unit (rng);
    p.markerS = unit (rng);
    p.markerE = unit (rng);
    p.linkSL = coin ();
    p.markerLS = unit (rng);
    p.markerLE = unit (rng);
    p.sustainLoop = coin ();
    p.loopXfadeMs = any (0, 50);
    const auto& presets = kobu::synth::factoryPresets ();
    p.synth = kobu::synth::readPresetText (presets[(size_t)pick (1, (int)presets.size () - 1)].text);
    if (coin ())
    {
        p.kit.name = "KIT " + std::to_string (pick (0, 99));
        for (size_t i = 0; i < 8; ++i)
        {
            p.kit.paths[i] = coin () ? "/kits/pad" + std::to_string (i) + ".wav" : "";
            p.kit.volumes[i] = any (0, 1.5f);
            p.kit.drives[i] = unit (rng);
            p.kit.muted[i] = coin ();
            p.kit.playing[i] = coin ();
            p.kit.ducks[i] = coin ();
        }
        p.kit.paths[(size_t)pick (0, 7)] = "/kits/kick.wav";
        p.kit.keySource = pick (0, 2);
        p.keyed = coin ();
    }
    p.loopSeat = pick (-6, 6);
    p.loopSeatApplied = pick (-6, 6);
    for (auto* part : { &p.roles, &p.fillRoles })
        if (coin ())
        {
            part->lengthBeats = pick (0, 4096);
            part->ok = coin ();
            if (coin ())
                part->anchor = pick (-48, 48);
            for (int k = pick (1, 5); k > 0; --k)
            {
                kobu::harmony::DegreeNote n;
                n.start = any (0, 16);
                n.length = any (0, 4);
                n.velocity = unit (rng);
                n.kind = (kobu::harmony::DegreeKind)pick (0, 8);
                n.degree = pick (-48, 48);
                n.octave = pick (-4, 4);
                n.shift = pick (-1, 1);
                n.follows = coin ();
                part->notes.push_back (n);
            }
        }
    p.strum = coin ();
    if (coin ())
    {
        kobu::harmony::ArpSettings a;
        a.rate = (uint8_t)pick (0, 2);
        a.order = (uint8_t)pick (0, 3);
        a.stepCount = pick (0, 16);
        for (int s = 0; s < a.stepCount; ++s)
            a.steps[(size_t)s] = (int8_t)pick (-1, 7);
        a.octaves = pick (1, 3);
        a.gate = (float)pick (50, 1000) / 1000.0f;
        a.bars = 4;
        a.seed = rng ();
        p.arp = kobu::harmony::arpSettingsFromText (kobu::harmony::arpSettingsToText (a));
    }
    p.grooveLocked = coin ();
    if (coin ())
    {
        p.writtenOver.beats = pick (1, 64);
        p.writtenOver.key = { pick (0, 11), pick (0, 1), (float)pick (0, 4) / 4.0f, pick (0, 3) };
        p.writtenOver.spans = { { 0, 4, pick (0, 11), "m7", pick (-1, 11) }, { 4, 4, -1, "", -1 } };
    }
    p.loopLengthBarsX100 = pick (0, 800);
    p.sliceType = pick (0, 2);
    p.sliceGridDiv32 = pick (1, 32);
    p.transientAmount = unit (rng);
    for (int k = pick (0, 6); k > 0; --k)
        p.sliceManual.push_back (unit (rng));
    p.seqLengthBarsX100 = pick (-100, 800);
    p.loopStartBarsX100 = pick (0, 400);
    p.loopFollowsRoll = coin ();
    p.sampleBpm = any (40, 300);
    p.bpmManual = coin ();
    p.pitchSemitones = any (-24, 24);
    p.detuneCents = any (-100, 100);
    p.fadeInMs = any (0, 500);
    p.fadeOutMs = any (0, 500);
    p.stems = pick (0, 15);
    p.gateOn = coin ();
    p.gateReleaseMs = any (1, 500);
    p.volume = any (0, 1.5f);
    p.delaySend = unit (rng);
    p.reverbSend = unit (rng);
    p.pan = any (-1, 1);
    p.mute = coin ();
    p.solo = coin ();
    p.cardView = pick (0, 4);
    p.deckLaunch = pick (0, 2);
    p.deckLoop = pick (0, 7);
    p.deckJump = pick (0, 6);
    p.keyLink = coin ();
    p.keyMaster = coin ();
    for (auto& slot : p.fx)
        if (coin ())
        {
            slot.kind = pick (1, 7);
            slot.bypass = coin ();
            for (auto& x : slot.p)
                x = any (-100, 100);
        }
    p.sidechainAmount = unit (rng);
    p.isSidechainSource = coin ();
    p.eqHpFreq = any (20, 2000);
    p.eqHpRes = unit (rng);
    p.eqLpFreq = any (200, 20000);
    p.eqLpRes = unit (rng);
    p.eqMidFreq = any (100, 8000);
    p.eqMidGainDb = any (-12, 12);
    p.eqLowGainDb = any (-12, 12);
    p.eqHighGainDb = any (-12, 12);
    p.drive = unit (rng);
    p.engine = pick (0, 3);
    p.pitchMode = coin ();
    p.poly = coin ();
    p.sigBlock = 128 * pick (4, 128);
    p.sigInterval = 128 * pick (1, 32);
    p.sigTonality = unit (rng);
    p.sigFormant = any (-12, 12);
    p.sigFormantComp = coin ();
    p.sigFormantBase = any (0, 800);
    p.bungeeHop = pick (-5, 5);
    p.rbEngine = pick (0, 3);
    p.rbWindow = pick (0, 3);
    p.rbTransients = pick (0, 3);
    p.rbDetector = pick (0, 3);
    p.rbPhase = pick (0, 3);
    p.rbPitchQuality = pick (0, 3);
    p.rbSmoothing = coin ();
    p.rbStereoTog = coin ();
    p.rbFormantOn = coin ();
    p.rbFormantScale = unit (rng);
    p.family = pick (0, 7);
    p.instrument = pick (-1, 17);
    for (int k = pick (0, 8); k > 0; --k)
        p.notes.push_back ({ any (0, 32), any (0.03f, 4), pick (-24, 48), unit (rng) });
    for (int k = pick (0, 3); k > 0; --k)
        p.fill.push_back ({ any (0, 4), any (0.03f, 1), pick (0, 7), unit (rng) });
    return p;
}

void expectSameNotes (const std::vector<kobu::Note>& a, const std::vector<kobu::Note>& b)
{
    ASSERT_EQ (a.size (), b.size ());
    for (size_t i = 0; i < a.size (); ++i)
    {
        EXPECT_EQ (a[i].start, b[i].start);
        EXPECT_EQ (a[i].length, b[i].length);
        EXPECT_EQ (a[i].pitch, b[i].pitch);
        EXPECT_EQ (a[i].velocity, b[i].velocity);
    }
}

void expectSamePart (const kobu::harmony::DegreePart& a, const kobu::harmony::DegreePart& b)
{
    if (b.notes.empty ())
    {
        EXPECT_TRUE (a.notes.empty () && a.ok && a.lengthBeats == 0.0 && !a.anchor)
            << "a part without notes is not kept";
        return;
    }
    EXPECT_EQ (a.lengthBeats, b.lengthBeats);
    EXPECT_EQ (a.ok, b.ok);
    EXPECT_EQ (a.anchor, b.anchor);
    ASSERT_EQ (a.notes.size (), b.notes.size ());
    for (size_t i = 0; i < a.notes.size (); ++i)
    {
        const auto &x = a.notes[i], &y = b.notes[i];
        EXPECT_TRUE (x.start == y.start && x.length == y.length && x.velocity == y.velocity
            && x.kind == y.kind && x.degree == y.degree && x.octave == y.octave && x.shift == y.shift
            && x.follows == y.follows)
            << i;
    }
}

// Every stored field of `back` against `sent`; without `full` the mixer
// channel comes back at its defaults.
void expectSamePlayer (const Player& back, const Player& sent, bool full)
{
    const Player d;
    const Player& mix = full ? sent : d;
    EXPECT_EQ (back.samplePath, sent.samplePath);
    EXPECT_EQ (back.mode, sent.mode);
    EXPECT_EQ (back.markerL, sent.markerL);
    EXPECT_EQ (back.markerS, sent.markerS);
    EXPECT_EQ (back.markerE, sent.markerE);
    EXPECT_EQ (back.linkSL, sent.linkSL);
    EXPECT_EQ (back.markerLS, sent.markerLS);
    EXPECT_EQ (back.markerLE, sent.markerLE);
    EXPECT_EQ (back.sustainLoop, sent.sustainLoop);
    EXPECT_EQ (back.loopXfadeMs, sent.loopXfadeMs);
    EXPECT_TRUE (kobu::synth::samePreset (back.synth, sent.synth));
    const bool kit = sent.kit.hasAnyPad ();
    const auto& k = kit ? sent.kit : d.kit;
    EXPECT_EQ (back.kit.name, k.name);
    EXPECT_EQ (back.kit.paths, k.paths);
    EXPECT_EQ (back.kit.volumes, k.volumes);
    EXPECT_EQ (back.kit.drives, k.drives);
    EXPECT_EQ (back.kit.muted, k.muted);
    EXPECT_EQ (back.kit.playing, k.playing);
    EXPECT_EQ (back.kit.keySource, k.keySource);
    EXPECT_EQ (back.kit.ducks, k.ducks);
    EXPECT_EQ (back.keyed, kit && sent.keyed) << "kept with the kit";
    EXPECT_EQ (back.loopSeat, sent.loopSeat);
    EXPECT_EQ (back.loopSeatApplied, sent.loopSeatApplied);
    expectSamePart (back.roles, sent.roles);
    expectSamePart (back.fillRoles, sent.fillRoles);
    EXPECT_EQ (back.strum, sent.strum);
    EXPECT_EQ (back.arp.has_value (), sent.arp.has_value ());
    if (back.arp && sent.arp)
    {
        EXPECT_TRUE (*back.arp == *sent.arp);
    }
    EXPECT_EQ (back.grooveLocked, sent.grooveLocked);
    EXPECT_EQ (back.writtenOver.beats, sent.writtenOver.beats);
    EXPECT_EQ (back.writtenOver.key.tonic, sent.writtenOver.key.tonic);
    EXPECT_EQ (back.writtenOver.key.isMinor (), sent.writtenOver.key.isMinor ());
    EXPECT_EQ (back.writtenOver.key.confidence, sent.writtenOver.key.confidence);
    EXPECT_EQ (back.writtenOver.key.source, sent.writtenOver.key.source);
    ASSERT_EQ (back.writtenOver.spans.size (), sent.writtenOver.spans.size ());
    for (size_t i = 0; i < back.writtenOver.spans.size (); ++i)
    {
        const auto &x = back.writtenOver.spans[i], &y = sent.writtenOver.spans[i];
        EXPECT_TRUE (x.start == y.start && x.beats == y.beats && x.root == y.root && x.quality == y.quality
            && x.bass == y.bass);
    }
    EXPECT_EQ (back.loopLengthBarsX100, sent.loopLengthBarsX100);
    EXPECT_EQ (back.sliceType, sent.sliceType);
    EXPECT_EQ (back.sliceGridDiv32, sent.sliceGridDiv32);
    EXPECT_EQ (back.transientAmount, sent.transientAmount);
    EXPECT_EQ (back.sliceManual, sent.sliceManual);
    EXPECT_EQ (back.seqLengthBarsX100, sent.seqLengthBarsX100);
    EXPECT_EQ (back.loopStartBarsX100, sent.loopStartBarsX100);
    EXPECT_EQ (back.loopFollowsRoll, sent.loopFollowsRoll);
    EXPECT_EQ (back.sampleBpm, sent.sampleBpm);
    EXPECT_EQ (back.bpmManual, sent.bpmManual);
    EXPECT_EQ (back.pitchSemitones, sent.pitchSemitones);
    EXPECT_EQ (back.detuneCents, sent.detuneCents);
    EXPECT_EQ (back.fadeInMs, sent.fadeInMs);
    EXPECT_EQ (back.fadeOutMs, sent.fadeOutMs);
    EXPECT_EQ (back.stems, sent.stems);
    EXPECT_EQ (back.gateOn, sent.gateOn);
    EXPECT_EQ (back.gateReleaseMs, sent.gateReleaseMs);
    EXPECT_EQ (back.volume, sent.volume);
    EXPECT_EQ (back.delaySend, sent.delaySend);
    EXPECT_EQ (back.reverbSend, sent.reverbSend);
    EXPECT_EQ (back.pan, mix.pan);
    EXPECT_EQ (back.mute, mix.mute);
    EXPECT_EQ (back.solo, mix.solo);
    EXPECT_EQ (back.cardView, mix.cardView);
    EXPECT_EQ (back.deckLaunch, mix.deckLaunch);
    EXPECT_EQ (back.deckLoop, mix.deckLoop);
    EXPECT_EQ (back.deckJump, mix.deckJump);
    EXPECT_EQ (back.keyLink, mix.keyLink);
    EXPECT_EQ (back.keyMaster, mix.keyMaster);
    for (size_t s = 0; s < 6; ++s)
    {
        EXPECT_EQ (back.fx[s].kind, mix.fx[s].kind) << s;
        EXPECT_EQ (back.fx[s].bypass, mix.fx[s].kind != 0 && mix.fx[s].bypass) << s;
        if (mix.fx[s].kind != 0)
        {
            EXPECT_EQ (back.fx[s].p, mix.fx[s].p) << s;
        }
    }
    EXPECT_EQ (back.sidechainAmount, sent.sidechainAmount);
    EXPECT_EQ (back.isSidechainSource, sent.isSidechainSource);
    EXPECT_EQ (back.eqHpFreq, sent.eqHpFreq);
    EXPECT_EQ (back.eqHpRes, sent.eqHpRes);
    EXPECT_EQ (back.eqLpFreq, sent.eqLpFreq);
    EXPECT_EQ (back.eqLpRes, sent.eqLpRes);
    EXPECT_EQ (back.eqMidFreq, sent.eqMidFreq);
    EXPECT_EQ (back.eqMidGainDb, sent.eqMidGainDb);
    EXPECT_EQ (back.eqLowGainDb, sent.eqLowGainDb);
    EXPECT_EQ (back.eqHighGainDb, sent.eqHighGainDb);
    EXPECT_EQ (back.drive, sent.drive);
    EXPECT_EQ (back.engine, sent.engine);
    EXPECT_EQ (back.pitchMode, sent.pitchMode);
    EXPECT_EQ (back.poly, sent.poly);
    EXPECT_EQ (back.sigBlock, sent.sigBlock);
    EXPECT_EQ (back.sigInterval, sent.sigInterval);
    EXPECT_EQ (back.sigTonality, sent.sigTonality);
    EXPECT_EQ (back.sigFormant, sent.sigFormant);
    EXPECT_EQ (back.sigFormantComp, sent.sigFormantComp);
    EXPECT_EQ (back.sigFormantBase, sent.sigFormantBase);
    EXPECT_EQ (back.bungeeHop, sent.bungeeHop);
    EXPECT_EQ (back.rbEngine, sent.rbEngine);
    EXPECT_EQ (back.rbWindow, sent.rbWindow);
    EXPECT_EQ (back.rbTransients, sent.rbTransients);
    EXPECT_EQ (back.rbDetector, sent.rbDetector);
    EXPECT_EQ (back.rbPhase, sent.rbPhase);
    EXPECT_EQ (back.rbPitchQuality, sent.rbPitchQuality);
    EXPECT_EQ (back.rbSmoothing, sent.rbSmoothing);
    EXPECT_EQ (back.rbStereoTog, sent.rbStereoTog);
    EXPECT_EQ (back.rbFormantOn, sent.rbFormantOn);
    EXPECT_EQ (back.rbFormantScale, sent.rbFormantScale);
    EXPECT_EQ (back.family, sent.family);
    EXPECT_EQ (back.instrument, sent.instrument);
    expectSameNotes (back.notes, sent.notes);
    expectSameNotes (back.fill, sent.fill);
}

TEST (ProjectPlayer, RandomPlayersRoundTripInBothForms)
{
    std::mt19937 rng (2024);
    for (int round = 0; round < 200; ++round)
    {
        const auto p = randomPlayer (rng);
        for (const bool full : { true, false })
        {
            SCOPED_TRACE (testing::Message () << "round " << round << (full ? " full" : " short"));
            expectSamePlayer (readPlayer (writePlayer (p, full)), p, full);
            if (HasFailure ())
                return;
        }
    }
}

TEST (ProjectPlayer, ARoundTripThroughTextKeepsTheRecord)
{
    std::mt19937 rng (99);
    for (int round = 0; round < 20; ++round)
    {
        const auto p = randomPlayer (rng);
        juce::var back;
        ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (writePlayer (p, true)), back));
        const auto q = readPlayer (back);
        EXPECT_EQ (q.samplePath, p.samplePath);
        EXPECT_EQ (q.mode, p.mode);
        EXPECT_NEAR (q.volume, p.volume, 1e-6f);
        EXPECT_EQ (q.kit.paths, p.kit.hasAnyPad () ? p.kit.paths : Player {}.kit.paths);
        EXPECT_EQ (q.notes.size (), p.notes.size ());
        EXPECT_EQ (q.fx[0].kind, p.fx[0].kind);
        EXPECT_TRUE (kobu::synth::samePreset (q.synth, p.synth));
    }
}

const kobu::projectfile::test::RandomValueShape playerShape {
    { "samplePath", "mode", "playMode", "stems", "kit", "paths", "volumes", "notes", "fill", "fx", "kind", "p",
        "roles", "fillRoles", "notes", "hand", "writtenOver", "spans", "synth", "arp", "sliceManual", "family",
        "instrument", "sliceGridDiv32", "sigBlock", "engine", "cardView", "loopLengthBarsX100", "volume", "muted" },
    { "COMP", "v1 rate=2", "kobu-synth 1", "", "-7", "true" }, -1000, 2000, 2000, 31, 12
};

void expectClampsHold (const Player& p)
{
    ASSERT_TRUE (p.mode >= 0 && p.mode <= 4);
    ASSERT_TRUE (p.family >= 0 && p.family <= 7);
    ASSERT_TRUE (p.instrument >= -1 && p.instrument <= 17);
    ASSERT_TRUE (p.sliceType >= 0 && p.sliceType <= 2);
    ASSERT_GE (p.sliceGridDiv32, 1);
    ASSERT_TRUE (p.engine >= 0 && p.engine <= 3);
    ASSERT_TRUE (p.sigBlock >= 0 && p.sigBlock <= 16384);
    ASSERT_TRUE (p.sigInterval >= 0 && p.sigInterval <= 4096);
    ASSERT_TRUE (p.stems >= 0 && p.stems <= 15);
    ASSERT_TRUE (p.cardView >= 0 && p.cardView <= 4);
    ASSERT_TRUE (p.deckLaunch >= 0 && p.deckLaunch <= 2 && p.deckLoop >= 0 && p.deckLoop <= 7);
    ASSERT_TRUE (p.deckJump >= 0 && p.deckJump <= 6);
    ASSERT_TRUE (p.loopSeat >= -6 && p.loopSeat <= 6 && p.loopSeatApplied >= -6 && p.loopSeatApplied <= 6);
    ASSERT_TRUE (p.kit.keySource >= 0 && p.kit.keySource <= 2);
    for (size_t i = 0; i < 8; ++i)
        ASSERT_TRUE (p.kit.volumes[i] >= 0.0f && p.kit.volumes[i] <= 1.5f && p.kit.drives[i] >= 0.0f
            && p.kit.drives[i] <= 1.0f);
    for (float f : { p.markerL, p.markerS, p.markerE, p.volume, p.pan, p.sampleBpm, p.pitchSemitones,
             p.eqHpFreq, p.drive, p.transientAmount, p.sigTonality, p.rbFormantScale })
        ASSERT_TRUE (std::isfinite (f));
    for (float s : p.sliceManual)
        ASSERT_TRUE (s >= 0.0f && s <= 1.0f);
    for (const auto& n : p.notes)
        ASSERT_TRUE (std::isfinite (n.start) && std::isfinite (n.length) && std::isfinite (n.velocity));
    for (const auto& slot : p.fx)
        ASSERT_TRUE (slot.kind >= 0 && slot.kind <= 7);
    ASSERT_LE (p.writtenOver.spans.size (), 4096u);
}

TEST (ProjectPlayerFuzz, RandomNestedAndTruncatedInputNeverBreaksTheReader)
{
    std::mt19937 rng (4242);
    const auto good = kobu::ai::writeJson (writePlayer (randomPlayer (rng), true)).toStdString ();
    for (int round = 0; round < 3000; ++round)
    {
        juce::var v;
        switch (round % 4)
        {
        case 0:
            v = randomValue (rng, 6, playerShape);
            break;
        case 1:
        {
            const auto text = good.substr (0, (size_t)rng () % (good.size () + 1));
            kobu::ai::parseJson (text.data (), text.size (), v);
            break;
        }
        case 2:
        {
            auto text = good;
            for (int k = 0; k < 8; ++k)
                text[(size_t)rng () % text.size ()] = "[]{}\",:-019eEtn"[rng () % 15];
            kobu::ai::parseJson (text.data (), text.size (), v);
            break;
        }
        default:
        {
            // Deep nesting under every kind of key, and a huge list.
            const int depth = (int)(rng () % 200);
            const std::string key
                = std::array<const char*, 5> { "kit", "notes", "fx", "roles", "writtenOver" }[rng () % 5];
            std::string text = "{\"" + key + "\": " + std::string ((size_t)depth, '[') + "1"
                + std::string ((size_t)depth, ']') + ", \"sliceManual\": [";
            for (int i = 0; i < 5000; ++i)
                text += i ? ",0.5" : "0.5";
            text += "]}";
            kobu::ai::parseJson (text.data (), text.size (), v);
        }
        }
        const auto p = readPlayer (v);
        expectClampsHold (p);
        if (HasFatalFailure ())
            return;
        readPlayer (writePlayer (p, round % 2 == 0));
    }
}
} // namespace
