#pragma once

// What the samples panel's own files share, and nothing else includes: the
// words of its pills, cards and summaries, a library row's text, the folder
// of a path, and a field set only when it changes.

#include "SamplesPanel.h"

#include "common/AiJson.h"
#include "look/Theme.h"
#include "players/StripLoading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>

namespace kobu::ui::samplespanel
{
inline const char* const kRoleNames[] = { "DRUMS", "BASS", "CHORDS", "MELODY", "VOCALS", "FX" };
inline const char* const kSortNames[] = { "MATCH", "BPM", "KEY", "A\xe2\x80\x93Z", "NEW" };
inline const char* const kKindWords[] = { "both", "loops", "1-shots", "hearts" };
inline const char* const kModeWords[] = { "any", "minor", "major" };

// Every word of the panel reads at the type floor; its lines are as high as
// that type needs, each control 22 px in a 26 px line.
constexpr float kTextFont = theme::kFloorFontHeight;
constexpr int kHeaderHeight = 28, kLineHeight = 26, kControlHeight = 22, kCaptionHeight = 20;
constexpr int kRowHeight = 24, kBrowseHeight = 22;
// The status text over its progress bar.
constexpr int kStatusHeight = 34;
// The map's legend takes two lines under it.
constexpr int kMapLegendHeight = 38;

/** A library row's text: its path and words are bytes from files, shown
    with a replacement mark wherever they are not UTF-8. */
inline juce::String utf8 (const std::string& s) { return ai::utf8FromBytes (s.data (), s.size ()); }

using loading::fileNameOf;

/** The folder of a path: before its last separator; the separator itself
    when it is the first character; the whole text without one. */
inline juce::String parentOf (const juce::String& path)
{
    const int s = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    if (s < 0)
        return path;
    if (s == 0)
        return path.substring (0, 1);
    return path.substring (0, s);
}

/** The path lies inside the folder: the folder and a separator start it. */
inline bool isUnder (const juce::String& path, const juce::String& folder)
{
    if (folder.isEmpty () || path.length () <= folder.length () || !path.startsWith (folder))
        return false;
    const auto c = path[folder.length ()];
    return c == '/' || c == '\\' || folder.endsWithChar ('/') || folder.endsWithChar ('\\');
}

/** Sets the field and repaints the component, only when the value changed. */
template <typename T> void setIfChanged (T& field, T value, juce::Component& c)
{
    if (field != value)
    {
        field = value;
        c.repaint ();
    }
}
} // namespace kobu::ui::samplespanel
