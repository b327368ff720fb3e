// The shared look on its hot paths: adapting a colour (the worst case scans
// the twin table twice) and measuring and laying out a label that the caches
// already hold. Hits allocate nothing (the theme tests prove it).

#include "look/Theme.h"

#include <benchmark/benchmark.h>

namespace
{
// Kept for the whole run: shutting the framework down from a static
// destructor at exit would run after the statics it needs are gone.
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

void adaptPaletteColour (benchmark::State& state)
{
    theme::mode = 1;
    const juce::Colour c = theme::darkPalette().panel;
    for (auto _ : state)
        benchmark::DoNotOptimize (theme::adapt (c));
}
BENCHMARK (adaptPaletteColour);

void adaptColourAtOtherAlpha (benchmark::State& state)
{
    theme::mode = 1;
    const juce::Colour c
        = theme::darkPalette().deckGrey.withAlpha ((juce::uint8) 0x40); // last entry, second scan
    for (auto _ : state)
        benchmark::DoNotOptimize (theme::adapt (c));
}
BENCHMARK (adaptColourAtOtherAlpha);

void adaptForeignColour (benchmark::State& state)
{
    const juce::Colour c (0xFF123456); // no match: both scans run to the end
    for (auto _ : state)
        benchmark::DoNotOptimize (theme::adapt (c));
}
BENCHMARK (adaptForeignColour);

void textWidthHit (benchmark::State& state)
{
    guiServices();
    const auto& f = theme::mono (11.0f, juce::Font::bold);
    const juce::String text ("BANK A  1-8");
    // A realistic cache: a few hundred labels already measured.
    for (int i = 0; i < 300; ++i)
        theme::textWidth (f, "LABEL " + juce::String (i));
    theme::textWidth (f, text);
    for (auto _ : state)
        benchmark::DoNotOptimize (theme::textWidth (f, text));
}
BENCHMARK (textWidthHit);

void layoutTextHit (benchmark::State& state)
{
    guiServices();
    const auto& f = theme::mono (9.0f, juce::Font::bold);
    const juce::String text ("1-SHOT");
    const juce::Rectangle<int> area (0, 0, 64, 20);
    for (int i = 0; i < 300; ++i)
        theme::layoutText (f, "LABEL " + juce::String (i), area, juce::Justification::centred);
    theme::layoutText (f, text, area, juce::Justification::centred);
    for (auto _ : state)
        benchmark::DoNotOptimize (&theme::layoutText (f, text, area, juce::Justification::centred));
}
BENCHMARK (layoutTextHit);

void textWidthMiss (benchmark::State& state)
{
    guiServices();
    const auto& f = theme::mono (11.0f);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (theme::textWidth (f, "T" + juce::String (i++)));
}
BENCHMARK (textWidthMiss);
} // namespace
