#pragma once

#include <array>
#include <string_view>

namespace kobu::library
{
/** The application's nineteen genre words. A genre travels as its index in
    this list, -1 for none. */
inline constexpr std::array<std::string_view, 19> kGenreWords = {
    "house", "techno", "trance", "drum-and-bass", "garage", "hip-hop", "lo-fi", "pop", "rock", "ambient",
    "cinematic", "world", "trap", "afrobeat", "reggaeton", "disco", "funk", "soul", "dubstep",
};
} // namespace kobu::library
