#include "SampleMatch.h"

namespace kobu::ui
{
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

unsigned char folded (char c) noexcept
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char> (u - 'A' + 'a') : u;
}
} // namespace

int naturalCompare (std::string_view a, std::string_view b) noexcept
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isDigit (a[i]) && isDigit (b[j]))
        {
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            const size_t startA = i, startB = j;
            while (i < a.size() && isDigit (a[i]))
                ++i;
            while (j < b.size() && isDigit (b[j]))
                ++j;
            const size_t lengthA = i - startA, lengthB = j - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (size_t k = 0; k < lengthA; ++k)
                if (a[startA + k] != b[startB + k])
                    return a[startA + k] < b[startB + k] ? -1 : 1;
            continue;
        }
        const auto ca = folded (a[i]), cb = folded (b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size(), bLeft = j < b.size();
    if (aLeft == bLeft)
        return 0;
    return aLeft ? 1 : -1;
}

int camelotIndex (int pitchClass, bool minor) noexcept
{
    if (static_cast<unsigned> (pitchClass) > 11u)
        return -1;
    const int n = (((pitchClass - (minor ? 8 : 11)) * 7) % 12 + 12) % 12;
    return 2 * n + (minor ? 0 : 1);
}

juce::String camelotName (int pitchClass, bool minor)
{
    const int index = camelotIndex (pitchClass, minor);
    if (index < 0)
        return {};
    return juce::String (index / 2 + 1) + ((index % 2) != 0 ? "B" : "A");
}
} // namespace kobu::ui
