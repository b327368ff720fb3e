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

/** The modifier keys texts for the user name. */
enum class Modifier
{
    command, ///< the key the framework's command flag stands for
    option,
    shift,
};

/** The name this platform gives a modifier key, as the user reads it on the
    keyboard: the command key is Ctrl here, the option key Alt. Every text
    that names a modifier takes it from here, so no text names another
    platform's keys. */
inline const char* modifierName (Modifier m) noexcept
{
    switch (m)
    {
        case Modifier::command: return "Ctrl";
        case Modifier::option: return "Alt";
        case Modifier::shift: return "Shift";
    }
    return "";
}
} // namespace kobu::ui
