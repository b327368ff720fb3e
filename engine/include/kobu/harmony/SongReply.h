#pragma once

// The song that the producer's first reply plans, as its plan reader fills
// it in: what the song sheet is made from.

#include "kobu/harmony/Chord.h"

#include <string>
#include <vector>

namespace kobu::library
{
struct SongReplySection
{
    std::string type;                  ///< a section word as written
    std::string name;
    int bars = 0;                      ///< 0 when the reply gave none
    int energy = 0;                    ///< 0 when the reply gave none
    std::vector<int> plays;            ///< strip numbers as written
    std::string intents[8];            ///< one per strip 0..7
    std::vector<harmony::Chord> progression;  ///< spelled in the plan's key
    bool fill = false;
};

struct SongReply
{
    std::string anchor;                ///< a section word
    std::vector<SongReplySection> sections;
    std::vector<std::string> order;    ///< section words
    std::vector<int> fillBand;         ///< strip numbers, from "fill_band"
};
} // namespace kobu::library
