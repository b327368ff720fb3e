#pragma once

// For tests only: an environment variable set for one scope.

#include <cstdlib>
#include <string>

namespace kobu::test
{
/** Sets an environment variable for one scope (nullptr: unset) and puts
    back what was there when the scope ends. */
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const char* value) : name (name)
    {
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnv()
    {
        if (hadValue)
            setenv (name.c_str(), previous.c_str(), 1);
        else
            unsetenv (name.c_str());
    }
    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    std::string name;
    std::string previous;
    bool hadValue = false;
};
} // namespace kobu::test
