#include "ProjectChordTrack.h"

#include "common/AiJson.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;
using kobu::projectfile::readChordSpan;
using kobu::projectfile::readChordTrack;
using kobu::projectfile::writeChordSpan;
using kobu::projectfile::writeChordTrack;

juce::var parsed (const char* text)
{
    juce::var v;
    EXPECT_TRUE (kobu::ai::parseJson (juce::String (text), v)) << text;
    return v;
}

ChordTrack sampleTrack ()
{
    ChordTrack t;
    t.beats = 16;
    t.key = { 9, 1, 0.75f, 3 };
    t.spans
        = { { 0, 4, 9, "m7", -1 }, { 4, 4, 5, "M7", 9 }, { 8, 8, -1, "", -1 }, { 12.5, 3.5, 7, "sus4", 2 } };
    return t;
}

void expectSameTrack (const ChordTrack& a, const ChordTrack& b)
{
    EXPECT_EQ (a.beats, b.beats);
    EXPECT_EQ (a.key.tonic, b.key.tonic);
    EXPECT_EQ (a.key.isMinor (), b.key.isMinor ());
    EXPECT_FLOAT_EQ (a.key.confidence, b.key.confidence);
    EXPECT_EQ (a.key.source, b.key.source);
    ASSERT_EQ (a.spans.size (), b.spans.size ());
    for (size_t i = 0; i < a.spans.size (); ++i)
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
    const auto track = sampleTrack ();
    const auto text = kobu::ai::writeJson (writeChordTrack (track));
    EXPECT_TRUE (text.contains ("\"spans\"")) << text;
    EXPECT_TRUE (text.contains ("\"q\"")) << text;
    juce::var back;
    ASSERT_TRUE (kobu::ai::parseJson (text, back));
    expectSameTrack (readChordTrack (back), track);

    ChordTrack major = track;
    major.key.minor = 0;
    expectSameTrack (readChordTrack (writeChordTrack (major)), major);

    const auto empty = writeChordTrack (ChordTrack {});
    auto* keys = empty.getDynamicObject ();
    ASSERT_NE (keys, nullptr);
    EXPECT_EQ (keys->getProperties ().size (), 3) << "beats, key and spans are always written";
    ASSERT_TRUE (empty["spans"].isArray ());
    EXPECT_EQ (empty["spans"].size (), 0);
}

TEST (ProjectChordTrack, KeyRecordIsReadIntoRange)
{
    struct Case
    {
        const char* key;
        int tonic, minor;
        float confidence;
        int source;
    };
    for (const auto c : { Case { "{}", -1, 1, 0.0f, 0 }, Case { R"({"tonic": 12})", -1, 1, 0.0f, 0 },
             Case { R"({"tonic": 4, "minor": false})", 4, 0, 0.0f, 0 },
             Case { R"({"minor": 0})", -1, 0, 0.0f, 0 }, Case { R"({"minor": "true"})", -1, 1, 0.0f, 0 },
             Case { R"({"confidence": 2.5})", -1, 1, 1.0f, 0 },
             Case { R"({"confidence": -1})", -1, 1, 0.0f, 0 }, Case { R"({"source": 9})", -1, 1, 0.0f, 3 },
             Case { R"({"source": -2})", -1, 1, 0.0f, 0 }, Case { R"({"tonic": 11.7})", 11, 1, 0.0f, 0 } })
    {
        const auto json = std::string (R"({"key": )") + c.key + "}";
        const auto t = readChordTrack (parsed (json.c_str ()));
        EXPECT_EQ (t.key.tonic, c.tonic) << c.key;
        EXPECT_EQ (t.key.minor, c.minor) << c.key;
        EXPECT_EQ (t.key.confidence, c.confidence) << c.key;
        EXPECT_EQ (t.key.source, c.source) << c.key;
    }
    const auto notAnObject = readChordTrack (parsed (R"({"key": [4, false]})"));
    EXPECT_EQ (notAnObject.key.tonic, -1);
    EXPECT_TRUE (notAnObject.key.isMinor ());
}

TEST (ProjectChordTrack, SpansAreReadIntoRange)
{
    struct Case
    {
        const char* span;
        double start, beats;
        int root;
        const char* quality;
        int bass;
    };
    for (const auto c : {
             Case { "{}", 0, 4, -1, "", -1 },
             Case { R"({"beats": 5000})", 0, 4096, -1, "", -1 },
             Case { R"({"start": -1})", 0, 4, -1, "", -1 },
             Case { R"({"start": -3, "beats": 5000, "root": 11, "q": "m9", "bass": -4})", 0, 4096, 11, "m9",
                 -1 },
             Case { R"({"root": 3.5, "q": "maj7", "bass": 0})", 0, 4, 3, "", 0 },
             Case { R"({"start": "2", "beats": null, "root": "4", "q": 7, "bass": 11.0})", 2, 4, 4, "", 11 },
             Case { R"({"root": 12, "bass": 1e300, "q": "m7"})", 0, 4, -1, "m7", -1 },
         })
    {
        const auto s = readChordSpan (parsed (c.span));
        EXPECT_EQ (s.start, c.start) << c.span;
        EXPECT_EQ (s.beats, c.beats) << c.span;
        EXPECT_EQ (s.root, c.root) << c.span;
        EXPECT_EQ (s.quality, c.quality) << c.span;
        EXPECT_EQ (s.bass, c.bass) << c.span;
    }
}

