// The samples map with 50,000 dots: one paint of the whole map (CIRCLE and
// PLANE) into an image, and the hit test that every mouse move over the map
// runs, with every dot lit.

#include "browser/SampleMap.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int kDots = 50000;

void fill (kobu::ui::SampleMap& map, int mode)
{
    kobu::bench::guiServices ();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<kobu::ui::MapPoint> points ((size_t)kDots);
    for (size_t i = 0; i < points.size (); ++i)
    {
        auto& p = points[i];
        p.x = unit (random);
        p.y = unit (random);
        p.shelf = (int)(i % 9) - 1; // every shelf, and unplaced dots
        p.group = (int)(i % 8);
        p.name = "sample " + juce::String ((int)i);
        p.tooltip = "kick";
    }
    map.legend = { "Drums-Bass", "Drums-Mid", "Drums-High", "Drums-Others", "Bass", "Harmony", "Melodies",
        "Others" };
    map.mode = mode;
    map.setSize (420, 600);
    map.setPoints (std::move (points));
    for (size_t i = 0; i < map.lit.size (); i += 3)
        map.lit[i] = false; // a filter leaves a third faint
}

void paintFiftyThousandDots (benchmark::State& state)
{
    kobu::ui::SampleMap map;
    fill (map, (int)state.range (0));
    map.hovered = 10;
    map.playingDot = 11;
    juce::Image image (juce::Image::ARGB, map.getWidth (), map.getHeight (), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        map.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    state.SetLabel (state.range (0) == 0 ? "CIRCLE" : "PLANE");
}
BENCHMARK (paintFiftyThousandDots)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void hitTestOneMouseMove (benchmark::State& state)
{
    kobu::ui::SampleMap map;
    fill (map, (int)state.range (0));
    std::fill (map.lit.begin (), map.lit.end (), true);
    float x = 50.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (map.dotAt (x, 200.0f));
        x = x > 350.0f ? 50.0f : x + 1.0f;
    }
    state.SetLabel (state.range (0) == 0 ? "CIRCLE" : "PLANE");
}
BENCHMARK (hitTestOneMouseMove)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
