#pragma once

#include "MapRegistry.h"

#include "kobu/ui/MidiMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** The transparent layer over the whole main window that shows MIDI mapping.

    Active (MIDI MAP mode): takes every click and the keyboard focus, dims the
    window, frames every mappable control on screen, labels the bound ones
    with their MIDI message and shows a banner; a click starts a learn
    (onPick), a right or Alt click unmaps (onUnmap), Escape cancels a learn
    and then leaves the mode (onExit). Inactive: lets every click through and
    draws amber ghosts where a hardware control stands while its binding
    waits for pickup.

    It reads the registry and the bindings but changes neither: every change
    goes out through the three callbacks.

        overlay.onPick = [this] (const std::string& id) { beginMapLearn (id); };
        overlay.onUnmap = [this] (const std::string& id) { map.unmap (id); map.save(); };
        overlay.onExit = [this] { setMapMode (false); };

    Message thread only. */
class MapOverlay : public juce::Component, public juce::Timer
{
public:
    static constexpr int kGhostSteps = 200;
    static constexpr int kTimerMs = 50;
    /** The look while no control is mapped and no ghost shows: a map loaded
        or learned later is seen within it. */
    static constexpr int kUnmappedTimerMs = 500;

    MapOverlay (MapRegistry& registry, MidiMap& map);
    ~MapOverlay() override;

    std::function<void (const std::string&)> onPick;
    std::function<void (const std::string&)> onUnmap;
    std::function<void()> onExit;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    /** The target shown as being learnt; empty for none. */
    void setLearnTarget (const std::string& id);
    const std::string& learnTarget() const noexcept { return shownTarget; }
    const std::string& hoveredTarget() const noexcept { return hoverTarget; }

    /** The mappable control under a point of the source component: of the
        showing widgets that contain it (in their top-level component's
        coordinates), the smallest, the first registered of equal ones. */
    const MapRegistry::Target* targetAt (const juce::Component& source, juce::Point<int> position) const;
    /** The target's widget in this overlay's coordinates, when it is showing,
        not empty and overlaps the overlay. */
    std::optional<juce::Rectangle<int>> widgetBounds (const MapRegistry::Target& target) const;
    /** The banner's text and box at the current size and learn state. */
    juce::String bannerText() const;
    juce::Rectangle<int> bannerBox() const;
    /** The ghosts of the last change: (target id, position 0..200). */
    const std::vector<std::pair<std::string, int>>& ghostList() const noexcept { return ghosts; }
    /** Repaints the overlay asked for (tests count them). */
    int repaintCount() const noexcept { return repaints; }

    void timerCallback() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct Ghost
    {
        std::size_t target = 0; ///< registry position
        float value = 0.0f;
        juce::Rectangle<int> bounds;
    };

    /** The targets whose first binding waits for pickup and whose widget is
        on screen, in registry order. */
    std::vector<Ghost> currentGhosts() const;
    template <typename ShowingTest>
    std::optional<juce::Rectangle<int>> boundsOf (const MapRegistry::Target& target, ShowingTest& showing) const;
    const juce::Font& bannerFont() const;
    void cancelLearn();
    void repaintAll();
    void paintActive (juce::Graphics& g);
    void paintGhosts (juce::Graphics& g);

    MapRegistry& registry;
    MidiMap& map;
    bool active = false;
    std::string shownTarget;
    std::string hoverTarget;
    std::vector<std::pair<std::string, int>> ghosts;
    int repaints = 0;
};
} // namespace kobu::ui
