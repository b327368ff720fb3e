#include "kobu/library/KeyRelations.h"

namespace kobu::library
{
int parsePitchClass (std::string_view name) noexcept
{
    if (name.empty ())
        return -1;
    char first = name[0];
    if (first >= 'a' && first <= 'z')
        first = (char)(first - 'a' + 'A');
    static constexpr int kSemitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    if (first < 'A' || first > 'G')
        return -1;
    const int semitone = kSemitones[first - 'A'];
    if (name.size () == 1)
        return semitone;
    const int accidental = name[1] == '#' ? 1 : name[1] == 'b' ? -1 : 0;
    if (accidental == 0)
        return -1;
    return (semitone + accidental + 12) % 12;
}
} // namespace kobu::library
