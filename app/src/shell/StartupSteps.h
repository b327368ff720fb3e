#pragma once

// The developer start-up hooks' steps, handed to the window by the
// application: the window runs each at its place in its construction
// without knowing what the hooks do. A test's window has none.

#include "kobu/Rig.h"

#include <functional>

class MainComponent;

namespace kobu::ui
{
struct StartupSteps
{
    std::function<void (MainComponent&)> firstBlock;    ///< before the crash check
    std::function<void (MainComponent&)> afterRecovery; ///< once the recovery offer was made
    std::function<void (MainComponent&)> lateBlock;     ///< last, before the first paint
    /** A finished master take, offered to the hooks first: true when they
        saved it themselves. */
    std::function<bool (MainComponent&, const kobu::Rig::MasterTake&)> saveBounce;
};
} // namespace kobu::ui
