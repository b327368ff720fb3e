#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The interface preferences kept in "general.json" in the application-data
    folder: what seeds every new strip row (its edit row, the grid index
    0..5, a folded top row, the roll beside the engine view), whether master
    takes are bounced to MP3 and the folder the last one went to, whether the
    first-run guide was seen, the artist name last shared under, and whether
    the rolls sound the notes written or grabbed on their grid.

    One record serves the whole process (uiState()); callers change a field
    through it and then call save(). Message thread only. */
struct UiState
{
    bool editRowOpen = false;
    int gridIndex = 2;
    bool topRowClosed = false;
    bool rollBeside = false;
    bool bounceMp3 = false;
    juce::String bounceFolder;
    bool guideSeen = false;
    juce::String shareArtist;
    bool hearNotesOnGrid = true;

    /** Reads "general.json". A missing file and keys that are absent or of
        the wrong type leave the defaults. A file that is there but does not
        read (damaged, oversized, not one JSON object) gives all defaults and
        is first moved aside as "general.json.unreadable", so the next save
        cannot overwrite what the musician had. */
    static UiState read();

    /** Writes all nine keys, in the order above, as multi-line JSON with CR LF
        line ends through a hidden temporary file beside the target. False,
        with the old file untouched, when the write failed. */
    bool save() const;

    /** The file it lives in. */
    static juce::File file();
};

/** The process's one UiState, read from "general.json" the first time it is
    asked for. Message thread only. */
UiState& uiState();
} // namespace kobu::ui
