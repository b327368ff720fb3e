#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** The panel of the musician's tracks at the left of the strip rows. For
    now only its place in the window: the list and its view join it here.
    Message thread only. */
class TracksPanel : public juce::Component
{
public:
    TracksPanel();
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracksPanel)
};

} // namespace kobu::ui
