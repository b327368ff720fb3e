#pragma once

// Pictures of what a test drew, kept for a person to look at. Tests only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace kobu::test
{
/** The dump's file: the prefix followed by "-", the name and ".png". A
    separator in the name (a tab called "I/O") becomes "-", so the name
    stays one file beside the others. */
inline juce::File dumpFile (const juce::String& prefix, const juce::String& name)
{
    return juce::File (prefix + "-" + name.replaceCharacters ("/\\", "--") + ".png");
}

/** With KOBU_DUMP_SCREENSHOT set, writes the picture as its dumpFile, for
    a person to look at; else nothing. */
inline void dumpPicture (const juce::Image& image, const juce::String& name)
{
    const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT");
    if (dump == nullptr)
        return;
    const auto file = dumpFile (juce::String (dump), name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace kobu::test
