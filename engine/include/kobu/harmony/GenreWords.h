#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kobu::library
{
/** The application's nineteen genre words. A genre travels as its index in
    this list, -1 for none. */
inline constexpr std::array<std::string_view, 19> kGenreWords = {
    "house", "techno", "trance", "drum-and-bass", "garage", "hip-hop", "lo-fi", "pop", "rock", "ambient",
    "cinematic", "world", "trap", "afrobeat", "reggaeton", "disco", "funk", "soul", "dubstep",
};

/** The index of the genre word in kGenreWords; -1 for any other text. */
constexpr int genreIndex (std::string_view genre) noexcept
{
    for (std::size_t g = 0; g < kGenreWords.size(); ++g)
        if (kGenreWords[g] == genre)
            return static_cast<int> (g);
    return -1;
}
} // namespace kobu::library
