#include "UiState.h"

#include "UiTestKit.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::ui::UiState;

class UiStateTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
    }

    void write (const std::string& bytes)
    {
        ASSERT_TRUE (folder.getChildFile ("general.json").replaceWithData (bytes.data(), bytes.size()));
    }

    juce::File kept() const { return folder.getChildFile ("general.json.unreadable"); }

    static void expectDefaultsBut (const UiState& s, int gridIndex)
    {
        EXPECT_EQ (s.gridIndex, gridIndex);
        EXPECT_FALSE (s.editRowOpen);
        EXPECT_FALSE (s.topRowClosed);
        EXPECT_FALSE (s.rollBeside);
        EXPECT_FALSE (s.bounceMp3);
        EXPECT_TRUE (s.bounceFolder.isEmpty());
        EXPECT_FALSE (s.guideSeen);
        EXPECT_TRUE (s.shareArtist.isEmpty());
        EXPECT_TRUE (s.hearNotesOnGrid);
    }
};

TEST_F (UiStateTest, TheGridIndexIsClampedAndEveryOtherFieldKeepsItsDefault)
{
    const std::vector<std::pair<const char*, int>> cases { { R"({"gridIndex":9})", 5 }, { R"({"gridIndex":-3})", 0 },
                                                           { R"({"gridIndex":3})", 3 }, { R"({})", 2 } };
    for (const auto& [text, index] : cases)
    {
        SCOPED_TRACE (text);
        write (text);
        expectDefaultsBut (UiState::read(), index);
        EXPECT_FALSE (kept().exists());
    }
}

