#include "StylePicker.h"

#include "kobu/library/GenreStyleWords.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
int positionOf (const char* word)
{
    const auto at = kobu::library::styleWordPosition (word);
    return at ? (int) *at : 0;
}

// Rows run heading, words, heading, words...: group g's heading sits right
// above its first word, below the g headings of the groups before it.
int headingRow (int group) { return StylePicker::groups()[(size_t) group].first + group; }
} // namespace

const std::array<StylePicker::Group, StylePicker::kGroups>& StylePicker::groups()
{
    static const std::array<Group, kGroups> list { { { "CHARACTER", positionOf ("dark") },
                                                     { "PROCESSING", positionOf ("distorted") },
                                                     { "TIMBRE", positionOf ("piano") },
                                                     { "VOICE & FEEL", positionOf ("female") } } };
    return list;
}

std::vector<std::string> StylePicker::wordsOf (int group)
{
    if (group < 0 || group >= kGroups)
        return {};
    const auto& all = kobu::library::styleWordList();
    const int from = groups()[(size_t) group].first;
    const int to = group + 1 < kGroups ? groups()[(size_t) group + 1].first : (int) all.size();
    if (from >= to)
        return {};
    return { all.begin() + from, all.begin() + to };
}

int StylePicker::headingAt (int row)
{
    for (int g = 0; g < kGroups; ++g)
        if (row == headingRow (g))
            return g;
    return -1;
}

std::string StylePicker::wordAt (int row)
{
    const auto& all = kobu::library::styleWordList();
    if (row < 0 || row >= (int) all.size() + kGroups || headingAt (row) >= 0)
        return {};
    int before = 0; // headings above the row
    while (before < kGroups && headingRow (before) < row)
        ++before;
    return all[(size_t) (row - before)];
}

StylePicker::StylePicker()
{
    list.setModel (this);
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, theme::well);
    list.setColour (juce::ListBox::outlineColourId, theme::line);
    list.setOutlineThickness (1);
    addAndMakeVisible (list);
}

StylePicker::~StylePicker() { list.setModel (nullptr); }

void StylePicker::setWords (std::vector<std::string> words)
{
    chosen = std::move (words);
    list.repaint();
}

void StylePicker::toggleWord (const std::string& word)
{
    juce::String message;
    if (const auto it = std::find (chosen.begin(), chosen.end(), word); it != chosen.end())
        chosen.erase (it);
    else if (maxWords <= 0 || (int) chosen.size() < maxWords)
        chosen.push_back (word);
    else
        message = "up to " + juce::String (maxWords) + " style words";
    list.repaint();
    if (onChange)
        onChange (message);
}

int StylePicker::getNumRows() { return (int) kobu::library::styleWordList().size() + kGroups; }

void StylePicker::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (const int group = headingAt (row); group >= 0)
    {
        g.setColour (theme::textDim);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText (groups()[(size_t) group].name, 8, 0, width - 8, height, juce::Justification::centredLeft, true);
        return;
    }
    const auto word = wordAt (row);
    if (word.empty())
        return;
    const bool on = std::find (chosen.begin(), chosen.end(), word) != chosen.end();
    if (on)
        g.fillAll (theme::accent.withAlpha ((juce::uint8) 0x2e));
    g.setColour (on ? theme::accent : theme::line);
    g.fillRect (8, height / 2 - 4, 8, 8);
    g.setColour (on ? theme::textBright : theme::text);
    g.setFont (theme::mono (theme::kFloorFontHeight));
    g.drawText (juce::String::fromUTF8 (word.c_str()), 24, 0, width - 28, height, juce::Justification::centredLeft, true);
}

void StylePicker::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    const auto word = wordAt (row);
    if (! word.empty())
        toggleWord (word);
}

void StylePicker::resized() { list.setBounds (getLocalBounds()); }
} // namespace kobu::ui
