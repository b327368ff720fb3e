#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui
{
/** The headless run of the producer against recorded or scripted replies,
    started from the environment instead of the window. So far only its
    entry: it opens no window and no audio device and reports a failure
    status, because the producer it would drive is not in this build. */
class AiDryRun
{
public:
    /** The brief when KOBU_BUILD is unset or empty. */
    static constexpr const char* kDefaultBrief = "dark disco with a bass that leads";

    /** True when KOBU_AI_DRY is set and not empty. */
    static bool requested();

    /** The brief: KOBU_BUILD when set and not empty, else the default. */
    static juce::String brief();

    /** Starts the run; done gets the process exit status later, on the
        message thread. */
    void start (const juce::String& brief, const juce::String& flag, std::function<void (int status)> done);

    /** Status of a run that could not start its producer. */
    static constexpr int kNotAvailable = 2;
};
} // namespace kobu::ui
