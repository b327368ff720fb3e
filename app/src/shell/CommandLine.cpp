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
             "The dry run's canned plan: KOBU_AI_PROG, KOBU_AI_ANCHOR, KOBU_AI_CHORD_LOOP and\n"
             "KOBU_AI_BAND steer it; KOBU_GROOVE_MEASURE measures grooves and FX shapes first.\n"
             "\n"
             "Developer start-up hooks, read once at start, drive the window and the engine;\n"
             "they are for tests and demonstrations, not everyday use:\n"
             "\n"
             "  KOBU_OPEN=/abs/song.kobu        open a project\n"
             "  KOBU_LOAD=/abs/a.wav,/abs/b.wav load files into players 1, 2, ...\n"
             "  KOBU_AUTOPLAY=1                 start the clock and every player with something\n"
             "                                  to play\n"
             "  KOBU_BUILD=\"brief\"              press CREATE with that brief at start\n"
             "  KOBU_AI=1                       open Settings > AI\n"
             "  KOBU_ANALYZE=/abs/folder        analyze the folder, as ANALYZE does\n"
             "  KOBU_SETTINGS=n                 open a settings page (4 AI, 6 GENERAL, 8 RENDER,\n"
             "                                  10 SAMPLES ...)\n"
             "  KOBU_RENDER=1 (2)               render (copy) every loaded player\n"
             "  KOBU_BOUNCE=4:/abs/take.wav     record the master for 4 s, 3 s after start\n"
             "  KOBU_SAVE_TO=/abs/out.kobu      save the project there\n"
             "  KOBU_PROMPT_DUMP=/abs/file      write the prompts the AI features would send\n"
             "  KOBU_AI_DUMP=/abs/file          append every AI exchange (prompt and reply)\n"
             "  KOBU_STATUS_DUMP=/abs/file      append every status-line note to the file\n"
             "  KOBU_BLOCK_SIZE=512@8           8 s after start, ask the device for 512-frame\n"
             "                                  blocks, as Settings > I/O does\n"
             "  KOBU_AI_SERVICE=http://127.0.0.1:8765\n"
             "                                  send every AI call to a stand-in service on this\n"
             "                                  computer (plain http to the loopback address only)\n"
             "  KOBU_MODE, KOBU_SYNTH, KOBU_KIT, KOBU_SLICE, KOBU_SHORTCUT and others: see\n"
             "                                  DEVELOPERS.md\n"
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
