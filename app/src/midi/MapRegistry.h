#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kobu::ui
{
class Fader;
class HFader;
class IconButton;
class Knob;
class NumField;
class Pill;
class SelectField;
class ViewChip;

/** Every control a MIDI controller can drive: each map target has a stable
    id (what the map file stores), an upper-case label and group for display,
    a kind that shapes incoming values, a setter and a getter over normalised
    values 0..1, and the widget on screen, when it has one.

    Panels register their controls once through the typed adders, which drive
    each widget through its own change callback or click, exactly as the user
    does; the MIDI side then only calls set:

        registry.addKnob ("sel.cut", "CUTOFF", "SELECTED CHANNEL", cutoffKnob);
        registry.addToggle ("t.play", "PLAY", "TRANSPORT", playPill);
        for (const auto& a : actions)
            registry.set (a.target, a.value);

    The registry does not own the widgets: they, and whatever the functions
    capture, must outlive it (the main window owns both). Message thread only. */
class MapRegistry
{
public:
    enum class Kind : std::uint8_t
    {
        Continuous = 0, ///< a position 0..1
        Toggle = 1,     ///< on at 0.5 and above
        Press = 2       ///< fires when the value reaches 0.5
    };

    struct Target
    {
        std::string id;
        std::string label;
        std::string group;
        Kind kind = Kind::Continuous;
        /** Applies an already shaped value; may be empty. */
        std::function<void (float)> setter;
        /** The control's present value 0..1; empty for actions. */
        std::function<float()> getter;
        juce::Component* widget = nullptr;
    };

    void add (const std::string& id, const std::string& label, const std::string& group, Kind kind,
              std::function<void (float)> setter, std::function<float()> getter, juce::Component* widget);
    /** Appends a new id; an id already there keeps its position and takes
        every other field of the new target. */
    void insert (Target target);

    void addFader (const std::string& id, const std::string& label, const std::string& group, Fader& fader);
    void addFader (const std::string& id, const std::string& label, const std::string& group, HFader& fader);
    void addKnob (const std::string& id, const std::string& label, const std::string& group, Knob& knob);
    void addNum (const std::string& id, const std::string& label, const std::string& group, NumField& field);
    void addChoice (const std::string& id, const std::string& label, const std::string& group, SelectField& field);
    void addToggle (const std::string& id, const std::string& label, const std::string& group, Pill& pill);
    void addToggle (const std::string& id, const std::string& label, const std::string& group, IconButton& button);
    void addToggle (const std::string& id, const std::string& label, const std::string& group, ViewChip& chip);
    void addPress (const std::string& id, const std::string& label, const std::string& group, Pill& pill);
    void addPress (const std::string& id, const std::string& label, const std::string& group, IconButton& button);
    void addPress (const std::string& id, const std::string& label, const std::string& group, ViewChip& chip);
    /** A Press target with no widget that calls the function. */
    void addAction (const std::string& id, const std::string& label, const std::string& group,
                    std::function<void()> action);

    /** The target, or null. */
    const Target* find (const std::string& id) const;
    /** Shapes the value by the target's kind and applies it; nothing for an
        unknown id or an empty setter. */
    void set (const std::string& id, float v) const;
    /** The getter's result clamped to 0..1; 0 for an unknown id, no getter
        or a negative result. */
    float value (const std::string& id) const;
    /** The target exists and is a Toggle or a Press. */
    bool isSwitch (const std::string& id) const;
    /** In registration order. */
    const std::vector<Target>& targets() const noexcept { return list; }

private:
    std::vector<Target> list;
    std::unordered_map<std::string, std::size_t> index;
};
} // namespace kobu::ui
