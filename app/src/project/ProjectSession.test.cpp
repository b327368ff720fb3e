#include "ProjectSession.h"
#include "ProjectTesting.h"

#include "ProjectPlayer.h"
#include "common/AiJson.h"
#include "kobu/PlayerState.h"
#include "kobu/analysis/GrooveFile.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::SessionData;
using kobu::projectfile::readSession;
using kobu::projectfile::writeSession;
using kobu::projectfile::test::has;
using kobu::projectfile::test::keysOf;
using kobu::projectfile::test::parsed;
using kobu::projectfile::test::randomValue;

SessionData read (const std::string& text) { return kobu::projectfile::test::readSessionText (text); }

TEST (ProjectSession, KeysAreWrittenInOrderAndOnlyWhenTheyHoldSomething)
{
    const std::vector<std::string> always { "version", "bpm", "root", "writtenRoot", "minor", "mode",
        "masterVolume", "filterPos", "filterRes", "delayTimeNorm", "delaySync", "delayFeel", "delayFeedback",
        "delayPingPong", "delayReturn", "delayDrive", "delayWow", "delayColour", "reverbSize", "reverbDecay",
        "reverbDamp", "reverbReturn", "reverbPreDelayMs", "reverbWidth", "reverbColour", "sidechainOn",
        "scThresholdDb", "scRatio", "scAttackMs", "scReleaseMs", "clipOn", "clipDriveDb", "clipCeilingDb",
        "clipSoft", "compOn", "compThresholdDb", "compRatio", "compAttackMs", "compReleaseMs", "compMakeupDb",
        "compMix", "limitOn", "limitCeilingDb", "limitReleaseMs", "players" };
    EXPECT_EQ (keysOf (writeSession (SessionData {}, true)), always);

    SessionData s;
    s.keyAuto = true;
    s.limitGainDb = 4.5f;
    s.bandGroove = kobu::groove::Groove {};
    s.bandGroove->bpm = 118.0;
    auto keys = keysOf (writeSession (s, true));
    auto expected = always;
    expected.insert (expected.begin () + 6, { "keyAuto", "bandGroove" });
    expected.insert (std::find (expected.begin (), expected.end (), "limitReleaseMs"), "limitGainDb");
    EXPECT_EQ (keys, expected) << "the limiter reads ceiling, gain, release";
}

