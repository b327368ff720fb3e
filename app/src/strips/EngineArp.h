#pragma once

// The pure parts of the ARP the engine writes over the plan's chords: when a
// waiting ARP strip may be written, whether its sample sounds like a guitar
// and the line that reports it. The main component renders and writes it.

#include "producer/AiProducer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui::building
{
/** The writer (0..4) of the plan's first MAIN MELODY slot that has an
    instrument; -1 when there is none. */
int melodyWriter (const AiProducer::Sheet& plan);

/** The waiting ARP slots to write now, in slot order. Unless forced, none
    while the melody writer's bit is still pending; a slot whose own writer
    is still pending waits on, forced or not. */
std::vector<int> arpsDue (const AiProducer::Sheet& plan, const std::array<bool, AiProducer::kStrips>& waiting,
                          uint8_t writersPending, bool force);

/** True when the style text holds "guitar" anywhere, in any case. */
bool guitarStyle (const std::optional<std::string>& style);

/** What the engine wrote on a strip, as its line reports it. */
struct ArpReport
{
    int slot = 0;              ///< 0..7
    bool brokenChord = false;  ///< else the synth arp
    int notes = 0;
    int bars = 1;
    std::optional<int32_t> hand; ///< the pitch the ARP was centred on
    bool melody = false;       ///< a main melody was there to sit an octave from
    bool poly = false;         ///< the player is polyphonic now
};

/** "build: strip 2 ARP written by the engine: synth arp, 32 notes over 2
    bars, hand at 7, MONO". */
juce::String arpLine (const ArpReport& report);
} // namespace kobu::ui::building
