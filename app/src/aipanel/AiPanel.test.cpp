#include "AiPanelTesting.h"

#include "LoopbackHttpServer.h"
#include "ai/AiProviders.h"
#include "ai/FakeAiService.h"
#include "ai/KeyStore.h"
#include "ai/Keyring.h"
#include "ai/ModelsCheck.h"
#include "common/OpenExternally.h"
#include "common/UiTestKit.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <future>

#include <atomic>
#include <map>

using kobu::ui::AiPanel;
using kobu::ui::Job;

using kobu::test::AiPanelTest;

namespace
{
// The bytes are decoded as UTF-8 explicitly, since juce::String's plain char pointer constructor
// is meant for ASCII and these tests compare dashes, dots and arrows.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
const juce::String& kClaudeKey = kobu::test::kClaudeKey;
const juce::String& kOpenAiKey = kobu::test::kOpenAiKey;
} // namespace

// The key is in the vault before the panel exists, so a read that came before the unlock would
// show up in the field or in the read count.
TEST_F (AiPanelTest, ANewPanelIsLockedUntilTheNextTurnOfTheLoop)
{
    vault["openai"] = kOpenAiKey;
    auto& p = make();
    EXPECT_FALSE (p.isUnlocked());
    // A single visible child means that the locked page hides every setting, not just the key
    // field.
    int visible = 0;
    for (auto* c : p.getChildren())
        visible += c->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 1);
    EXPECT_TRUE (p.unlockPill().isVisible());
    // On a 900 by 600 panel the pill is centred across at (900 - 240) / 2 = 330, and sits 24 under
    // the vertical centre at 285 + 24 = 309, which leaves the middle for the locked title.
    EXPECT_EQ (p.unlockPill().getBounds(), juce::Rectangle<int> ((900 - 240) / 2, (600 - 30) / 2 + 24, 240, 30));
    // The colour count tells a missing title apart from a small drawing difference before the
    // whole picture is compared.
    const auto locked = kobu::test::snapshot (p);
    EXPECT_GT (kobu::test::countColour (locked, { 150, 205, 600, 22 }, theme::textBright), 20) << "the locked title";
    EXPECT_TRUE (kobu::test::matchesGolden (
        locked, kobu::test::goldenFolder ("app/src/aipanel/golden").getChildFile ("ai-tab-locked.png")));

    p.onShown();
    EXPECT_FALSE (p.isUnlocked()) << "the answer comes on the next turn";
    // Unlocking and reading the key end at different moments, so both are awaited; waiting for the
    // unlock alone could look at the field while it is still empty.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&p] { return p.isUnlocked() && ! p.readingKey(); }));
    EXPECT_FALSE (p.unlockPill().isVisible());
    EXPECT_TRUE (p.apiKeyField().isVisible());
    EXPECT_EQ (p.apiKeyField().getText(), kOpenAiKey);
    EXPECT_EQ (p.apiKeyField().getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (reads, 1);
    // Both ways of showing the tab again are tried, the explicit call and a change of visibility,
    // and neither may start a second read.
    p.onShown();
    p.setVisible (false);
    p.setVisible (true);
    EXPECT_EQ (reads, 1) << "showing the tab again reads the vault no more";
}

// Holds the vault read at a gate to look at the state between unlocked and key loaded. The page
// must be usable as a window during that time, with the key field disabled and empty, and must
// fill in by itself once the read returns.
TEST_F (AiPanelTest, AKeyringThatTakesItsTimeHoldsUpNothingAndThePageSaysItReadsTheKeyring)
{
    vault["openai"] = kOpenAiKey;
    std::promise<void> answer;
    // A shared future can be copied, which the std::function holding the gate requires; a plain
    // future can only be moved. If an ASSERT leaves the test early, destroying the promise also
    // ends the wait, so the reader is not stuck.
    const auto answered = answer.get_future().share();
    readGate = [answered] { answered.wait(); };
    auto& p = make();
    p.onShown();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&p] { return p.isUnlocked(); }));
    EXPECT_TRUE (p.readingKey());
    EXPECT_EQ (p.statusText(), utf8 (AiPanel::kReadingKeyring));
    EXPECT_FALSE (p.apiKeyField().isEnabled()) << "nothing to type over before the key is there";
    EXPECT_EQ (p.apiKeyField().getText(), "");
    // The posted call can run only if the message loop is turning, so it proves that the waiting
    // read does not block the message thread.
    bool turned = false;
    juce::MessageManager::callAsync ([&turned] { turned = true; });
    EXPECT_TRUE (kobu::test::dispatchUntil ([&turned] { return turned; })) << "the window goes on meanwhile";
    EXPECT_TRUE (p.readingKey());

    // Opens the gate. The read was already under way, which is why the count further down is still
    // 1.
    answer.set_value();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&p] { return ! p.readingKey(); }));
    EXPECT_EQ (p.apiKeyField().getText(), kOpenAiKey);
    EXPECT_TRUE (p.apiKeyField().isEnabled());
    EXPECT_NE (p.statusText(), utf8 (AiPanel::kReadingKeyring));
    EXPECT_EQ (reads.load(), 1);
}

