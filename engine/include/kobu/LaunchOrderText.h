#pragma once

// The one-line text form of a row's launch order, as the project file keeps
// it: steps separated by one space, each "col:bars[:type[:variant]]", so a
// default step is "3:8", a song step "3:8:2", its repeat visit "3:8:2:1" and a
// repeat visit without a type "3:8::1".

#include "kobu/SceneGrid.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kobu
{
/** The most steps the reader keeps; a longer text is read up to there. No
    song comes near it, but the text comes from files anyone can write. */
inline constexpr std::size_t kMaxLaunchSteps = 1024;

/** The order as text; bars are written clamped to 1..128. Pure. */
std::string launchOrderToText (const LaunchOrder& order);

/** Reads the text back. Tokens are cut at runs of space, TAB, LF and CR;
    col and bars must be 1 to 9 ASCII digits or the token is skipped; bars
    are clamped to 1..128; a third field of digits is the type (else -1); a
    fourth field of exactly "1" sets variant. Never fails: unreadable tokens
    are skipped one by one, and at most kMaxLaunchSteps steps are kept. Pure. */
LaunchOrder launchOrderFromText (std::string_view text);
} // namespace kobu
