#pragma once

// The band: the ten roles a planned strip can play, their codes and the words
// the producer and its prompts use for them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu::band
{
/** 0 is no role; 1..10 are the roles in the order of kRoles. */
using Role = uint8_t;

struct RoleWord
{
    Role code;
    std::string_view word;
};

inline constexpr std::array<RoleWord, 11> kRoles { {
    { 0, "" },
    { 1, "CHORDS" },
    { 2, "BASS" },
    { 3, "MAIN MELODY" },
    { 4, "ARP" },
    { 5, "DRUM KIT" },
    { 6, "TOP LOOP" },
    { 7, "AMBIENT" },
    { 8, "DRUM LOOP" },
    { 9, "PERC" },
    { 10, "FX" },
} };

/** The ten role words, each in double quotes, joined by ", ". */
std::string rolesForPrompt ();
} // namespace kobu::band
