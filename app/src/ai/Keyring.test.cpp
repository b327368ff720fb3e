/*
 * Runs the key storage calls against a private keyring daemon that works, stops, is locked or
 * never answers, and against no keyring at all. The fixture begins without a daemon, so a key
 * stored before keyringUp is sealed in a file and one stored after it goes to the keyring. What
 * the run learnt of the keyring is kept between calls, and resetForTests clears it, which is how
 * one test plays an earlier and a later run. Results are checked from outside too, through
 * secret-tool, libsecret, the key files on disk and the log.
 */
#include "AiSettings.h"
#include "KeyStore.h"
#include "Keyring.h"
#include "PrivateKeyring.h"
#include "TempAppData.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>

// These run on a session bus of their own (the test main starts it), where
// each test starts the keyring daemon it talks to: none reaches the keyring
// of the user who runs them.

namespace
{
using namespace kobu::ai;

// Compared as a whole with what keyPlaceWords gives for a file, so a change of wording there has
// to be made here too.
const juce::String kFileWords = "stored in a file sealed on this computer: no keyring answered";

/** What secret-tool finds for the documented attributes. */
juce::String secretToolLookup (const juce::String& provider)
{
    // A separate program reads the item, so the attributes are checked apart from our own lookup.
    // Only standard output is captured: an error message cannot pass for a key.
    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray { "secret-tool", "lookup", "application", keyring::kApplication, "provider", provider },
                      juce::ChildProcess::wantStdOut))
        return "(secret-tool did not start)";
    // Reading comes before waiting, so a child with much to print cannot block on a full pipe.
    const auto out = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (10000);
    return out;
}

/** The labels of the keyring's items for the provider, locked or not. */
juce::StringArray labelsOf (const juce::String& provider)
{
    // Empty both when no service answers and when nothing matches, so a test that expects labels
    // fails in either case.
    juce::StringArray labels;
    SecretService* service = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, nullptr);
    if (service == nullptr)
        return labels;
    // The table has no free functions and borrows its strings; provider outlives it, which keeps
    // the raw UTF-8 pointer valid.
    GHashTable* attributes = g_hash_table_new (g_str_hash, g_str_equal);
    g_hash_table_insert (attributes, (gpointer) "application", (gpointer) keyring::kApplication);
    g_hash_table_insert (attributes, (gpointer) "provider", (gpointer) provider.toRawUTF8());
    // SECRET_SEARCH_ALL asks for every match. Without it one item at most comes back, and a
    // duplicate left by a store would go unseen. No unlock flag is passed, so locked items are
    // listed without a prompt.
    GList* items = secret_service_search_sync (service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    for (GList* i = items; i != nullptr; i = i->next)
    {
        gchar* label = secret_item_get_label (SECRET_ITEM (i->data));
        labels.add (juce::String::fromUTF8 (label));
        g_free (label);
    }
    // The list and a reference to each item belong to the caller, so both are released here.
    g_list_free_full (items, g_object_unref);
    g_hash_table_unref (attributes);
    g_object_unref (service);
    return labels;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int timesLogged (const juce::String& text)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
        n += line.contains (text) ? 1 : 0;
    return n;
}

class KeyringTest : public ::testing::Test
{
protected:
    void SetUp() override { keyring::resetForTests(); }
    // The hook goes first because it may hold the test's this pointer. The reset comes last, so
    // that the next test does not inherit what was learnt from this daemon.
    void TearDown() override
    {
        keyring::setBetweenStoreAndCheckForTests ({});
        ring.stop();
        keyring::resetForTests();
    }

    /** Starts the private keyring; false (with ring.whyNot) when it cannot run. */
    bool keyringUp()
    {
        // The reset has to follow the start. A key stored earlier in the test has already taught
        // the run that no keyring answers, and the new daemon would otherwise not be asked.
        ring.start();
        keyring::resetForTests();
        return ring.running();
    }

    juce::File keys() const { return appData.folder.getChildFile ("keys"); }
    juce::File master() const { return keys().getChildFile ("master.key"); }
    // Sealed keys only; master.key has another extension and is checked by itself.
    int keyFiles() const { return keys().findChildFiles (juce::File::findFiles, false, "*.dpapi").size(); }

    kobu::ai::fake::TempAppData appData { "kobu-keyring" };
    kobu::ai::fake::PrivateKeyring ring;
    // Holds UTF-8 sequences of two, three and four bytes, so a conversion through a narrower
    // encoding would change it.
    const juce::String nonAscii = juce::String::fromUTF8 ("AIza-\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91-key");
};

