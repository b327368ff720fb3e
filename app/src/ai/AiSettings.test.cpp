#include "AiSettings.h"
#include "KeyStore.h"
#include "TempAppData.h"
#include "common/AiJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace
{
using namespace kobu::ai;
using kobu::ai::fake::modeOf;

class AiSettingsTest : public ::testing::Test
{
protected:
    void writeSettings (const char* json) { ASSERT_TRUE (aiJsonPath().replaceWithText (json)); }

    juce::var settingsFile() const
    {
        juce::var v;
        EXPECT_TRUE (parseJson (aiJsonPath().loadFileAsString(), v));
        return v;
    }

    bool fileHas (const char* member) const
    {
        const auto v = settingsFile();
        return v.getDynamicObject() != nullptr && v.getDynamicObject()->hasProperty (member);
    }

    kobu::ai::fake::TempAppData appData { "kobu-settings" };
    const juce::File& folder = appData.folder;
};

TEST_F (AiSettingsTest, LoadTable)
{
    struct Row
    {
        const char* file; ///< nullptr: no file; "/": a folder in its place
        int provider;
        std::array<const char*, 6> models;
        bool avoid;
    };
    const Row rows[] = {
        { nullptr, 0, {}, false },
        { "/", 0, {}, false },
        { "garbage{", 0, {}, false },
        { "[1,2,3]", 0, {}, false },
        { "\"openai\"", 0, {}, false },
        { R"({"provider":"anthropic"})", 1, {}, false },
        { R"({"provider":"gemini","avoid_repeats":true})", 2, {}, true },
        { R"({"provider":"Gemini"})", 0, {}, false },
        { R"({"provider":2})", 0, {}, false },
        { R"({"avoid_repeats":1})", 0, {}, false },
        { R"({"openai_model":"gpt-old"})", 0, { "gpt-old", "", "", "", "", "" }, false },
        { R"({"openai_model":"gpt-old","openai_tagger_model":"gpt-new"})", 0, { "gpt-new" }, false },
        { R"({"openai_model":"gpt-old","openai_tagger_model":""})", 0, {}, false },
        { R"({"anthropic_tagger_model":"a-t","anthropic_producer_model":"a-p","gemini_model":"g-old",
              "gemini_producer_model":"g-p","openai_producer_model":7})",
          0, { "", "", "a-t", "a-p", "g-old", "g-p" }, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.file == nullptr ? "none" : r.file);
        aiJsonPath().deleteRecursively();
        if (r.file != nullptr && juce::String (r.file) == "/")
            ASSERT_TRUE (aiJsonPath().createDirectory());
        else if (r.file != nullptr)
            writeSettings (r.file);

        const AiSettings s;
        EXPECT_EQ (s.provider, r.provider);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (s.models[i].get(), r.models[i] == nullptr ? "" : r.models[i]) << i;
        EXPECT_EQ (s.avoidRepeats, r.avoid);
        for (int p = 0; p < kNumProviders; ++p)
        {
            EXPECT_FALSE (s.keyLoaded[(size_t) p]);
            EXPECT_EQ (s.keys[(size_t) p].get(), "");
        }
    }
}

TEST_F (AiSettingsTest, UnknownProviderTextKeepsTheCurrentOne)
{
    AiSettings s;
    s.setProvider (Provider::Gemini);
    writeSettings (R"({"provider":"mistral","gemini_tagger_model":"g"})");
    s.load();
    EXPECT_EQ (s.currentProvider(), Provider::Gemini);
    EXPECT_EQ (s.models[4].get(), "g");

    writeSettings ("not json");
    s.load();
    EXPECT_EQ (s.models[4].get(), "g") << "an unreadable file changes nothing";

    s.setProvider ((Provider) 9);
    EXPECT_EQ (s.currentProvider(), Provider::Gemini);
}

