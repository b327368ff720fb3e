#pragma once

// The control row of a player that plays a whole track as a deck. It knows
// nothing of the audio engine: every press leaves through onAct with a value,
// and the owner shows the strip's deck settings back through setSettings.
//
//     controls.onAct = [this] (DeckControls::Act act, int value) { main.deckAction (slot, act, value); };
//     controls.setSettings (launch, loopIndex, jumpIndex);   // showing a state never calls onAct

#include "kobu/ui/DeckCue.h"
#include "kobu/ui/DeckLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
class DeckControls : public juce::Component
{
public:
    enum Act : int
    {
        Quant = 0,
        LoopLength = 1,
        JumpLength = 2,
        Loop = 3,
        LoopHalf = 4,
        LoopDouble = 5,
        JumpBack = 6,
        JumpForward = 7,
        Edit = 8,
        CueDown = 9,
        CueUp = 10, ///< value 1: released over the play button
    };

    std::function<void (Act act, int value)> onAct;

    /** Shows the strip's launch, loop length row (clamped to 0..7) and jump
        length row (clamped to 0..6); nothing happens when all three are the
        shown ones. Never calls onAct. */
    void setSettings (deck::Launch launch, int loopIndex, int jumpIndex);

    deck::Launch shownLaunch() const noexcept { return launch; }
    int shownLoopIndex() const noexcept { return loopIndex; }
    int shownJumpIndex() const noexcept { return jumpIndex; }
    /** How many times setSettings changed what is shown. */
    int settingsShown() const noexcept { return shownChanges; }

    /** Shows the strip's eight cues; nothing happens when they are the
        shown ones. Never calls onAct. */
    void setCues (const deck::Cues& newCues);
    const deck::Cues& shownCues() const noexcept { return cues; }

    /** A press of the row: hands act and value to onAct when set. */
    void act (Act a, int value);

private:
    deck::Launch launch = deck::Bar;
    int loopIndex = 3;
    int jumpIndex = 5;
    int shownChanges = 0;
    deck::Cues cues {};
};
} // namespace kobu::ui
