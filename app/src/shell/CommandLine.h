#pragma once

#include <string>

namespace kobu::ui
{
/** What the program prints for its command line before anything starts:
    the help text for --help (or -h), the name and version for --version (or
    -V), and nothing for any other line, which starts the program as usual
    (it reads no other options). The answer ends with a line end. */
std::string commandLineAnswer (int argc, const char* const* argv);

/** The help text: what the program is, how it is started, the environment
    switches it reads at start (among them the headless dry run) and where it
    keeps its files. */
std::string helpText();
} // namespace kobu::ui
