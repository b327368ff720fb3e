#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** A flat rectangle with a bold centred label that runs onClick when a
    press is released inside it. */
class PanelButton : public juce::Component
{
public:
    explicit PanelButton (juce::String text);

    std::function<void()> onClick;

    void setText (juce::String text);
    const juce::String& getText() const noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::String label;
};

/** The ABOUT tab: the product and its version, CHECK FOR UPDATES (shown
    once the main component hands the page its update check), the
    diagnostics row (COPY DIAGNOSTICS puts the whole current log on the
    clipboard, SHOW LOG FILE opens it) and the notices of the outside
    software the program contains. It keeps no settings and writes no files.
    Message thread only. */
class AboutPage : public juce::Component
{
public:
    AboutPage();
    ~AboutPage() override;

    /** The update check; the button shows exactly while one is set. */
    void setCheckForUpdates (std::function<void (std::function<void()> done)> check);
    bool isChecking() const noexcept { return checking; }

    /** The address the COPY DIAGNOSTICS status names. */
    static juce::String supportAddress();

    PanelButton checkButton { "CHECK FOR UPDATES" };
    juce::TextEditor notices;
    PanelButton copyButton { "COPY DIAGNOSTICS" };
    PanelButton logButton { "SHOW LOG FILE" };

    /** The line under the hint after COPY DIAGNOSTICS; empty at first. */
    const juce::String& status() const noexcept { return statusText; }
    juce::Rectangle<int> diagnosticsRow() const noexcept { return diagnosticsArea; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void startCheck();
    void copyDiagnostics();
    void showLogFile();

    std::function<void (std::function<void()>)> onCheckForUpdates;
    bool checking = false;
    juce::String statusText;
    juce::Rectangle<int> headerArea, diagnosticsArea;
};
} // namespace kobu::ui
