#include "common/StemMask.h"

namespace kobu::ui
{
namespace
{
const char* const longNames[] = { "ALL", "DRUMS", "BASS", "VOCALS", "MUSIC" };
const char* const shortNames[] = { "ALL", "DRM", "BAS", "VOX", "MUS" };
} // namespace

namespace stemmask
{
int choose (int mask, int k, bool flag) noexcept
{
    if (k < 1 || k > 4)
        return 0;
    const int m = (flag ? (mask | bit (k)) : (mask ^ bit (k))) & kAll;
    return m == kAll ? 0 : m;
}

int audible (int mask, bool flag) noexcept { return (mask & kAll) == 0 || flag ? kAll : mask & kAll; }

int mute (int mask, int k, bool flag) noexcept
{
    const int c = audible (mask, flag);
    if (c == bit (k) || bit (k) == 0)
        return mask;
    const int m = c ^ bit (k);
    return m == kAll ? 0 : m;
}

bool mutePossible (int mask, int k, bool flag) noexcept
{
    return bit (k) != 0 && audible (mask, flag) != bit (k) && mute (mask, k, flag) != mask;
}

juce::String longName (int k) { return k >= 0 && k <= 4 ? longNames[k] : ""; }

juce::String label (int mask)
{
    int stems[4];
    int count = 0;
    for (int k = 1; k <= 4; ++k)
        if ((mask & bit (k)) != 0)
            stems[count++] = k;
    if (count == 0)
        return "ALL";
    if (count == 1)
        return longNames[stems[0]];
    if (count == 2)
        return juce::String (shortNames[stems[0]]) + "+" + shortNames[stems[1]];
    return juce::String (count) + " STEMS";
}
} // namespace stemmask
} // namespace kobu::ui
