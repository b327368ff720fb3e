#include "KobuStudioApplication.h"
#include "common/WindowAtoms.h"
#include "shell/CommandLine.h"

#include <cstdio>

JUCE_CREATE_APPLICATION_DEFINE (KobuStudioApplication)

int main (int argc, char* argv[])
{
    // --help and --version answer without a window or a display.
    if (const auto answer = kobu::ui::commandLineAnswer (argc, argv); ! answer.empty())
    {
        std::fputs (answer.c_str(), stdout);
        return 0;
    }
    // Made before the framework first connects to the display, so that every
    // window names its close protocol even when no window manager runs yet.
    const kobu::ui::WindowAtoms windowAtoms;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
