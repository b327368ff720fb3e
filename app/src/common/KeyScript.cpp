#include "KeyScript.h"

namespace kobu::ui
{
namespace
{
juce::KeyPress press (int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}

void call (const std::function<void()>& f)
{
    if (f)
        f();
}
} // namespace

KeyScript::KeyScript (Keys k, Delay d, juce::Component* o) : keys (std::move (k)), delay (std::move (d)), owner (o) {}

std::shared_ptr<KeyScript> KeyScript::create (Keys keys, Delay delay, juce::Component* owner)
{
    return std::shared_ptr<KeyScript> (new KeyScript (std::move (keys), std::move (delay), owner));
}

bool KeyScript::toMain (const juce::KeyPress& key) const { return keys.main && keys.main (key); }

void KeyScript::run (const juce::String& script)
{
    auto tokens = juce::StringArray::fromTokens (script, ",", "");
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto token = tokens[i].trim();
        if (token.startsWith ("wait="))
        {
            const int ms = std::max (0, token.fromFirstOccurrenceOf ("=", false, false).getIntValue());
            juce::StringArray rest;
            for (int j = i + 1; j < tokens.size(); ++j)
                rest.add (tokens[j]);
            auto next = [weak = weak_from_this(), who = owner, text = rest.joinIntoString (",")] {
                auto self = weak.lock();
                if (self == nullptr || who == nullptr)
                    return;
                self->run (text);
            };
            if (delay)
                delay (ms, std::move (next));
            return;
        }
        runToken (token);
    }
}

void KeyScript::runToken (const juce::String& token)
{
    const auto toWindow = [this] (const juce::KeyPress& key) {
        if (keys.window)
            keys.window (key);
    };
    const auto toScenes = [this] (const juce::KeyPress& key) {
        if (keys.scenesVisible && keys.scenesVisible() && keys.scenes)
            keys.scenes (key);
    };

    if (token == "stab")
        toWindow (press (juce::KeyPress::tabKey, kShift));
    else if (token == "ctab")
        toWindow (press (juce::KeyPress::tabKey, kCtrl));
    else if (token == "otab")
        toWindow (press (juce::KeyPress::tabKey, kAlt));
    else if (token == "ctrlm" || token == "ctrll" || token == "ctrlt")
        return;
    else if (token == "esc")
        toWindow (press (juce::KeyPress::escapeKey));
    else if (token == "up")
        toScenes (press (juce::KeyPress::upKey));
    else if (token == "down")
        toScenes (press (juce::KeyPress::downKey));
    else if (token == "left")
        toScenes (press (juce::KeyPress::leftKey));
    else if (token == "right")
        toScenes (press (juce::KeyPress::rightKey));
    else if (token == "enter")
        toScenes (press (juce::KeyPress::returnKey));
    else if (token == "r")
    {
        toMain (press ('R', 0, 'r'));
        call (keys.clearRecordKey);
    }
    else if (token == "cmdr")
        toMain (press ('R', kCtrl, 'r'));
    else if (token.length() == 1 && token[0] >= '1' && token[0] <= '9')
    {
        toMain (press (token[0], 0, token[0]));
        call (keys.releaseScreenKeys);
    }
    else if (token.containsChar ('+'))
        runChord (juce::StringArray::fromTokens (token, "+", ""));
}

void KeyScript::runChord (const juce::StringArray& parts)
{
    for (int i = 0; i + 1 < parts.size(); ++i)
        if (parts[i].length() == 1)
            toMain (press (parts[i][0], 0, parts[i][0])); // held while the last part goes
    const auto last = parts[parts.size() - 1];
    if (last == "space")
    {
        toMain (press (juce::KeyPress::spaceKey, 0, ' '));
        call (keys.clearSpace);
    }
    else if (last == "enter" && keys.scenesVisible && keys.scenesVisible())
    {
        if (keys.scenes)
            keys.scenes (press (juce::KeyPress::returnKey));
        call (keys.scenesKeysUp);
    }
    call (keys.releaseScreenKeys);
}
} // namespace kobu::ui
