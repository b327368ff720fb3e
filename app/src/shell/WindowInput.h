#pragma once

// The main window's two small input components: the listener that hears
// every press and key in the window, and the layer behind the master effects
// bar's popups.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** Hears every mouse press in the main window and the keys of the
    components it is added to, and hands them on. */
class WindowInput : public juce::MouseListener, public juce::KeyListener
{
public:
    std::function<void (juce::Component*)> onMouseDown;
    std::function<bool (const juce::KeyPress&)> onKey;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
};

/** The transparent layer behind the master effects bar's popups: a press
    on it closes them. */
class EqScrim : public juce::Component
{
public:
    std::function<void()> onDown;
    void mouseDown (const juce::MouseEvent& e) override;
};
} // namespace kobu::ui
