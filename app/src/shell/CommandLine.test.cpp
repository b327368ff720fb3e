#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::string answerFor (std::vector<const char*> args)
{
    args.insert (args.begin(), "Kobu Studio");
    return kobu::ui::commandLineAnswer ((int) args.size(), args.data());
}

TEST (CommandLine, HelpAndVersionAnswerAndAnythingElseStartsTheProgram)
{
    const auto help = kobu::ui::helpText();
    struct Case
    {
        std::vector<const char*> args;
        std::string answer;
    };
    const Case cases[] = {
        { { "--help" }, help },
        { { "-h" }, help },
        { { "--version" }, "Kobu Studio 0.2.0\n" },
        { { "-V" }, "Kobu Studio 0.2.0\n" },
        { { "--verbose", "--help" }, help },
        { {}, "" },
        { { "song.kobu" }, "" },
        { { "--helpme" }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (answerFor (c.args), c.answer) << (c.args.empty() ? "(none)" : c.args.back());
}

TEST (CommandLine, TheHelpNamesTheSwitchesAndTheDryRun)
{
    const auto help = kobu::ui::helpText();
    for (const char* name : { "--help", "--version", "KOBU_AI_DRY", "KOBU_BUILD", "KOBU_AUTOSAVE_SECS", "KOBU_RESTORE",
                              "KOBU_WINDOW", "KOBU_SCALE", "KOBU_NO_INPUT", "KOBU_SECOND_INSTANCE", "KOBU_GUIDE", "KOBU_LOAD",
                              "KOBU_AI_SERVICE", "KOBU_ANALYZE", "KOBU_AUTOPLAY", "KOBU_STATUS_DUMP",
                              "Kobu Studio" })
        EXPECT_NE (help.find (name), std::string::npos) << name;
    EXPECT_EQ (help.back(), '\n');
}
} // namespace
