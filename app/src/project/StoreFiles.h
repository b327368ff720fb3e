#pragma once

// What the preset, kit and favourite stores share: one small file per item,
// named after the item's stored name, listed from its folder, found by name
// and written whole through a hidden temporary beside it.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::store
{
/** The part of the file name before its last dot; a name without a dot
    after its first character is its own stem. */
juce::String stemOf (const juce::File& file);

/** The files directly in the folder whose names end in `extension`, in file
    name order; none when it is not a folder. */
juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& extension);

/** The stored forms of the files' stems, empty ones dropped and each name
    once, sorted. */
juce::StringArray namesIn (const juce::File& folder, const juce::String& extension, int maxLength);

/** The first of filesIn whose stem's stored form is exactly `name`, or an
    empty File. */
juce::File findFile (
    const juce::File& folder, const juce::String& extension, const juce::String& name, int maxLength);

/** The file's bytes when it is a regular file of at most maxBytes (a pipe or
    device is never opened for reading); nothing otherwise. */
std::optional<std::string> readFile (const juce::File& file, std::size_t maxBytes);

/** Writes the text, carriage returns left out, over `target` through a
    hidden temporary in the same folder, creating the folder first. False
    with "could not create " and the folder's path, or "could not write " and
    the target's path, in `error`; the target is then as it was and no
    temporary is left. */
bool writeFile (const juce::File& target, std::string_view text, juce::String& error);
} // namespace kobu::store
