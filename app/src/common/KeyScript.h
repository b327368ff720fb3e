#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kobu::ui
{
/** Runs a short script of key presses against the main window, so a
    developer can drive the interface from the environment:

        "1+space,wait=500,esc"   hold 1, press space, let go; Escape 0.5 s later

    Tokens are separated by commas and trimmed. "wait=N" runs the rest as a
    new script N ms later; the continuation is dropped once the runner or
    its owner component is gone. Message thread only. */
class KeyScript : public std::enable_shared_from_this<KeyScript>
{
public:
    /** Where the keys go. Every member may be empty. */
    struct Keys
    {
        std::function<bool (const juce::KeyPress&)> window; ///< the window-level handling (Escape, Tab)
        std::function<bool (const juce::KeyPress&)> main;   ///< the main component's key handler
        std::function<bool()> scenesVisible;
        std::function<bool (const juce::KeyPress&)> scenes; ///< the scenes panel's key handler
        std::function<void()> scenesKeysUp;                 ///< the scenes panel hears that no key is down
        std::function<void()> clearRecordKey;               ///< after "r"
        std::function<void()> clearSpace;                   ///< after a "+space" chord
        std::function<void()> releaseScreenKeys;            ///< after a number key or a chord
    };
    /** Runs a function after a delay in milliseconds. */
    using Delay = std::function<void (int ms, std::function<void()>)>;

    /** The runner lives as long as the owner keeps the shared pointer. */
    static std::shared_ptr<KeyScript> create (Keys keys, Delay delay, juce::Component* owner);

    /** Runs the tokens in order, up to the first "wait=". */
    void run (const juce::String& script);

    /** The modifier bits of the script's key presses. */
    static constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

private:
    KeyScript (Keys k, Delay d, juce::Component* owner);
    void runToken (const juce::String& token);
    void runChord (const juce::StringArray& parts);
    bool toMain (const juce::KeyPress& key) const;

    Keys keys;
    Delay delay;
    juce::Component::SafePointer<juce::Component> owner;
};
} // namespace kobu::ui
