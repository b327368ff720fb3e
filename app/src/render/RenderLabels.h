#pragma once

// The texts the render page shows beside a player: its loop length, the
// stems it renders and, for a TRACK, what part of the song goes out.

#include "RenderPage.h"

#include "kobu/OfflineRender.h"

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The stems of a 4-bit selection joined by "+" in the order DRUMS, BASS,
    VOCALS, MUSIC (bits 1, 2, 4, 8); "ALL" for none or all four. */
juce::String stemNames (int mask);

/** The label with " · " and the stem names appended, unless the selection
    is none or all or the player still waits for its stems. */
juce::String withStemNames (const juce::String& label, int mask, bool waiting);

/** "4.00 BAR · ROLL" or "2.00 BAR" for one pass; empty for a pass under one
    frame. */
juce::String loopLengthLabel (const RenderLength& length);

/** The span renders a LOOP range: one is set, the track has a tempo and the
    range is not empty. */
bool spanLoops (const RenderPage::TrackSpan& span) noexcept;

/** What a TRACK player renders: "LOOP " and the bars from the loop's first
    whole bar ("LOOP 8.00 BAR"), else "SONG m:ss", the rest of the file from
    its start at the project tempo. */
juce::String trackLabel (const RenderPage::TrackSpan& span, juce::int64 frames, double sampleRate, double projectBpm);
} // namespace kobu::ui
