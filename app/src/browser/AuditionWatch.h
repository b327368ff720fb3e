#pragma once

namespace kobu::ui
{
/** Decides when an audition has ended by itself: the voice went silent for
    about a second (25 slow ticks) after it had sounded. Nothing is counted
    while the file is still being read or the voice has not started yet, so
    a slow read never stops an audition before it plays. */
class AuditionWatch
{
public:
    static constexpr int kQuietPolls = 25;

    /** A new request or a stop: nothing is counted until a sample goes to the voice. */
    void reset() noexcept { *this = {}; }
    /** The sample went to the voice. */
    void handed() noexcept
    {
        handedOver = true;
        heard = false;
        quiet = 0;
    }
    /** One slow tick with the voice at this position (negative: silent);
        true when the audition is to be stopped. */
    bool poll (float position) noexcept
    {
        if (! handedOver)
            return false;
        if (position >= 0.0f)
        {
            heard = true;
            quiet = 0;
            return false;
        }
        if (! heard || ++quiet < kQuietPolls)
            return false;
        *this = {};
        return true;
    }

private:
    bool handedOver = false;
    bool heard = false;
    int quiet = 0;
};

/** Milliseconds from then to now on a counter that may wrap at 2^32 (as the
    system's millisecond counter does after 49 days). */
inline double millisSince (double now, double then) noexcept
{
    return now >= then ? now - then : now + 4294967296.0 - then;
}
} // namespace kobu::ui