// Takes over the unlock question and keeps its answer callback, so the test decides when it is
// answered, and even whether the panel still exists by then.
TEST_F (AiPanelTest, ARefusedUnlockStaysLockedAndAnAnswerForAGonePanelDoesNothing)
{
    std::function<void (bool)> pending;
    kobu::ui::localauth::setForTests ([&pending] (const juce::String&, std::function<void (bool)> answer) { pending = std::move (answer); });
    auto& p = make();
    p.onShown();
    ASSERT_TRUE (pending != nullptr);
    pending (false);
    EXPECT_FALSE (p.isUnlocked());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("ai settings: unlock refused or cancelled"));
    // Cleared so that the next check sees a new question from the pill and not the callback left
    // from the first one.
    pending = nullptr;
    p.unlockPill().onClick();
    ASSERT_TRUE (pending != nullptr) << "UNLOCK asks again";
    // Destroys the panel while its question is open, so p must not be used from here on. The late
    // yes has to be harmless, which means the callback may not rely on the panel being alive.
    panel.reset();
    pending (true); // the panel is gone
}

// The kind of key decides the provider, not the pill that was active when it was pasted. One paste
// has to move the key, the active pill, the model defaults and the status together.
TEST_F (AiPanelTest, AClaudeKeyPastedUnderOpenAiSwitchesToClaude)
{
    auto& p = unlockedPanel();
    // Spaces and quotes around the key imitate a sloppy paste; the vault must receive the bare
    // key.
    type (p.apiKeyField(), "  \"" + kClaudeKey + "\"  ");
    EXPECT_EQ (vault["anthropic"], kClaudeKey) << "cleaned and stored for Claude";
    // count looks without adding anything, whereas the index operator would create an empty entry
    // and spoil a later test for absence.
    EXPECT_EQ (vault.count ("openai"), 0u);
    EXPECT_TRUE (p.providerPill (1).isActive());
    EXPECT_FALSE (p.providerPill (0).isActive());
    EXPECT_EQ (p.modelField (Job::Tagging).getText(), kobu::ai::defaultModel (kobu::ai::Provider::Anthropic, kobu::ai::Role::Tagger));
    EXPECT_EQ (p.statusText(), utf8 ("that is a Claude key \xe2\x80\x94 switched to Claude"));
    EXPECT_EQ (p.statusColourNow(), theme::amber);
    EXPECT_FALSE (p.statusOnAiTabOnly()) << "both pages show it";

    type (p.apiKeyField(), "");
    EXPECT_EQ (vault.count ("anthropic"), 0u) << "an emptied field removes the key";
}

// A failed save has to be visible in the status and the log, yet the pasted key stays in the
// settings for use in this run.
TEST_F (AiPanelTest, ARefusingVaultShowsTheRefusalAndKeepsTheKeyInMemory)
{
    auto& p = unlockedPanel();
    refuse = true;
    type (p.apiKeyField(), kOpenAiKey);
    EXPECT_EQ (p.statusText(), utf8 ("the key vault would not save the key \xe2\x80\x94 quit and reopen Kobu Studio, then paste it again"));
    EXPECT_EQ (p.statusColourNow(), theme::red);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("ai settings: the key vault refused the OpenAI key"));
    // Index 0 is OpenAI, in the same order as the provider pills.
    EXPECT_EQ (p.aiSettings().keys[0].get(), kOpenAiKey);
}

