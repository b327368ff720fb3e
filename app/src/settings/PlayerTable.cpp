#include "PlayerTable.h"

#include "look/Theme.h"

namespace kobu::ui::playerTable
{
namespace
{
constexpr int kHelpGap = 12, kColumnGap = 16, kRowGap = 4, kLabelGap = 6;
constexpr int kTwoLineHeight = 17;
} // namespace

const juce::String& noneItem()
{
    static const auto text = juce::String::fromUTF8 ("\xe2\x80\x94 none \xe2\x80\x94");
    return text;
}

Top layoutTop (juce::Rectangle<int> page, int helpHeight)
{
    auto area = page.reduced (kMarginX, kMarginY);
    const int w = area.getWidth();
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jlimit (0, juce::jmax (0, area.getHeight()), h)); };
    Top top;

    auto row = take (kHeadingHeight);
    top.count = row.removeFromRight (juce::jmin (w, kCountWidth));
    top.heading = row;
    take (4);

    row = take (kFieldHeight);
    top.field = row.removeFromLeft (juce::jmin (w / 2, kFieldWidth));
    row.removeFromLeft (juce::jmin (row.getWidth(), kHelpGap));
    top.help = row.withSizeKeepingCentre (row.getWidth(), juce::jmin (row.getHeight(), helpHeight));
    take (14);

    row = take (kHeadingHeight);
    top.secondHeading = row.removeFromLeft (juce::jmin (w, kHeadingWidth));
    top.secondRest = row;
    take (6);

    top.divider = take (1);
    take (10);
    top.banks = area;
    return top;
}

std::array<juce::Rectangle<int>, 3> layoutBanks (juce::Rectangle<int> area,
                                                 const std::function<void (int, juce::Rectangle<int>)>& place)
{
    std::array<juce::Rectangle<int>, 3> labels;
    const int columnWidth = juce::jmax (0, (area.getWidth() - 2 * kColumnGap) / 3);
    for (int bank = 0; bank < 3; ++bank)
    {
        auto column = area.withX (area.getX() + bank * (columnWidth + kColumnGap)).withWidth (columnWidth);
        labels[(size_t) bank] = column.removeFromTop (kHeadingHeight);
        column.removeFromTop (kLabelGap);
        for (int k = 0; k < 8; ++k)
        {
            if (k > 0)
                column.removeFromTop (kRowGap);
            place (bank * 8 + k, column.removeFromTop (kFieldHeight));
        }
    }
    return labels;
}

juce::Rectangle<int> badgeIn (juce::Rectangle<int> row)
{
    return row.withWidth (kBadgeWidth).withSizeKeepingCentre (kBadgeWidth, kPillHeight);
}

void paintHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.setColour (theme::textDim);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void paintCount (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, bool warning)
{
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.setColour (warning ? theme::amber : theme::textDim);
    g.drawText (text, area, juce::Justification::centredRight, false);
}

void paintHelp (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (theme::text);
    g.setFont (theme::font (kTextHeight));
    // A row that has room for two lines wraps the text rather than cut it.
    if (area.getHeight() >= 2 * kTwoLineHeight)
        g.drawFittedText (text, area, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (text, area, juce::Justification::centredLeft, true);
}

void paintBankLabels (juce::Graphics& g, const std::array<juce::Rectangle<int>, 3>& labels)
{
    static const char* const banks[] = { "BANK A \xc2\xb7 1-8", "BANK B \xc2\xb7 9-16", "BANK C \xc2\xb7 17-24" };
    for (size_t b = 0; b < labels.size(); ++b)
        paintHeading (g, juce::String::fromUTF8 (banks[b]), labels[b]);
}

void paintBadge (juce::Graphics& g, juce::Rectangle<int> badge, int player, bool connected)
{
    const auto hue = theme::stripHues[(size_t) (player % 8)];
    g.setColour (connected ? hue : hue.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (badge);
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.setColour (connected ? theme::onAccent : theme::textDim);
    g.drawText (juce::String (player + 1), badge, juce::Justification::centred, false);
}
} // namespace kobu::ui::playerTable
