#pragma once

#include "look/Fader.h"
#include "look/Knob.h"
#include "look/Pill.h"
#include "look/RecordButton.h"
#include "look/RowLayout.h"
#include "look/Theme.h"
#include "master/FxMorePanel.h"
#include "master/MasterEqPanel.h"

#include "kobu/Relaxed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu
{
struct MasterState;
struct SmoothedValue;
} // namespace kobu

namespace kobu::ui
{
class MapRegistry;

/** The row of master-bus effects under the strip rows: SIDECHAIN, FILTER,
    DELAY, REVERB, CLIPPER, COMPRESSOR and LIMITER side by side, then the
    MASTER section with the volume fader, the master take's record button,
    its time and its WAV / MP3 pill. Every control writes a field of the
    master state, which the audio thread follows; the row polls the meters
    back in tick(). The row owns the MORE panels and the two colour-EQ
    panels but does not show them: its owner parents and places them when
    onLayoutChange reports that one opened or closed. Message thread. */
class MasterFxBar : public juce::Component
{
public:
    enum Bus
    {
        NoBus = -1,
        DelayBus = 0,
        ReverbBus = 1
    };

    struct Control
    {
        std::unique_ptr<Knob> widget;
        std::string mapId;
        juce::String label;
        /** The stored value in the knob's own range. */
        std::function<float ()> get;
        bool more = false; ///< shown in the MORE panel
        bool spec = false; ///< a dynamics knob working on 0..1
    };

    struct PillSlot
    {
        std::unique_ptr<Pill> pill;
        std::string mapId;
        bool press = false; ///< acts on press, not as an on/off switch
    };

    struct Meter
    {
        juce::String label;
        const Relaxed<float>* source = nullptr;
        int kind = 0; ///< 0 level, 1 duck gain, 2 gain reduction in dB
        float last = 0.0f;
        juce::Rectangle<int> area;
    };

    struct Device
    {
        juce::String title;
        std::string idPrefix;
        juce::Colour colour;
        int bus = NoBus;
        std::unique_ptr<Pill> onPill;
        std::string onId;
        /** Shows the switch's state on the ON pill (a knob that switches the device calls it). */
        std::function<void ()> showOn;
        std::vector<PillSlot> presets;
        std::unique_ptr<Pill> eqPill;
        std::vector<PillSlot> pills;
        int pillAfter = -1;
        std::vector<Control> controls;
        std::unique_ptr<Pill> morePill;
        std::unique_ptr<FxMorePanel> morePanel;
        std::vector<Meter> meters;
        juce::Rectangle<int> bounds;
        RowLayout header;
        RowLayout pillColumn;
        bool squeezed = false;

        /** The knobs shown in the row (not in the MORE panel). */
        int knobCount () const noexcept;
    };

    struct GlideTrack
    {
        std::function<void (float)> set;
        float from = 0.0f, to = 0.0f;
        bool log = false; ///< frequencies move geometrically
    };

    struct Glide
    {
        bool active = false;
        double startMs = 0.0;
        std::vector<GlideTrack> tracks;
    };

    /** How long a preset or FLAT takes to reach its values on screen. */
    static constexpr double kGlideMs = 350.0;

    explicit MasterFxBar (MasterState& master);
    ~MasterFxBar () override;

    /** Loads the delay preset "ECHO" and the reverb preset "MEDIUM". */
    void applyDefaultPresets ();
    /** Re-reads every control from the master state and ends the glides. */
    void refresh ();

    /** Shows the record button, the take time and the format pill. */
    void enableTakes ();
    bool takesEnabled () const noexcept { return takeControlsShown; }

    /** Every control of the row as a map target under "m." ids; the take
        controls only once they are shown. */
    void registerMapTargets (MapRegistry& registry);

    /** Offers MP3 (the pill then switches between WAV and MP3 on a click);
        without it the pill stays at WAV. */
    void setMp3Offered (bool offered);
    bool mp3Offered () const noexcept { return offerMp3; }
    /** Chooses MP3 when it is offered, else WAV. */
    void setFormatMp3 (bool mp3);
    bool formatIsMp3 () const noexcept { return mp3; }
    const juce::String& formatText () const noexcept { return format.getText (); }

    /** Called after the format changed on a click. */
    std::function<void (bool mp3)> onFormatChanged;
    /** Called when the record button is clicked. */
    std::function<void ()> onRecord;
    /** After a MORE panel or a colour-EQ panel opened or closed. */
    std::function<void ()> onLayoutChange;
    /** The running master take's length in seconds. */
    std::function<double ()> takeSeconds;
    /** The glides' clock in ms; tests put a fake one here. */
    std::function<double ()> clockMs;

    /** Opens the MORE panel of a device that has one; any other value (-1)
        closes it. Opening one closes an open colour-EQ panel. */
    void openMore (int device);
    /** Opens colour-EQ panel 0 (delay return) or 1 (reverb return); any
        other value (-1) closes it. Opening one closes an open MORE panel. */
    void openEq (int which);
    int openMoreDevice () const noexcept { return moreOpen; }
    int openEqPanel () const noexcept { return eqOpen; }
    bool anyPopupOpen () const noexcept { return moreOpen >= 0 || eqOpen >= 0; }

