#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** A strip's take button: a dot that is dim while idle, amber with the
    count-in number while the take waits for its bar, and red while it
    records. Message thread. */
class RecordButton : public juce::Component
{
public:
    RecordButton();

    /** The take's state for this strip; repaints only when a value changed. */
    void setTakeState (bool waiting, bool recording, int count);
    bool isWaiting() const noexcept { return waiting; }
    bool isRecording() const noexcept { return recording; }
    int count() const noexcept { return countIn; }

    /** Repaints the button asked for itself, for tests that count them. */
    int repaintCount() const noexcept { return repaints; }

    std::function<void()> onClick;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool waiting = false;
    bool recording = false;
    int countIn = 0;
    int repaints = 0;
};
} // namespace kobu::ui
