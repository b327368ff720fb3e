#include "ProjectRecords.h"

#include "ProjectValues.h"
#include "kobu/fx/Rack.h"

#include <algorithm>
#include <cmath>

namespace kobu::projectfile
{
namespace
{
constexpr int kSlots = 6;
constexpr int kParams = 8;
constexpr int kLastKind = FxTune;
constexpr int kLastDegreeKind = (int)harmony::DegreeKind::Passing;
constexpr double kMaxBeats = 4096.0;

int kindNamed (const juce::String& name)
{
    if (name.isEmpty ())
        return FxNone;
    for (int kind = FxComp; kind <= kLastKind; ++kind)
        if (name == fxKindName (kind))
            return kind;
    return FxNone;
}

bool isJsonNumber (const juce::var& v) { return v.isInt () || v.isInt64 () || v.isDouble (); }
} // namespace

bool holdsAnEffect (const InsertSlots& slots)
{
    return std::any_of (slots.begin (), slots.end (), [] (const auto& s) { return s.kind != FxNone; });
}

void writeFxRack (ai::JsonSink& out, const InsertSlots& slots)
{
    out.beginArray ();
    for (const auto& s : slots)
    {
        out.beginObject ();
        out.textMember ("kind", s.kind == FxNone ? "" : fxKindName (s.kind));
        out.member ("bypass", s.bypass);
        out.key ("p");
        out.beginArray ();
        for (float v : s.p)
            out.value (v);
        out.end ();
        out.end ();
    }
    out.end ();
}

juce::var writeFxRack (const InsertSlots& slots)
{
    if (!holdsAnEffect (slots))
        return {};
    return ai::buildJson ([&] (ai::JsonSink& out) { writeFxRack (out, slots); });
}

void readFxRack (const juce::var& fx, InsertSlots& slots)
{
    const auto* elements = fx.getArray ();
    if (elements == nullptr)
        return;
    const int n = std::min (elements->size (), kSlots);
    for (int i = 0; i < n; ++i)
    {
        const auto& e = elements->getReference (i);
        auto& slot = slots[(size_t)i];
        slot = {};
        const auto* kind = memberOf (e, "kind");
        slot.kind = kind != nullptr ? kindNamed (kind->toString ()) : FxNone;
        if (slot.kind == FxNone)
            continue;
        slot.bypass = boolOr (e, "bypass", false);
        const auto specs = fxParamSpecs (slot.kind);
        for (int k = 0; k < std::min (specs.count, kParams); ++k)
            slot.p[(size_t)k] = specs.specs[k].def;
        if (const auto* p = e["p"].getArray ())
            for (int k = 0; k < std::min (p->size (), kParams); ++k)
            {
                const auto& entry = p->getReference (k);
                if (!isJsonNumber (entry))
                    continue;
                const auto v = (float)(double)entry;
                if (std::isfinite (v))
                    slot.p[(size_t)k] = v;
            }
    }
}

void writePart (ai::JsonSink& out, const harmony::DegreePart& part)
{
    out.beginObject ();
    out.member ("beats", part.lengthBeats);
    out.member ("clean", part.ok);
    if (part.anchor)
        out.member ("hand", *part.anchor);
    out.key ("notes");
    out.beginArray ();
    for (const auto& n : part.notes)
    {
        out.beginArray ();
        out.value (n.start);
        out.value (n.length);
        out.value (n.velocity);
        out.value ((int)n.kind);
        out.value (n.degree);
        out.value (n.octave);
        out.value (n.shift);
        out.value (n.follows ? 1 : 0);
        out.end ();
    }
    out.end ();
    if (part.melody)
        out.member ("melody", true);
    out.end ();
}

juce::var writePart (const harmony::DegreePart& part)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writePart (out, part); });
}

harmony::DegreePart readPart (const juce::var& value)
{
    harmony::DegreePart part;
    if (value.getDynamicObject () == nullptr)
        return part;
    part.lengthBeats = std::clamp (doubleOr (value, "beats", 0.0), 0.0, kMaxBeats);
    part.ok = boolOr (value, "clean", true);
    if (value.getDynamicObject ()->hasProperty ("hand"))
        part.anchor = std::clamp (intOr (value, "hand", 0), -48, 48);
    part.melody = boolOr (value, "melody", false); // absent before parts were marked

    const auto* notes = value["notes"].getArray ();
    if (notes == nullptr)
        return part;
    for (const auto& element : *notes)
    {
        const auto* a = element.getArray ();
        if (a == nullptr || a->size () < 8)
            continue;
        const int kind = intOf (a->getReference (3), -1);
        if (kind < 0 || kind > kLastDegreeKind)
            continue;
        harmony::DegreeNote n;
        n.start = clampedValue (a->getReference (0), "roles start", n.start, 0.0, kMaxBeats);
        n.length = clampedValue (a->getReference (1), "roles len", n.length, 0.0, kMaxBeats);
        n.velocity = (float)std::clamp (numberOf (a->getReference (2)).value_or (n.velocity), 0.0, 1.0);
        n.kind = (harmony::DegreeKind)kind;
        n.degree = std::clamp (intOf (a->getReference (4), n.degree), -48, 48);
        n.octave = std::clamp (intOf (a->getReference (5), n.octave), -4, 4);
        n.shift = std::clamp (intOf (a->getReference (6), n.shift), -1, 1);
        n.follows = std::trunc (numberOf (a->getReference (7)).value_or (0.0)) != 0.0;
        part.notes.push_back (n);
    }
    return part;
}
} // namespace kobu::projectfile
