#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kobu
{
/** Makes the folder exist as a real folder of this user with mode 0700,
    tightening an existing one that is looser. Its parents are created with
    the usual modes. False when the path is taken by anything else (a file, a
    link, a folder of another user) or cannot be made. Any thread. */
bool makePrivateFolder (const juce::File& folder);

/** Writes the bytes to a hidden temporary file beside the target (created
    exclusively, mode 0600) and then moves it over the target, so the target
    is either the old file or the whole new one, and is never group- or
    world-accessible. The target's folder must exist. True when the move
    succeeded. Any thread. */
bool replaceFilePrivately (const juce::File& target, const void* data, size_t numBytes);

/** Creates the target with the bytes (mode 0600) only when no file of that
    name exists yet; the name appears with its whole content at once. False
    when it already existed or could not be made. Any thread. */
bool createFilePrivately (const juce::File& target, const void* data, size_t numBytes);

/** Gives the file the mode a new file of this user gets: 0666 less the
    umask (0644 when the umask cannot be read). For what the user saves,
    such as a master take moved out of the private folder it was recorded
    in. False when the mode could not be set. Any thread. */
bool giveOrdinaryMode (const juce::File& file);

/** Reads a regular file, never through a symbolic link, when it holds at most
    maxBytes. False when it is missing, not a regular file, larger or
    unreadable. Any thread. */
bool readPrivateFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);
/** True for the name of a staging file this program writes a file through
    before moving it over its target: "." + name + ".saving" (staged saves,
    renders, project saves, anywhere), and in a folder of the program's own
    (ownFolder: the application data, the take folder) also name + ".writing",
    name + ".tmp" and their hidden forms (replaced text, settings and store
    files) and "." + name +
    ".XXXXXX" (replaceFilePrivately's and createFilePrivately's: six letters
    or digits at the end). Pure. */
bool isStagingName (const juce::String& fileName, bool ownFolder);

/** Deletes what killed saves left in the folder, and in its subfolders down
    to `depth` levels: every regular file with a staging name (isStagingName)
    last written before `before`, so that no save of this run loses its own.
    Links are neither followed nor deleted. The files deleted. Any thread but
    the audio thread. */
juce::Array<juce::File> clearStagingLeftovers (const juce::File& folder, juce::Time before, int depth,
                                               bool ownFolder);
} // namespace kobu
