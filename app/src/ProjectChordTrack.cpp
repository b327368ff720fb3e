#include "ProjectChordTrack.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kobu::projectfile
{
namespace
{
constexpr double kMaxBeats = 4096.0;

std::optional<double> finiteNumber (const juce::var& v)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return std::nullopt;
    const double d = (double) v;
    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

double limited (const juce::var& v, double lo, double hi, double fallback)
{
    const auto d = finiteNumber (v);
    return d ? std::clamp (*d, lo, hi) : fallback;
}

// A pitch class is kept only as a whole number 0..11; anything else is none.
int32_t pitchClassOrNone (const juce::var& v)
{
    const auto d = finiteNumber (v);
    if (! d || *d < 0.0 || *d > 11.0 || std::floor (*d) != *d)
        return -1;
    return (int32_t) *d;
}
} // namespace

juce::var writeChordTrack (const harmony::ChordTrack& track)
{
    auto* key = new juce::DynamicObject();
    key->setProperty ("tonic", track.key.tonic);
    key->setProperty ("minor", track.key.isMinor());
    key->setProperty ("confidence", (double) track.key.confidence);
    key->setProperty ("source", track.key.source);

    juce::Array<juce::var> spans;
    for (const auto& s : track.spans)
    {
        auto* span = new juce::DynamicObject();
        span->setProperty ("start", s.start);
        span->setProperty ("beats", s.beats);
        span->setProperty ("root", s.root);
        span->setProperty ("q", juce::String::fromUTF8 (s.quality.c_str()));
        span->setProperty ("bass", s.bass);
        spans.add (juce::var (span));
    }

    auto* out = new juce::DynamicObject();
    out->setProperty ("beats", track.beats);
    out->setProperty ("key", juce::var (key));
    out->setProperty ("spans", spans);
    return juce::var (out);
}

harmony::ChordSpan readChordSpan (const juce::var& json)
{
    harmony::ChordSpan s;
    s.start = limited (json["start"], 0.0, kMaxBeats, 0.0);
    s.beats = limited (json["beats"], 0.0, kMaxBeats, 4.0);
    s.root = pitchClassOrNone (json["root"]);
    s.bass = pitchClassOrNone (json["bass"]);
    const auto& q = json["q"];
    if (q.isString())
    {
        const auto text = q.toString().toStdString();
        if (harmony::isChordQuality (text))
            s.quality = text;
    }
    return s;
}

harmony::ChordTrack readChordTrack (const juce::var& json)
{
    harmony::ChordTrack track;
    track.beats = limited (json["beats"], 0.0, kMaxBeats, 0.0);

    const auto& key = json["key"];
    track.key.tonic = pitchClassOrNone (key["tonic"]);
    const auto& minor = key["minor"];
    track.key.minor = minor.isBool() ? (bool) minor : 1;
    track.key.confidence = (float) limited (key["confidence"], 0.0, 1.0, 0.0);
    track.key.source = (int32_t) limited (key["source"], 0.0, 3.0, 0.0);

    if (const auto* spans = json["spans"].getArray())
    {
        const int count = std::min (spans->size(), kMaxChordSpans);
        track.spans.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
            track.spans.push_back (readChordSpan (spans->getReference (i)));
    }
    return track;
}
} // namespace kobu::projectfile
