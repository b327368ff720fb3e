#pragma once

#include "look/Pill.h"
#include "look/SelectField.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kobu
{
struct MidiRouting;
}

namespace kobu::ui
{
class MidiRouter;

/** The I/O tab of the settings window: the framework's audio device
    selector above, and below it the MIDI side: one pill per MIDI input
    device (the controllers that play strips and feed the map; at most eight
    are opened), the MIDI output and the router's SEND CLOCK, FOLLOW CLOCK
    and ECHO NOTES switches. The page keeps nothing of its own but the
    device names its pills were built from: it reads and drives the router
    and the MIDI routing, and while it is the visible tab a 250 ms timer
    follows devices plugged in or pulled out. Message thread only.

        IoPage page (deviceManager, rig.midiRouter, rig.midiRouting);
        tabs.addTab ("I/O", theme::window, &page, false); */
class IoPage : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    /** One MIDI input device: its name exactly as the system gives it, and
        its pill, which shows the name in upper case. */
    struct ControllerRow
    {
        juce::String name;
        std::unique_ptr<Pill> pill;
    };

    IoPage (juce::AudioDeviceManager& devices, MidiRouter& router, MidiRouting& routing);
    ~IoPage() override;

    /** Relists the MIDI inputs (the pills are rebuilt only when the list
        changed, order included), then syncControls. */
    void refresh();
    /** Every control from the router: the output list and choice, the
        controller pills and the three switches (each redraws itself only
        when it changed). */
    void syncControls();
    /** The lit pills' devices, in row order, become the devices to open:
        the first eight are stored and saved in "midi-routing.json", and the
        router opens what it can of them. */
    void applyControllers();

    /** What the audio device side has to say while its device is away (the
        host trying it again), shown beside "AUDIO DEVICE"; empty when all is
        well. Set by the owner; read on every refresh. */
    std::function<juce::String()> deviceTrouble;
    /** The text shown beside "AUDIO DEVICE" now. */
    const juce::String& troubleShown() const noexcept { return trouble; }
    /** What the audio thread and the threads that serve it run at, shown at
        the right of the "AUDIO DEVICE" row while the device is well. Set by
        the owner; read on every refresh. */
    std::function<juce::String()> threadScheduling;
    /** The scheduling text shown now (empty while trouble is shown). */
    const juce::String& schedulingShown() const noexcept { return scheduling; }

    const std::vector<ControllerRow>& controllers() const noexcept { return rows; }
    SelectField& outputField() noexcept { return output; }
    Pill& sendClockPill() noexcept { return sendClock; }
    Pill& followClockPill() noexcept { return followClock; }
    Pill& echoNotesPill() noexcept { return echoNotes; }
    juce::AudioDeviceSelectorComponent& deviceSelector() noexcept { return selector; }
    /** What the page says while no controller is plugged in: the page
        looks again four times a second, so one plugged in shows at once. */
    static juce::String emptyText();
    /** Where emptyText() goes when there are no controllers. */
    juce::Rectangle<int> emptyMessageArea() const noexcept { return emptyArea; }
    /** The rule over the MIDI side and its "MIDI" heading. */
    juce::Rectangle<int> midiRule() const noexcept { return divider; }
    juce::Rectangle<int> midiHeading() const noexcept { return midiLabel; }
    bool timerRunning() const { return isTimerRunning(); }
    /** The selector's channel lists in rows tall enough for their names to
        read at the type floor; run on every layout, refresh and device
        change, since the selector lays them out anew at each. */
    void fitChannelRows();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    /** The device selector sizes itself to what it shows (a device with
        more or fewer settings): the page is laid out again below it. */
    void childBoundsChanged (juce::Component* child) override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void chooseOutput (int index);
    void flipController (Pill& pill);

    juce::AudioDeviceManager& devices;
    MidiRouter& router;
    MidiRouting& routing;
    juce::AudioDeviceSelectorComponent selector;
    SelectField output;
    Pill sendClock, followClock, echoNotes;
    std::vector<ControllerRow> rows;
    juce::StringArray rowNames;
    juce::String trouble, scheduling;
    juce::Rectangle<int> audioLabel, midiLabel, inLabel, outLabel, divider, emptyArea;
    int selectorShown = 0; ///< the selector's height the last layout placed the rows under
    bool laying = false;
};
} // namespace kobu::ui
