#pragma once

#include "look/NumField.h"
#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kobu
{
class Engine;
}

namespace kobu::ui
{
/** The TIME-STRETCH tab: the project's default stretch engine and its
    WINDOW, HOP, TONALITY, FORMANT, COMPENSATE and BASE for all 24 strip
    players at once (the extra input channels are left alone), and the
    PIPELINE, the latency of a stretcher built from player 0's settings. A
    strip's own PITCH pill still overrides the engine for that player. The
    page keeps no state of its own: it reads player 0 once, when it is built,
    and every control writes through to the players at once. Message thread
    only. */
class TimeStretchPage : public juce::Component
{
public:
    explicit TimeStretchPage (Engine& engine);
    ~TimeStretchPage() override;

    /** The value texts of the fields. */
    static juce::String blockText (float v);
    static juce::String tonalityText (float v);
    static juce::String formantText (float v);
    static juce::String baseText (float v);
    /** A WINDOW or HOP value as the players get it: the nearest multiple of
        128, halves away from zero. */
    static int toBlock (float v) noexcept;
    /** The PIPELINE text of a latency in frames at 48 kHz. */
    static juce::String pipelineTextFor (int frames);

    NumField windowField, hopField, tonalityField, formantField, baseField;
    Pill compensatePill;
    /** The offered engines, in display order, with their pills. */
    std::vector<std::pair<int, std::unique_ptr<Pill>>> enginePills;

    const juce::String& pipelineText() const noexcept { return pipeline; }
    /** How often the PIPELINE was measured. */
    int pipelineMeasures() const noexcept { return measures; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The help text under the controls. */
    static juce::String helpText();

private:
    void choose (int engineValue);
    void refreshPipeline();
    /** WINDOW and HOP to every player, the hop held to half the window. */
    void writeWindowAndHop();

    Engine& engine;
    juce::String pipeline;
    int measures = 0;
    juce::Rectangle<int> availableHeading, pipelineHeading, pipelineLine, engineHeading, helpArea;
    std::array<juce::Rectangle<int>, 5> labelAreas;
};
} // namespace kobu::ui
