#pragma once

#include <utility>

namespace kobu::ui
{
/** The background pass that hears the library's samples. So far only its
    mode: normal, or fake (written answers stand in for hearing), and the
    progress it last reported (none yet). Its thread is not started at
    construction. */
class HearPass
{
public:
    void setFake (bool shouldFake) noexcept { fake = shouldFake; }
    bool isFake() const noexcept { return fake; }

    /** Samples heard so far and samples to hear, as the pass last reported them. */
    std::pair<int, int> progress() const noexcept { return { heard, toHear }; }

private:
    bool fake = false;
    int heard = 0, toHear = 0;
};
} // namespace kobu::ui
