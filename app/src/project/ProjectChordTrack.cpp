#include "ProjectChordTrack.h"

#include "ProjectValues.h"

#include <algorithm>

namespace kobu::projectfile
{
namespace
{
constexpr double kMaxBeats = 4096.0;

// A pitch class is kept only within 0..11; anything else is none.
int32_t pitchClassOr (const juce::var& object, const char* key)
{
    const int pc = intOr (object, key, -1);
    return pc >= 0 && pc <= 11 ? pc : -1;
}

double beatsOr (const juce::var& object, const char* key, double fallback)
{
    return std::clamp (doubleOr (object, key, fallback), 0.0, kMaxBeats);
}
} // namespace

juce::var writeChordSpan (const harmony::ChordSpan& s)
{
    auto* span = new juce::DynamicObject ();
    span->setProperty ("start", s.start);
    span->setProperty ("beats", s.beats);
    span->setProperty ("root", s.root);
    span->setProperty ("q", juce::String::fromUTF8 (s.quality.c_str ()));
    if (s.bass >= 0)
        span->setProperty ("bass", s.bass);
    return juce::var (span);
}

juce::var writeChordTrack (const harmony::ChordTrack& track)
{
    auto* key = new juce::DynamicObject ();
    key->setProperty ("tonic", track.key.tonic);
    key->setProperty ("minor", track.key.isMinor ());
    key->setProperty ("confidence", (double)track.key.confidence);
    key->setProperty ("source", track.key.source);

    juce::Array<juce::var> spans;
    for (const auto& s : track.spans)
        spans.add (writeChordSpan (s));

    auto* out = new juce::DynamicObject ();
    out->setProperty ("beats", track.beats);
    out->setProperty ("key", juce::var (key));
    out->setProperty ("spans", spans);
    return juce::var (out);
}

harmony::ChordSpan readChordSpan (const juce::var& json)
{
    harmony::ChordSpan s;
    s.start = beatsOr (json, "start", 0.0);
    s.beats = beatsOr (json, "beats", 4.0);
    s.root = pitchClassOr (json, "root");
    s.bass = pitchClassOr (json, "bass");
    // The quality names a row of the chord table; anything else is none.
    if (const auto* q = memberOf (json, "q"); q != nullptr && q->isString ())
    {
        auto text = q->toString ().toStdString ();
        if (harmony::isChordQuality (text))
            s.quality = std::move (text);
    }
    return s;
}

harmony::ChordTrack readChordTrack (const juce::var& json)
{
    harmony::ChordTrack track;
    if (json.getDynamicObject () == nullptr)
        return track;
    track.beats = beatsOr (json, "beats", 0.0);

    if (const auto* key = memberOf (json, "key"); key != nullptr && key->getDynamicObject () != nullptr)
    {
        track.key.tonic = pitchClassOr (*key, "tonic");
        track.key.minor = boolOr (*key, "minor", true) ? 1 : 0;
        track.key.confidence = std::clamp (floatOr (*key, "confidence", 0.0f), 0.0f, 1.0f);
        track.key.source = std::clamp (intOr (*key, "source", 0), 0, 3);
    }

    if (const auto* spans = json["spans"].getArray ())
        for (const auto& element : *spans)
        {
            if ((int)track.spans.size () >= kMaxChordSpans)
                break;
            if (element.getDynamicObject () != nullptr)
                track.spans.push_back (readChordSpan (element));
        }
    return track;
}
} // namespace kobu::projectfile
