#pragma once

// The band: the ten roles a planned strip can play, their codes and the words
// the producer and its prompts use for them.

#include <array>
#include <cstdint>
#include <optional>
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

/** The role's word; "" for no role and any other code. */
std::string_view roleName (Role role) noexcept;

/** The text's ASCII letters and digits, upper-cased ("Main-melody" gives
    "MAINMELODY"). */
std::string roleKey (std::string_view text);

/** The role a word names, in any case, with or without blanks and hyphens,
    or by one of its other names (MELODY, PERCUSSION, SECOND DRUM LOOP …);
    nothing for an empty or unknown word. */
std::optional<Role> roleFromWord (std::string_view text);

/** The text as words joined by single blanks: ASCII letters (lower-cased),
    digits and every byte of a multi-byte character form words; any other
    ASCII byte, the no-break space and the dashes and quotes U+2010..U+201F
    separate them. */
std::string briefKey (std::string_view text);

/** True when the words, longer than two bytes and holding a letter, stand in
    the brief as whole words in that order, case and punctuation ignored. */
bool briefSays (std::string_view brief, std::string_view words);

/** What the library holds for the band check to fill a missing role from:
    per instrument its one-shots, the pitched one-shots whose root can follow
    the chords and its loops, and how many kit pads have a one-shot. */
struct StockTable
{
    std::array<int, 18> oneShots {};
    std::array<int, 18> followers {};
    std::array<int, 18> loops {};
    int padsWithStock = 0;
};
} // namespace kobu::band
