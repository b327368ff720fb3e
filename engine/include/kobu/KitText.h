#pragma once

#include "kobu/SessionData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu
{
namespace kitfile
{
/** Longest kit name the kit store accepts. */
inline constexpr int kMaxName = 12;

/** True when a name may become a kit file name: not empty and in its stored
    form (cleanStoredName with kMaxName), so "NEON KIT" is one and "neon kit" not. */
bool isStoreName (std::string_view name) noexcept;
} // namespace kitfile

/** A kit as "kobukit 1" text (LF line ends, numbers locale-free). Empty when
    the name or a pad path holds a line break, which would turn into lines of
    their own on the next read. */
std::optional<std::string> writeKitText (const SessionData::Player::Kit& kit);

/** Reads kit text: true when it held at least one valid pad line; `out` is
    then replaced as a whole. Otherwise false and `out` is untouched. Total
    on any input: values are limited to their ranges, and numbers that are
    not finite give the default (gain 1, drive 0). The name read is display
    text: check it with kitfile::isStoreName before it names a file. */
bool readKitText (std::string_view text, SessionData::Player::Kit& out);

/** The indices of the times past the 30 greatest (greatest first, equal times
    in input order): the kit files to delete. */
std::vector<int> indicesPastNewest (const std::vector<int64_t>& times);
} // namespace kobu
