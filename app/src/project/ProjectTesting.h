#pragma once

// For the project record tests only: JSON text to a value and the member
// names of a written record.

#include "ProjectSession.h"
#include "common/AiJson.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kobu::projectfile::test
{
/** The value of a text that must parse; a test failure names the text. */
inline juce::var parsed (const std::string& text)
{
    juce::var v;
    EXPECT_TRUE (kobu::ai::parseJson (text.data (), text.size (), v)) << text;
    return v;
}

/** The session a text that must read gives; the error text stays empty. */
inline SessionData readSessionText (const std::string& text)
{
    SessionData s;
    juce::String error;
    EXPECT_TRUE (readSession (parsed (text), s, error)) << text;
    EXPECT_TRUE (error.isEmpty ()) << text;
    return s;
}

/** The member names of an object in their order; none for other values. */
inline std::vector<std::string> keysOf (const juce::var& v)
{
    std::vector<std::string> keys;
    if (auto* o = v.getDynamicObject ())
        for (const auto& p : o->getProperties ())
            keys.push_back (p.name.toString ().toStdString ());
    return keys;
}

/** True when the value is an object with the member. */
inline bool has (const juce::var& v, const char* key)
{
    return v.getDynamicObject () != nullptr && v.getDynamicObject ()->hasProperty (key);
}
/** What the random values of a reader's fuzz test are made of: the member
    names and texts the reader looks for, so random trees reach deep into it. */
struct RandomValueShape
{
    std::vector<const char*> keys;
    std::vector<const char*> texts;
    int intLow = -20;       // small whole numbers from intLow…
    int intCount = 40;      // …over this many values
    int exponentSpan = 2000; // doubles scaled by 2^±(span/2)
    int bigShift = 31;       // 64-bit numbers past the 32-bit range
    unsigned maxItems = 10;  // members of an object or items of a list
};

/** A random JSON value up to `depth` levels deep: nulls, numbers of every
    size, flags, the shape's texts, lists and objects with the shape's keys. */
inline juce::var randomValue (std::mt19937& rng, int depth, const RandomValueShape& shape)
{
    switch (rng () % (depth > 0 ? 9u : 6u))
    {
    case 0:
        return {};
    case 1:
        return shape.intLow + (int)(rng () % (unsigned)shape.intCount);
    case 2:
        return std::ldexp ((double)(int)rng (), (int)(rng () % (unsigned)shape.exponentSpan) - shape.exponentSpan / 2);
    case 3:
        return (rng () & 1) != 0;
    case 4:
        return juce::String (shape.texts[rng () % shape.texts.size ()]);
    case 5:
        return (juce::int64)rng () << shape.bigShift;
    case 6:
    case 7:
    {
        juce::Array<juce::var> a;
        for (int i = (int)(rng () % shape.maxItems); i > 0; --i)
            a.add (randomValue (rng, depth - 1, shape));
        return a;
    }
    default:
    {
        auto* o = new juce::DynamicObject ();
        for (int i = (int)(rng () % shape.maxItems); i > 0; --i)
            o->setProperty (shape.keys[rng () % shape.keys.size ()], randomValue (rng, depth - 1, shape));
        return juce::var (o);
    }
    }
}
} // namespace kobu::projectfile::test
