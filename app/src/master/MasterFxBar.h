#pragma once

#include "shell/Pill.h"
#include "shell/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kobu
{
struct MasterState;
}

namespace kobu::ui
{
class MapRegistry;

/** The bar of master effects under the strip rows, with the master take's
    record button and its WAV / MP3 pill. So far the take controls, the
    tempo the tempo-synced controls follow and the two input meters. Message
    thread. */
class MasterFxBar : public juce::Component
{
public:
    explicit MasterFxBar (MasterState& master);

    /** Loads the delay preset "ECHO" and the reverb preset "MEDIUM". */
    void applyDefaultPresets();

    /** Shows the record button and the format pill. */
    void enableTakes();

    /** The row's map targets: for now the master take's REC ("m.record")
        and WAV / MP3 ("m.format"), while the take controls are shown; the
        effect devices and the volume join them as they are built. */
    void registerMapTargets (MapRegistry& registry);
    bool takesEnabled() const noexcept { return record.isVisible(); }

    /** Offers MP3 (the pill then switches between WAV and MP3 on a click);
        without it the pill stays at WAV. */
    void setMp3Offered (bool offered);
    bool mp3Offered() const noexcept { return offerMp3; }

    /** Chooses MP3 when it is offered, else WAV. */
    void setFormatMp3 (bool mp3);
    bool formatIsMp3() const noexcept { return mp3; }
    const juce::String& formatText() const noexcept { return format.getText(); }

    /** Called after the format changed on a click. */
    std::function<void (bool mp3)> onFormatChanged;
    /** Called when the record button is clicked. */
    std::function<void()> onRecord;
    /** After a MORE panel or a colour-EQ panel opened or closed. */
    std::function<void()> onLayoutChange;
    /** The running master take's length in seconds. */
    std::function<double()> takeSeconds;

    /** Opens the MORE panel of a device that has one; any other value (-1)
        closes it. No device of the bar has one yet, so it only closes. */
    void openMore (int device);
    /** Opens colour-EQ panel 0 (delay return) or 1 (reverb return); any
        other value (-1) closes it. */
    void openEq (int which);
    int openMoreDevice() const noexcept { return moreOpen; }
    int openEqPanel() const noexcept { return eqOpen; }
    bool anyPopupOpen() const noexcept { return moreOpen >= 0 || eqOpen >= 0; }

    /** The record button lit while the master is recorded. */
    void setRecording (bool on);
    bool isRecording() const noexcept { return record.isActive(); }

    /** The transport tempo: stored, and the first tempo-synced control's
        area repainted, only when it is not nearly the stored one. */
    void setTempo (double bpm);
    double tempo() const noexcept { return storedTempo; }

    /** The input peak: each meter takes it (and repaints) only when it is
        above 0 and not nearly the meter's value. */
    void setInputLevel (float peak);
    float inputMeter (int which) const noexcept { return meters[(size_t) (which & 1)]; }

    /** Repaints the bar asked for itself, for tests that count them. */
    int repaintCount() const noexcept { return repaints; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changed (juce::Rectangle<int> area);
    juce::Rectangle<int> syncedArea() const;
    juce::Rectangle<int> meterArea (int which) const;

    MasterState& master;
    double storedTempo = 0.0;
    std::array<float, 2> meters {};
    int repaints = 0;
    int moreOpen = -1;
    int eqOpen = -1;
    bool offerMp3 = false;
    bool mp3 = false;
    Pill record { "REC", theme::red };
    Pill format { "WAV", theme::accent };
};
} // namespace kobu::ui
