#pragma once

// The windows a master take asks through, as a seam: the window fills it
// with the system's dialogs, a test with scripted answers.

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui::takes
{
/** The answers of the discard question. */
enum Discard
{
    dismissed = 0, ///< Escape or the window closed: nothing is decided
    saveAgain = 1, ///< "Save..."
    discard = 2,   ///< "Discard"
};

/** The windows a take asks through. Every answer arrives later on the
    message thread. */
struct Seams
{
    /** The "Save the recording" dialog: a save dialog that warns before it
        overwrites, starting at `initial`, showing files of `pattern`. The
        chosen file, or an empty one when cancelled. */
    std::function<void (const juce::String& title, const juce::File& initial, const juce::String& pattern,
        std::function<void (const juce::File&)> chosen)>
        chooseFile;
    /** "Discard this recording?" with "Save..." and "Discard". */
    std::function<void (std::function<void (int)> answer)> askDiscard;
    /** A warning box with one OK button; `closed` (may be empty) runs once
        it is gone. */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void ()> closed)> warn;
};
} // namespace kobu::ui::takes
