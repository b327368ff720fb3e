/*
 * Checks the file name readers with tables of names and expected answers, mostly at the borders
 * between words, folders and endings. A failing table case prints its path.
 */
#include "kobu/library/KitPadNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::library;

TEST (KitPadNames, OpenHat)
{
    // The pairs cover both orders of open and closed words, and both kinds of slash: "Open Hats/"
    // and "Closed\" are folders and must not sway the answer.
    const std::vector<std::pair<const char*, bool>> cases = {
        { "Hat_OH_01.wav", true },           { "OpenHat Closed.wav", false }, { "HH Open.wav", true },
        { "hat_ch_open.wav", false },        { "hat_01.wav", false },         { "Drums/Hats/hat_open.wav", true },
        { "Open Hats/hat_01.wav", false },   { "Closed\\Hat_OH.wav", true },  { "hat-ohh.wav", true },
        { "Hat_OHAT.wav", true },            { "hat_chat_oh.wav", false },    { "reopened.wav", true },
        { "enclosed_oh.wav", false },        { "", false },
    };
    for (const auto& [path, open] : cases)
        EXPECT_EQ (nameSaysOpenHat (path), open) << path;
}

TEST (KitPadNames, Ride)
{
    // "crashRide.wav" holds only if a capital starts a new word, and "Rides/crash.wav" only if the
    // folder is left out.
    const std::vector<std::pair<const char*, bool>> cases = {
        { "Crash Ride 1.wav", true }, { "Bride.wav", false },     { "ridebell.wav", true },
        { "RIDES_02.wav", true },     { "rid.wav", false },       { "Rides/crash.wav", false },
        { "crashRide.wav", true },    { "cymbal_ride", true },    { "", false },
    };
    for (const auto& [path, ride] : cases)
        EXPECT_EQ (nameSaysRide (path), ride) << path;
}

TEST (KitPadNames, NameHasWords)
{
    EXPECT_EQ (nameHasWords ("Deep House Vol.1", { "house", "deep", "vol", "techno", "1" }),
               (std::vector<bool> { true, true, true, false, true }));
    EXPECT_EQ (nameHasWords ("Deep House", { "House" }), (std::vector<bool> { false }))
        << "given words are compared as they are";
    EXPECT_EQ (nameHasWords ("DeepHouse_Kit", { "house", "kit" }), (std::vector<bool> { true, true }));
    // No words give no flags, while an empty name still gives one false flag for each word.
    EXPECT_TRUE (nameHasWords ("anything", {}).empty());
    EXPECT_EQ (nameHasWords ("", { "a" }), (std::vector<bool> { false }));
}
} // namespace