TEST_F (UiStateTest, EveryFieldReadsBackWhatASaveWrote)
{
    UiState s;
    s.editRowOpen = true;
    s.gridIndex = 4;
    s.topRowClosed = true;
    s.rollBeside = true;
    s.bounceMp3 = true;
    s.bounceFolder = juce::String::fromUTF8 ("/home/u/Takes \"live\" \xc3\xa9t\xc3\xa9");
    s.guideSeen = true;
    s.shareArtist = "DJ \\ Back";
    s.hearNotesOnGrid = false;
    ASSERT_TRUE (s.save());
    auto back = UiState::read();
    EXPECT_TRUE (back.editRowOpen);
    EXPECT_EQ (back.gridIndex, 4);
    EXPECT_TRUE (back.topRowClosed);
    EXPECT_TRUE (back.rollBeside);
    EXPECT_TRUE (back.bounceMp3);
    EXPECT_EQ (back.bounceFolder, s.bounceFolder);
    EXPECT_TRUE (back.guideSeen);
    EXPECT_EQ (back.shareArtist, s.shareArtist);
    EXPECT_FALSE (back.hearNotesOnGrid);

    // Bytes that are not UTF-8 are replaced, never handed on as they are.
    write ("{\"bounceFolder\":\"/a/\xff\xc3\",\"shareArtist\":\"\xe2\x82\"}");
    back = UiState::read();
    EXPECT_EQ (back.bounceFolder, juce::String::fromUTF8 ("/a/\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_TRUE (back.shareArtist.startsWith (juce::String::fromUTF8 ("\xef\xbf\xbd")));
}

TEST_F (UiStateTest, SavingAfterOneChangeWritesAllNineKeysInOrderWithCrLf)
{
    auto s = UiState::read();
    s.bounceMp3 = true;
    ASSERT_TRUE (s.save());
    const auto text = folder.getChildFile ("general.json").loadFileAsString();
    EXPECT_EQ (text, "{\r\n"
                     "  \"editRowOpen\": false,\r\n"
                     "  \"gridIndex\": 2,\r\n"
                     "  \"topRowClosed\": false,\r\n"
                     "  \"rollBeside\": false,\r\n"
                     "  \"bounceMp3\": true,\r\n"
                     "  \"bounceFolder\": \"\",\r\n"
                     "  \"guideSeen\": false,\r\n"
                     "  \"shareArtist\": \"\",\r\n"
                     "  \"hearNotesOnGrid\": true\r\n"
                     "}");
    EXPECT_EQ (text.removeCharacters ("\r").length(), text.length() - 10) << "every line end is CR LF";
    // No temporary file is left beside it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*general.json?*"), 0);
}

TEST_F (UiStateTest, AFileThatDoesNotReadIsKeptAsideBeforeTheNextSave)
{
    const std::vector<std::string> cases { "[{\"gridIndex\":4}]", "{\"gridIndex\":4,", "\"text\"", "{}{}",
                                           std::string ("{\"guideSeen\":true}\0x", 20) };
    for (const auto& bytes : cases)
    {
        SCOPED_TRACE (bytes);
        kept().deleteFile();
        write (bytes);
        expectDefaultsBut (UiState::read(), 2);
        ASSERT_TRUE (kept().existsAsFile());
        juce::MemoryBlock was;
        kept().loadFileAsData (was);
        EXPECT_EQ (std::string (static_cast<const char*> (was.getData()), was.getSize()), bytes);
        EXPECT_FALSE (folder.getChildFile ("general.json").exists());
        EXPECT_TRUE (kobu::readDiagnostics().contains (
            "ui state: general.json could not be read, kept as general.json.unreadable"));

        // The next save writes a fresh file and leaves the kept one as it was.
        UiState fresh;
        fresh.guideSeen = true;
        ASSERT_TRUE (fresh.save());
        EXPECT_TRUE (UiState::read().guideSeen);
        EXPECT_TRUE (kept().existsAsFile());
    }

    // An older kept file is replaced by the newer unreadable one.
    write ("{broken");
    UiState::read();
    EXPECT_EQ (kept().loadFileAsString(), "{broken");
}

TEST_F (UiStateTest, AMissingFileGivesTheDefaultsAndKeepsNothing)
{
    expectDefaultsBut (UiState::read(), 2);
    EXPECT_FALSE (kept().exists());
    EXPECT_FALSE (kobu::readDiagnostics().contains ("ui state:"));
}

TEST_F (UiStateTest, TheProcessRecordIsReadOnceAndChangedOnlyThroughItself)
{
    write (R"({"gridIndex":1})");
    reloadUiState();
    auto& state = kobu::ui::uiState();
    EXPECT_EQ (&state, &kobu::ui::uiState());
    EXPECT_EQ (state.gridIndex, 1);
    write (R"({"gridIndex":4})");
    EXPECT_EQ (kobu::ui::uiState().gridIndex, 1) << "read once";
    state.hearNotesOnGrid = false;
    ASSERT_TRUE (state.save());
    const auto back = UiState::read();
    EXPECT_EQ (back.gridIndex, 1);
    EXPECT_FALSE (back.hearNotesOnGrid);
}

TEST_F (UiStateTest, RandomAndTruncatedBytesNeverStopTheReader)
{
    std::mt19937 random (1227);
    const std::string seed = R"({"editRowOpen":true,"gridIndex":4,"bounceFolder":"/a/b","shareArtist":"x\u00e9",)"
                             R"("hearNotesOnGrid":false,"x":[1,{"y":null}]})";
    for (int round = 0; round < 400; ++round)
    {
        std::string bytes = seed;
        switch (round % 4)
        {
            case 3:
            {
                // Any bytes inside the two strings.
                std::string inner (random() % 40, ' ');
                for (auto& ch : inner)
                    if ((ch = (char) (random() % 256)) == '"' || ch == '\\')
                        ch = 'x';
                bytes = R"({"bounceFolder":")" + inner + R"(","shareArtist":")" + inner + "\"}";
                break;
            }
            case 0: bytes = bytes.substr (0, random() % (bytes.size() + 1)); break;
            case 1:
                for (auto& ch : bytes)
                    if (random() % 9 == 0)
                        ch = (char) (random() % 256);
                break;
            default:
                bytes.assign (random() % 400, ' ');
                for (auto& ch : bytes)
                    ch = (char) (random() % 256);
        }
        write (bytes);
        const auto s = UiState::read();
        EXPECT_TRUE (s.bounceFolder.toUTF8().getAddress() != nullptr);
        EXPECT_EQ (s.shareArtist, juce::String::fromUTF8 (s.shareArtist.toRawUTF8())) << "valid UTF-8";
        EXPECT_GE (s.gridIndex, 0);
        EXPECT_LE (s.gridIndex, 5);
    }
}
} // namespace
