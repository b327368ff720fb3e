#pragma once

#include "shell/Pill.h"
#include "shell/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu
{
class Transport;
}

namespace kobu::ui
{
/** The bar above the strip rows: chord screen, prompt bar, transport, BUILD
    and the device line. So far its frame: the device line and the key it
    offers to the build. Message thread. */
class MasterBar : public juce::Component
{
public:
    explicit MasterBar (Transport& transport);

    /** The device line and the count of dropped blocks shown beside it. */
    void setDeviceInfo (const juce::String& line, int drops);
    const juce::String& deviceInfo() const noexcept { return deviceLine; }
    int dropCount() const noexcept { return drops; }

    /** The key the bar shows, 0..11 (C until a key is chosen). */
    int key() const noexcept { return keyRoot; }

    /** The settings button; the window's Settings menu stands in for it. */
    void setSettingsButtonVisible (bool visible);
    bool settingsButtonVisible() const noexcept { return settings.isVisible(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Transport& transport;
    juce::String deviceLine;
    int drops = 0;
    int keyRoot = 0;
    Pill settings { "SETTINGS", theme::accent };
};
} // namespace kobu::ui
