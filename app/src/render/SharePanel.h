#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** The floating sheet that shares a song, at the window's top right. For
    now only its place in the window: the package builder and the upload
    join it here. Message thread only. */
class SharePanel : public juce::Component
{
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 315;

    SharePanel();
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePanel)
};
} // namespace kobu::ui
