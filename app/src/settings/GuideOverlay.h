#pragma once

#include "look/Pill.h"
#include "settings/GuideStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kobu::ui
{
/** A step-through overlay over the whole window that knows nothing of the
    application: each step has a card text, a spotlight area, a card place and
    up to three actions. While it runs it shades everything but the spotlight,
    takes every key and swallows presses outside its pills; it is hidden and
    click-through otherwise. Message thread. */
class GuideOverlay : public juce::Component, private juce::Timer
{
public:
    GuideOverlay();
    ~GuideOverlay() override;

    /** Runs after the guide has closed. */
    std::function<void()> onClose;

    void setSteps (std::vector<GuideStep>&& newSteps);
    /** Shows the guide (when it has steps) and goes to the first step. */
    void start();
    void goToStep (int index);
    void next();
    /** The next step (or the end after the last) without the step's NEXT action. */
    void walkOn();
    void back();
    void close();

    bool isActive() const noexcept { return active; }
    int currentStep() const noexcept { return current; }
    /** NEXT was used and the step holds the guide until its question closes. */
    bool isHolding() const noexcept { return holding; }
    int stepCount() const noexcept { return (int) steps.size(); }

    /** The current step's spotlight, cut to the overlay; empty for none. */
    juce::Rectangle<int> currentTarget() const;
    /** Places the card and its parts for the current step. */
    void layoutCard();
    /** The current step's body laid out at that width. */
    juce::TextLayout bodyLayout (int width) const;

    juce::Rectangle<int> cardBounds() const noexcept { return cardArea; }
    juce::Rectangle<int> counterBounds() const noexcept { return counterArea; }
    juce::Rectangle<int> spotlight() const noexcept { return targetArea; }
    Pill& backButton() noexcept { return backPill; }
    Pill& nextButton() noexcept { return nextPill; }
    Pill& skipButton() noexcept { return skipPill; }
    /** "3 / 7" on the third of seven steps. */
    juce::String counterText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Escape, Return and the arrows as the guide uses them; false for any
        other key, or while the guide is not running. */
    bool walkKey (const juce::KeyPress& key);
    /** Every key but the settings shortcut, which the window handles. */
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    /** Every 100 ms while running: shows itself again, takes back the keys
        its window was given, follows the target and moves on once a held
        step lets go. */
    void timerCallback() override;

private:
    bool validStep() const noexcept { return current >= 0 && current < (int) steps.size(); }
    void takeInput (bool on);
    void raise();
    /** The next step, or the end after the last. */
    void moveOn();

    std::vector<GuideStep> steps;
    int current = -1;
    bool active = false;
    bool holding = false;
    bool carryArmed = false; ///< the step's carryOnWhen has said false
    Pill backPill, nextPill, skipPill;
    juce::Rectangle<int> targetArea, cardArea, titleArea, counterArea, bodyArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuideOverlay)
};
} // namespace kobu::ui
