#pragma once

// The deck's four small components. None decides anything about the deck:
// the track face and the deck row set what they show (every frame, where it
// changed) and every press leaves through a callback. Message thread only.
//
//     pad.setCue (n, cue, spanBars);  pad.lamp = 2;  pad.repaint();
//     cueButton.onRelease = [this] (juce::Point<int> p) { releasedAt (p); };   // top-level coordinates
//     clock.setTimes (positionBars, secondsLeft);
//     quant.onChange = [this] (deck::Launch l) { act (deck::Quant, l); };

#include "look/Theme.h"

#include "kobu/ui/DeckCue.h"
#include "kobu/ui/DeckLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace kobu::ui
{
/** One of a track face's eight cue pads: number, bar or START, loop or
    section length, and whether the deck plays in the section or waits to
    land on it. The first empty pad invites a cue to be set there. */
class CuePad : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Size
    {
        Tiny, ///< only the centred number square
        Small,
        Large
    };

    std::function<void ()> onPress; ///< left press
    std::function<void ()> onMenu; ///< right press: the owner opens the pad menu

    juce::Colour colour;
    int32_t number = 1;
    deck::Cue cue {};
    int32_t spanBars = 0; ///< bars to the next cue; 0 none
    uint8_t lamp = 0; ///< 0 off, 1 set, 2 the deck plays in the section, 3 the cue waits to land
    bool blink = false; ///< the shared blink phase, used by lamp 3
    bool divider = false; ///< pads 2..8 draw a divider on their left edge
    bool nextFree = false; ///< the first empty pad while cues can be set

    explicit CuePad (juce::Colour colour);
    ~CuePad () override;

    /** Shows cue `index` (clamped to 1..8) with its section length; the
        tooltip names the cue whose material it repeats. Repaints. */
    void setCue (int index, const deck::Cue& cue, int spanBars);

    /** "START", "CUE" / "-" without a bar, else "BAR 5" / "5". */
    juce::String barText (bool longForm) const;
    /** The loop length: "4", or "1/2" below a bar. */
    juce::String loopText () const;

    Size size () const noexcept;
    /** What an empty pad's invitation reads at this size: "SET HERE", "SET"
        or nothing (only the plus sign); empty too when it shows none. */
    juce::String inviteText () const;

    /** What a small pad writes beside its number in this many pixels: its
        bar text, a START too wide for them as its bar, or nothing. */
    juce::String smallTitle (int room) const;
    /** A large pad's two lines of text, from x and this wide. */
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> largeLines (int x, int width) const;

    /** Draws the pad with the pointer over it or not. */
    void paintPad (juce::Graphics& g, bool hovering);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint (); }
    void mouseExit (const juce::MouseEvent&) override { repaint (); }

private:
    struct Square
    {
        int x, y, side, left;
    };
    Square square () const noexcept;
};

/** The deck row's CUE button: hold it to hear the track from the cue and
    release it to come back. Its owner sets the lamp and the tooltip. */
class CueButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    std::function<void ()> onPress;
    /** The release point in the coordinates of the top-level component. */
    std::function<void (juce::Point<int>)> onRelease;

    int32_t lamp = 0; ///< 0 playing, 1 on its cue, 2 elsewhere (blinks), 3 CUE play held
    bool loopMark = false;
    bool blink = false;
    bool clickable = true;
    bool pressed = false;

    CueButton ();
    ~CueButton () override;

    void paintButton (juce::Graphics& g, bool hovering);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint (); }
    void mouseExit (const juce::MouseEvent&) override { repaint (); }
};

/** The deck's bar and beat and the time left in the track. */
class DeckClock : public juce::Component
{
public:
    juce::String barText;
    juce::String leftText;
    bool warn = false; ///< under 30 seconds left

    DeckClock ();

    /** The position in bars (below -1e8: none) and the seconds left
        (negative: none); repaints only on a change. */
    void setTimes (double barPosition, double secondsLeft);
    /** "−3:08" for 187.2 s; "—" for a negative time. */
    static juce::String timeLeftText (double seconds);
    int repaintsAsked () const noexcept { return repaints; }

    void paint (juce::Graphics& g) override;

private:
    int repaints = 0;
};

/** The QUANT chip: when cues, loops and jumps land. A press steps BAR →
    1/16 → NOW → BAR; a right press lists the three. */
class LaunchChip : public juce::Component, public juce::SettableTooltipClient
{
public:
    std::function<void (deck::Launch)> onChange;
    juce::Colour colour;
    theme::Look look; ///< styles the pop-up list
    deck::Launch launch = deck::Bar;
    float progress = -1.0f; ///< the wait until the next landing, 0..1; negative: no bar
    bool clickable = true;
    bool pressed = false;

    explicit LaunchChip (juce::Colour colour);
    ~LaunchChip () override;

    /** Stores a new value (tooltip and repaint on a change) and reports it
        through onChange, changed or not. */
    void setLaunch (deck::Launch v);
    /** The next value of the cycle, while clickable. */
    void step ();
    /** The three-item list, the current one ticked. */
    juce::PopupMenu buildList ();
    void openList ();
    /** What a closed list does with its result: id − 1 is chosen, 0 nothing. */
    void listClosed (int result);

    static juce::String tooltipFor (deck::Launch v);

    void paintChip (juce::Graphics& g, bool hovering);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint (); }
    void mouseExit (const juce::MouseEvent&) override { repaint (); }
};
} // namespace kobu::ui
