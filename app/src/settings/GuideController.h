#pragma once

// The first-run guide: its seven steps, and when it starts. The overlay that
// shows them, the master bar, the scenes panel, the first player and the
// settings window are reached through its Port.

#include "settings/GuideStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kobu::ui
{
class GuideController
{
public:
    struct Port
    {
        /** A master-bar cell ("play", "SCALE", …) in the overlay's coordinates; empty when the bar has none. */
        std::function<juce::Rectangle<int> (const char* name)> barCell;
        /** The shown scenes panel, the first player's top row: in the overlay's coordinates, empty when hidden. */
        std::function<juce::Rectangle<int>()> scenesArea;
        std::function<juce::Rectangle<int>()> firstPlayerArea;
        /** Settings on the AI page; and hidden again. */
        std::function<void()> openAiPage;
        std::function<void()> hideSettings;
        std::function<bool()> settingsShowing;
        /** Shows or hides the scenes panel. */
        std::function<void (bool shown)> showScenes;
        /** Whether the library has samples to build from. */
        std::function<bool()> libraryHasSamples;
        /** Types the brief into the prompt and presses CREATE. */
        std::function<void (const juce::String& brief)> create;
        /** Whether the window is on screen. */
        std::function<bool()> windowShowing;
        /** The overlay takes the steps; shows them from the first; names its
            NEXT pill on the current step; takes the keys back while it shows. */
        std::function<void (std::vector<GuideStep>&& steps)> showSteps;
        std::function<void()> startSteps;
        std::function<void (const juce::String& label)> nameNext;
        std::function<void()> keepKeys;
    };

    explicit GuideController (Port port);

    /** Posts the guide's start unless it is switched off or was seen. */
    void maybeStartGuide (bool suppressed);
    /** Marks the guide seen and shows it from its first step. */
    void startGuide();
    /** Hands the overlay the guide's seven steps. */
    void buildGuide();
    /** True when construction posted the guide's start. */
    bool guideScheduled() const noexcept { return guidePosted; }
    /** Whether the producer step found a library to build from. */
    bool guideCanBuild() const noexcept { return guideCanCreate; }

private:
    Port port;
    bool guideCanCreate = false;
    bool guidePosted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GuideController)
};
} // namespace kobu::ui
