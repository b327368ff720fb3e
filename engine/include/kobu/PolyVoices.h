#pragma once

namespace kobu
{
/** The eight voices that play a POLY strip's sample from held notes. */
class PolyVoices
{
public:
    bool isActive() const noexcept { return false; }
    void reset() noexcept {}
    void fadeOutAll() noexcept {}
    void noteOff (int) noexcept {}
    void startNote (int, float, int) noexcept {}
};
} // namespace kobu
