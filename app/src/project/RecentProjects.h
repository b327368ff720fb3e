#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** "recent-projects.txt" in the application-data folder: one project path
    per line, the newest first. The project commands write it; the File menu
    and the projects page read it each time they show it. */
juce::File recentProjectsFile();

/** The list's paths in file order: the first eight lines that are not
    blank (lines ended by CR LF, LF or CR), repeats kept. Empty when the file
    is missing, a folder, unreadable or over 1 MiB. Message thread. */
juce::StringArray readRecentProjects();

/** What a recent path is listed as: the file name without its extension,
    the name cut at the last "/" or "\" and the extension at the last dot
    after that ("C:\music\song.take2.kobu" gives "song.take2"); a name that
    starts with its only dot (".kobu") is listed whole. */
juce::String recentProjectName (const juce::String& path);
} // namespace kobu::ui
