#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace kobu::ui
{
/** One card of a step-through guide: its text, the spotlight, where the
    card goes and up to three actions. */
struct GuideStep
{
    enum Placement : int
    {
        Auto = 0,
        Centre = 1,
        BottomLeft = 2,
        LeftOfTarget = 3
    };

    juce::String title;
    juce::String body;
    /** The spotlight in overlay coordinates; empty function or rectangle: none. */
    std::function<juce::Rectangle<int>()> target;
    int placement = Auto;
    std::function<void()> onEnter;
    std::function<void()> onLeave;
    /** The NEXT pill on this step, before moving on. The keys walk the
        guide without it: they never press what a card points at. */
    std::function<void()> onNext;
    /** Empty: "NEXT", or "DONE" on the last step. */
    juce::String nextLabel;
    /** Asked after onNext: while it says true (a question onNext opened
        is still up) the guide stays on this step and moves on once it
        says false. */
    std::function<bool()> holdAfterNext;
    /** Watched while the step shows: once it has said false, the guide
        moves on by itself when it says true (the window the card
        opened was closed). */
    std::function<bool()> carryOnWhen;
};
} // namespace kobu::ui
