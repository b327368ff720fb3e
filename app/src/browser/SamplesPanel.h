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

    /** Replaces the PLAYERS list. */
    void setFavorites (std::vector<Favorite> favorites);
    const std::vector<Favorite>& favorites() const noexcept { return rows; }

    void paint (juce::Graphics& g) override;

private:
    std::vector<Favorite> rows;
};
} // namespace kobu::ui
