#pragma once

// The band: the ten roles a planned strip can play, their codes and the words
// the producer and its prompts use for them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/** The band a track has unless the brief asks for its own, in the order
    the check adds the missing ones. */
inline constexpr std::array<Role, 6> kDefaultSix { 5, 2, 1, 3, 6, 4 };
/** The roles beyond the default six. */
inline constexpr std::array<Role, 4> kExtras { 7, 8, 9, 10 };

/** The engine of a planned strip: 0 sample, 1 synth, 2 kit. */
inline constexpr uint8_t kSampleEngine = 0, kSynthEngine = 1, kKitEngine = 2;

/** True when a strip of the instrument 0..17 on the engine can play the
    role. A kit strip fits only DRUM KIT. */
bool roleFits (Role role, int instrument, int engine);
/** The role a strip plays by what it is: the kit and the kit's drums DRUM
    KIT, percussion and shakers PERC, 808 and bass BASS and so on; none for
    no instrument. */
Role roleForInstrument (int instrument, int engine);
/** The writer of a role: 0 drums, 1 bass, 2 chords, 3 melody, 4 other; -1
    for none. */
int writerOfRole (Role role);
/** 1 for CHORDS, 0 for BASS, 2 for MAIN MELODY and ARP, -1 otherwise. */
int pitchRoleOfRole (Role role);
bool isExtra (Role role);
/** True for keys/piano, leads and vocals. */
bool isLineInstrument (int instrument);
/** False for ARP and FX, which no writer writes. */
bool isWrittenRole (Role role);
/** The intent a strip the check adds gets. */
std::string defaultIntent (Role role);

/** One strip as the band check sees it, and what the check puts on one. */
struct SlotPlan
{
    int instrument = -1;
    uint8_t engine = kSampleEngine;
    Role role = 0;
    /** The check may put a missing role here. */
    uint8_t movable = 1;
    std::string preset;
};

/** The check's result. */
struct BandPlan
{
    std::array<SlotPlan, 8> slots {};
    std::array<bool, 8> added {};
    std::vector<Role> unplaced;
    std::vector<std::string> notes;
    bool briefAsks = false;
};

/** How many of the strips hold the role. */
int countRole (const std::array<SlotPlan, 8>& strips, Role role);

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

/** What can play a missing role: a sample the library holds, else a synth
    preset; nothing for a role neither can play. */
std::optional<SlotPlan> candidateFor (
    Role role, const StockTable& stock, const std::array<SlotPlan, 8>& strips);

/** Refits every role to its strip and, unless the brief asked for its own
    band, puts the missing roles of the default six on free strips, with a
    note for every change. */
BandPlan checkBand (const std::array<SlotPlan, 8>& strips, bool briefAsks, const StockTable& stock);
} // namespace kobu::band
