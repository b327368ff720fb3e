#pragma once

#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The bar under the master bar that offers back the automatic backup of a
    run that did not close properly, or that the system ended with unsaved
    work: RESTORE or START FRESH. The same bar offers the takes an earlier
    run kept: OPEN FOLDER or DISMISS. Message thread. */
class RecoveryBar : public juce::Component
{
public:
    enum class Offer
    {
        crashed, ///< the last run stopped without closing
        ended, ///< the system ended the last run (a logout, SIGTERM) with unsaved work
        keptTakes ///< takes of an earlier run are in the take folder
    };
    explicit RecoveryBar (bool ended = false);
    explicit RecoveryBar (Offer offer);
    ~RecoveryBar() override;

    /** True for RESTORE (OPEN FOLDER), false for START FRESH (DISMISS); an
        empty callback ignores both. */
    std::function<void (bool restore)> onAnswer;

    static constexpr const char* kMessage =
        "Kobu Studio did not close properly last time \xe2\x80\x94 it kept an automatic backup of what you were "
        "working on.";
    static constexpr const char* kEndedMessage =
        "Kobu Studio was ended last time with unsaved work \xe2\x80\x94 it kept that work in an automatic backup.";

    static constexpr const char* kKeptTakesMessage = "a take of an earlier run was kept";

    /** The sentence the bar shows. */
    const char* message() const noexcept;

    Pill& restoreButton() noexcept { return restore; }
    Pill& freshButton() noexcept { return fresh; }
    juce::Rectangle<int> textArea() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Offer offer;
    Pill restore;
    Pill fresh;
    juce::Rectangle<int> text;
};
} // namespace kobu::ui
