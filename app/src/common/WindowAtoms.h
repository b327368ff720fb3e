#pragma once

#include <chrono>
#include <string>

namespace kobu::ui
{
/** Makes the window-manager atoms exist on the display and keeps a
    connection to it while it lives. The framework only looks these atoms up
    when it first connects: on a display that has no window manager yet they
    are missing, its windows then name no close protocol, and a window
    manager started later ends the whole program at the first press of a
    window's close button (it kills a client that cannot be asked to close).
    Build one before the framework opens its own connection.

    It opens the display the framework will open (DISPLAY, or ":0.0" where
    that names none) and says in refusal() why it could not: the framework
    itself goes on without a window when its display refuses it or is not
    there, and such a program then runs on unseen. The opening waits at most
    answerBound for the display to answer, long enough for a slow remote
    one. */
class WindowAtoms
{
public:
    static constexpr std::chrono::seconds kAnswerBound { 15 };

    explicit WindowAtoms (std::chrono::milliseconds answerBound = kAnswerBound);
    ~WindowAtoms();

    /** True when the atoms were made on a display. */
    bool ready() const noexcept { return display != nullptr; }

    /** Empty when the display opened; otherwise the one sentence a musician
        reads: which display could not be opened and what to do. */
    const std::string& refusal() const noexcept { return why; }

    WindowAtoms (const WindowAtoms&) = delete;
    WindowAtoms& operator= (const WindowAtoms&) = delete;

private:
    void* library = nullptr;
    void* display = nullptr;
    std::string why;
};

/** From now on a lost display connection (the only way the window system
    ends the program) writes its line to the diagnostics log before the
    process ends. Call after the framework has connected. */
void logDisplayLoss();
} // namespace kobu::ui