TEST_F (KeyringTest, StoreReadReplaceAndDeleteGoThroughTheKeyring)
{
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;

    ASSERT_TRUE (storeKey ("openai", "sk-proj-first"));
    // With a working keyring nothing may reach the disk, neither a sealed key nor the master key
    // that would open it.
    EXPECT_FALSE (keyFilePath ("openai").exists());
    EXPECT_FALSE (master().exists());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::keyring);
    EXPECT_EQ (keyPlaceWords (KeyPlace::keyring), "stored in your keyring");
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-first");
    EXPECT_EQ (secretToolLookup ("openai"), "sk-proj-first");
    EXPECT_EQ (labelsOf ("openai"), juce::StringArray (juce::String::fromUTF8 ("Kobu Studio \xe2\x80\x94 OpenAI API key")));

    ASSERT_TRUE (storeKey ("openai", "sk-proj-second"));
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-second");
    EXPECT_EQ (labelsOf ("openai").size(), 1) << "one item per provider, replaced in place";
    ASSERT_TRUE (storeKey ("gemini", nonAscii));
    EXPECT_EQ (readStoredKey ("gemini"), nonAscii) << "UTF-8 in, UTF-8 out";
    EXPECT_EQ (labelsOf ("gemini"), juce::StringArray (juce::String::fromUTF8 ("Kobu Studio \xe2\x80\x94 Gemini API key")));

    // Storing an empty key removes the item. Gemini's key is read again below to show that the
    // removal matched on the provider and not on the application alone.
    ASSERT_TRUE (storeKey ("openai", ""));
    EXPECT_EQ (readStoredKey ("openai"), "");
    EXPECT_EQ (secretToolLookup ("openai"), "");
    EXPECT_EQ (readStoredKey ("gemini"), nonAscii);
    EXPECT_EQ (keyFiles(), 0);
    EXPECT_FALSE (master().exists());

    // Gemini's item is still in the keyring, so the empty read comes from the variable and not
    // from a missing key. The log count then shows that this is not reported as a keyring that
    // failed.
    setenv ("KOBU_NO_KEYCHAIN", "", 1);
    EXPECT_EQ (readStoredKey ("gemini"), "") << "no stored key is read";
    EXPECT_EQ (timesLogged ("no keyring answered"), 0);
}

TEST_F (KeyringTest, KeyFilesMoveIntoTheKeyringWhenFirstRead)
{
    // A run with no keyring seals the keys in files.
    ASSERT_TRUE (storeKey ("openai", "sk-proj-filed"));
    ASSERT_TRUE (storeKey ("gemini", "AIza-filed"));
    ASSERT_EQ (keyFiles(), 2);
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::file);

    // A later run has one.
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;
    // The read itself does the move: it returns the key from the file, stores it in the keyring
    // and deletes the file once the key is there. Each provider moves on its own read, so Gemini's
    // file stays for now.
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-filed");
    EXPECT_FALSE (keyFilePath ("openai").exists());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::keyring);
    EXPECT_TRUE (master().existsAsFile()) << "Gemini's file still needs it";
    EXPECT_EQ (secretToolLookup ("openai"), "sk-proj-filed");

    // The last key file goes with this read, and the master key with it.
    EXPECT_EQ (readStoredKey ("gemini"), "AIza-filed");
    EXPECT_EQ (keyFiles(), 0);
    EXPECT_FALSE (master().exists()) << "no key file is left";
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-filed") << "now from the keyring";
    EXPECT_EQ (readStoredKey ("gemini"), "AIza-filed");
}

TEST_F (KeyringTest, AMoveThatFailsHalfWayLosesNothing)
{
    ASSERT_TRUE (storeKey ("openai", "sk-proj-filed"));
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;

    // The keyring takes the key and is gone before it gives it back.
    keyring::setBetweenStoreAndCheckForTests ([this] { ring.stop(); });
    // The move starts inside this read: the store succeeds, the hook stops the daemon, and the
    // read that checks it fails. The caller still gets the key, and the file must stay because it
    // is now the only copy.
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-filed");
    keyring::setBetweenStoreAndCheckForTests ({});
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_TRUE (master().existsAsFile());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::file);
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-filed");
    // One line comes from the first storeKey, before any daemon ran. keyringUp resets the
    // once-per-run mark, and the failed move logs the second; the later reads add none.
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered ("), 2) << "for the run before, and for this one";
}