// Covers the fallback when no keyring answers: the key lands in a file and the hint under the
// field says so. The hint depends on there being a key, so it is empty before the paste and again
// after the field is emptied.
TEST_F (AiPanelTest, WithNoKeyringTheKeyHintSaysTheKeyIsInASealedFile)
{
    // The real store, on a test program's bus address, where no bus runs.
    kobu::ai::setVaultForTests ({}, {});
    // Reset here and again at the end, so that the keyring state of one test does not decide the
    // result of another.
    kobu::ai::keyring::resetForTests();
    auto& p = unlockedPanel();
    EXPECT_EQ (p.keyPlaceText(), "") << "no key yet";
    type (p.apiKeyField(), kOpenAiKey);
    EXPECT_EQ (p.keyPlaceText(), "stored in a file sealed on this computer: no keyring answered");
    EXPECT_TRUE (kobu::ai::keyFilePath ("openai").existsAsFile());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("ai settings: no keyring answered ("));
    type (p.apiKeyField(), "");
    EXPECT_EQ (p.keyPlaceText(), "") << "no key, nothing to say";
    kobu::ai::keyring::resetForTests();
}

// An older settings file may hold the key in plain JSON. Unlocking moves it to the vault, takes it
// out of the file and still shows it in the field.
TEST_F (AiPanelTest, ALegacyKeyMovesIntoTheVaultOnceTheTabWasShown)
{
    kobu::ai::aiJsonPath().replaceWithText ("{\"provider\": \"openai\", \"openai_key\": \"" + kOpenAiKey + "\"}");
    auto& p = unlockedPanel();
    EXPECT_EQ (vault["openai"], kOpenAiKey);
    // Searching for the ending and not the full name also catches a key stored under another
    // provider's name.
    EXPECT_FALSE (aiJson().contains ("_key"));
    EXPECT_EQ (p.apiKeyField().getText(), kOpenAiKey);
}

// Follows a key through the places it could leak into: settings, log, tag table, status, clipboard
// and the accessibility text. The searches look for the word planted, so the test keys must go on
// containing it.
TEST_F (AiPanelTest, APlantedKeyReachesNoFileLogOrStatus)
{
    auto& p = unlockedPanel();
    type (p.apiKeyField(), kClaudeKey);
    // Switching away and back makes the panel store and show its settings again with the key
    // loaded, which gives a leak a chance to happen before the files are read.
    p.selectProvider (0);
    p.selectProvider (1);
    library.saveTags();
    for (const auto& f : { kobu::ai::aiJsonPath(), kobu::appDataFolder().getChildFile ("diagnostics.log"), kobu::appDataFolder().getChildFile ("tags.csv") })
        EXPECT_FALSE (f.loadFileAsString().contains ("planted")) << f.getFullPathName();
    EXPECT_FALSE (p.statusText().contains ("planted"));
    auto& field = p.apiKeyField();
    field.selectAll();
    // A known text goes in first; if it is still there after the copy, the field wrote nothing to
    // the clipboard.
    juce::SystemClipboard::copyTextToClipboard ("before");
    field.copy();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before") << "copy gives nothing";
    // Both the handler and its text interface may be null, so the check applies where the field
    // offers text to a screen reader. That text must not be the key behind the dots.
    if (auto* a = field.getAccessibilityHandler())
    {
        if (auto* t = a->getTextInterface())
        {
            EXPECT_FALSE (t->getText ({ 0, t->getTotalNumCharacters() }).contains ("planted"));
        }
    }
}

// Pins down the exact set and order of names in the settings file. A new setting, or a key that
// slips in, changes the list and fails here.
TEST_F (AiPanelTest, AiJsonHoldsOnlyProviderModelsAndRepeats)
{
    auto& p = unlockedPanel();
    type (p.apiKeyField(), kOpenAiKey);
    p.providerPill (2).onClick();
    EXPECT_TRUE (aiJson().contains ("\"gemini\"")) << "a provider press writes at once";
    const auto parsed = juce::JSON::fromString (aiJson());
    auto* object = parsed.getDynamicObject();
    // The next loop goes through this pointer, so a file that does not parse to an object has to
    // stop the test at this point.
    ASSERT_NE (object, nullptr);
    juce::StringArray names;
    for (const auto& prop : object->getProperties())
        names.add (prop.name.toString());
    EXPECT_EQ (names, juce::StringArray ({ "provider", "openai_tagger_model", "openai_producer_model", "anthropic_tagger_model",
                                           "anthropic_producer_model", "gemini_tagger_model", "gemini_producer_model",
                                           "avoid_repeats" }));
    // Two presses bring the switch back to where it was, and the file must then match character
    // for character, so saving may not add or reorder anything.
    const auto before = aiJson();
    p.avoidRepeatsPill().onClick();
    EXPECT_TRUE (p.avoidRepeatsPill().isActive());
    p.avoidRepeatsPill().onClick();
    EXPECT_EQ (aiJson(), before);
}

