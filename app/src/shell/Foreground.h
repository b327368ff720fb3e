#pragma once

namespace juce
{
class Component;
}

namespace kobu::ui
{
/** True only when the window system names an active window and that window
    belongs to another program. Without a window manager (or any window
    system) nothing is known to be in front, and the answer is false, so a
    bare display never makes the program let go of its keys. Message thread. */
bool anotherProgramInFront();

/** Asks the window manager to keep a shown top-level window above the other
    programs' windows, or to stop. The framework can only do this by making a
    new native window, which loses the window's place in the manager, its
    focus and any close request on its way; a running window manager changes
    the state of the window it has. True when asked; false without a window
    system or a native window, where the framework's own call must do it.
    Message thread. */
bool askToKeepAbove (juce::Component& window, bool above);
} // namespace kobu::ui
