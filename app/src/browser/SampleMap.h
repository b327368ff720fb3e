#pragma once

// The samples panel's map view: every entry as a dot placed by how bright and
// how distorted it sounds, so that near means alike.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kobu::ui
{
/** One dot of the map; its index is the entry's number. */
struct MapPoint
{
    float x = 0.5f; ///< 0..1, the brightness rank; 0.5 when not placed
    float y = 0.5f; ///< 0..1, the drive rank; 0.5 when not placed
    int group = 0; ///< the entry's group in the legend
    int shelf = -1; ///< 0..7 when placed, else -1; picks the colour
    juce::String name;
    juce::String tooltip; ///< one line of facts
};

/** The map: PLANE (brightness across, drive upwards) or CIRCLE (one sector
    per legend group, drive across the sector, brightness outwards). Lit dots
    (those that pass the panel's filters) are drawn in their shelf colour over
    the faint others, and only they can be hovered, clicked or dragged. The
    panel writes the public state and repaints. Message thread only. */
class SampleMap : public juce::Component
{
public:
    SampleMap ();

    std::vector<MapPoint> points;
    std::vector<bool> lit; ///< one per point
    juce::StringArray legend; ///< the group names, in group order
    int mode = 0; ///< 0 CIRCLE, 1 PLANE
    int hovered = -1;
    int playingDot = -1; ///< the point of the sample that plays
    int pressed = -1;
    bool dragStarted = false;
    std::function<void (int)> onClick;
    std::function<void (int, const juce::MouseEvent&)> onDrag;

    /** Takes the points, lights them all and repaints. */
    void setPoints (std::vector<MapPoint> newPoints);

    /** The PLANE's field, or the square the CIRCLE is drawn in. */
    juce::Rectangle<float> plotArea () const;
    /** Where the point is drawn, in component pixels. */
    juce::Point<float> positionOf (const MapPoint& p) const;
    /** The lit point nearest to (px, py) within 6 px, the first on a tie; -1 none. */
    int dotAt (float px, float py) const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    bool isLit (size_t i) const { return i < lit.size () && lit[i]; }
    bool valid (int i) const { return i >= 0 && i < (int)points.size (); }
    void paintHoverCard (juce::Graphics& g, const MapPoint& p) const;
};
} // namespace kobu::ui