TEST_F (AiSettingsTest, SaveWritesMembersInOrderWithCrLf)
{
    writeSettings (R"({"openai_model":"gpt-old","provider":"anthropic"})");
    AiSettings s;
    s.setAvoidRepeats (true);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (aiJsonPath().loadFileAsData (bytes));
    const std::string text ((const char*) bytes.getData(), bytes.getSize());
    EXPECT_NE (text.find ("\r\n"), std::string::npos);
    for (size_t at = text.find ('\n'); at != std::string::npos; at = text.find ('\n', at + 1))
        EXPECT_EQ (text[at - 1], '\r') << "every line break is CR LF";

    const auto v = settingsFile();
    juce::StringArray names;
    for (const auto& m : v.getDynamicObject()->getProperties())
        names.add (m.name.toString());
    EXPECT_EQ (names, juce::StringArray ({ "provider", "openai_tagger_model", "openai_producer_model",
                                           "anthropic_tagger_model", "anthropic_producer_model", "gemini_tagger_model",
                                           "gemini_producer_model", "avoid_repeats" }));
    EXPECT_EQ (v["provider"].toString(), "anthropic");
    EXPECT_EQ (v["openai_tagger_model"].toString(), "gpt-old") << "the older member is written under its new name";
    EXPECT_TRUE ((bool) v["avoid_repeats"]);
    EXPECT_EQ (modeOf (aiJsonPath()), 0600);

    const AiSettings again;
    EXPECT_EQ (again.currentProvider(), Provider::Anthropic);
    EXPECT_TRUE (again.avoidRepeats);
}

TEST_F (AiSettingsTest, ModelsAreTrimmedAndDefaultsStoredEmpty)
{
    AiSettings s;
    s.setModel (Role::Tagger, "  gpt-6-luna ");
    EXPECT_EQ (s.models[0].get(), "") << "the default is stored as no choice";
    EXPECT_EQ (s.modelFor (Role::Tagger), "gpt-6-luna");

    s.setModel (Role::Producer, "\tgpt-5.4  ");
    EXPECT_EQ (s.models[1].get(), "gpt-5.4");
    EXPECT_EQ (s.modelFor (Role::Producer), "gpt-5.4");
    EXPECT_EQ (settingsFile()["openai_producer_model"].toString(), "gpt-5.4");

    s.setProvider (Provider::Anthropic);
    EXPECT_EQ (s.modelFor (Role::Producer), "claude-sonnet-5-6");
    s.models[3].set ("  claude-opus-5 ");
    EXPECT_EQ (s.modelFor (Role::Producer), "claude-opus-5");
    s.setModel (Role::Tagger, "claude-opus-5");
    EXPECT_EQ (s.models[2].get(), "claude-opus-5");
    EXPECT_EQ (s.models[0].get(), "") << "another provider's slot is untouched";

    s.provider = 7; // no list, no slot
    EXPECT_EQ (s.modelFor (Role::Tagger), "");
}

TEST_F (AiSettingsTest, LegacyKeysMoveIntoTheStoreAndLeaveTheFile)
{
    writeSettings (R"({"provider":"gemini","gemini_key":"  AIzaLegacyKey  ","gemini_tagger_model":"g-t"})");
    migrateLegacyKeys();
    EXPECT_EQ (readStoredKey ("gemini"), "AIzaLegacyKey");
    EXPECT_FALSE (fileHas ("gemini_key"));
    EXPECT_EQ (settingsFile()["gemini_tagger_model"].toString(), "g-t");
    EXPECT_EQ (settingsFile()["provider"].toString(), "gemini");

    AiSettings s;
    EXPECT_FALSE (s.keyLoaded[2]);
    EXPECT_EQ (s.keyFor (Provider::Gemini), "AIzaLegacyKey");
    EXPECT_TRUE (s.keyLoaded[2]);
}

