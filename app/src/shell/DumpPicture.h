#pragma once

// Pictures of what a test drew, kept for a person to look at. Tests only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace kobu::test
{
/** With KOBU_DUMP_SCREENSHOT set, writes the picture as that path followed
    by "-", the name and ".png", for a person to look at; else nothing. */
inline void dumpPicture (const juce::Image& image, const juce::String& name)
{
    const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT");
    if (dump == nullptr)
        return;
    const juce::File file (juce::String (dump) + "-" + name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace kobu::test