// An empty stored model means "use the default", so typing the default's own name stores nothing
// and the choice keeps following later defaults. The test also checks the menu's texts, ticks and
// ids, and that a pick is saved at once.
TEST_F (AiPanelTest, ModelsAreTrimmedDefaultsStoredEmptyAndPickedAtOnce)
{
    auto& p = unlockedPanel();
    type (p.modelField (Job::Tagging), "  gpt-5-mini  ");
    EXPECT_EQ (p.aiSettings().models[0].get(), "gpt-5-mini");
    type (p.modelField (Job::Tagging), kobu::ai::defaultModel (kobu::ai::Provider::OpenAI, kobu::ai::Role::Tagger));
    EXPECT_EQ (p.aiSettings().models[0].get(), "");

    const auto list = kobu::ai::modelChoices (kobu::ai::Provider::OpenAI);
    // Before the service listed its models nothing is marked gone; after, what it lacks is.
    for (const bool listed : { false, true })
    {
        SCOPED_TRACE (listed ? "after the models list" : "before any list");
        // Of the models in the menu, gpt-6.1-terra and gpt-5.4-mini are missing from this list, so
        // those are the ones expected to carry the mark; gpt-5.4 is listed and stays unmarked.
        if (listed)
            kobu::ai::setServedModels (kobu::ai::Provider::OpenAI, { "gpt-6.2-sol", "gpt-5.4", "gpt-6-luna" });
        const auto menu = p.buildModelMenu (Job::Producing);
        int i = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++i)
        {
            const auto& item = it.getItem();
            const auto& m = list[(size_t) i];
            const bool gone = listed && (m.name == "gpt-6.1-terra" || m.name == "gpt-5.4-mini");
            // Ids start at 1 because a popup menu reports 0 when it is dismissed. Entry i of the
            // list therefore has id i + 1, and pickedModel takes 1 off again.
            EXPECT_EQ (item.itemID, i + 1);
            EXPECT_EQ (item.text, m.name + utf8 ("  \xc2\xb7  ") + m.description
                                      + (gone ? utf8 ("  \xc2\xb7  no longer served") : juce::String())
                                      + (m.needsIdCheck ? utf8 ("  \xc2\xb7  needs ID check") : juce::String()));
            EXPECT_EQ (item.isTicked, m.name == p.modelField (Job::Producing).getText());
        }
        // The loop checks just the entries the menu has, so without this count a menu that is too
        // short would pass.
        EXPECT_EQ (i, (int) list.size());
    }
    // The served list is kept outside the panel, so it has to be cleared here or later tests would
    // see marks and changed defaults.
    kobu::ai::clearServedModels (kobu::ai::Provider::OpenAI);
    p.pickedModel (Job::Producing, 1);
    EXPECT_EQ (p.modelField (Job::Producing).getText(), list[0].name);
    EXPECT_EQ (p.aiSettings().models[1].get(), list[0].name) << "stored without a focus change";
    p.pickedModel (Job::Producing, 0);
    EXPECT_EQ (p.aiSettings().models[1].get(), list[0].name) << "a dismissal changes nothing";
}

