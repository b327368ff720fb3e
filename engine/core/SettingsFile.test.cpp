/*
 * Checks the exact text the JSON writer produces, the range limits of the number readers, and how
 * files are read, saved and set aside on disk. The disk tests share a fixture that redirects the
 * app data folder, so settingsPath leads into a folder of their own.
 */
#include "kobu/SettingsFile.h"
#include "kobu/library/TextFiles.h"

#include "ScopedAppDataFolder.h"

#include <gtest/gtest.h>

namespace
{
// Keys come out as written, "z" before "a", not sorted. The nesting also shows that each level
// keeps its own comma count and that empty containers stay on one line.
TEST (SettingsJson, WritesTheMultiLineLayoutInWritingOrder)
{
    kobu::SettingsJson out;
    out.beginObject();
    out.key ("z");
    out.string ("a\"b");
    out.key ("a");
    out.beginArray();
    out.beginObject();
    out.key ("n");
    out.integer (-3);
    out.key ("on");
    out.boolean (true);
    out.endObject();
    out.beginArray();
    out.endArray();
    out.endArray();
    out.key ("e");
    out.beginObject();
    out.endObject();
    out.endObject();
    EXPECT_EQ (out.text(),
        "{\n"
        "  \"z\": \"a\\\"b\",\n"
        "  \"a\": [\n"
        "    {\n"
        "      \"n\": -3,\n"
        "      \"on\": true\n"
        "    },\n"
        "    []\n"
        "  ],\n"
        "  \"e\": {}\n"
        "}");
    EXPECT_TRUE (kobu::json::parse (out.text()));
}

// The floats widened to double need many digits, so rounded output would fail the exact
// comparison. For -0.0 the text is "0", which still passes because the two zeros compare equal.
TEST (SettingsJson, NumbersReadBackAsExactlyTheSameDouble)
{
    for (const double x : { (double)0.2f, (double)0.0078125f, (double)(1.0f / 3.0f), 0.0009765625, 1.0, 0.0,
             -0.0, 1e-7, 12345.678 })
    {
        kobu::SettingsJson out;
        out.number (x);
        SCOPED_TRACE (out.text());
        EXPECT_NE (out.text(), "-0");
        const auto back = kobu::json::parse (out.text());
        ASSERT_TRUE (back);
        EXPECT_EQ (back->number, x);
    }
    kobu::SettingsJson nan;
    nan.number (std::nan (""));
    EXPECT_EQ (nan.text(), "null");
}

TEST (SettingsJson, IntegersAndFloatsAreReadIntoRange)
{
    const auto v = [] (const char* text) { return *kobu::json::parse (text); };
    EXPECT_EQ (kobu::settingsInt (v ("12"), 4, 1, 8), 8);
    // Far outside the int range, so this gives 1 only because the clamp comes before the cast.
    EXPECT_EQ (kobu::settingsInt (v ("-1e300"), 4, 1, 8), 1);
    EXPECT_EQ (kobu::settingsInt (v ("2.5"), 4, 1, 8), 3);
    // A number in quotes is a string, so the fallback 4 is returned and no conversion is tried.
    EXPECT_EQ (kobu::settingsInt (v ("\"5\""), 4, 1, 8), 4);
    EXPECT_EQ (kobu::settingsInt (v ("1e999"), 4, 1, 8), 4) << "an overflowed number is no number";
    EXPECT_EQ (kobu::settingsFloat (v ("0.25"), 0.5f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ (kobu::settingsFloat (v ("7"), 0.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ (kobu::settingsFloat (v ("true"), 0.5f, 0.0f, 1.0f), 0.5f);
}

// The order of the members matters: folder refers into data, so data has to be constructed first.
class SettingsFileTest : public ::testing::Test
{
protected:
    kobu::test::ScopedAppDataFolder data;
    const juce::File& folder = data.folder;
};

TEST_F (SettingsFileTest, ReadsAnObjectWithOrWithoutAByteOrderMark)
{
    const auto path = kobu::settingsPath ("x.json");
    EXPECT_EQ (path, folder.getChildFile ("x.json").getFullPathName().toStdString());
    // Nothing has been saved yet, and a missing file is simply no value.
    EXPECT_FALSE (kobu::readSettingsObject (path, "x"));
    ASSERT_TRUE (kobu::writeSettingsText (path, "{\n  \"a\": 1\n}"));
    // The text went in with bare line feeds; on disk each has become a carriage return and line
    // feed.
    EXPECT_EQ (kobu::library::readWholeFile (path, 100), "{\r\n  \"a\": 1\r\n}");
    auto root = kobu::readSettingsObject (path, "x");
    ASSERT_TRUE (root);
    EXPECT_EQ (root->member ("a").intOr (0), 1);

    // Written directly, without writeSettingsText, to put the three bytes of a UTF-8 byte order
    // mark in front. The last hex escape ends at the brace, which is not a hex digit.
    ASSERT_TRUE (kobu::library::writeFileReplacing (path, "\xEF\xBB\xBF{\"a\": 2}"));
    root = kobu::readSettingsObject (path, "x");
    ASSERT_TRUE (root);
    EXPECT_EQ (root->member ("a").intOr (0), 2);
}

TEST_F (SettingsFileTest, AWriteLeavesOnlyTheFileWhateverAKilledSaveLeftBehind)
{
    const auto path = kobu::settingsPath ("x.json");
    // The leftovers are planted before any save, so the folder has to be made by hand.
    ASSERT_TRUE (folder.createDirectory());
    // What a save killed before its rename leaves: the hidden temporary of
    // today and the one an older build left in view.
    ASSERT_TRUE (folder.getChildFile (".x.json.tmp").replaceWithText ("{\"half"));
    ASSERT_TRUE (folder.getChildFile ("x.json.tmp").replaceWithText ("{\"half"));
    ASSERT_TRUE (kobu::writeSettingsText (path, "{\"a\": 3}"));
    juce::StringArray names;
    // The search flags do not exclude hidden files, so a leftover dot file would show up in the
    // list.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ("x.json"));
    auto root = kobu::readSettingsObject (path, "x");
    ASSERT_TRUE (root);
    EXPECT_EQ (root->member ("a").intOr (0), 3);
}

TEST_F (SettingsFileTest, ATooLargeFileIsKeptAside)
{
    const auto path = kobu::settingsPath ("big.json");
    // The string alone is as long as the limit, so the quotes, key and braces push the file over
    // it. The JSON is valid and the write sets no limit, so size is the only ground for refusal.
    ASSERT_TRUE (
        kobu::writeSettingsText (path, "{\"a\": \"" + std::string (kobu::kMaxSettingsBytes, 'x') + "\"}"));
    EXPECT_FALSE (kobu::readSettingsObject (path, "big"));
    // The file was renamed, not copied, so the original path is free again.
    EXPECT_FALSE (kobu::library::isFile (path));
    EXPECT_TRUE (kobu::library::isFile (path + ".unreadable"));
}
} // namespace
