#pragma once

// Key-press tests shared by the panels that answer Escape and by the map
// overlay.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** True when neither Shift, Ctrl nor Alt is held with the key. */
inline bool withoutModifiers (const juce::KeyPress& key) noexcept
{
    const auto m = key.getModifiers();
    return ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown();
}
} // namespace kobu::ui
