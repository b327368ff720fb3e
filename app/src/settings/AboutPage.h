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

/** The ABOUT tab: the product and its version and CHECK FOR UPDATES, shown
    once the main component hands the page its update check. Message thread
    only. */
class AboutPage : public juce::Component
{
public:
    AboutPage();
    ~AboutPage() override;

    /** The update check; the button shows exactly while one is set. */
    void setCheckForUpdates (std::function<void (std::function<void()> done)> check);
    bool isChecking() const noexcept { return checking; }

    PanelButton checkButton { "CHECK FOR UPDATES" };

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void startCheck();

    std::function<void (std::function<void()>)> onCheckForUpdates;
    bool checking = false;
    juce::Rectangle<int> headerArea;
};
} // namespace kobu::ui
