// The progression and song options without a window: a rig that renders
// nothing, the players', sounds' and decks' shared grounds, and the song
// options over them with a port that records the window's part. Stepping the
// progression options and waiting for a loop the option swaps in, a song
// option whose sample never decodes, and a decode answering after the
// controller went.

#include "strips/SongOptionsTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/harmony/Progressions.h"

#include <gtest/gtest.h>

#include <atomic>

using kobu::test::LogMark;

namespace
{
using Slot = kobu::SessionData::OptionSlot;
constexpr int kLead = 4; // player 5, on a pitched shelf

class SongOptionsControllerTest : public kobu::test::SongOptionsFixture
{
protected:
    void SetUp() override
    {
        SongOptionsFixture::SetUp();
        control().setOptionDecoderForTests ([this] (const juce::String&) -> std::shared_ptr<const kobu::SampleData> {
            while (! release.load())
                juce::Thread::sleep (1);
            ++decodes;
            return nullptr;
        });
        decks->masterBar->showKey (0, "major");
    }

    void TearDown() override
    {
        release = true;
        SongOptionsFixture::TearDown();
    }

    kobu::ui::SongOptionsController& control() { return *songOptions->control; }
    kobu::SessionData::Mcp& mcp() { return blocks().mcp; }
    kobu::ui::ChordScreen& chordScreen() { return decks->masterBar->chordScreen(); }
    const juce::StringArray& status() { return ground.status.lines; }

    /** Two song options: the CREATE's and one whose lead plays `path`. */
    void twoSongOptions (const std::string& path)
    {
        auto& options = blocks().options;
        options.current = 0;
        options.slots.resize (2);
        for (int i = 0; i < 2; ++i)
        {
            auto& slot = options.slots[(size_t) i];
            slot.state = Slot::Ready;
            slot.name = i == 0 ? "THE CREATE" : "CHORD LOOP";
            slot.leader = kLead;
            auto session = std::make_shared<kobu::SessionData> (songOptions->moment());
            if (i == 1)
            {
                session->players[(size_t) kLead].samplePath = path;
                session->players[(size_t) kLead].mode = kobu::ModeLoop;
            }
            slot.session = std::move (session);
        }
    }

    /** The decoder holds every decode until released, then fails it. */
    std::atomic<bool> release { true };
    std::atomic<int> decodes { 0 };
};

TEST_F (SongOptionsControllerTest, StepsStopAtTheEndsAndAnOptionWaitsForTheLoopItSwapsIn)
{
    auto list = kobu::test::threeOptions();
    // Option 2 puts another loop on player 3; options 1 and 3 change no strip.
    list.loopPick.resize (3);
    list.loopPick[1].resize (3);
    list.loopPick[1][2] = { "/loops/other.wav", 0.0f };
    release = false;
    LogMark log;
    control().setProgressionOptions (list, "picks");
    EXPECT_TRUE (log.has ("mcp: B (fitted to the leader's line), 3 options -- picks -- [ONE | TWO | THREE] -- plays C(4) G(4)"))
        << log.lines().joinIntoString ("\n");
    EXPECT_EQ (chordScreen().progressionCount, 3);
    EXPECT_EQ (chordScreen().progressionIndex, 0);
    EXPECT_EQ (songOptions->follows, 1) << "the band follows the new MCP";

    LogMark first;
    control().stepProgressionOption (-1);
    EXPECT_TRUE (first.lines().isEmpty()) << "< on the first option";

    LogMark waits;
    control().stepProgressionOption (1);
    EXPECT_EQ (mcp().chosen, 0);
    EXPECT_EQ (build().waitingMcpOption, 1);
    EXPECT_EQ (waits.lines(), juce::StringArray { "mcp: option 2 waits for its loops" });
    EXPECT_EQ (chordScreen().progressionIndex, 1) << "the screen shows the one waiting";
    control().landRepicks();
    EXPECT_EQ (build().waitingMcpOption, 1) << "the loop is still decoding";

    // The loop that does not decode counts as in: the option applies then.
    LogMark landed;
    release = true;
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return build().waitingMcpOption < 0; }));
    EXPECT_EQ (decodes.load(), 1);
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (kobu::harmony::sameProgression (mcp().track, mcp().options[1].track));
    EXPECT_TRUE (landed.has ("mcp: option 2 of 3 (its loops are in) -- TWO -- F(4) C(4) -- at once"))
        << landed.lines().joinIntoString ("\n");

    control().stepProgressionOption (1);
    EXPECT_EQ (mcp().chosen, 2) << "an option that changes no strip goes at once";
    LogMark last;
    control().stepProgressionOption (1);
    EXPECT_TRUE (last.lines().isEmpty()) << "> on the last option";
    EXPECT_EQ (mcp().chosen, 2);
}

TEST_F (SongOptionsControllerTest, ASongOptionsSampleThatNeverDecodesEndsTheWaitWithOneNoteAndArms)
{
    twoSongOptions ("/nowhere/pad loop.wav");
    LogMark log;
    control().requestOption (1);
    EXPECT_TRUE (log.has ("options: option 2 waits for 1 sample(s) to decode"));
    EXPECT_EQ (control().requestedOption(), 1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&log] {
        return log.has ("options: option 2 -- pad loop would not decode; it waits for it no longer");
    }));
    EXPECT_TRUE (status().contains ("brief: pad loop would not decode"));

    // The retry of the chord tick no longer waits: the option arms while stopped.
    control().requestOption (1);
    EXPECT_EQ (control().requestedOption(), -1);
    EXPECT_EQ (blocks().options.current, 1);
    EXPECT_EQ (players[(size_t) kLead].path, juce::String ("/nowhere/pad loop.wav"));
    EXPECT_TRUE (status().contains (juce::String::fromUTF8 ("brief: OPTION 2 \xc2\xb7 CHORD LOOP")));
    EXPECT_TRUE (blocks().options.slots[0].hasSession()) << "the option left keeps what played";

    control().requestOption (0);
    control().requestOption (1);
    EXPECT_EQ (blocks().options.current, 1);
    EXPECT_EQ (decodes.load(), 1) << "a path that failed is not decoded again";
}

TEST_F (SongOptionsControllerTest, ADecodeAnsweringAfterTheControllerWentLandsNothing)
{
    twoSongOptions ("/nowhere/pad loop.wav");
    LogMark log;
    control().requestOption (1);
    ASSERT_TRUE (log.has ("options: option 2 waits for 1 sample(s) to decode"));
    // The decode runs; its answer is posted but not yet taken when the controller goes.
    for (int i = 0; i < 5000 && decodes.load() == 0; ++i)
        juce::Thread::sleep (1);
    ASSERT_EQ (decodes.load(), 1);
    songOptions->control.reset();
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FALSE (log.has ("would not decode")) << "the answer found no controller to land in";
    EXPECT_TRUE (status().isEmpty());
}
} // namespace