TEST (ProjectChordTrack, BassIsWrittenOnlyWhenThereIsOne)
{
    EXPECT_FALSE (writeChordSpan ({ 0, 4, 2, "m", -1 }).getDynamicObject ()->hasProperty ("bass"));
    const auto with = writeChordSpan ({ 0, 4, 2, "m", 0 });
    EXPECT_EQ ((int)with["bass"], 0);
    EXPECT_EQ (with.getDynamicObject ()->getProperties ().getName (4).toString (), "bass")
        << "bass comes last";
}

TEST (ProjectChordTrack, TheTrackSkipsWhatIsNotASpanAndReadsOtherKindsAsEmpty)
{
    const auto t = readChordTrack (parsed (R"({"beats": 99999, "spans": [3, {}, "x", [1], null]})"));
    EXPECT_EQ (t.beats, 4096.0);
    ASSERT_EQ (t.spans.size (), 1u);
    EXPECT_EQ (t.spans[0].beats, 4.0);

    for (const char* other : { R"("C minor")", "16", "[1, 2]", "null" })
    {
        const auto e = readChordTrack (parsed (other));
        EXPECT_EQ (e.beats, 0.0) << other;
        EXPECT_TRUE (e.spans.empty ()) << other;
        EXPECT_EQ (e.key.tonic, -1) << other;
        EXPECT_TRUE (e.key.isMinor ()) << other;
    }
}

TEST (ProjectChordTrack, SpanCountIsCapped)
{
    juce::Array<juce::var> spans;
    for (int i = 0; i < kobu::projectfile::kMaxChordSpans + 10; ++i)
        spans.add (juce::var (new juce::DynamicObject ()));
    auto* obj = new juce::DynamicObject ();
    obj->setProperty ("spans", spans);
    EXPECT_EQ (readChordTrack (juce::var (obj)).spans.size (), (size_t)kobu::projectfile::kMaxChordSpans);
}

TEST (ProjectChordTrack, RandomAndTruncatedTextNeverBreaksTheReader)
{
    const auto good = kobu::ai::writeJson (writeChordTrack (sampleTrack ())).toStdString ();
    std::mt19937 rng (1234);
    const std::string alphabet = "{}[]:,\"-0123456789.eE beatskeyspansrootqbassminortruefalsenull";
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        if (round % 4 == 0)
            text = good.substr (0, (size_t)rng () % (good.size () + 1));
        else if (round % 4 == 1)
        {
            text = good;
            for (int k = 0; k < 4; ++k)
                text[(size_t)rng () % text.size ()] = alphabet[(size_t)rng () % alphabet.size ()];
        }
        else if (round % 4 == 2)
            for (int k = (int)(rng () % 200); k > 0; --k)
                text += alphabet[(size_t)rng () % alphabet.size ()];
        else
        {
            const int depth = (int)(rng () % 100);
            text = R"({"spans": )" + std::string ((size_t)depth, '[') + "{}"
                + std::string ((size_t)depth, ']') + "}";
        }

        juce::var json;
        kobu::ai::parseJson (text.data (), text.size (), json);
        const auto t = readChordTrack (json);
        ASSERT_GE (t.beats, 0.0);
        ASSERT_LE (t.beats, 4096.0);
        ASSERT_GE (t.key.tonic, -1);
        ASSERT_LE (t.key.tonic, 11);
        ASSERT_TRUE (t.key.confidence >= 0.0f && t.key.confidence <= 1.0f);
        ASSERT_TRUE (t.key.source >= 0 && t.key.source <= 3);
        ASSERT_LE (t.spans.size (), (size_t)kobu::projectfile::kMaxChordSpans);
        for (const auto& s : t.spans)
        {
            ASSERT_TRUE (s.start >= 0.0 && s.start <= 4096.0);
            ASSERT_TRUE (s.beats >= 0.0 && s.beats <= 4096.0);
            ASSERT_TRUE (s.root >= -1 && s.root <= 11);
            ASSERT_TRUE (s.bass >= -1 && s.bass <= 11);
            ASSERT_TRUE (s.quality.empty () || kobu::harmony::isChordQuality (s.quality));
        }
    }
}
} // namespace
