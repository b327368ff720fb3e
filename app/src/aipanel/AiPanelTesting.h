#pragma once

// The AI panel's test fixture: a panel on a tag library in the test's own
// application-data folder, with a key vault that can refuse and counts its
// reads, a local confirmation that answers yes and an opener that records
// what it was asked to open. Tests only.

#include "AiPanel.h"

#include "ai/AiSettings.h"
#include "ai/KeyStore.h"
#include "common/OpenExternally.h"
#include "common/UiTestKit.h"

#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <atomic>

#include <map>
#include <memory>

namespace kobu::test
{
// Keys made of the published starts, never real ones.
inline const juce::String kClaudeKey = "sk-ant-api03-planted-claude-key-0123456789";
inline const juce::String kOpenAiKey = "sk-proj-planted-openai-key-0123456789";

/** A library row for a file, with no tags. */
inline kobu::library::SampleTags rowAt (const juce::File& f)
{
    kobu::library::SampleTags row;
    row.path = f.getFullPathName().toStdString();
    return row;
}

class AiPanelTest : public UiTest
{
protected:
    using AiPanel = kobu::ui::AiPanel;

    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        library = kobu::ui::TagLibrary (folder.getFullPathName().toStdString(), {});
        kobu::ai::setVaultForTests (
            [this] (const juce::String& id, const juce::String& key)
            {
                if (refuse)
                    return false;
                if (key.isEmpty())
                    vault.erase (id);
                else
                    vault[id] = key;
                return true;
            },
            [this] (const juce::String& id)
            {
                if (readGate)
                    readGate();
                ++reads;
                const auto it = vault.find (id);
                return it == vault.end() ? juce::String() : it->second;
            });
        kobu::ui::localauth::setForTests ({});
        kobu::ui::setOpenerForTests ([this] (const juce::StringArray& args) { opened.add (args.joinIntoString (" ")); return true; });
    }

    void TearDown() override
    {
        panel.reset();
        kobu::ai::setVaultForTests ({}, {});
        kobu::ui::localauth::setForTests ({});
        kobu::ui::setOpenerForTests ({});
        UiTest::TearDown();
    }

    AiPanel& make()
    {
        panel = std::make_unique<AiPanel> (library);
        panel->setSize (900, 600);
        panel->samplesPage().setSize (900, 600);
        return *panel;
    }

    AiPanel& unlockedPanel()
    {
        auto& p = make();
        p.onShown();
        EXPECT_TRUE (kobu::test::dispatchUntil ([&p] { return p.isUnlocked() && ! p.readingKey(); }));
        return p;
    }

    // Types into a field and moves the focus away, as a click elsewhere does.
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, juce::dontSendNotification);
        if (field.onFocusLost)
            field.onFocusLost();
    }

    juce::String aiJson() { return kobu::ai::aiJsonPath().loadFileAsString(); }

    kobu::ui::TagLibrary library;
    std::map<juce::String, juce::String> vault;
    bool refuse = false;
    std::atomic<int> reads { 0 };
    /** Runs before each read of the vault (on the thread that reads). */
    std::function<void()> readGate;
    juce::StringArray opened;
    std::unique_ptr<AiPanel> panel;
};
} // namespace kobu::test