TEST_F (AiSettingsTest, PlainKeysSurviveSavesUntilTheirProviderIsConsulted)
{
    writeSettings (R"({"gemini_key":"AIzaPlain","openai_key":"sk-plain"})");
    AiSettings s;
    s.setAvoidRepeats (true);
    EXPECT_EQ (settingsFile()["gemini_key"].toString(), "AIzaPlain");
    EXPECT_EQ (settingsFile()["openai_key"].toString(), "sk-plain");

    EXPECT_EQ (s.keyFor (Provider::Gemini), "AIzaPlain");
    EXPECT_FALSE (fileHas ("gemini_key"));
    EXPECT_EQ (settingsFile()["openai_key"].toString(), "sk-plain") << "not consulted yet";
    EXPECT_TRUE ((bool) settingsFile()["avoid_repeats"]);
}

TEST_F (AiSettingsTest, StoredKeyWinsAndTheSupersededPlainKeyGoes)
{
    ASSERT_TRUE (storeKey ("openai", "sk-proj-stored"));
    writeSettings (R"({"openai_key":"sk-proj-plain"})");
    migrateLegacyKeys();
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-stored");
    EXPECT_FALSE (fileHas ("openai_key"));
    EXPECT_EQ (AiSettings().keyFor (Provider::OpenAI), "sk-proj-stored");
}

TEST_F (AiSettingsTest, SetKeyStoresOnceAndEmptyRemoves)
{
    AiSettings s;
    EXPECT_TRUE (s.setKey (Provider::Anthropic, " \"sk-ant-new\"\n"));
    EXPECT_EQ (s.keyFor (Provider::Anthropic), "sk-ant-new");
    const auto file = keyFilePath ("anthropic");
    juce::MemoryBlock first;
    ASSERT_TRUE (file.loadFileAsData (first));

    EXPECT_TRUE (s.setKey (Provider::Anthropic, "sk-ant-new"));
    juce::MemoryBlock second;
    ASSERT_TRUE (file.loadFileAsData (second));
    EXPECT_EQ (first, second) << "every store seals with a fresh nonce, so equal bytes mean no second store";

    EXPECT_TRUE (s.setKey (Provider::Anthropic, ""));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (s.keyFor (Provider::Anthropic), "");
    EXPECT_FALSE (fileHas ("anthropic_key"));
}

TEST_F (AiSettingsTest, HasKeyAsksTheStoreOnceForTheCurrentProvider)
{
    ASSERT_TRUE (storeKey ("openai", "sk-proj-stored"));
    AiSettings s;
    EXPECT_TRUE (s.hasKey());
    deleteStoredKey ("openai");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (s.hasKey()) << "the store is consulted once, not on every question";
    EXPECT_FALSE (AiSettings().hasKey()) << "a new record consults it afresh";

    s.setProvider (Provider::Anthropic);
    EXPECT_FALSE (s.hasKey()) << "the question is about the current provider";
    ASSERT_TRUE (storeKey ("anthropic", "sk-ant-later"));
    EXPECT_FALSE (s.hasKey()) << "already consulted for this provider";
}

TEST_F (AiSettingsTest, AKeyOfBlanksIsNoKey)
{
    struct Case
    {
        const char* key;
        bool has;
    };
    for (const auto c : { Case { "", false }, Case { "   ", false }, Case { " \t\r\n ", false },
                          Case { " x ", true }, Case { "sk-proj-1", true } })
    {
        AiSettings s;
        s.keyLoaded[0] = true; // as if the store had given this key
        s.keys[0].set (c.key);
        EXPECT_EQ (s.hasKey(), c.has) << "'" << c.key << "'";
    }
}

TEST_F (AiSettingsTest, RefusedStoreKeepsTheKeyInMemoryOnly)
{
    ASSERT_TRUE (folder.getChildFile ("keys").replaceWithText ("a file where the folder should be"));
    AiSettings s;
    EXPECT_FALSE (s.setKey (Provider::OpenAI, "sk-proj-refused"));
    EXPECT_EQ (s.keyFor (Provider::OpenAI), "sk-proj-refused");
    ASSERT_TRUE (aiJsonPath().existsAsFile()) << "saved either way";
    EXPECT_FALSE (fileHas ("openai_key"));
    EXPECT_FALSE (aiJsonPath().loadFileAsString().contains ("refused"));
}

