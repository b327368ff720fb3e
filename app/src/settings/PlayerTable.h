#pragma once

// What the AUDIO and MIDI tabs share: both edit one choice per player, laid
// out as the three banks side by side with a numbered badge in the player's
// colour, under a heading row, a choice row with its help and a second
// heading row. Message thread only.

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kobu::ui::playerTable
{
constexpr int kPlayers = 24;
constexpr int kMarginX = 16, kMarginY = 12;
/** Every text of these pages: the type floor. */
constexpr float kTextHeight = theme::kFloorFontHeight;
// A choice row holds two lines of help at the floor.
constexpr int kHeadingHeight = 18, kFieldHeight = 34, kPillHeight = 26;
constexpr int kCountWidth = 560, kFieldWidth = 300, kHeadingWidth = 70;
constexpr int kBadgeWidth = 28, kFieldLeft = 34;

/** "— none —", the first item of every list on these pages. */
const juce::String& noneItem();

/** The top of the page: the heading row (heading at the left, the count at
    the right min(W, 560)), the 34-high choice row (the field min(W / 2,
    300) wide, after a gap of up to 12 the help over the rest), and the
    second heading row (its heading min(W, 70) wide, the rest for the page).
    Each is cut from the page inset by the margins. */
struct Top
{
    juce::Rectangle<int> heading, count, field, help, secondHeading, secondRest, divider;
    /** What is left below the divider for the banks. */
    juce::Rectangle<int> banks;
};
/** helpHeight: the help text's height, centred on the choice row. */
Top layoutTop (juce::Rectangle<int> page, int helpHeight);

/** The three bank columns ((W - 32) / 3 wide, 16 apart) in the area: each a
    18-high label, a gap of 6, then eight 34-high rows 4 apart. place gets
    each player (0..23) with its row; returns the three label rectangles. */
std::array<juce::Rectangle<int>, 3> layoutBanks (juce::Rectangle<int> area,
                                                 const std::function<void (int, juce::Rectangle<int>)>& place);
/** The 28 x 26 badge at the left of a player row. */
juce::Rectangle<int> badgeIn (juce::Rectangle<int> row);

/** A heading in the bold monospaced kTextHeight in DIM2, left-aligned. */
void paintHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
/** The count text: right-aligned, bold monospaced kTextHeight, DIM2 or amber. */
void paintCount (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, bool warning);
/** The help text in the proportional kTextHeight in DIM, left-aligned, on two
    lines where the area has room for them. */
void paintHelp (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
/** "BANK A · 1-8", "BANK B · 9-16" and "BANK C · 17-24" as headings. */
void paintBankLabels (juce::Graphics& g, const std::array<juce::Rectangle<int>, 3>& labels);
/** The player's badge in its colour (faded to alpha 0x4c when not
    connected) with its number, dim on a faded badge. */
void paintBadge (juce::Graphics& g, juce::Rectangle<int> badge, int player, bool connected);
} // namespace kobu::ui::playerTable
