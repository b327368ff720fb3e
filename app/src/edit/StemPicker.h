#pragma once

#include "common/StemMask.h"
#include "deck/StemState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace kobu::ui
{
/** The small control that chooses which stems of a player's sample sound.
    It mirrors a StemState its owner builds and reports every choice as one
    complete stem mask through onChange; it holds no stem logic and never
    reads the player. Four layouts: a row of cells, a menu button, a column
    of cells and a compact header button. Message thread only.

        StemPicker picker (stripColour, StemPicker::column);
        picker.onChange = [this] (int mask) { deckControl.setStems (row, mask); };
        picker.setState (deckControl.stemPickerState (row)); // every slow tick */
class StemPicker : public juce::Component, public juce::TooltipClient
{
public:
    enum Layout
    {
        row = 0,
        menuButton = 1,
        column = 2,
        headerButton = 3
    };

    /** Cell indices: 0 ALL, 1..4 the stems, 11..14 the stems' mute cells;
        -1 the button of layouts 1 and 3, -2 nothing. */
    static constexpr int kButton = -1;
    static constexpr int kNothing = -2;
    static constexpr int kMuteBase = 10;

    StemPicker (juce::Colour colour, int layout);

    std::function<void (int mask)> onChange;

    /** Stores the state and repaints only when a field differs. */
    void setState (const StemState& s);
    const StemState& getState() const noexcept { return state; }

    void setLayout (int newLayout);
    /** The strip colour it draws in; repaints only on a change. */
    void setColour (juce::Colour newColour);
    int getLayout() const noexcept { return layout; }

    // What the picker shows, from its StemState alone.
    /** 0 off, 1 whole sample on, 2 stems chosen (ALL waiting), 3 sounding, 4 chosen, not sounding yet. */
    int cellState (int index) const noexcept;
    /** Fraction of the stem set separated, or -1 when no bar shows. */
    float progress() const noexcept;
    juce::String headerText() const;
    juce::String captionText (int width) const;
    juce::Colour captionColour() const;
    /** Width of the header button of layout 3. */
    int headerWidth() const;

    std::array<juce::Rectangle<int>, 5> cellRects() const;
    std::array<juce::Rectangle<int>, 4> muteRects() const;
    juce::Rectangle<int> headerButtonRect() const;
    int hitIndex (juce::Point<int> p) const;

    /** The menu of layouts 1 and 3 (ids 1 ALL, 2..5 stems, 12..15 mutes). */
    juce::PopupMenu buildMenu() const;
    /** Applies a menu result; nothing when the picker is gone, the result is
        0 or below or no onChange is set. */
    static void handleMenuResult (juce::Component::SafePointer<StemPicker> picker, int result);

    juce::String getTooltip() override;
    int hoveredIndex() const noexcept { return hoverIndex; }
    /** Repaints asked for (tests: an equal StemState repaints nothing). */
    int repaintCount() const noexcept { return repaints; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    bool flag() const noexcept { return state.memoryFull || state.failed; }
    void send (int mask);
    void changed();
    void paintCells (juce::Graphics& g);
    void paintMenuButton (juce::Graphics& g);
    void paintHeaderButton (juce::Graphics& g);
    void progressBar (juce::Graphics& g, juce::Rectangle<int> inner, juce::Colour c) const;

    juce::Colour colour;
    int layout = row;
    StemState state;
    int hoverIndex = -2;
    int pressIndex = -2;
    int repaints = 0;
};
} // namespace kobu::ui
