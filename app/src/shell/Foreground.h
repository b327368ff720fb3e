#pragma once

namespace kobu::ui
{
/** True only when the window system names an active window and that window
    belongs to another program. Without a window manager (or any window
    system) nothing is known to be in front, and the answer is false, so a
    bare display never makes the program let go of its keys. Message thread. */
bool anotherProgramInFront();
} // namespace kobu::ui
