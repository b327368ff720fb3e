#pragma once

#include "PlayerTable.h"
#include "look/Pill.h"
#include "look/SelectField.h"

#include "kobu/InputRouting.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace kobu::ui
{
/** The AUDIO tab of the settings window: which device inputs each of the 24
    players listens to. One DEFAULT INPUT serves every player without a
    source of its own; a player can instead be glued to one input, an
    adjacent pair or none. HEAR monitors a player's input while the window is
    open, MUTE ALL ends every monitor, and a meter per player shows its
    input level. Source changes are saved to "inputs.json" at once; the hear
    switches never are. Message thread only; the meters and hear switches are
    read and written only through the routing's relaxed atomics, which the
    audio thread shares.

        AudioPage page (deviceManager, inputRouting);
        tabs.addTab ("AUDIO", theme::window, &page, false); */
class AudioPage : public juce::Component, private juce::Timer
{
public:
    static constexpr int kPlayers = Engine::kStrips;

    AudioPage (juce::AudioDeviceManager& devices, InputRouting& routing);
    ~AudioPage () override;

    /** Re-reads the device and the routing and sets every control. */
    void refresh ();

    /** The choices for n inputs with the device's names: "— none —" (after
        "— default —" in a player's list), the n inputs, then the n − 1
        adjacent pairs. */
    static juce::StringArray sourceChoices (int n, const juce::StringArray& names, bool withDefault);
    /** The list index of a source for n inputs: 0 for a player that follows
        the default; otherwise, with d = 1 in a player's list and 0 in the
        DEFAULT INPUT list, d for none, first + d + 1 for one input and
        n + first + d + 1 for a pair. */
    static int choiceIndex (InputSource source, bool followsDefault, bool withDefault, int n);
    /** The source an index stands for (the table of choiceIndex read
        backwards); any index outside the inputs and pairs means none. A
        player's index 0 (follow the default) is the caller's to handle. */
    static InputSource decodeChoice (int index, bool withDefault, int n);

    /** The active input count of the current device, 0 without one. */
    int inputs () const noexcept { return inputCount; }
    bool monitoring () const noexcept { return monitoringOn; }
    bool timerRunning () const { return isTimerRunning (); }
    /** The page's line about the inputs: "8 INPUTS AVAILABLE" or the warning. */
    juce::String inputCountText () const;
    /** The player's choice field is showing its extra " · NOT CONNECTED" item. */
    bool notConnected (int player) const;

    SelectField& defaultField () noexcept { return defaultInput; }
    SelectField& sourceField (int player) { return *rows[(size_t)player].source; }
    Pill& hearPill (int player) { return *rows[(size_t)player].hear; }
    Pill& muteAllPill () noexcept { return muteAll; }
    juce::Rectangle<int> meterArea (int player) const { return rows[(size_t)player].meter; }
    juce::Rectangle<int> badgeArea (int player) const { return rows[(size_t)player].badge; }

    void paint (juce::Graphics& g) override;
    void resized () override;
    void visibilityChanged () override;

private:
    struct Row
    {
        std::unique_ptr<SelectField> source;
        std::unique_ptr<Pill> hear;
        juce::Rectangle<int> badge, meter;
        bool notConnected = false;
        /** The level the meter was last asked to show (0: no bar). */
        float meterShown = 0.0f;
    };

    void timerCallback () override;
    void chooseDefault (int index);
    void chooseSource (int player, int index);
    void flipHear (int player);
    int resolvedFirst (int input) const;
    /** The player's level as its meter draws it: clamped to 1, and 0 when
        it shows no bar (no source, or too quiet). */
    float meterShown (int player) const;

    juce::AudioDeviceManager& devices;
    InputRouting& routing;
    std::array<Row, kPlayers> rows;
    SelectField defaultInput;
    Pill muteAll;
    playerTable::Top top;
    juce::Rectangle<int> monitorNote;
    std::array<juce::Rectangle<int>, 3> bankLabels;
    int inputCount = 0;
    bool monitoringOn = false;
};
} // namespace kobu::ui
