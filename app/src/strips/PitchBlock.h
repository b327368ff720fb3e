#pragma once

#include "deck/KeyState.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The key of a track a player plays as a deck, with its shift, LINK and
    MASTER: a key cell that shows the key and offers it shifted by up to six
    semitones either way, a LINK pill that shifts the track to the master
    key and a MASTER pill that makes the track's key the master key. It
    changes nothing itself: each press is reported and the new state comes
    back through setKeyState. Message thread. */
class PitchBlock : public juce::Component
{
public:
    /** The key cell: the select field of the 13 shifted keys (item 6 is the
        key itself), drawn as the track's own key, a chevron, the key played
        and the shift. */
    class KeyCell : public SelectField
    {
    public:
        KeyCell();
        KeyState state;
        /** Shows the track's own key before the one played while shifted. */
        bool showOwnKey = true;
        void paint (juce::Graphics& g) override;
    };

    /** A pill with a tooltip. */
    class TipPill : public Pill, public juce::SettableTooltipClient
    {
    public:
        using Pill::Pill;
    };

    PitchBlock ();
    ~PitchBlock () override;

    /** "−3", "0", "+2": a negative shift with the minus sign. */
    static juce::String shiftText (int shift);

    std::function<void (int shift)> onKeyPicked;
    std::function<void (bool)> onLinkToggled;
    std::function<void (bool)> onMasterKeyToggled;

    KeyCell keyCell;
    TipPill linkPill;
    TipPill masterPill;

    void setKeyState (const KeyState& s);
    const KeyState& keyState () const noexcept { return state; }
    /** Layout type 0..3: the key cell with stacked pills (0, 1), the key cell
        alone (2), the pills side by side (3). */
    void setType (int t);
    int layoutType () const noexcept { return type; }
    void setMasterColour (juce::Colour c);

    /** The row width the control row gives a layout type; 0 outside 0..3. */
    static int rowWidth (int type) noexcept;

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    KeyState state;
    int type = 0;
};
} // namespace kobu::ui
