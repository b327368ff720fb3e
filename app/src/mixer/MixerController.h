#pragma once

// The mixer's side beside its panel: what each of the 56 channels shows (a
// player's sound, a live input routed to an empty player, an EXTRA input
// channel), the upkeep of the routing (emptied players leave, a gain drag
// saved once after its last change, the add column's reason and the
// clipping warning), the live-input channels added and removed, and each
// channel's input field. The panel itself stays with the window, which hears
// what it is to show through the Port.

#include "common/SessionPart.h"
#include "mixer/MixerChannel.h"
#include "players/Players.h"
#include "project/SoundsController.h"

#include "kobu/Rig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace kobu::ui
{
class MixerController final : public SessionPart
{
public:
    struct Port
    {
        /** Whether the mixer panel shows, and the channels it shows in their order. */
        std::function<bool()> panelShowing;
        std::function<std::vector<int>()> shownChannels;
        /** The add column offered (an empty reason) or not, with its reason. */
        std::function<void (const juce::String& reason)> showAddReason;
        /** The clipping or too-hot warning; empty for none. */
        std::function<void (const juce::String& warning)> showNotice;
        /** A channel came or went: the panel reads its channels again. */
        std::function<void()> channelsChanged;
    };

    MixerController (Rig& rig, const Players& records, const SoundRecords& sounds, SoundsController& soundsControl,
                     Port port);

    /** What the mixer shows for channel 0..55 (EXTRA channels from 24). */
    MixerChannel mixerChannel (int channel);
    /** The timer's mixer upkeep: emptied players leave it, and while it is
        shown the add column's reason and the clipping warning. */
    void pollMixer();
    /** A player holds a sample, is a SYNTH, or a KIT with a pad's sample. */
    bool stripHasContent (int player) const;
    /** Adds a live-input channel on the first free device input: the new
        channel index, or −1 (nothing changed) when none can be added. */
    int addExtraChannel();
    /** Takes a live-input channel out of the mixer; a player whose strip
        has content stays. */
    void removeExtraChannel (int channel);
    /** A channel's input field: "— default —", "— none —", the device's mono
        inputs and stereo pairs, and a saved source the device lacks as a last
        " · NOT CONNECTED" item; `selected` is the current choice. */
    juce::StringArray inputMenuItems (int channel, int& selected);
    /** Routes the channel to item `choice` of its input field and saves the
        routing; a choice beyond the list changes and saves nothing. */
    void setInputChoice (int channel, int choice);
    /** After a mixer edit of an input: a LIVE change saves the routing at
        once, a gain change 400 ms after the last one (pollMixer). */
    void inputEdited (bool now);
    /** When the routing is to be saved next (millisecond counter), 0 = none. */
    juce::uint32 routingSaveDue() const noexcept { return routingSaveAt; }
    /** The live-input channels in use, as a project stores them beside its
        session; none while the host owns the inputs. */
    void captureExtras (std::vector<ExtraChannel>& extras) const override;
    /** A project's live-input channels: its settings at once, and a channel
        in use that the project does not hold back to its defaults. */
    void applyExtras (const std::vector<ExtraChannel>& extras) override;

private:
    static constexpr int kPlayers = Players::kPlayers;

    Rig& rig;
    Engine& engine;
    InputRouting& inputRouting;
    const Players& records;
    const SoundRecords& soundRecords;
    SoundsController& soundsControl;
    Port port;
    /** Whether each player had content at the mixer's last poll. */
    std::array<bool, kPlayers> mixerContent {};
    juce::uint32 routingSaveAt = 0;
};
} // namespace kobu::ui
