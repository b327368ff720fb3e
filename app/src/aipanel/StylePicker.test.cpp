#include "StylePicker.h"

#include "common/UiTestKit.h"

#include "kobu/library/GenreStyleWords.h"

#include <gtest/gtest.h>

using kobu::ui::StylePicker;

namespace
{
class StylePickerTest : public kobu::test::UiTest
{
protected:
    StylePicker picker;
    juce::StringArray calls;

    void SetUp() override
    {
        UiTest::SetUp();
        picker.onChange = [this] (const juce::String& m) { calls.add (m); };
    }

    // A click on the row, as the list box reports it.
    void click (int row) { picker.listBoxItemClicked (row, kobu::test::mouseAt (picker, { 30, 5 })); }

    static int rowOf (const std::string& word)
    {
        for (int r = 0; r < 142; ++r)
            if (StylePicker::wordAt (r) == word)
                return r;
        return -1;
    }
};
} // namespace

TEST_F (StylePickerTest, FourHeadingsOverTheLibrarysWordsInItsOrder)
{
    EXPECT_EQ (picker.getNumRows(), 142);
    std::vector<int> headings;
    std::vector<std::string> words;
    for (int r = 0; r < picker.getNumRows(); ++r)
    {
        if (StylePicker::headingAt (r) >= 0)
        {
            headings.push_back (r);
            EXPECT_TRUE (StylePicker::wordAt (r).empty());
        }
        else
            words.push_back (StylePicker::wordAt (r));
    }
    EXPECT_EQ (headings, (std::vector<int> { 0, 60, 86, 125 }));
    EXPECT_EQ (words, kobu::library::styleWordList()) << "one list, in the library's order";
    EXPECT_STREQ (StylePicker::groups()[1].name, "PROCESSING");
    EXPECT_EQ (StylePicker::wordAt (1), "dark");
    EXPECT_EQ (StylePicker::wordAt (61), "distorted");
    EXPECT_EQ (StylePicker::wordAt (87), "piano");
    EXPECT_EQ (StylePicker::wordAt (126), "female");
    EXPECT_EQ (StylePicker::wordAt (141), "ghost");
    EXPECT_TRUE (StylePicker::wordAt (142).empty());
    EXPECT_TRUE (StylePicker::wordAt (-1).empty());
    EXPECT_EQ (StylePicker::wordsOf (0).size() + StylePicker::wordsOf (1).size() + StylePicker::wordsOf (2).size()
                   + StylePicker::wordsOf (3).size(),
               138u);
    EXPECT_EQ (StylePicker::wordsOf (3).back(), "ghost");
}

TEST_F (StylePickerTest, TheLimitRefusesASixthWordAndChosenWordsKeepTheirOrder)
{
    for (const char* w : { "warm", "dark", "tape", "piano", "swing" })
        click (rowOf (w));
    EXPECT_EQ (picker.words(), (std::vector<std::string> { "warm", "dark", "tape", "piano", "swing" }));
    click (rowOf ("vinyl"));
    EXPECT_EQ (calls.size(), 6);
    EXPECT_EQ (calls[5], "up to 5 style words");
    EXPECT_EQ (picker.words().size(), 5u);

    click (rowOf ("dark"));
    EXPECT_EQ (calls[6], "");
    EXPECT_EQ (picker.words(), (std::vector<std::string> { "warm", "tape", "piano", "swing" }));

    click (60); // a heading
    EXPECT_EQ (calls.size(), 7) << "a heading click calls nothing";
    EXPECT_EQ (picker.words().size(), 4u);

    picker.maxWords = 0;
    picker.setWords ({});
    for (int r = 0; r < picker.getNumRows(); ++r)
        click (r);
    EXPECT_EQ (picker.words(), kobu::library::styleWordList()) << "no limit";
}

TEST_F (StylePickerTest, AChosenWordIsTickedInTheAccentColour)
{
    picker.setSize (240, 400);
    picker.setWords ({ "bright" });
    juce::Image row (juce::Image::ARGB, 240, 18, true);
    {
        juce::Graphics g (row);
        picker.paintListBoxItem (rowOf ("bright"), g, 240, 18, false);
    }
    EXPECT_EQ (kobu::test::countColour (row, { 8, 5, 8, 8 }, theme::accent), 64);
    juce::Image off (juce::Image::ARGB, 240, 18, true);
    {
        juce::Graphics g (off);
        picker.paintListBoxItem (rowOf ("warm"), g, 240, 18, false);
    }
    EXPECT_EQ (kobu::test::countColour (off, { 8, 5, 8, 8 }, theme::accent), 0);
}
