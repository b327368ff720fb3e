#pragma once

namespace kobu
{
class Transport;

/** The library preview player, mixed into the monitor pair. Idle until the
    library can audition samples. */
class AuditionPlayer
{
public:
    void prepare (double) noexcept {}
    bool isIdle() const noexcept { return true; }
    void setTempo (double t) noexcept { tempo = t; }
    bool render (Transport&, float*, float*, int) noexcept { return false; }

private:
    double tempo = 124.0;
};
} // namespace kobu
