// Shared main of every test program. Before any test runs, HOME and the XDG
// folders point into a fresh private folder, so no test can read or write the
// real user's settings, keys or logs even by accident.

#include "AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
std::string makePrivateHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kobu-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makePrivateHome();
    if (home.empty())
        return 3;

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("XDG_MUSIC_DIR", (home + "/Music").c_str(), 1);
    setenv ("KOBU_TEST_HOME", home.c_str(), 1);
    // A feed file that does not exist: an update check started by a test
    // reads nothing and never goes to the product site.
    setenv ("KOBU_UPDATE_URL", (home + "/no-update-feed.json").c_str(), 1);
    // The main component's background passes stay off unless a test switches
    // one on: a main component that lives a few seconds would otherwise start
    // hearing its rows and listing its folders under other tests' feet.
    setenv ("KOBU_HEAR_PASS", "off", 1);
    setenv ("KOBU_TRACK_PASS", "off", 1);
    setenv ("KOBU_TRAITS_PASS", "off", 1);

    testing::InitGoogleMock (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
