#pragma once

// What the scenes panel's own files share, and nothing else includes: the
// grid's measures, the blink and flash times, the colours a cell is drawn in
// and the parts of a cell a press can hit.

#include "ScenesPanel.h"

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui::scenespanel
{
inline constexpr int kBlinkMs = 166;
inline constexpr int kFlashMs = 600;
inline constexpr int kDragStart = 7; // px of movement before a press becomes a drag

// The grid's pitch: a cell is 116 x 54 with a 1-px gap to the next.
inline constexpr int kLeft = 9, kTop = 9;
inline constexpr int kCellsX = 96, kCellsY = 30;
inline constexpr int kColPitch = 117, kRowPitch = 55;
inline constexpr int kCellW = 116, kCellH = 54;
inline constexpr int kHalf = 43; // the SNAP and MIDI halves of a cell's main part
inline constexpr int kMain = 86;
inline constexpr int kStrip = 21; // the name strip's height

inline juce::Colour at30 (juce::Colour c) { return c.withAlpha ((juce::uint8)0x4C); }
inline juce::Colour at38 (juce::Colour c) { return c.withAlpha ((juce::uint8)0x61); }

inline juce::Colour squareColour (int square) { return theme::adapt (theme::stripHues[(size_t)(square & 7)]); }

inline const char* footerText (ScenesPanel::Hit which)
{
    switch (which)
    {
        case ScenesPanel::HitShare: return "SHARE TO KOBU COMMUNITY";
        case ScenesPanel::HitCommunity: return "GO TO KOBU COMMUNITY";
        default: return "MANUAL";
    }
}

// The outline of a rectangle `width` px wide, inside it.
inline void outline (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int width)
{
    g.setColour (c);
    g.drawRect (r, width);
}

inline juce::Rectangle<int> squareHitArea (juce::Rectangle<int> cell, int square)
{
    static constexpr int bands[5] = { 0, 14, 27, 40, 54 };
    const int band = square / 2;
    return { cell.getX () + (square % 2 == 0 ? 86 : 101), cell.getY () + bands[band], 15,
             bands[band + 1] - bands[band] };
}

inline juce::Rectangle<int> cornerRect () { return { kLeft, kTop, 86, 20 }; }
inline juce::Rectangle<int> playButtonRect (int row) { return { kLeft, kCellsY + kRowPitch * row, 18, kCellH }; }
inline juce::Rectangle<int> mainPart (juce::Rectangle<int> cell) { return cell.withWidth (kMain); }
inline juce::Rectangle<int> nameStrip (juce::Rectangle<int> cell) { return { cell.getX () + 8, cell.getY (), 74, kStrip }; }
} // namespace kobu::ui::scenespanel