TEST_F (KeyringTest, AKeyringThatGoesAwayFallsBackToTheFileAndSaysSo)
{
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;
    ASSERT_TRUE (storeKey ("openai", "sk-proj-kept"));
    // There is no reset after the stop, so the run goes on believing in its keyring and finds out
    // at the next read.
    ring.stop();

    EXPECT_EQ (readStoredKey ("openai"), "") << "the key went with the keyring";
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered ("), 1);
    ASSERT_TRUE (storeKey ("openai", "sk-proj-after"));
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::file);
    EXPECT_EQ (keyPlaceWords (storedKeyPlace ("openai")), kFileWords);
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-after");
    // The store and the reads after the first failure fall back as well, yet the count stays at
    // one.
    EXPECT_EQ (timesLogged ("no keyring answered"), 1) << "said once";
}

TEST_F (KeyringTest, WithNoServiceTheFileVaultServesAsBefore)
{
    // keyringUp is not called, so no daemon runs and the key goes straight to a file.
    ASSERT_TRUE (storeKey ("openai", "sk-proj-x"));
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_TRUE (master().existsAsFile());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::file);
    EXPECT_EQ (keyPlaceWords (storedKeyPlace ("openai")), kFileWords);
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-x");
    // An empty key deletes the file as it would delete a keyring item, and the place becomes none.
    ASSERT_TRUE (storeKey ("openai", ""));
    EXPECT_FALSE (keyFilePath ("openai").exists());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::none);
    EXPECT_EQ (keyPlaceWords (KeyPlace::none), "");
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered ("), 1);
}

TEST_F (KeyringTest, ALockedKeyringIsNotReadAndAStoreItRefusesGoesToTheFile)
{
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;
    ASSERT_TRUE (storeKey ("openai", "sk-proj-locked"));
    // The item is stored while the keyring is open and then locked; the reset makes the next read
    // meet the lock as a new run would.
    ASSERT_TRUE (ring.lockDefault());
    keyring::resetForTests();

    EXPECT_EQ (readStoredKey ("openai"), "") << "a read asks for no unlock";
    // Nothing on this bus can show the unlock prompt: the unlock is refused.
    EXPECT_TRUE (storeKey ("openai", "sk-proj-new"));
    // The reason is the one the store met. Since a fallback is logged once per run, this also
    // shows that the read before it did not use up that line.
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered (the keyring stayed locked)"), 1);
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_EQ (storedKeyPlace ("openai"), KeyPlace::file);
    // The keyring still holds the older sk-proj-locked, so this shows that the file's newer key is
    // the one read.
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-new");
}

TEST_F (KeyringTest, AKeyLeftInTheSettingsFileMovesWithoutAskingToUnlock)
{
    if (! keyringUp())
        GTEST_SKIP() << ring.whyNot;
    ASSERT_TRUE (ring.lockDefault());
    ASSERT_TRUE (aiJsonPath().replaceWithText ("{\"provider\": \"openai\", \"openai_key\": \"sk-proj-legacy\"}"));

    // The log line below says "is locked", where a store that asked and was refused says "stayed
    // locked": the two texts tell whether an unlock was tried. The key must leave the settings
    // file even though the keyring cannot take it.
    migrateLegacyKeys(); // at start
    EXPECT_FALSE (aiJsonPath().loadFileAsString().contains ("sk-proj-legacy"));
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile()) << "sealed in its file until the keyring is unlocked";
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered (the keyring is locked)"), 1);
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-legacy");
}

TEST_F (KeyringTest, AServiceThatNeverAnswersIsAskedOnceAndNothingIsLost)
{
    ASSERT_TRUE (storeKey ("gemini", "AIza-filed")); // no service yet
    kobu::ai::fake::SilentSecretService silent;
    if (! silent.owned)
        GTEST_SKIP() << "no private session bus to own the Secret Service's name on";
    // The store above found no service and marked the keyring as not answering. Without this reset
    // the silent service would not be asked, and the timeout would go untested.
    keyring::resetForTests();

    // This read waits out the whole bound, kAnswerBoundMs = 1500, which the log gives as 1.5 s.
    // Afterwards usable() is false, so the calls below go to the files without waiting again.
    EXPECT_EQ (readStoredKey ("openai"), "");
    EXPECT_FALSE (keyring::usable());
    EXPECT_EQ (timesLogged ("ai settings: no keyring answered (no answer within 1.5 s)"), 1);
    EXPECT_EQ (readStoredKey ("gemini"), "AIza-filed");
    ASSERT_TRUE (storeKey ("openai", "sk-proj-new"));
    EXPECT_TRUE (keyFilePath ("openai").existsAsFile());
    EXPECT_EQ (readStoredKey ("openai"), "sk-proj-new");
}
} // namespace
