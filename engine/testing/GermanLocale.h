#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace kobu::test
{
// Switches the C numeric locale to German (decimal comma) for its lifetime.
// Where the system has no German locale, one is built into the test's private
// home folder.
class GermanNumericLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" })
            if (switchTo (name))
                return;
        const char* home = std::getenv ("KOBU_TEST_HOME");
        if (home == nullptr)
            GTEST_SKIP() << "no private test home";
        const std::string folder = std::string (home) + "/locales";
        std::error_code ignored;
        std::filesystem::create_directories (folder, ignored);
        const std::string command
            = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system (command.c_str()) == 0)
        {
            setenv ("LOCPATH", folder.c_str(), 1);
            if (switchTo ("de_DE.UTF-8"))
                return;
        }
        GTEST_SKIP() << "no German locale on this system";
    }

    void TearDown() override
    {
        std::setlocale (LC_ALL, "C");
        unsetenv ("LOCPATH");
    }

private:
    static bool switchTo (const char* name)
    {
        return std::setlocale (LC_ALL, name) != nullptr && std::strcmp (std::localeconv()->decimal_point, ",") == 0;
    }
};
} // namespace kobu::test
