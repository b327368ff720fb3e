/*
 * Joins project name and program name into one title, taking a default-made File as a project
 * without a name and dropping its file extension.
 */
#include "WindowTitle.h"

namespace kobu::ui
{
juce::String windowTitle (const juce::File& project, bool unsaved)
{
    const juce::String program ("Kobu Studio");
    const bool named = project != juce::File();
    if (! named && ! unsaved)
        return program;
    const auto name = named ? project.getFileNameWithoutExtension() : juce::String ("Untitled");
    return (unsaved ? "*" : "") + name + juce::String::fromUTF8 (" \xe2\x80\x94 ") + program;
}
} // namespace kobu::ui
