#include "KobuStudioApplication.h"
#include "shell/WindowAtoms.h"

// Made before the framework first connects to the display, so that every
// window names its close protocol even when no window manager runs yet.
static const kobu::ui::WindowAtoms windowAtoms;

START_JUCE_APPLICATION (KobuStudioApplication)
