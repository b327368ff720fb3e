#pragma once
// Test helpers: readable rows in failure messages and short tag builders.

#include "kobu/library/SampleTags.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace kobu::library
{
template <typename T>
void printTag (std::ostream& os, const char* name, const TagValue<T>& t)
{
    if (! t.value && t.source == TagSource::default_ && t.confidence == 0.0f)
        return;
    char conf[32];
    std::snprintf (conf, sizeof (conf), "%.9g", static_cast<double> (t.confidence));
    os << ' ' << name << '=';
    if (t.value)
        os << *t.value;
    else
        os << "(none)";
    os << '@' << conf << ':' << tagSourceName (t.source);
}

inline void PrintTo (const SampleTags& r, std::ostream* os)
{
    *os << '{' << r.path;
    printTag (*os, "kind", r.kind);
    printTag (*os, "bpm", r.bpm);
    printTag (*os, "root", r.root);
    printTag (*os, "scale", r.scale);
    printTag (*os, "voicing", r.voicing);
    printTag (*os, "instrument", r.instrument);
    printTag (*os, "userInstrument", r.userInstrument);
    printTag (*os, "genre", r.genre);
    printTag (*os, "genre2", r.genre2);
    printTag (*os, "style", r.style);
    printTag (*os, "notes", r.notes);
    printTag (*os, "bright", r.bright);
    printTag (*os, "distorted", r.distorted);
    printTag (*os, "seconds", r.seconds);
    printTag (*os, "playAs", r.playAs);
    *os << " asked=" << r.asked << " heard=" << r.heard;
    if (! r.fileKey.empty())
        *os << " file=" << r.fileKey;
    *os << '}';
}

template <typename T>
TagValue<T> tag (T v, float conf, TagSource src)
{
    return { std::move (v), conf, src };
}

inline TagValue<std::string> tag (const char* v, float conf, TagSource src) { return { std::string (v), conf, src }; }
} // namespace kobu::library
