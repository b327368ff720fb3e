#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kobu::ui
{
/** The samples panel. So far its PLAYERS list: the saved favourites, one row
    each, in the order given. Message thread. */
class SamplesPanel : public juce::Component
{
public:
    /** One row of the PLAYERS list. */
    struct Favorite
    {
        juce::String name;    ///< the favourite's name
        juce::String summary; ///< the line under the name
        int32_t kind = 0;     ///< the player's mode
    };

    /** The drag descriptions of samples ("kobu-samples", then one path a
        line) and of a favourite ("kobu-favorite", then its name). */
    static juce::String samplesDragText (const juce::StringArray& paths);
    static juce::String favoriteDragText (const juce::String& name);
    /** The paths a samples description carries (blank lines dropped), else none. */
    static juce::StringArray draggedSamples (const juce::DragAndDropTarget::SourceDetails& details);
    /** The favourite's name a favourite description carries (trimmed), else empty. */
    static juce::String draggedFavorite (const juce::DragAndDropTarget::SourceDetails& details);

    /** Replaces the PLAYERS list. */
    void setFavorites (std::vector<Favorite> favorites);
    const std::vector<Favorite>& favorites() const noexcept { return rows; }

    void paint (juce::Graphics& g) override;

private:
    std::vector<Favorite> rows;
};
} // namespace kobu::ui
