#pragma once

// The threads of this process by name, for tests that check what a teardown
// leaves running. Linux only: reads /proc/self/task.

#include <filesystem>
#include <fstream>
#include <string>

namespace kobu::test
{
/** Threads of this process whose name starts with the prefix. */
inline int threadsNamed (const std::string& prefix)
{
    int count = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", ignored))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        count += name.rfind (prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}
} // namespace kobu::test
