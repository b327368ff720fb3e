#pragma once

// How the library relates keys: note names to pitch classes.

#include <string_view>

namespace kobu::library
{
/** The pitch class 0..11 of a note name: a letter A..G in either case,
    optionally followed by '#' or 'b' as the second byte; what follows the
    second byte is not looked at. -1 for the empty text, any other first byte
    or any other second byte ("Cm" is no note name). */
int parsePitchClass (std::string_view name) noexcept;
} // namespace kobu::library
