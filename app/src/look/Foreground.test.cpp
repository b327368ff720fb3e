#include "look/Foreground.h"

#include <gtest/gtest.h>

namespace
{
/** Sets the framework's global scale for one test and puts 1 back. */
struct GlobalScale
{
    explicit GlobalScale (float scale) { juce::Desktop::getInstance().setGlobalScaleFactor (scale); }
    ~GlobalScale() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
};

TEST (SizeLimitsAtScale, TheManagerSeesThemAtTheGlobalScaleAndTheWindowInItsOwnUnits)
{
    struct Case
    {
        float scale;
        int managerMinWidth, managerMinHeight, managerMaxWidth;
    };
    for (const auto& c : { Case { 1.0f, 1100, 640, 32000 }, Case { 2.0f, 2200, 1280, 64000 },
                           Case { 1.5f, 1650, 960, 48000 }, Case { 0.75f, 825, 480, 24000 } })
    {
        const GlobalScale scale (c.scale);
        kobu::ui::SizeLimitsAtScale limits;
        limits.setLimits (1100, 640, 32000, 32000);
        // What the framework multiplies by the screen's own scale for the manager.
        EXPECT_EQ (limits.getMinimumWidth(), c.managerMinWidth) << c.scale;
        EXPECT_EQ (limits.getMinimumHeight(), c.managerMinHeight) << c.scale;
        EXPECT_EQ (limits.getMaximumWidth(), c.managerMaxWidth) << c.scale;
        // The window's own bounds are held to its own limits.
        struct Bounds
        {
            juce::Rectangle<int> asked, kept;
        };
        for (const auto& b : { Bounds { { 10, 10, 600, 400 }, { 10, 10, 1100, 640 } },
                               Bounds { { 0, 0, 1420, 900 }, { 0, 0, 1420, 900 } },
                               Bounds { { 0, 0, 40000, 700 }, { 0, 0, 32000, 700 } } })
        {
            auto bounds = b.asked;
            limits.checkBounds (bounds, {}, {}, false, false, false, false);
            EXPECT_EQ (bounds, b.kept) << c.scale << " " << b.asked.toString();
        }
    }
}
} // namespace
