#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace kobu::ui
{
/** The strip's small waveform: the sample's peaks with marks, a tinted
    region and the playhead; a rolling history of levels; or eight pad
    meters. Setters repaint only what visibly changed (the playhead only
    its two columns). Clicks pass to the strip. Message thread only. */
class MiniWave : public juce::Component
{
public:
    enum Mode : int
    {
        Peaks = 0,
        History = 1,
        Pads = 2
    };

    static constexpr int historyLength = 96;

    explicit MiniWave (juce::Colour colour);
    ~MiniWave() override;

    juce::Colour colour;
    Mode mode = Peaks;
    /** 0 normal, 1 faded (no playhead), 2 grey. */
    int tone = 1;
    juce::String label;
    std::vector<float> peaks;
    /** Positions 0..1 drawn as 1-px lines. */
    std::vector<float> marks;
    /** Oldest first. */
    std::array<float, historyLength> history {};
    std::array<float, 8> padLevels {};
    /** 0..1; negative hides it. */
    float playhead = -1.0f;
    float regionStart = -1.0f;
    float regionEnd = -1.0f;

    void setLabel (const juce::String& text);
    void setPeaks (const std::vector<float>& values);
    void setPlayhead (float position);
    void pushLevel (float level);
    void setPadLevels (const std::array<float, 8>& levels);

    /** 256 peak bins over n frames of one or two channels: the largest
        absolute sample of each bin, at most 1; empty without data. */
    static std::vector<float> peaksOf (const float* const* channels, int channelCount, int frames);

    /** The pixel column of the playhead at a position, −1 when not shown. */
    int playheadColumn (float position) const;

    /** Repaint requests and the area of the last (tests count them). */
    int repaintCount() const noexcept { return repaints; }
    juce::Rectangle<int> lastRepaintArea() const noexcept { return lastRepaint; }

    void paint (juce::Graphics& g) override;

    void drawBars (juce::Graphics& g, const float* values, int count, juce::Rectangle<int> area, bool mirrored,
        juce::Colour k) const;
    void drawPadMeters (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour k) const;

private:
    void repaintArea (juce::Rectangle<int> area);

    int repaints = 0;
    juce::Rectangle<int> lastRepaint;

    JUCE_DECLARE_NON_COPYABLE (MiniWave)
};
} // namespace kobu::ui