// Runs the whole models check against a local server: the stored key is read, the service is asked
// once, and the shown defaults move to models it still serves without anything being saved as the
// user's choice.
TEST_F (AiPanelTest, AKeyAsksOnceWhichModelsItCanUseAndTheFieldsFollowADefaultThatMoved)
{
    // Keeps a proxy set in the environment from catching the loopback request; both spellings are
    // set because programs differ in which one they read.
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
    // Atomic because the server may answer on a thread of its own while the test reads the count.
    std::atomic<int> asked { 0 };
    kobu::test::LoopbackHttpServer server ([&asked] (const kobu::test::HttpRequest& r) {
        ++asked;
        // Path and key must both be right to get a 200, so the new defaults below also prove that
        // the request carried the key from the vault.
        const bool right = r.path == "/v1/models" && r.header ("Authorization") == "Bearer " + kOpenAiKey.toStdString();
        return kobu::test::HttpReply { right ? 200 : 400, {}, R"({"data":[{"id":"gpt-6.2-sol"},{"id":"gpt-6-luna"}]})" };
    });
    // Declared after the server and before the guard. Destruction runs backwards, so asking is
    // switched off first, then the addresses are restored, and the server goes last.
    kobu::ai::fake::ScopedServiceBases bases (server.baseUrl());
    // Nothing of this test's list or leave outlives it, however it ends.
    struct Reset
    {
        Reset() { kobu::ai::ModelsCheck::allowAsking (true); }
        ~Reset()
        {
            kobu::ai::ModelsCheck::allowAsking (false);
            kobu::ai::clearServedModels (kobu::ai::Provider::OpenAI);
        }
    } reset;
    // The key has to be in the vault before the panel unlocks, because reading it is what starts
    // the question to the service.
    vault["openai"] = kOpenAiKey;

    auto& p = unlockedPanel();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&p] { return p.modelField (Job::Producing).getText() == "gpt-6.2-sol"; }))
        << "the producer's default was not served: the next one by the same rule shows";
    EXPECT_EQ (p.modelField (Job::Tagging).getText(), "gpt-6-luna") << "still served: it stays";
    EXPECT_EQ (p.aiSettings().models[1].get(), "") << "nothing chosen is stored: the default follows the service";
    // The reply lists neither gpt-5.4 nor the two others named here, which is also why the menu
    // below carries three marks.
    EXPECT_TRUE (kobu::readDiagnostics().contains ("ai settings: OpenAI no longer serves gpt-6.1-terra, gpt-5.4, gpt-5.4-mini"));
    int marked = 0;
    const auto menu = p.buildModelMenu (Job::Producing);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        marked += it.getItem().text.contains (utf8 ("  \xc2\xb7  no longer served")) ? 1 : 0;
    EXPECT_EQ (marked, 3);

    // The same key is not asked about again this run.
    p.selectProvider (0);
    p.setVisible (false);
    p.setVisible (true);
    // The condition is never true, so the loop runs for its full limit and a second request would
    // have time to arrive and be counted.
    kobu::test::dispatchUntil ([] { return false; }, 0.2);
    EXPECT_EQ (asked.load(), 1);
}

// A model name is normally stored when its field loses the focus. Closing the setup hides the
// field in the middle of typing, and the text must still be saved.
TEST_F (AiPanelTest, ClosingTheSetupWhileTypingStoresTheModel)
{
    auto& p = unlockedPanel();
    // Keyboard focus needs a component that is on the desktop, so the panel is put into a real
    // window for this test.
    juce::Component window;
    window.setBounds (0, 0, 900, 600);
    window.addAndMakeVisible (p);
    window.addToDesktop (0);
    window.setVisible (true);
    auto& field = p.modelField (Job::Producing);
    // Without the focus the case cannot be set up at all, so the test is skipped and not failed.
    if (! kobu::test::takeFocus (field))
        GTEST_SKIP() << "the shared display kept the focus elsewhere";
    // The text is set without a notification, so nothing has been stored through a change callback
    // and the later value can come only from closing the setup.
    field.setText ("gpt-5-mini", juce::dontSendNotification);
    EXPECT_EQ (p.setupPill().getText(), utf8 ("AI SETUP  \xe2\x96\xbe"));
    ASSERT_TRUE (field.hasKeyboardFocus (true));
    p.setupPill().onClick();
    EXPECT_EQ (p.setupPill().getText(), utf8 ("AI SETUP  \xe2\x96\xb8"));
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (p.aiSettings().models[1].get(), "gpt-5-mini");
    // The fixture owns the panel while this window is a local, so the two are separated before the
    // window goes out of scope.
    window.removeChildComponent (&p);
    window.removeFromDesktop();
}

// The opener is replaced by one that records, so no browser starts. The test ties the button to
// the provider that is selected at the time of the press.
TEST_F (AiPanelTest, GetAKeyHandsTheProvidersAddressToTheOpener)
{
    auto& p = unlockedPanel();
    p.selectProvider (1);
    p.getKeyPill().onClick();
    ASSERT_EQ (opened.size(), 1);
    // Only the end is compared, which leaves room for whatever stands in front of the address in
    // the recorded text.
    EXPECT_TRUE (opened[0].endsWith (kobu::ai::keyPageUrl (kobu::ai::Provider::Anthropic)));
    EXPECT_TRUE (kobu::ai::keyPageUrl (kobu::ai::Provider::Anthropic).startsWith ("https://"));
}