TEST (ProjectSession, ReaderRules)
{
    struct Case
    {
        const char* json;
        std::function<double (const SessionData&)> field;
        double expected;
    };
    const std::vector<Case> cases {
        { "{}", [] (const SessionData& s) { return s.version; }, 0 },
        { R"({"version": -1})", [] (const SessionData& s) { return s.version; }, -1 },
        { R"({"version": 1})", [] (const SessionData& s) { return s.version; }, 1 },
        { R"({"minor": true})", [] (const SessionData& s) { return s.mode; }, 0 },
        { R"({"minor": false})", [] (const SessionData& s) { return s.mode; }, 1 },
        { "{}", [] (const SessionData& s) { return s.mode; }, 1 },
        { R"({"minor": true, "mode": 3})", [] (const SessionData& s) { return s.mode; }, 3 },
        { R"({"mode": 9})", [] (const SessionData& s) { return s.mode; }, 4 },
        { R"({"mode": -2})", [] (const SessionData& s) { return s.mode; }, 0 },
        { R"({"limitGainDb": 20})", [] (const SessionData& s) { return s.limitGainDb; }, 12 },
        { R"({"limitGainDb": -3})", [] (const SessionData& s) { return s.limitGainDb; }, 0 },
        { R"({"limitGainDb": 6.5})", [] (const SessionData& s) { return s.limitGainDb; }, 6.5 },
        { R"({"root": 30})", [] (const SessionData& s) { return s.root; }, 0 },
        { R"({"root": -1})", [] (const SessionData& s) { return s.root; }, 0 },
        { R"({"root": 11})", [] (const SessionData& s) { return s.root; }, 11 },
        { R"({"writtenRoot": 12})", [] (const SessionData& s) { return s.writtenRoot; }, -1 },
        { R"({"writtenRoot": 4})", [] (const SessionData& s) { return s.writtenRoot; }, 4 },
        { R"({"bpm": 1e999})", [] (const SessionData& s) { return s.bpm; }, 124 },
        { R"({"bpm": 97.5})", [] (const SessionData& s) { return s.bpm; }, 97.5 },
        { R"({"masterVolume": "inf"})", [] (const SessionData& s) { return s.masterVolume; }, 0.85f },
        { R"({"keyAuto": true})", [] (const SessionData& s) { return s.keyAuto; }, 1 },
        { R"({"players": []})", [] (const SessionData& s) { return (double)s.players.size (); }, 0 },
        { R"({"players": [{}, 5, "x", null]})",
            [] (const SessionData& s) { return (double)s.players.size (); }, 4 },
        { R"({"bandGroove": ""})", [] (const SessionData& s) { return s.bandGroove.has_value (); }, 0 },
        { R"({"bandGroove": "not a groove"})",
            [] (const SessionData& s) { return s.bandGroove.has_value (); }, 0 },
        { R"({"delayColour": 3, "reverbColour": {"bell2Db": -2}})",
            [] (const SessionData& s) { return s.delayColour.lpHz + s.reverbColour.bell2Db; }, 20000 - 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.field (read (c.json)), c.expected) << c.json;

    // {} is a default session of version 0, and so it is written back.
    EXPECT_EQ ((int)writeSession (read ("{}"), true)["version"], 0);

    std::string thirty = R"({"players": [)";
    for (int i = 0; i < 30; ++i)
        thirty += std::string (i ? "," : "") + R"({"volume": 0.5})";
    const auto many = read (thirty + "]}");
    ASSERT_EQ (many.players.size (), 30u);
    EXPECT_EQ (many.players[29].volume, 0.5f);

    for (const char* other : { "[]", "\"session\"", "3", "null" })
    {
        const auto d = read (other);
        EXPECT_EQ (d.version, 0) << other;
        EXPECT_EQ (d.bpm, 124.0) << other;
        EXPECT_TRUE (d.players.empty ()) << other;
    }
}

TEST (ProjectSession, LimiterGainIsZeroWhenMissingWhateverTheSessionHeld)
{
    SessionData s;
    s.limitGainDb = 7.0f;
    juce::String error;
    ASSERT_TRUE (readSession (parsed (R"({"bpm": 100})"), s, error));
    EXPECT_EQ (s.limitGainDb, 0.0f);
    EXPECT_FALSE (has (writeSession (s, true), "limitGainDb"));
}

TEST (ProjectSession, ANewerVersionIsRefusedAndLeavesTheSessionAlone)
{
    for (const char* json :
        { R"({"version": 2, "bpm": 90})", R"({"version": 1e300})", R"({"version": "7"})" })
    {
        SessionData s;
        s.bpm = 133.0;
        s.players.resize (3);
        juce::String error;
        EXPECT_FALSE (readSession (parsed (json), s, error)) << json;
        EXPECT_EQ (error, "this project was saved by a newer version of Kobu Studio");
        EXPECT_EQ (s.bpm, 133.0);
        EXPECT_EQ (s.players.size (), 3u);
    }
}

TEST (ProjectSession, ASessionRoundTripsThroughText)
{
    SessionData s;
    s.version = 1;
    s.bpm = 87.25;
    s.root = 9;
    s.writtenRoot = 2;
    s.minor = true;
    s.mode = 3;
    s.keyAuto = true;
    kobu::groove::Groove g;
    g.bpm = 121.5;
    g.bars = 2;
    g.swing16 = 58.0;
    g.offset[6] = 0.125f;
    g.hits[0] = 2;
    s.bandGroove = g;
    s.masterVolume = 0.5f;
    s.filterPos = -0.25f;
    s.delayFeel = 2;
    s.delayPingPong = true;
    s.delayColour = { 100, 9000, 500, 3, 2500, -1.5f };
    s.reverbColour.bell1Db = 6.0f;
    s.sidechainOn = false;
    s.clipOn = s.compOn = true;
    s.compRatio = 6.0f;
    s.limitOn = false;
    s.limitCeilingDb = -1.0f;
    s.limitGainDb = 3.0f;
    s.limitReleaseMs = 300.0f;
    s.players.resize (24);
    s.players[5].mode = kobu::ModeKit;
    s.players[5].kit.paths[0] = "/kits/kick.wav";
    s.players[7].pan = -0.5f;

    for (const bool full : { true, false })
    {
        juce::var text;
        ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (writeSession (s, full)), text));
        SessionData back;
        juce::String error;
        ASSERT_TRUE (readSession (text, back, error));
        EXPECT_EQ (back.version, 1);
        EXPECT_EQ (back.bpm, 87.25);
        EXPECT_EQ (back.root, 9);
        EXPECT_EQ (back.writtenRoot, 2);
        EXPECT_TRUE (back.minor);
        EXPECT_EQ (back.mode, 3);
        EXPECT_TRUE (back.keyAuto);
        ASSERT_TRUE (back.bandGroove.has_value ());
        EXPECT_EQ (back.bandGroove->bpm, 121.5);
        EXPECT_EQ (back.bandGroove->swing16, 58.0);
        EXPECT_EQ (back.bandGroove->hits[0], 2);
        EXPECT_EQ (back.masterVolume, 0.5f);
        EXPECT_EQ (back.filterPos, -0.25f);
        EXPECT_EQ (back.delayFeel, 2);
        EXPECT_TRUE (back.delayPingPong);
        EXPECT_EQ (back.delayColour, s.delayColour);
        EXPECT_EQ (back.reverbColour, s.reverbColour);
        EXPECT_FALSE (back.sidechainOn);
        EXPECT_TRUE (back.clipOn && back.compOn);
        EXPECT_EQ (back.compRatio, 6.0f);
        EXPECT_FALSE (back.limitOn);
        EXPECT_EQ (back.limitCeilingDb, -1.0f);
        EXPECT_EQ (back.limitGainDb, 3.0f);
        EXPECT_EQ (back.limitReleaseMs, 300.0f);
        ASSERT_EQ (back.players.size (), 24u);
        EXPECT_EQ (back.players[5].mode, kobu::ModeKit);
        EXPECT_EQ (back.players[5].kit.paths[0], "/kits/kick.wav");
        EXPECT_EQ (back.players[7].pan, full ? -0.5f : 0.0f) << "the short form leaves the channel out";
    }
}

