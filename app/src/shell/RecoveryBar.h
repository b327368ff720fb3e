#pragma once

#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The bar under the master bar that offers back the automatic backup of a
    run that did not close properly: RESTORE or START FRESH. Message thread. */
class RecoveryBar : public juce::Component
{
public:
    RecoveryBar();
    ~RecoveryBar() override;

    /** True for RESTORE, false for START FRESH; an empty callback ignores both. */
    std::function<void (bool restore)> onAnswer;

    static constexpr const char* kMessage =
        "Kobu Studio did not close properly last time \xe2\x80\x94 it kept an automatic backup of what you were "
        "working on.";

    Pill& restoreButton() noexcept { return restore; }
    Pill& freshButton() noexcept { return fresh; }
    juce::Rectangle<int> textArea() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Pill restore;
    Pill fresh;
    juce::Rectangle<int> text;
};
} // namespace kobu::ui