TEST_F (AiPanelTest, GetAKeyWithNothingToOpenItSaysSoAndPutsTheAddressOnTheClipboard)
{
    auto& p = unlockedPanel();
    p.selectProvider (0);
    // An opener that returns false stands for a computer where nothing can open the page. The user
    // must then still get the address, by clipboard and in the status.
    kobu::ui::setOpenerForTests ([] (const juce::StringArray&) { return false; });
    juce::SystemClipboard::copyTextToClipboard ("before");
    p.getKeyPill().onClick();
    const auto address = kobu::ai::keyPageUrl (kobu::ai::Provider::OpenAI);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), address);
    EXPECT_EQ (p.statusText(), kobu::ui::noOpenerText (address));
}

// Fixes the layout in pixels, since the golden pictures alone would not say which row moved, and
// then checks that the progress bar and the HEARING text take turns in the same space.
TEST_F (AiPanelTest, RowsOpenAndClosedAndTheProgressBar)
{
    auto& p = unlockedPanel();
    EXPECT_EQ (p.setupPill().getY(), 14);
    // Rows of 30, each field's hint on the line under it, what is sent over the two buttons.
    EXPECT_EQ (p.providerPill (0).getY(), 52);
    // A field with a hint takes 58 in all, the 30 of the row and 28 for the hint and gaps, so 90
    // leads to 148 and then to 206.
    EXPECT_EQ (p.modelField (Job::Tagging).getY(), 90);
    EXPECT_EQ (p.modelField (Job::Producing).getY(), 148);
    EXPECT_EQ (p.apiKeyField().getY(), 206);
    EXPECT_EQ (p.chooseFolderPill().getY(), 270);
    EXPECT_EQ (p.statusRow().getY(), 308);
    EXPECT_EQ (p.clearLibraryPill().getY(), 364);
    EXPECT_EQ (p.providerPill (0).getBounds(), juce::Rectangle<int> (126, 52, 100, 30));
    EXPECT_EQ (p.apiKeyField().getBounds(), juce::Rectangle<int> (126, 206, 300, 30));
    EXPECT_EQ (p.clearLibraryPill().getRight(), 900 - 16);

    p.setStatus ("tagging 3 of 10", theme::accent, false);
    // With no run going, the right 200 pixels of the status row belong to this text.
    p.hearingProgress = [] { return std::make_pair (2, 9); };
    const auto row = p.statusRow();
    const auto idle = kobu::test::snapshot (p);
    EXPECT_GT (kobu::test::countInk (idle, row.withLeft (row.getRight() - 200), theme::text), 10) << "HEARING shows";

    p.setRunProgressForTests (true, 3, 10);
    // The bar takes the right 200 pixels of the row, 6 high around its centre. At 3 of 10 that is
    // 60 columns in the accent colour and 140 in the well colour, each 6 pixels tall.
    const juce::Rectangle<int> bar (row.getRight() - 200, row.getCentreY() - 3, 200, 6);
    // Painted twice because a paint that changed the layout would show up in the second picture or
    // in the row's bounds.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto shot = kobu::test::snapshot (p);
        EXPECT_EQ (kobu::test::countColour (shot, bar, theme::accent), 60 * 6) << "int(200 * 3 / 10) pixels filled";
        EXPECT_EQ (kobu::test::countColour (shot, bar, theme::well), 140 * 6);
        EXPECT_EQ (kobu::test::countColour (shot, row.withLeft (row.getRight() - 200), theme::text), 0) << "HEARING hidden";
        EXPECT_EQ (p.statusRow(), row) << "repaints never move the layout";
    }

    // Closing the setup takes its rows out of the layout, so the folder row moves up from 270 to
    // 54.
    p.setupPill().onClick();
    EXPECT_EQ (p.chooseFolderPill().getY(), 54);
}

TEST_F (AiPanelTest, TheAiTabLooksAsItShould)
{
    vault["openai"] = kOpenAiKey;
    auto& p = unlockedPanel();
    const auto folder = kobu::test::goldenFolder ("app/src/aipanel/golden");
    const auto open = kobu::test::snapshot (p);
    // An empty part of the page is checked for the plain window colour first, so a wrong
    // background is reported as such and not just as a picture that differs.
    EXPECT_EQ (kobu::test::mostCommonColour (open, { 500, 300, 300, 200 }).getARGB(), theme::window.getARGB());
    EXPECT_TRUE (kobu::test::matchesGolden (open, folder.getChildFile ("ai-tab-open.png")));
    p.setupPill().onClick();
    EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (p), folder.getChildFile ("ai-tab-closed.png")));
}

// ---- sample folders -------------------------------------------------------------------------