TEST_F (AiSettingsTest, RefusedMoveKeepsTheLegacyKeyInAPrivateFile)
{
    ASSERT_TRUE (folder.getChildFile ("keys").replaceWithText ("a file where the folder should be"));
    writeSettings (R"({"anthropic_key":"sk-ant-plain"})");
    ::chmod (aiJsonPath().getFullPathName().toRawUTF8(), 0644);
    migrateLegacyKeys();
    EXPECT_EQ (settingsFile()["anthropic_key"].toString(), "sk-ant-plain") << "the only copy of the key";
    EXPECT_EQ (modeOf (aiJsonPath()), 0600);

    AiSettings s;
    EXPECT_EQ (s.keyFor (Provider::Anthropic), "sk-ant-plain");
    s.setAvoidRepeats (true);
    EXPECT_TRUE (fileHas ("anthropic_key")) << "still refused, still kept";
}

TEST_F (AiSettingsTest, NoKeychainSwitchHidesStoredKeys)
{
    ASSERT_TRUE (storeKey ("gemini", "AIzaStored"));
    setenv ("KOBU_NO_KEYCHAIN", "1", 1);
    AiSettings s;
    EXPECT_EQ (s.keyFor (Provider::Gemini), "");
}

TEST_F (AiSettingsTest, FilesAreNeverGroupOrWorldWritable)
{
    const auto old = ::umask (0);
    writeSettings (R"({"provider":"openai"})");
    ::chmod (aiJsonPath().getFullPathName().toRawUTF8(), 0444);
    {
        AiSettings s;
        s.setProvider (Provider::Gemini);
        EXPECT_EQ (modeOf (aiJsonPath()), 0600) << "a read-only file is writable again, by its owner only";
        ::chmod (aiJsonPath().getFullPathName().toRawUTF8(), 0666);
        EXPECT_TRUE (s.setKey (Provider::Gemini, "AIzaNew"));
        s.setModel (Role::Producer, "gemini-3.8-flash");
        s.setAvoidRepeats (true);
    }
    ::umask (old);
    EXPECT_EQ (modeOf (aiJsonPath()), 0600);
    EXPECT_EQ (modeOf (keyFilePath ("gemini")), 0600);
    EXPECT_EQ (modeOf (folder.getChildFile ("keys")), 0700);
    EXPECT_EQ (modeOf (folder.getChildFile ("keys/master.key")), 0600);
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        EXPECT_EQ (modeOf (f) & 022, 0) << f.getFullPathName();
}

// Random and truncated settings files: loading never crashes and always
// leaves a record that names one of the three providers.
TEST_F (AiSettingsTest, FuzzedSettingsFilesNeverCrash)
{
    const std::string good = R"({"provider":"anthropic","openai_tagger_model":"a","gemini_producer_model":"b",)"
                             R"("avoid_repeats":true,"gemini_key":"AIzaX"})";
    std::mt19937 random (5);
    for (int round = 0; round < 1000; ++round)
    {
        std::string text = good.substr (0, (size_t) random() % good.size());
        if (round % 2 == 1)
            text = good, text[(size_t) random() % text.size()] = (char) random();
        ASSERT_TRUE (aiJsonPath().replaceWithData (text.data(), text.size()));
        const AiSettings s;
        EXPECT_GE (s.provider, 0);
        EXPECT_LT (s.provider, kNumProviders);
    }
}

TEST (AtomicTextSlot, ReadersSeeWholeTextsOnly)
{
    AtomicText slot;
    const auto a = juce::String::repeatedString ("a", 5000);
    const auto b = juce::String::repeatedString ("b", 7000);
    slot.set (a);
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 0; i < 20000; ++i)
            slot.set (i % 2 == 0 ? b : a);
        done = true;
    });
    int reads = 0;
    while (! done.load() || reads == 0)
    {
        const auto seen = slot.get();
        ASSERT_TRUE (seen == a || seen == b);
        ++reads;
    }
    writer.join();
    EXPECT_GT (reads, 0);
}
} // namespace
