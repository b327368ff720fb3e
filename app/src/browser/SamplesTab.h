#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The 16-pixel tab at the window's left edge that opens and closes the
    samples panel. Message thread only. */
class SamplesTab : public juce::Component
{
public:
    static constexpr int kWidth = 16;

    std::function<void()> onClick;
    /** The samples panel is open: the tab is drawn lit. */
    void setOpen (bool isOpen);
    bool isOpen() const noexcept { return open; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool open = false;
};
} // namespace kobu::ui
