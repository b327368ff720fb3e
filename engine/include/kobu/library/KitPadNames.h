#pragma once

// What a sample's file name says about the kit pad it may sit on. Each test
// reads only the words of the file-name part of the path, never its folders.

#include <string>
#include <string_view>
#include <vector>

namespace kobu::ui
{
class TagLibrary;
}

namespace kobu::library
{
struct SampleTags;

/** The one-shot rows of the pad's instrument that may load on pad 0..7, in
    library order: on the closed-hat pad those not named open, on the open-hat
    pad only those named open. Empty for any other pad. */
std::vector<const SampleTags*> samplesForPad (const ui::TagLibrary& library, int pad);

/** True when the file name says an open hi-hat ("open…", "oh", "ohh",
    "ohat") and nothing closed ("…close…", "ch", "chh", "chat"): a closed
    word anywhere wins. */
bool nameSaysOpenHat (std::string_view path);

/** True when a word of the file name starts with "ride" (ride, rides,
    ridebell; not "Bride"). */
bool nameSaysRide (std::string_view path);

/** One flag per given word: set when it equals the lower-case form of one
    of the name's words. The given words are compared as they are. */
std::vector<bool> nameHasWords (std::string_view name, const std::vector<std::string>& words);
} // namespace kobu::library
