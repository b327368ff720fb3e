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

void writeChordSpan (ai::JsonSink& out, const harmony::ChordSpan& s)
{
    out.beginObject ();
    out.member ("start", s.start);
    out.member ("beats", s.beats);
    out.member ("root", s.root);
    out.textMember ("q", s.quality);
    if (s.bass >= 0)
        out.member ("bass", s.bass);
    out.end ();
}

juce::var writeChordSpan (const harmony::ChordSpan& s)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeChordSpan (out, s); });
}

void writeChordTrack (ai::JsonSink& out, const harmony::ChordTrack& track)
{
    out.beginObject ();
    out.member ("beats", track.beats);
    out.key ("key");
    out.beginObject ();
    out.member ("tonic", track.key.tonic);
    out.member ("minor", track.key.isMinor ());
    out.member ("confidence", track.key.confidence);
    out.member ("source", track.key.source);
    out.end ();
    out.key ("spans");
    out.beginArray ();
    for (const auto& s : track.spans)
        writeChordSpan (out, s);
    out.end ();
    out.end ();
}

juce::var writeChordTrack (const harmony::ChordTrack& track)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeChordTrack (out, track); });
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
