#pragma once

#include <string>
#include <vector>

namespace kobu::ui
{
/** The MIDI controller bindings. Empty until a map is loaded or learned. */
struct MidiMap
{
    struct Binding
    {
        std::string target;
        int device = -1;
        int channel = 0;
        int type = 0;
        int number = 0;
    };

    std::vector<Binding> bindings;
};
} // namespace kobu::ui