using kobu::test::rowAt;

// Only an existing folder may become the chosen one. The dialog is replaced by a recorder, and the
// test plays the user's answers.
TEST_F (AiPanelTest, ChooseFolderPicksTheFolderTheNextRunReads)
{
    auto& p = unlockedPanel();
    // The callbacks are kept, so one opened dialog can be answered three times in a row:
    // cancelled, with a file and with a folder.
    std::vector<std::function<void (juce::File)>> answers;
    juce::StringArray titles;
    p.setDialogsForTests (
        [&] (const juce::String& title, const juce::File&, bool folders, std::function<void (juce::File)> answer) {
            titles.add (title + (folders ? " (folders)" : ""));
            answers.push_back (std::move (answer));
        },
        {});
    const auto samples = folder.getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory());
    // The file really exists, so it must be turned down for not being a folder and not for being
    // missing.
    const auto file = samples.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_EQ (p.statusText(), "choose a folder of samples");

    p.chooseFolderPill().onClick();
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (titles[0], "A folder of samples (folders)");
    answers[0] (juce::File()); // cancelled
    answers[0] (file);         // not a folder
    EXPECT_TRUE (p.chosenFolder().isEmpty());
    answers[0] (samples);
    EXPECT_EQ (p.chosenFolder(), samples.getFullPathName());
    EXPECT_NE (p.statusText(), "choose a folder of samples");
}

// After a restart nothing is chosen, but the library still lists its
// folders: the FOLDER row names them and the status does not ask for one.
TEST_F (AiPanelTest, AfterARestartTheAiTabShowsTheFoldersTheLibraryHolds)
{
    // The key is present so that the status line gets as far as talking about folders.
    vault["openai"] = kOpenAiKey;
    const auto drums = folder.getChildFile ("drumkits"), loops = folder.getChildFile ("samples");
    ASSERT_TRUE (drums.createDirectory() && loops.createDirectory());
    // Rows and folders are put in through the first library object; the one created next has to
    // find both folders again from what was written.
    library.put ({ rowAt (drums.getChildFile ("a.wav")), rowAt (loops.getChildFile ("b.wav")) });
    ASSERT_TRUE (library.addFolder (drums.getFullPathName().toStdString()));
    ASSERT_TRUE (library.addFolder (loops.getFullPathName().toStdString()));
    // As the next start reads it: a new library over the same files.
    library = kobu::ui::TagLibrary (folder.getFullPathName().toStdString(), {});
    // load gives back an error text, so empty means that it worked.
    ASSERT_EQ (library.load(), "");
    ASSERT_EQ (library.folders.size(), 2u);

    auto& p = unlockedPanel();
    EXPECT_TRUE (p.chosenFolder().isEmpty());
    // The row shows the last part of each path in capitals: drumkits becomes DRUMKITS.
    EXPECT_EQ (p.folderAreaText(), "in the library: DRUMKITS, SAMPLES");
    EXPECT_EQ (p.statusText(), "CHOOSE FOLDER to add samples, or to ANALYZE one of these again");
    EXPECT_FALSE (p.analyzePill().isClickable()) << "nothing chosen to analyse";
    const auto shot = kobu::test::snapshot (p);
    EXPECT_GT (kobu::test::countInk (shot, p.folderTextArea(), theme::text), 20);
    // The FOLDER and status rows (the key's hint above them comes when the keyring answers).
    const juce::Rectangle<int> rows (0, p.chooseFolderPill().getY() - 6, p.getWidth(),
                                     p.statusRow().getBottom() - p.chooseFolderPill().getY() + 12);
    EXPECT_TRUE (kobu::test::matchesGolden (shot.getClippedImage (rows), kobu::test::goldenFolder ("app/src/aipanel/golden")
                                                                             .getChildFile ("ai-tab-library-folders.png")));

    // An empty library still says nothing is chosen.
    library.folders.clear();
    // The old panel goes before make builds another one, and p refers to nothing after this line.
    panel.reset();
    EXPECT_EQ (make().folderAreaText(), "no folder chosen");
}

