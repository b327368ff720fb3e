#include "ProjectChordTrack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;
using kobu::projectfile::readChordTrack;
using kobu::projectfile::writeChordTrack;

ChordTrack sampleTrack()
{
    ChordTrack t;
    t.beats = 16;
    t.key = { 9, 1, 0.75f, 3 };
    t.spans = { { 0, 4, 9, "m7", -1 }, { 4, 4, 5, "M7", 9 }, { 8, 8, -1, "", -1 }, { 12.5, 3.5, 7, "sus4", 2 } };
    return t;
}

void expectSameTrack (const ChordTrack& a, const ChordTrack& b)
{
    EXPECT_EQ (a.beats, b.beats);
    EXPECT_EQ (a.key.tonic, b.key.tonic);
    EXPECT_EQ (a.key.isMinor(), b.key.isMinor());
    EXPECT_FLOAT_EQ (a.key.confidence, b.key.confidence);
    EXPECT_EQ (a.key.source, b.key.source);
    ASSERT_EQ (a.spans.size(), b.spans.size());
    for (size_t i = 0; i < a.spans.size(); ++i)
    {
        EXPECT_EQ (a.spans[i].start, b.spans[i].start) << i;
        EXPECT_EQ (a.spans[i].beats, b.spans[i].beats) << i;
        EXPECT_EQ (a.spans[i].root, b.spans[i].root) << i;
        EXPECT_EQ (a.spans[i].quality, b.spans[i].quality) << i;
        EXPECT_EQ (a.spans[i].bass, b.spans[i].bass) << i;
    }
}

TEST (ProjectChordTrack, RoundTripThroughJsonText)
{
    const auto track = sampleTrack();
    const auto text = juce::JSON::toString (writeChordTrack (track), true, 15);
    EXPECT_TRUE (text.contains ("\"spans\"")) << text;
    EXPECT_TRUE (text.contains ("\"q\"")) << text;
    expectSameTrack (readChordTrack (juce::JSON::parse (text)), track);

    ChordTrack major = track;
    major.key.minor = 0;
    expectSameTrack (readChordTrack (writeChordTrack (major)), major);
}

TEST (ProjectChordTrack, ReadsEditedValuesIntoRange)
{
    const auto json = juce::JSON::parse (R"({
        "beats": 99999,
        "key": {"tonic": 12, "confidence": 7, "source": -2},
        "spans": [
            {"start": -3, "beats": 5000, "root": 11, "q": "m9", "bass": -4},
            {"root": 3.5, "q": "maj7", "bass": 0},
            {"start": "2", "beats": null, "root": "4", "q": 7, "bass": 11.0},
            7
        ]})");
    const auto t = readChordTrack (json);
    EXPECT_EQ (t.beats, 4096.0);
    EXPECT_EQ (t.key.tonic, -1);
    EXPECT_EQ (t.key.minor, 1) << "minor when missing";
    EXPECT_EQ (t.key.confidence, 1.0f);
    EXPECT_EQ (t.key.source, 0);
    ASSERT_EQ (t.spans.size(), 4u);
    EXPECT_EQ (t.spans[0].start, 0.0);
    EXPECT_EQ (t.spans[0].beats, 4096.0);
    EXPECT_EQ (t.spans[0].root, 11);
    EXPECT_EQ (t.spans[0].quality, "m9");
    EXPECT_EQ (t.spans[0].bass, -1);
    EXPECT_EQ (t.spans[1].start, 0.0);
    EXPECT_EQ (t.spans[1].beats, 4.0) << "4 beats when missing";
    EXPECT_EQ (t.spans[1].root, -1);
    EXPECT_EQ (t.spans[1].quality, "") << "a quality not in the table is none";
    EXPECT_EQ (t.spans[1].bass, 0);
    EXPECT_EQ (t.spans[2].start, 0.0);
    EXPECT_EQ (t.spans[2].beats, 4.0);
    EXPECT_EQ (t.spans[2].root, -1);
    EXPECT_EQ (t.spans[2].quality, "");
    EXPECT_EQ (t.spans[2].bass, 11);
    EXPECT_EQ (t.spans[3].beats, 4.0) << "a span that is no object reads as the default span";
    EXPECT_EQ (t.spans[3].root, -1);
}

TEST (ProjectChordTrack, MinorIsReadOnlyFromABoolean)
{
    EXPECT_EQ (readChordTrack (juce::JSON::parse (R"({"key": {"minor": false}})")).key.minor, 0);
    EXPECT_EQ (readChordTrack (juce::JSON::parse (R"({"key": {"minor": true}})")).key.minor, 1);
    EXPECT_EQ (readChordTrack (juce::JSON::parse (R"({"key": {"minor": 0}})")).key.minor, 1);
    const auto empty = readChordTrack (juce::var());
    EXPECT_EQ (empty.beats, 0.0);
    EXPECT_TRUE (empty.spans.empty());
    EXPECT_EQ (empty.key.tonic, -1);
}

TEST (ProjectChordTrack, SpanCountIsCapped)
{
    juce::Array<juce::var> spans;
    for (int i = 0; i < kobu::projectfile::kMaxChordSpans + 10; ++i)
        spans.add (juce::var (new juce::DynamicObject()));
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("spans", spans);
    EXPECT_EQ (readChordTrack (juce::var (obj)).spans.size(), (size_t) kobu::projectfile::kMaxChordSpans);
}

TEST (ProjectChordTrack, RandomAndTruncatedTextNeverBreaksTheReader)
{
    const auto good = juce::JSON::toString (writeChordTrack (sampleTrack()), true, 15).toStdString();
    std::mt19937 rng (1234);
    const std::string alphabet = "{}[]:,\"-0123456789.eE beatskeyspansrootqbassminortruefalsenull";
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        if (round % 3 == 0)
            text = good.substr (0, (size_t) rng() % (good.size() + 1));
        else if (round % 3 == 1)
        {
            text = good;
            for (int k = 0; k < 4; ++k)
                text[(size_t) rng() % text.size()] = alphabet[(size_t) rng() % alphabet.size()];
        }
        else
            for (int k = (int) (rng() % 200); k > 0; --k)
                text += alphabet[(size_t) rng() % alphabet.size()];

        const auto t = readChordTrack (juce::JSON::parse (juce::String::fromUTF8 (text.c_str())));
        ASSERT_GE (t.beats, 0.0);
        ASSERT_LE (t.beats, 4096.0);
        ASSERT_GE (t.key.tonic, -1);
        ASSERT_LE (t.key.tonic, 11);
        ASSERT_LE (t.spans.size(), (size_t) kobu::projectfile::kMaxChordSpans);
        for (const auto& s : t.spans)
        {
            ASSERT_TRUE (s.root >= -1 && s.root <= 11);
            ASSERT_TRUE (s.bass >= -1 && s.bass <= 11);
            ASSERT_TRUE (s.quality.empty() || kobu::harmony::isChordQuality (s.quality));
        }
    }
}
} // namespace
