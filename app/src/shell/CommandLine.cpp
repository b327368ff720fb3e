#include "CommandLine.h"

#include "kobu/Diagnostics.h"

#include <cstring>

namespace kobu::ui
{
std::string helpText()
{
    return std::string ("Kobu Studio ") + kobu::kProductVersion
           + " \xe2\x80\x94 a groovebox of 24 players with an AI producer\n"
             "\n"
             "Usage: \"Kobu Studio\" [--help | --version]\n"
             "\n"
             "Opens the main window. Everything else is set in the window (Settings, Ctrl+,)\n"
             "or, at start, by these environment variables:\n"
             "\n"
             "  KOBU_AI_DRY=1          the dry run: the AI producer runs headless on a brief,\n"
             "                         with canned replies, no audio and no window, and prints\n"
             "                         every prompt, reply and result; set it to a file name\n"
             "                         to write them there instead\n"
             "  KOBU_BUILD=TEXT        the dry run's brief (\"dark disco with a bass that leads\")\n"
             "  KOBU_AUTOSAVE_SECS=N   the autosave period in seconds (120; at least 1)\n"
             "  KOBU_RESTORE=1 or 0    after an unclean exit, restore the autosave at once, or\n"
             "                         skip the offer\n"
             "  KOBU_WINDOW=WxH        the main window's first size, such as 1280x720\n"
             "  KOBU_SCALE=N           draw the windows at this scale (1 to 4, such as 1.5)\n"
             "                         in place of the desktop's\n"
             "  KOBU_NO_INPUT          open no audio inputs\n"
             "  KOBU_SECOND_INSTANCE   allow a second copy of the program\n"
             "  KOBU_NO_KEYCHAIN       read no stored AI keys\n"
             "  KOBU_UPDATE_URL=URL    another update feed\n"
             "  KOBU_TRACK_THREADS=N   the track pass's worker threads (1 or 2)\n"
             "  KOBU_GUIDE=off, KOBU_NO_WELCOME=1\n"
             "                         no first-run guide\n"
             "\n"
             "Developer start-up hooks, read once at start, drive the window and the engine\n"
             "(KOBU_LOAD, KOBU_MODE, KOBU_SYNTH, KOBU_KIT, KOBU_SLICE, KOBU_SHORTCUT,\n"
             "KOBU_SETTINGS, KOBU_OPEN, KOBU_SAVE_TO, KOBU_RENDER, KOBU_BOUNCE and\n"
             "others); they are for tests and demonstrations, not everyday use.\n"
             "\n"
             "Files: settings, keys, the diagnostics log and the autosave live in\n"
             "$XDG_CONFIG_HOME/Kobu Studio (else ~/.config/Kobu Studio).\n";
}

std::string commandLineAnswer (int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (a == nullptr)
            continue;
        if (std::strcmp (a, "--help") == 0 || std::strcmp (a, "-h") == 0)
            return helpText();
        if (std::strcmp (a, "--version") == 0 || std::strcmp (a, "-V") == 0)
            return std::string ("Kobu Studio ") + kobu::kProductVersion + "\n";
    }
    return {};
}
} // namespace kobu::ui