    /** Preset i (0..2) of a bus; the controls glide to it on screen. */
    void applyPreset (int bus, int i);
    /** FLAT of the bus's colour EQ. */
    void resetEq (int bus);
    /** Ends the bus's glide with every control at its stored value and
        unlights its preset: a hand edit of the bus. */
    void stopGlide (int bus);
    bool isGliding (int bus) const noexcept;
    int presetLit (int bus) const noexcept { return bus == 0 || bus == 1 ? presetMark[(size_t)bus] : -1; }

    /** The record button lit while the master is recorded. */
    void setRecording (bool on);
    bool isRecording () const noexcept { return recording; }
    /** "REC" while idle, else the take's length (0:07, 12:30, 1:02:05). */
    juce::String takeTimeText () const;

    /** Per timer tick: the volume meter, the glides, the take time and the
        device meters, each repainting only what moved. */
    void tick ();

    /** The transport tempo: stored, and the first tempo-synced control's
        area repainted, only when it is not nearly the stored one. */
    void setTempo (double bpm);
    double tempo () const noexcept { return storedTempo; }

    /** The input peak: each meter takes it (and repaints) only when it is
        above 0 and not nearly the meter's value. */
    void setInputLevel (float peak);
    float inputMeter (int which) const noexcept { return inputMeters[(size_t)(which & 1)]; }

    // What the owner places and what tests look at.
    int deviceCount () const noexcept { return (int)devices.size (); }
    Device& device (int i) { return *devices[(size_t)i]; }
    /** The device's MORE panel; null when it has none or i is out of range. */
    FxMorePanel* morePanel (int i) const noexcept;
    MasterEqPanel& eqPanel (int b) noexcept { return *eqPanels[(size_t)(b & 1)]; }
    /** The bounds of the first device on the bus, else of the first device. */
    juce::Rectangle<int> deviceBounds (int bus) const noexcept;
    /** The bounds of device i; empty when out of range. */
    juce::Rectangle<int> deviceBoundsAt (int i) const noexcept;
    float knobWidth () const noexcept { return slotWidth; }
    Fader& volumeFader () noexcept { return volume; }
    RecordButton& recordButton () noexcept { return record; }
    Pill& formatPill () noexcept { return format; }
    juce::Rectangle<int> masterSection () const noexcept { return masterArea; }
    juce::Rectangle<int> takeTimeBounds () const noexcept { return takeTimeArea; }

    /** Repaints the bar asked for itself, for tests that count them. */
    int repaintCount () const noexcept { return repaints; }

    /** The width a device needs besides its knobs, and its header's width. */
    int fixedWidth (const Device& d) const noexcept;
    int headerWidth (const Device& d) const;

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    Device& addDevice (const juce::String& title, const std::string& prefix, juce::Colour colour, int bus);
    Pill& addOn (Device& d, Relaxed<bool>& flag);
    Knob& addKnob (Device& d, const std::string& id, const juce::String& label, float min, float max,
        float def, SmoothedValue& param);
    Knob& addSpecKnob (Device& d, int knob);
    /** Every dynamics knob of a table group, in table order. */
    void addGroupKnobs (Device& d, int group);
    void addPresets (Device& d, int bus);
    Pill& addPill (Device& d, const std::string& id, const juce::String& label, bool press);
    void addMeter (Device& d, const juce::String& label, const Relaxed<float>* source, int kind);
    void makeExtras (Device& d, int index);

    Device* deviceForBus (int bus) const noexcept;
    void updateDelayPills ();
    void updateEqPill (int bus);
    void updatePresetPills (int bus);
    void startGlide (int bus);
    void advanceGlides ();
    void followSpecKnobs ();
    void layoutDevice (Device& d, float k);
    double now () const;
    void changed (juce::Rectangle<int> area);
    juce::Rectangle<int> inputMeterArea (int which) const;

    MasterState& state;
    std::vector<std::function<void ()>> syncers;
    std::vector<std::unique_ptr<Device>> devices;
    std::array<std::unique_ptr<MasterEqPanel>, 2> eqPanels;
    std::array<int, 2> presetMark { -1, -1 };
    int eqOpen = -1;
    int moreOpen = -1;
    std::array<Glide, 2> glides;
    float slotWidth = 0.0f;
    int feelWidth = 0;
    Fader volume { theme::textBright };
    juce::Rectangle<int> masterArea;
    RowLayout masterRow;
    RecordButton record;
    Pill format { "WAV", theme::textBright };
    juce::Rectangle<int> takeTimeArea;
    bool takeControlsShown = false;
    bool recording = false;
    bool mp3 = false;
    bool offerMp3 = true;
    int shownSeconds = -1;
    double storedTempo = 0.0;
    std::array<float, 2> inputMeters {};
    int repaints = 0;
};
} // namespace kobu::ui
