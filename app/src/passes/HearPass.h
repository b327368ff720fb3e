#pragma once

namespace kobu::ui
{
/** The background pass that hears the library's samples. So far only its
    mode: normal, or fake (written answers stand in for hearing). Its thread
    is not started at construction. */
class HearPass
{
public:
    void setFake (bool shouldFake) noexcept { fake = shouldFake; }
    bool isFake() const noexcept { return fake; }

private:
    bool fake = false;
};
} // namespace kobu::ui