// Walks through forgetting for a chosen folder and for the whole library: no question when there
// is nothing to delete, no change on Cancel, and exact counts in the question and the result.
TEST_F (AiPanelTest, ForgettingAsksFirstAndRemovesOnlyTheFoldersRows)
{
    // Drums2 begins with the same letters as Drums, so a bare prefix comparison would delete its
    // row as well. A folder must match up to a path separator, while sub/b.wav inside Drums does
    // count.
    const auto drums = folder.getChildFile ("Loops/Drums"), drums2 = folder.getChildFile ("Loops/Drums2");
    library.put ({ rowAt (drums.getChildFile ("a.wav")), rowAt (drums.getChildFile ("sub/b.wav")),
                   rowAt (drums2.getChildFile ("c.wav")) });
    auto& p = unlockedPanel();
    juce::StringArray asked;
    std::function<void (bool)> answer;
    p.setDialogsForTests ({}, [&] (const juce::String& title, const juce::String& text, std::function<void (bool)> a) {
        asked.add (title + ": " + text);
        answer = std::move (a);
    });

    p.forgetFolderPill().onClick();
    EXPECT_EQ (p.statusText(), "choose a folder first, then forget it");
    // The first argument asks for the whole library, as the later calls show. With no folder
    // chosen, the second changes the hint so that it also mentions the folder chips.
    p.forget (false, true);
    EXPECT_EQ (p.statusText(), "pick a folder chip, or choose a folder, to forget it");
    EXPECT_TRUE (asked.isEmpty());

    p.setChosenFolder (folder.getChildFile ("Loops/Empty").getFullPathName());
    p.forget (false, false);
    EXPECT_EQ (p.statusText(), "nothing indexed there");
    EXPECT_TRUE (asked.isEmpty());

    p.setChosenFolder (drums.getFullPathName());
    p.forget (false, false);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0], juce::String::fromUTF8 ("Forget these tags?: This deletes 2 rows under Drums.\n\nThe samples "
                                                 "themselves are untouched \xe2\x80\x94 only what this app worked out "
                                                 "about them. Re-analysing costs another run."));
    answer (false);
    EXPECT_EQ (library.size(), 3u) << "Cancel leaves the rows";
    // The refused question is spent, so a new call has to ask again and hand over a fresh answer
    // callback.
    p.forget (false, false);
    answer (true);
    ASSERT_EQ (library.size(), 1u);
    // Two of the three rows were under Drums, so the row left over must be the one in Drums2, and
    // the status reads 2 forgotten, 1 left.
    EXPECT_EQ (library.rows()[0].path, drums2.getChildFile ("c.wav").getFullPathName().toStdString());
    EXPECT_EQ (p.statusText(), "2 forgotten, 1 left");
    EXPECT_EQ (p.chosenFolder(), drums.getFullPathName()) << "the chosen folder stays";

    asked.clear();
    // For the whole library the chosen folder no longer matters: the remaining row lies outside
    // Drums and is still counted and removed.
    p.forget (true, true);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].contains ("This deletes every one of the 1 rows in the library."));
    answer (true);
    EXPECT_EQ (library.size(), 0u);
    EXPECT_EQ (p.statusText(), "1 forgotten, 0 left");
    asked.clear();
    p.forget (true, false);
    EXPECT_EQ (p.statusText(), "nothing indexed there");
    EXPECT_TRUE (asked.isEmpty());
}

// Importing merges by path. Both tables hold kept.wav, so of the two rows in the file one is new
// and the library ends with two.
TEST_F (AiPanelTest, ImportingAnotherTagTableSaysHowManyRowsAreNew)
{
    library.put ({ rowAt (folder.getChildFile ("kept.wav")) });
    kobu::ui::TagLibrary other;
    other.put ({ rowAt (folder.getChildFile ("kept.wav")), rowAt (folder.getChildFile ("new.wav")) });
    // Written with the library's own CSV output, so the test follows the format if it changes.
    const auto csv = folder.getChildFile ("other.csv");
    ASSERT_TRUE (csv.replaceWithText (juce::String::fromUTF8 (other.toCsv().c_str())));
    auto& p = unlockedPanel();
    std::function<void (juce::File)> answer;
    p.setDialogsForTests ([&] (const juce::String&, const juce::File&, bool folders, std::function<void (juce::File)> a) {
        EXPECT_FALSE (folders);
        answer = std::move (a);
    }, {});
    p.importTags();
    ASSERT_TRUE (answer);
    answer (juce::File()); // cancelled
    // A folder cannot be read as a table, so like a cancelled dialog it must leave the library
    // alone.
    answer (folder);       // a folder
    EXPECT_EQ (library.size(), 1u);
    answer (csv);
    EXPECT_EQ (library.size(), 2u);
    EXPECT_EQ (p.statusText(), "1 new, 2 in total");
}
