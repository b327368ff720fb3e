#include "AiPanelTesting.h"

#include "ai/Keyring.h"
#include "ai/PrivateKeyring.h"

#include <gtest/gtest.h>

// Runs on a session bus of its own with a keyring daemon of the test's own
// (the test main starts the bus), never on the user's keyring.

namespace
{
class AiPanelKeyringTest : public kobu::test::AiPanelTest
{
protected:
    void SetUp() override
    {
        AiPanelTest::SetUp();
        kobu::ai::setVaultForTests ({}, {});
        ring.start();
        kobu::ai::keyring::resetForTests();
    }
    void TearDown() override
    {
        AiPanelTest::TearDown();
        ring.stop();
        kobu::ai::keyring::resetForTests();
    }
    kobu::ai::fake::PrivateKeyring ring;
};

TEST_F (AiPanelKeyringTest, TheKeyHintSaysTheKeyIsInTheKeyring)
{
    if (! ring.running())
        GTEST_SKIP() << ring.whyNot;
    auto& p = unlockedPanel();
    EXPECT_EQ (p.keyPlaceText(), "") << "no key yet";
    type (p.apiKeyField(), kobu::test::kOpenAiKey);
    EXPECT_EQ (p.keyPlaceText(), "stored in your keyring");
    EXPECT_FALSE (kobu::ai::keyFilePath ("openai").exists());
    EXPECT_EQ (kobu::ai::readStoredKey ("openai"), kobu::test::kOpenAiKey);
}
} // namespace
