#include "RecentProjects.h"

#include "common/AiJson.h"

#include "kobu/AppData.h"
#include "kobu/library/TextFiles.h"

namespace kobu::ui
{
namespace
{
// Far above the eight paths the list keeps; a larger file is not ours.
constexpr size_t kMaxListBytes = 1 << 20;
constexpr int kMaxRecent = 8;
} // namespace

juce::File recentProjectsFile() { return kobu::appDataFolder().getChildFile ("recent-projects.txt"); }

juce::StringArray readRecentProjects()
{
    juce::StringArray paths;
    int listed = 0; // lines listed, at most eight
    const auto bytes = kobu::library::readWholeFile (recentProjectsFile().getFullPathName().toStdString(), kMaxListBytes);
    if (! bytes)
        return paths;
    // Outside text: bytes that are not UTF-8 are replaced before the framework sees them.
    const auto text = kobu::ai::utf8FromBytes (bytes->data(), bytes->size()).replace ("\r\n", "\n").replace ("\r", "\n");
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    // The list keeps eight; a longer file was not written by us, and the
    // menu makes one entry per path it is given.
    for (const auto& line : lines)
    {
        if (line.trim().isEmpty())
            continue;
        if (++listed > kMaxRecent)
            break;
        paths.add (line);
    }
    return paths;
}

juce::String recentProjectName (const juce::String& path)
{
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const int dot = path.lastIndexOfChar ('.');
    if (slash + 1 < dot)
        return path.substring (slash + 1, dot);
    return path.substring (slash + 1);
}
} // namespace kobu::ui
