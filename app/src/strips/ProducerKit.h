#pragma once

// The pure parts of the producer's kit on a KIT strip: the kit's name, each
// pad's text and the one line that reports the kit. The main component fills
// the pads, puts the kit on the player and saves it.

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace kobu::ui::building
{
/** The kit's name as the kit store keeps names: the plan's name; when that
    keeps nothing, the brief's first word (up to its first space, the brief
    trimmed) and " KIT"; when the word keeps nothing either, "PRODUCER KIT". */
juce::String producerKitName (const std::string& planned, const juce::String& brief);

/** A pad as the kit line lists it: the file name after the last '/' or '\'
    and " (1 of N)", N the pad crate's size; "empty" for a pad without a path. */
juce::String kitPadText (const std::string& path, int crateSize);

/** "kit: strip S producer kit "NAME"", the save text, then " · p TEXT" for
    every pad 1..8. */
juce::String producerKitLine (int slot, const juce::String& name, const juce::String& saveText,
                              const std::array<juce::String, 8>& pads);
} // namespace kobu::ui::building
