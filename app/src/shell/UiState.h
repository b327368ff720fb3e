#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The interface preferences kept in "general.json" in the application-data
    folder. So far the fields the start-up reads (whether master takes are
    bounced to MP3, whether the first-run guide was seen), what seeds every
    new strip row (its edit row, the grid index 0..5, a folded header, the
    roll beside the engine view), and whether the rolls sound the notes
    written or grabbed on their grid. */
struct UiState
{
    bool editRowOpen = false;
    int gridIndex = 2;
    bool topRowClosed = false;
    bool rollBeside = false;
    bool bounceMp3 = false;
    bool guideSeen = false;
    bool hearNotesOnGrid = true;

    /** Reads "general.json". A missing, oversized or damaged file, or keys of
        the wrong type, leave the defaults. Message thread. */
    static UiState read();

    /** The file it lives in. */
    static juce::File file();
};
} // namespace kobu::ui
