#pragma once

#include <string>

namespace kobu::synth
{
/** A synth sound as stored: the payload of a preset file and of a player's
    stored settings. */
struct Preset
{
    std::string name = "INIT";
    std::string category;
    bool poly = false;
};
} // namespace kobu::synth
