#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kobu::ui
{
/** The value of an environment variable as text; empty when it is unset
    (use std::getenv directly where set-but-empty must differ from unset). */
inline juce::String environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? juce::String() : juce::String::fromUTF8 (value);
}

/** The environment switches the start-up reads, each once. */
struct StartupSwitches
{
    bool hearPassOff = false;  ///< KOBU_HEAR_PASS "off", any case
    bool hearPassFake = false; ///< KOBU_HEAR_PASS "fake", any case
    bool guideSuppressed = false; ///< KOBU_GUIDE "off" (any case) or KOBU_NO_WELCOME starting with "1"
};

inline StartupSwitches readStartupSwitches()
{
    StartupSwitches s;
    const auto hear = environmentText ("KOBU_HEAR_PASS");
    s.hearPassOff = hear.equalsIgnoreCase ("off");
    s.hearPassFake = hear.equalsIgnoreCase ("fake");
    s.guideSuppressed = environmentText ("KOBU_GUIDE").equalsIgnoreCase ("off")
                        || environmentText ("KOBU_NO_WELCOME").startsWithChar ('1');
    return s;
}
} // namespace kobu::ui
