#pragma once

// The map's note bindings and note events as the MIDI tests build them. Tests only.

#include "kobu/ui/MidiMap.h"

namespace kobu::test
{
/** A note binding of that number on that channel (0: any channel). */
inline ui::MidiMap::Binding noteBinding (int number, int channel = 0)
{
    ui::MidiMap::Binding b;
    b.type = ui::MidiMap::Type::note;
    b.number = number;
    b.channel = channel;
    return b;
}

/** The note pressed (on) or let go as the map's ring hands it over. */
inline ui::MidiMap::Event noteEvent (int number, bool on)
{
    ui::MidiMap::Event e;
    e.type = ui::MidiMap::Type::note;
    e.number = number;
    e.value = on ? 100 : 0;
    e.release = ! on;
    return e;
}
} // namespace kobu::test
