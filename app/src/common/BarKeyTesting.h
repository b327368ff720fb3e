#pragma once

// For tests only: a master bar's key for a controller's port without a
// window, kept here as the bar keeps it.

#include "common/BarKey.h"

namespace kobu::test
{
struct BarKeyState
{
    int key = 0, scale = 0;
    bool autoOn = false;
    int autoTrack = -1;

    ui::BarKey port()
    {
        ui::BarKey bar;
        bar.key = [this] { return key; };
        bar.scale = [this] { return scale; };
        bar.autoOn = [this] { return autoOn; };
        bar.show = [this] (int pitchClass, const juce::String& name) {
            key = ((pitchClass % 12) + 12) % 12;
            if (const int i = ui::scaleIndexOf (name); i >= 0)
                scale = i;
        };
        bar.setAuto = [this] (bool on) { autoOn = on; };
        bar.setAutoTrack = [this] (int track, juce::Colour) { autoTrack = track; };
        return bar;
    }
};
} // namespace kobu::test
