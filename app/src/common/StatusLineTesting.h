#pragma once

// For the controller tests only: a status line that keeps what it is told,
// one line each, prefixed by its kind.

#include "common/StatusLine.h"

namespace kobu::test
{
struct RecordedStatus final : kobu::ui::StatusLine
{
    void done (const juce::String& text) override { lines.add ("done: " + text); }
    void notice (const juce::String& text) override { lines.add ("notice: " + text); }
    void failure (const juce::String& text) override { lines.add ("failure: " + text); }
    void sayBriefly (const juce::String& text, juce::Colour) override { lines.add ("brief: " + text); }
    void tell (const juce::String& title, const juce::String& text) override
    {
        lines.add ("tell: " + title);
        told.add (text);
    }
    juce::StringArray lines;
    juce::StringArray told; ///< the texts of the boxes, in order
};
} // namespace kobu::test
