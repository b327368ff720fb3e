#include "MasterFxBar.h"

#include "midi/MapRegistry.h"
#include "shell/Theme.h"

#include "kobu/MasterPresets.h"
#include "kobu/NearlyEqual.h"

#include <cstring>

namespace kobu::ui
{
namespace
{
constexpr int kPad = 8;
constexpr int kPillWidth = 48;
constexpr int kPillHeight = 20;
constexpr int kSyncedWidth = 120;
constexpr int kMeterWidth = 4;
} // namespace

MasterFxBar::MasterFxBar (MasterState& m) : master (m)
{
    addChildComponent (record);
    addChildComponent (format);
    record.onClick = [this] {
        if (onRecord)
            onRecord();
    };
    format.onClick = [this] {
        if (! offerMp3)
            return;
        setFormatMp3 (! mp3);
        if (onFormatChanged)
            onFormatChanged (mp3);
    };
}

namespace
{
template <typename Presets>
int presetNamed (const Presets& presets, const char* name)
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (std::strcmp (presets[i].name, name) == 0)
            return (int) i;
    return -1;
}
} // namespace

void MasterFxBar::applyDefaultPresets()
{
    applyDelayPreset (master, presetNamed (kDelayPresets, "ECHO"));
    applyReverbPreset (master, presetNamed (kReverbPresets, "MEDIUM"));
}

void MasterFxBar::enableTakes()
{
    record.setVisible (true);
    format.setVisible (true);
}

void MasterFxBar::openMore (int)
{
    // The devices with extra controls come with the bar's devices; until
    // then every device is one without a MORE panel.
    moreOpen = -1;
    if (onLayoutChange)
        onLayoutChange();
}

void MasterFxBar::openEq (int which)
{
    eqOpen = which == 0 || which == 1 ? which : -1;
    if (onLayoutChange)
        onLayoutChange();
}

void MasterFxBar::setRecording (bool on)
{
    record.setActive (on);
}

void MasterFxBar::registerMapTargets (MapRegistry& registry)
{
    if (! record.isVisible())
        return;
    registry.add (
        "m.record", "MASTER RECORD", "MASTER", MapRegistry::Kind::Press,
        [this] (float) {
            if (record.onClick)
                record.onClick();
        },
        {}, &record);
    registry.addPress ("m.format", "WAV / MP3", "MASTER", format);
}

void MasterFxBar::setMp3Offered (bool offered)
{
    offerMp3 = offered;
    if (! offered)
        setFormatMp3 (false);
}

void MasterFxBar::setFormatMp3 (bool wantMp3)
{
    mp3 = wantMp3 && offerMp3;
    format.setText (mp3 ? "MP3" : "WAV");
}

void MasterFxBar::changed (juce::Rectangle<int> area)
{
    ++repaints;
    repaint (area);
}

juce::Rectangle<int> MasterFxBar::syncedArea() const
{
    // The delay's time, the first control that follows the tempo.
    return getLocalBounds().reduced (kPad).removeFromLeft (kSyncedWidth);
}

juce::Rectangle<int> MasterFxBar::meterArea (int which) const
{
    auto r = getLocalBounds().reduced (kPad);
    r.removeFromRight (2 * kPillWidth + 2 * kPad);
    r = r.removeFromRight (2 * kMeterWidth + 2);
    return which == 0 ? r.removeFromLeft (kMeterWidth) : r.removeFromRight (kMeterWidth);
}

void MasterFxBar::setTempo (double bpm)
{
    if (kobu::nearlyEqual (bpm, storedTempo))
        return;
    storedTempo = bpm;
    changed (syncedArea());
}

void MasterFxBar::setInputLevel (float peak)
{
    for (int i = 0; i < 2; ++i)
        if (peak > 0.0f && ! kobu::nearlyEqual (peak, meters[(size_t) i]))
        {
            meters[(size_t) i] = peak;
            changed (meterArea (i));
        }
}

void MasterFxBar::resized()
{
    auto r = getLocalBounds().reduced (kPad);
    format.setBounds (r.removeFromRight (kPillWidth).withSizeKeepingCentre (kPillWidth, kPillHeight));
    r.removeFromRight (kPad);
    record.setBounds (r.removeFromRight (kPillWidth).withSizeKeepingCentre (kPillWidth, kPillHeight));
}

void MasterFxBar::paint (juce::Graphics& g)
{
    g.setColour (theme::surface);
    g.fillRect (getLocalBounds());
    g.setColour (theme::line);
    g.fillRect (0, 0, getWidth(), 1);
    for (int i = 0; i < 2; ++i)
    {
        const auto area = meterArea (i).toFloat();
        g.setColour (theme::line);
        g.fillRect (area);
        const float level = juce::jlimit (0.0f, 1.0f, meters[(size_t) i]);
        g.setColour (level >= 0.98f ? theme::red : theme::mint);
        g.fillRect (area.withTop (area.getBottom() - area.getHeight() * level));
    }
}
} // namespace kobu::ui
