#include "KeyStore.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sys/stat.h>

namespace
{
using namespace kobu::ai;
using kobu::ai::fake::modeOf;

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

bool contains (const juce::MemoryBlock& haystack, const juce::String& needle)
{
    const std::string h ((const char*) haystack.getData(), haystack.getSize());
    return h.find (needle.toStdString()) != std::string::npos;
}

class KeyStoreTest : public ::testing::Test
{
protected:
    juce::File keys() const { return folder.getChildFile ("keys"); }
    juce::Array<juce::File> keyFiles() const { return keys().findChildFiles (juce::File::findFiles, false, "*.dpapi"); }

    kobu::ai::fake::TempAppData appData { "kobu-keys" };
    const juce::File& folder = appData.folder;
    const juce::String nonAscii = juce::String::fromUTF8 ("AIza-\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91-key");
};

TEST_F (KeyStoreTest, NonAsciiKeyRoundTripsInOnePrivateFile)
{
    ASSERT_TRUE (storeKey ("gemini", nonAscii));
    EXPECT_EQ (readStoredKey ("gemini"), nonAscii);

    ASSERT_EQ (keyFiles().size(), 1);
    EXPECT_EQ (keyFiles()[0], keyFilePath ("gemini"));
    EXPECT_EQ (keyFilePath ("gemini").getFileName(), "gemini.dpapi");
    EXPECT_EQ (modeOf (keyFilePath ("gemini")), 0600);
    EXPECT_EQ (modeOf (keys()), 0700);
    EXPECT_FALSE (contains (bytesOf (keyFilePath ("gemini")), nonAscii));

    const auto master = keys().getChildFile ("master.key");
    EXPECT_EQ (master.getSize(), 32);
    EXPECT_EQ (modeOf (master), 0600);
    EXPECT_EQ (keys().findChildFiles (juce::File::findFiles, false).size(), 2) << "the key file and the master";

    const auto masterBefore = bytesOf (master);
    ASSERT_TRUE (storeKey ("openai", "sk-proj-second"));
    EXPECT_EQ (bytesOf (master), masterBefore) << "one master for every key";
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-second");
    EXPECT_EQ (readStoredKey ("gemini"), nonAscii);

    ASSERT_TRUE (storeKey ("gemini", ""));
    EXPECT_FALSE (keyFilePath ("gemini").exists());
    EXPECT_EQ (readStoredKey ("gemini"), "");
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-second");
}

TEST_F (KeyStoreTest, DamagedFilesReadAsNoKey)
{
    ASSERT_TRUE (storeKey ("anthropic", "sk-ant-original"));
    const auto file = keyFilePath ("anthropic");
    const auto good = bytesOf (file);

    for (size_t at = 0; at < good.getSize(); at += 7)
    {
        auto flipped = good;
        static_cast<char*> (flipped.getData())[at] ^= 0x01;
        ASSERT_TRUE (file.replaceWithData (flipped.getData(), flipped.getSize()));
        EXPECT_EQ (readStoredKey ("anthropic"), "") << "byte " << at;
    }
    ASSERT_TRUE (file.replaceWithData ("", 0));
    EXPECT_EQ (readStoredKey ("anthropic"), "");

    // A file sealed for one provider does not read as another's.
    ASSERT_TRUE (keyFilePath ("openai").replaceWithData (good.getData(), good.getSize()));
    EXPECT_EQ (readStoredKey ("openai"), "");

    // Another user's (another master's) file counts as no key.
    ASSERT_TRUE (file.replaceWithData (good.getData(), good.getSize()));
    EXPECT_EQ (readStoredKey ("anthropic"), "sk-ant-original");
    juce::MemoryBlock otherMaster (32, true);
    ASSERT_TRUE (keys().getChildFile ("master.key").replaceWithData (otherMaster.getData(), 32));
    EXPECT_EQ (readStoredKey ("anthropic"), "");
}

TEST_F (KeyStoreTest, FuzzedKeyFilesNeverCrash)
{
    ASSERT_TRUE (storeKey ("openai", "sk-proj-fuzz"));
    const auto good = bytesOf (keyFilePath ("openai"));
    std::mt19937 random (7);
    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock b;
        if (round % 2 == 0)
            b.append (good.getData(), (size_t) random() % good.getSize());
        else
            for (size_t n = (size_t) random() % 200; n > 0; --n)
            {
                const char c = (char) random();
                b.append (&c, 1);
            }
        ASSERT_TRUE (keyFilePath ("openai").replaceWithData (b.getData(), b.getSize()));
        EXPECT_EQ (readStoredKey ("openai"), "");
    }
}

TEST_F (KeyStoreTest, NoKeychainSwitchStopsReadsNotWrites)
{
    setenv ("KOBU_NO_KEYCHAIN", "", 1);
    ASSERT_TRUE (storeKey ("openai", "sk-proj-x"));
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_EQ (readStoredKey ("openai"), "");
    unsetenv ("KOBU_NO_KEYCHAIN");
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-x");
}

TEST_F (KeyStoreTest, FailedStoreKeepsTheOldKey)
{
    ASSERT_TRUE (storeKey ("openai", "sk-proj-old"));
    const auto before = bytesOf (keyFilePath ("openai"));
    // A master key that is no longer whole: nothing can be sealed under it.
    const auto master = keys().getChildFile ("master.key");
    const auto masterBytes = bytesOf (master);
    ASSERT_TRUE (master.replaceWithData (masterBytes.getData(), 10));
    EXPECT_FALSE (storeKey ("openai", "sk-proj-new"));
    EXPECT_EQ (bytesOf (keyFilePath ("openai")), before);
    EXPECT_EQ (master.getSize(), 10) << "a damaged master is never replaced behind the user's back";

    ASSERT_TRUE (master.replaceWithData (masterBytes.getData(), 32));
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-old");
}

TEST_F (KeyStoreTest, KeysFolderThatIsNotAFolderRefusesTheStore)
{
    ASSERT_TRUE (keys().replaceWithText ("not a folder"));
    EXPECT_FALSE (storeKey ("openai", "sk-proj-x"));
    EXPECT_EQ (readStoredKey ("openai"), "");
    EXPECT_EQ (keys().loadFileAsString(), "not a folder");
}

TEST_F (KeyStoreTest, LinksAndLooseModesAreNotTrusted)
{
    ASSERT_TRUE (keys().createDirectory());
    ::chmod (keys().getFullPathName().toRawUTF8(), 0777);
    ASSERT_TRUE (storeKey ("openai", "sk-proj-x"));
    EXPECT_EQ (modeOf (keys()), 0700) << "a loose keys folder is tightened";

    const auto elsewhere = folder.getChildFile ("elsewhere.bin");
    ASSERT_TRUE (keyFilePath ("openai").moveFileTo (elsewhere));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          keyFilePath ("openai").getFullPathName().toRawUTF8()),
               0);
    EXPECT_EQ (readStoredKey ("openai"), "") << "never read through a link";
}

TEST_F (KeyStoreTest, OnlyPlainSettingsIdsNameFiles)
{
    for (const char* id : { "", "../openai", "a/b", "OpenAI", "x y", ".hidden" })
    {
        EXPECT_FALSE (storeKey (id, "k")) << id;
        EXPECT_EQ (readStoredKey (id), "") << id;
    }
    EXPECT_FALSE (folder.getChildFile ("openai.dpapi").exists());
    EXPECT_EQ (keyFiles().size(), 0);
}
} // namespace
