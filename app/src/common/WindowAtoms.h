#pragma once

namespace kobu::ui
{
/** Makes the window-manager atoms exist on the display and keeps a
    connection to it while it lives. The framework only looks these atoms up
    when it first connects: on a display that has no window manager yet they
    are missing, its windows then name no close protocol, and a window
    manager started later ends the whole program at the first press of a
    window's close button (it kills a client that cannot be asked to close).
    Build one before the framework opens its own connection. Does nothing
    without a display. */
class WindowAtoms
{
public:
    WindowAtoms();
    ~WindowAtoms();

    /** True when the atoms were made on a display. */
    bool ready() const noexcept { return display != nullptr; }

    WindowAtoms (const WindowAtoms&) = delete;
    WindowAtoms& operator= (const WindowAtoms&) = delete;

private:
    void* library = nullptr;
    void* display = nullptr;
};

/** From now on a lost display connection (the only way the window system
    ends the program) writes its line to the diagnostics log before the
    process ends. Call after the framework has connected. */
void logDisplayLoss();
} // namespace kobu::ui