const kobu::projectfile::test::RandomValueShape sessionShape {
    { "version", "bpm", "root", "writtenRoot", "minor", "mode", "bandGroove", "players", "delayColour",
        "limitGainDb", "masterVolume", "kit", "notes" },
    { "", "{\"kind\":\"kobu-groove\"}", "1", "x" }, -20, 40, 2000, 31, 10
};

TEST (ProjectSessionFuzz, RandomTruncatedAndNestedInputNeverBreaksTheReader)
{
    std::mt19937 rng (5150);
    SessionData full;
    full.players.resize (3);
    full.bandGroove = kobu::groove::Groove {};
    const auto good = kobu::ai::writeJson (writeSession (full, true)).toStdString ();
    for (int round = 0; round < 1500; ++round)
    {
        juce::var v;
        if (round % 50 == 49)
        {
            // A long list of records and a value nested as deep as a text may go.
            std::string text = R"({"players": [)";
            for (int i = 0; i < 3000; ++i)
                text += (i ? "," : "") + std::string (R"({"notes": [5, 5], "kit": {"paths": ["a"]}})");
            const auto depth = (size_t)(rng () % 60);
            text += "], \"bpm\": " + std::string (depth, '[') + "1" + std::string (depth, ']') + "}";
            ASSERT_TRUE (kobu::ai::parseJson (text.data (), text.size (), v));
        }
        else if (round % 3 == 0)
            v = randomValue (rng, 5, sessionShape);
        else
        {
            auto text = good.substr (0, (size_t)rng () % (good.size () + 1));
            if (round % 3 == 2 && !text.empty ())
                for (int k = 0; k < 6; ++k)
                    text[(size_t)rng () % text.size ()] = "[]{}\",:-019eE"[rng () % 13];
            kobu::ai::parseJson (text.data (), text.size (), v);
        }
        SessionData s;
        juce::String error;
        if (readSession (v, s, error))
        {
            ASSERT_TRUE (s.root >= 0 && s.root <= 11);
            ASSERT_TRUE (s.writtenRoot >= -1 && s.writtenRoot <= 11);
            ASSERT_TRUE (s.mode >= 0 && s.mode <= 4);
            ASSERT_TRUE (s.limitGainDb >= 0.0f && s.limitGainDb <= 12.0f);
            ASSERT_TRUE (std::isfinite (s.bpm) && std::isfinite (s.masterVolume)
                && std::isfinite (s.delayColour.lpHz));
            ASSERT_LE (s.version, 1);
        }
        else
            ASSERT_FALSE (error.isEmpty ());
    }
}
} // namespace
