#pragma once

// The one-line text in which a player's ARP settings are kept, e.g.
// "v1 rate=1 order=0 steps=- octaves=1 gate=500 colour=0 passing=250 feel=0 bars=1 seed=1283".

#include "kobu/harmony/Arp.h"

#include <optional>
#include <string>
#include <string_view>

namespace kobu::harmony
{
/** The settings as "v1" and key=value tokens; gate, colour and passing in
    thousandths; the used steps joined by "," ("-" for none). */
std::string arpSettingsToText (const ArpSettings& settings);

/** Reads such a line from outside: nothing unless the first token is "v1";
    missing keys keep their defaults, unreadable values are ignored and
    out-of-range ones clamped. */
std::optional<ArpSettings> arpSettingsFromText (std::string_view text);
} // namespace kobu::harmony
