#include "ProjectValues.h"

#include "kobu/Diagnostics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace kobu::projectfile
{
namespace
{
// The pooled name of a key literal, remembered by the literal's address (a
// second copy of the same text only makes a second entry for the same name):
// the framework's pool is searched behind a lock on every lookup.
const juce::Identifier& nameOf (const char* key)
{
    thread_local std::unordered_map<const char*, juce::Identifier> names;
    auto found = names.find (key);
    if (found == names.end ())
        found = names.emplace (key, juce::Identifier (key)).first;
    return found->second;
}
} // namespace

const juce::var* memberOf (const juce::var& object, const char* key)
{
    auto* o = object.getDynamicObject ();
    if (o == nullptr)
        return nullptr;
    const auto& members = std::as_const (o->getProperties ());
    const auto* v = members.getVarPointer (nameOf (key));
    return v == nullptr || v->isVoid () || v->isUndefined () ? nullptr : v;
}

std::optional<double> numberOf (const juce::var& value)
{
    double d = 0.0;
    if (value.isInt ())
        d = (int)value;
    else if (value.isInt64 ())
        d = (double)(juce::int64)value;
    else if (value.isDouble ())
        d = (double)value;
    else if (value.isBool ())
        d = (bool)value ? 1.0 : 0.0;
    else if (value.isString ())
    {
        // Only text that is a number as a whole: "7" reads 7, "x" or "7x" nothing.
        const auto text = value.toString ().trim ().toStdString ();
        const auto* end = text.data () + text.size ();
        const auto r = std::from_chars (text.data (), end, d);
        if (text.empty () || r.ec != std::errc () || r.ptr != end)
            return std::nullopt;
    }
    else
        return std::nullopt;
    if (!std::isfinite (d))
        return std::nullopt;
    return d;
}

int intOf (const juce::var& value, int fallback)
{
    // The framework's own conversion is undefined outside the int range.
    const auto d = numberOf (value);
    if (!d
        || !(*d > (double)std::numeric_limits<int>::min () - 1.0
            && *d < (double)std::numeric_limits<int>::max () + 1.0))
        return fallback;
    return (int)std::trunc (*d);
}

namespace
{
thread_local RangeNotes* notesHere = nullptr;

juce::String numberText (double d)
{
    return d == std::trunc (d) && std::abs (d) < 1e15 ? juce::String ((juce::int64)d) : juce::String (d);
}

juce::String rangeText (double lo, double hi) { return "is outside " + numberText (lo) + ".." + numberText (hi); }

/** The member's number, truncated for an integer key, brought into lo..hi;
    outside, `outside` gives what is read. Nothing said for a missing key. */
template <typename T, typename Outside>
T ranged (const juce::var* v, const char* key, T fallback, double lo, double hi, bool whole, Outside&& outside)
{
    if (v == nullptr)
        return fallback;
    const auto d = numberOf (*v);
    if (!d)
    {
        RangeNotes::note (key, v->toString (), "is not a number", numberText ((double)fallback));
        return fallback;
    }
    const double n = whole ? std::trunc (*d) : *d;
    if (n >= lo && n <= hi)
        return (T)n;
    const T read = outside (n);
    RangeNotes::note (key, numberText (*d), rangeText (lo, hi), numberText ((double)read));
    return read;
}
} // namespace

RangeNotes::RangeNotes ()
    : outer (notesHere)
{
    notesHere = this;
}

RangeNotes::~RangeNotes ()
{
    notesHere = outer;
    for (const auto& e : entries)
        diagLog (e.more == 0 ? e.line
                             : e.line + " (and " + juce::String (e.more) + " more values of \"" + e.key + "\")");
}

void RangeNotes::note (const char* key, const juce::String& stored, const juce::String& why, const juce::String& readAs)
{
    auto* here = notesHere;
    if (here != nullptr)
        for (auto& e : here->entries)
            if (e.key == key)
            {
                ++e.more;
                return;
            }
    // Cut: the text came from outside and may be as long as the file.
    const auto line = "project: \"" + juce::String (key) + "\" " + stored.substring (0, 40) + " " + why + ", read as "
        + readAs;
    if (here == nullptr)
        diagLog (line);
    else
        here->entries.push_back ({ key, line, 0 });
}

int clampedOr (const juce::var& object, const char* key, int fallback, int lo, int hi)
{
    return ranged<int> (memberOf (object, key), key, fallback, lo, hi, true, [lo, hi] (double n) { return n < lo ? lo : hi; });
}

double clampedOr (const juce::var& object, const char* key, double fallback, double lo, double hi)
{
    return ranged<double> (memberOf (object, key), key, fallback, lo, hi, false, [lo, hi] (double n) { return n < lo ? lo : hi; });
}

double clampedValue (const juce::var& value, const char* field, double fallback, double lo, double hi)
{
    return ranged<double> (value.isVoid () ? nullptr : &value, field, fallback, lo, hi, false,
        [lo, hi] (double n) { return n < lo ? lo : hi; });
}

float clampedOr (const juce::var& object, const char* key, float fallback, float lo, float hi)
{
    return ranged<float> (memberOf (object, key), key, fallback, lo, hi, false, [lo, hi] (double n) { return n < lo ? lo : hi; });
}

int inRangeOr (const juce::var& object, const char* key, int fallback, int lo, int hi)
{
    return ranged<int> (memberOf (object, key), key, fallback, lo, hi, true, [fallback] (double) { return fallback; });
}

std::string textOr (const juce::var& object, const char* key, const std::string& fallback)
{
    const auto* v = memberOf (object, key);
    return v != nullptr ? textOf (*v) : fallback;
}

bool boolOf (const juce::var& value, bool fallback)
{
    if (value.isString () && value.toString ().trim ().equalsIgnoreCase ("true"))
        return true;
    const auto d = numberOf (value);
    if (!d)
        return fallback;
    return value.isString () ? std::trunc (*d) != 0.0 : *d != 0.0;
}

std::string textOf (const juce::var& value)
{
    if (value.isString () || value.isInt () || value.isInt64 () || value.isDouble () || value.isBool ())
        return value.toString ().toStdString ();
    return {};
}

bool boolOr (const juce::var& object, const char* key, bool fallback)
{
    const auto* v = memberOf (object, key);
    return v != nullptr ? boolOf (*v, fallback) : fallback;
}

int intOr (const juce::var& object, const char* key, int fallback)
{
    const auto* v = memberOf (object, key);
    return v != nullptr ? intOf (*v, fallback) : fallback;
}

double doubleOr (const juce::var& object, const char* key, double fallback)
{
    const auto* v = memberOf (object, key);
    if (v == nullptr)
        return fallback;
    return numberOf (*v).value_or (fallback);
}

float floatOr (const juce::var& object, const char* key, float fallback)
{
    const auto* v = memberOf (object, key);
    if (v == nullptr)
        return fallback;
    const auto d = numberOf (*v);
    if (!d)
        return fallback;
    const auto f = (float)*d;
    return std::isfinite (f) ? f : fallback;
}

void writeColour (ai::JsonSink& out, const dsp::ColourEqSettings& c)
{
    out.beginObject ();
    out.member ("hpHz", c.hpHz);
    out.member ("lpHz", c.lpHz);
    out.member ("bell1Hz", c.bell1Hz);
    out.member ("bell1Db", c.bell1Db);
    out.member ("bell2Hz", c.bell2Hz);
    out.member ("bell2Db", c.bell2Db);
    out.end ();
}

juce::var writeColour (const dsp::ColourEqSettings& c)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeColour (out, c); });
}

dsp::ColourEqSettings readColour (const juce::var& value, const dsp::ColourEqSettings& current)
{
    if (value.getDynamicObject () == nullptr)
        return current;
    dsp::ColourEqSettings c;
    c.hpHz = floatOr (value, "hpHz", current.hpHz);
    c.lpHz = floatOr (value, "lpHz", current.lpHz);
    c.bell1Hz = floatOr (value, "bell1Hz", current.bell1Hz);
    c.bell1Db = floatOr (value, "bell1Db", current.bell1Db);
    c.bell2Hz = floatOr (value, "bell2Hz", current.bell2Hz);
    c.bell2Db = floatOr (value, "bell2Db", current.bell2Db);
    return c;
}
} // namespace kobu::projectfile
