#pragma once

#include "master/SelectField.h"
#include "shell/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The key of a track a player plays as a deck, with its shift, LINK and
    MASTER. So far its frame: the key state it is handed, the three presses
    it reports, its layout types and their widths; the key list and the key
    drawing come later. It changes nothing itself: each press is reported and
    the new state comes back through setKeyState. Message thread. */
class PitchBlock : public juce::Component
{
public:
    /** What the key logic computed for the track; compared field by field. */
    struct KeyState
    {
        int key = -1;        ///< tonic pitch class 0..11; -1 while the song is being read
        bool minor = true;
        bool noKey = false;  ///< no key was found in this song
        int shift = 0;       ///< -6..+6 semitones
        bool linked = false; ///< shifted to the master key
        bool master = false; ///< this track's key is the master key
        bool autoOn = false; ///< the master bar's key AUTO is on

        bool operator== (const KeyState& o) const noexcept
        {
            return key == o.key && minor == o.minor && noKey == o.noKey && shift == o.shift
                   && linked == o.linked && master == o.master && autoOn == o.autoOn;
        }
        bool operator!= (const KeyState& o) const noexcept { return !(*this == o); }
    };

    PitchBlock ();
    ~PitchBlock () override;

    std::function<void (int shift)> onKeyPicked;
    std::function<void (bool)> onLinkToggled;
    std::function<void (bool)> onMasterKeyToggled;

    SelectField keyCell;
    Pill linkPill;
    Pill masterPill;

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
