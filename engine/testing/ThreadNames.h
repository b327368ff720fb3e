#pragma once

// The threads of this process by name, for tests that check what a teardown
// leaves running. Linux only: reads /proc/self/task.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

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

/** Threads whose name starts with one of the prefixes, counted once the kernel
    has had its moment: a thread already joined can still be listed while the
    kernel finishes taking it down (longer on a loaded machine), so only one
    still listed after up to two seconds is left behind. */
inline int threadsLeftNamed (std::initializer_list<const char*> prefixes)
{
    const auto count = [&] {
        int n = 0;
        for (const auto* prefix : prefixes)
            n += threadsNamed (prefix);
        return n;
    };
    for (int i = 0; i < 2000 && count() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return count();
}
} // namespace kobu::test
