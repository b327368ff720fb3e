#pragma once

// For the project record tests only: JSON text to a value and the member
// names of a written record.

#include "ProjectSession.h"
#include "ai/AiJson.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
} // namespace kobu::projectfile::test
