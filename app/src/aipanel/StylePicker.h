#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** The library's style words with tick boxes, under four headings
    (CHARACTER, PROCESSING, TIMBRE, VOICE & FEEL), a click toggling a word.
    With a limit it refuses words beyond it and says so through onChange.
    The editors embed it; the tag table's STYLE menu uses the same groups.
    Message thread only. */
class StylePicker : public juce::Component, public juce::ListBoxModel
{
public:
    /** One group: its heading and the position of its first word in the
        library's style-word list. */
    struct Group
    {
        const char* name;
        int first;
    };
    static constexpr int kGroups = 4;
    /** The groups in list order; a group ends where the next one starts. */
    static const std::array<Group, kGroups>& groups();
    /** The words of a group, in list order. */
    static std::vector<std::string> wordsOf (int group);

    StylePicker();
    ~StylePicker() override;

    /** Most words that may be chosen; 0 or less: no limit. */
    int maxWords = 5;
    /** After every click on a word: an empty text, or why it was refused. */
    std::function<void (const juce::String&)> onChange;

    void setWords (std::vector<std::string> words);
    const std::vector<std::string>& words() const noexcept { return chosen; }
    /** Removes a chosen word, or adds it while the limit allows. */
    void toggleWord (const std::string& word);

    /** The word of a row; empty for a heading row. */
    static std::string wordAt (int row);
    /** The group of a heading row, -1 for a word row. */
    static int headingAt (int row);

    juce::ListBox& listBox() noexcept { return list; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void resized() override;

private:
    juce::ListBox list;
    std::vector<std::string> chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylePicker)
};
} // namespace kobu::ui
