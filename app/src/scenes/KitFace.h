#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kobu::ui
{
/** The eight pad tiles of a KIT player, as a strip shows them: each pad's
    state, its short label and its file. So far the tiles themselves; their
    controls come with the kit face's own screen. Message thread. */
class KitFace : public juce::Component
{
public:
    enum PadState { padLoaded = 0, padEmpty = 1, padMissing = 2 };

    /** What one tile shows. */
    struct Pad
    {
        int state = padEmpty;
        juce::String label; ///< the short pad label
        juce::String file;  ///< the file's name, the tile's tooltip
    };

    KitFace();

    /** Updates the eight tiles; repaints only when something changed. */
    void setPads (const std::array<Pad, 8>& pads);
    const std::array<Pad, 8>& pads() const noexcept { return shown; }

    /** Lights a loaded pad's tile; a tile that is not loaded stays dark. */
    void flash (int pad);
    /** The pad last lit, -1 when none was. */
    int lastFlashed() const noexcept { return flashed; }

    /** The tile of pad 0..7 in the face's coordinates. */
    juce::Rectangle<int> tileBounds (int pad) const;

    void paint (juce::Graphics& g) override;

private:
    std::array<Pad, 8> shown {};
    int flashed = -1;
};
} // namespace kobu::ui
