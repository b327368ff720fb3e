#pragma once

// The window's status line as its controllers see it: a done note, a
// notice, a failure (logged), a brief line in a colour, and a message box
// for what the musician has to read.

#include <juce_graphics/juce_graphics.h>

namespace kobu::ui
{
class StatusLine
{
public:
    virtual ~StatusLine() = default;
    virtual void done (const juce::String& text) = 0;
    virtual void notice (const juce::String& text) = 0;
    virtual void failure (const juce::String& text) = 0;
    virtual void sayBriefly (const juce::String& text, juce::Colour colour) = 0;
    virtual void tell (const juce::String& title, const juce::String& text) = 0;
};
} // namespace kobu::ui
