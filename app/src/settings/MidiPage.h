#pragma once

#include "PlayerTable.h"
#include "look/Pill.h"
#include "look/SelectField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <string>

namespace kobu
{
struct MidiRouting;
}

namespace kobu::ui
{
/** A MIDI channel as the routes show it: 0 "OMNI", 1..16 "CH 1".."CH 16". */
juce::String channelLabel (int channel);

/** The MIDI tab of the settings window: the DEFAULT MIDI IN device, which
    plays whichever strip is current, and a ROUTE per player (a device the
    router has open and a channel) that gives the player MIDI of its own.
    Every change is saved to "midi-routing.json" at once; the routing holds
    all of it, the page nothing. While it is the visible tab a 41 ms timer
    fades the activity lamps the MIDI thread lights and follows devices
    opened or closed on the I/O tab. Message thread only; the lamps are read
    and faded only through the routing's relaxed atomics.

        MidiPage page (rig.midiRouting);
        tabs.addTab ("MIDI", theme::window, &page, false); */
class MidiPage : public juce::Component, private juce::Timer
{
public:
    static constexpr int kPlayers = 24;
    /** Items per device in a route list: OMNI and the 16 channels. */
    static constexpr int kChannels = 17;

    explicit MidiPage (MidiRouting& routing);
    ~MidiPage() override;

    /** Every control from the routing. */
    void refresh();

    /** The routing's open devices. */
    juce::StringArray openDevices() const;
    /** The open devices without the default device, in their order. */
    juce::StringArray otherDevices() const;
    /** "— none —", the default device's OMNI and CH 1..16 (the channel
        text alone), then 17 items per other device ("B · OMNI" ...). */
    juce::StringArray routeChoices() const;
    /** The list index of the player's route; 0 for a player out of range,
        one not routed, or one on a device that is not among the others. */
    int routeIndex (int player) const;
    /** The route a list index stands for: 1..17 the default device (an
        empty name) on channel index - 1; from 18 other device (index - 18)
        / 17 on channel (index - 18) mod 17. False below 1 and past the
        last other device. */
    bool decodeRoute (int index, std::string& device, int& channel) const;

    /** The count text: "3 CONTROLLERS OPEN" or the warning. */
    juce::String controllerCountText() const;
    /** The player's field shows its extra " · NOT CONNECTED" item. */
    bool notConnected (int player) const;
    /** Saves of "midi-routing.json" this page made. */
    int saves() const noexcept { return saveCount; }

    SelectField& defaultField() noexcept { return defaultInput; }
    SelectField& routeField (int player) { return *rows[(size_t) player].route; }
    Pill& clearAllPill() noexcept { return clearAll; }
    juce::Rectangle<int> badgeArea (int player) const { return rows[(size_t) player].badge; }
    juce::Rectangle<int> lampArea (int player) const { return rows[(size_t) player].lamp; }
    bool timerRunning() const { return isTimerRunning(); }

    /** One tick of the timer: the lamps fade, a change in the number of
        open devices rebuilds the page, and the lamps that changed are
        redrawn. */
    void tick();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    struct Row
    {
        std::unique_ptr<SelectField> route;
        juce::Rectangle<int> badge, lamp;
        bool notConnected = false;
        /** The alpha the lamp was last asked to show (0: dark). */
        float lampShown = 0.0f;
    };

    void timerCallback() override { tick(); }
    void chooseDefault (int index);
    void chooseRoute (int player, int index);
    void save();
    /** The alpha the player's lamp draws at: 0 when dark, else its level
        held to 0.15..1. */
    float lampAlpha (int player) const;

    MidiRouting& routing;
    std::array<Row, kPlayers> rows;
    SelectField defaultInput;
    Pill clearAll;
    playerTable::Top top;
    std::array<juce::Rectangle<int>, 3> bankLabels;
    int openCount = 0;
    int saveCount = 0;
};
} // namespace kobu::ui
