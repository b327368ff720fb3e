#include "KobuStudioApplication.h"
#include "common/WindowAtoms.h"
#include "dryrun/AiDryRun.h"
#include "kobu/Diagnostics.h"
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
    // Without its display the framework would start a program nobody sees,
    // which never ends; a dry run has no window and needs none.
    if (! windowAtoms.ready() && ! kobu::ui::AiDryRun::requested())
    {
        std::fprintf (stderr, "%s\n", windowAtoms.refusal().c_str());
        kobu::diagLog (juce::String ("start: ") + juce::String::fromUTF8 (windowAtoms.refusal().c_str()));
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
