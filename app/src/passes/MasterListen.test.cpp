/*
 * Drives a real MasterListen thread with a fake note model and checks which requests get an
 * answer, what gets stored and when the model runs. The test body plays the message thread:
 * answers reach the fixture's list only while it dispatches messages, whereas the model's counters
 * and busy() change on the listener's thread and can be polled. Tests that expect silence keep
 * dispatching for a while before they look at the list. Each listener is local to its test, so it
 * is gone before the fixture that its callbacks point to.
 */
#include "passes/MasterListen.h"
#include "common/UiTestKit.h"
#include "passes/HearingTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/library/FileKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::ui::MasterListen;

struct Answer
{
    int player;
    unsigned number;
    std::optional<kobu::harmony::Hearing> hearing;
    bool stored;
};

class MasterListenTest : public kobu::test::UiTest
{
protected:
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar> ();
    std::vector<Answer> answers;

    // The callback keeps a bare pointer to the fixture. The list needs no lock, since done is
    // called on the message thread, the same one that reads it.
    MasterListen::Answer collect ()
    {
        return [this] (int p, unsigned n, std::optional<kobu::harmony::Hearing> h, bool s) {
            answers.push_back ({ p, n, std::move (h), s });
        };
    }
    // Sleeps without dispatching, for at most 500 x 5 ms = 2.5 s, so it suits state set by the
    // listener's thread. Waiting here for an answer would time out, because nothing would deliver
    // it.
    static bool waitFor (const std::function<bool ()>& done)
    {
        for (int i = 0; i < 500 && !done (); ++i)
            juce::Thread::sleep (5);
        return done ();
    }
    // Gives an unwanted answer 150 ms to arrive, so that a count taken afterwards means something.
    static void settle () { juce::MessageManager::getInstance ()->runDispatchLoopUntil (150); }
};

TEST_F (MasterListenTest, AKeyedRequestIsHeardStoredAndLaterAnsweredFromTheStore)
{
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    const auto key = kobu::contentKeyText (0x446b28497e8e6025ull, 1000);
    listener.request (2, kobu::test::toneSample (1.0), key, 7, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 1; }));
    EXPECT_EQ (answers[0].player, 2);
    EXPECT_EQ (answers[0].number, 7u);
    EXPECT_FALSE (answers[0].stored);
    ASSERT_TRUE (answers[0].hearing.has_value ());
    ASSERT_EQ (answers[0].hearing->notes.size (), 1u);
    EXPECT_EQ (answers[0].hearing->notes[0].pitch, 60);
    // The log counts players from one, so player 2 appears as 3.
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("master: heard player 3 in "));
    EXPECT_TRUE (kobu::readDiagnostics ().contains (" ms, 1 notes, "));

    // The file can be checked as soon as the answer is in, because the thread writes it before it
    // posts the answer.
    const auto file = kobu::harmony::hearingFile (key);
    ASSERT_TRUE (file.existsAsFile ());
    EXPECT_TRUE (file.loadFileAsString ().contains ("\r\n"));
    EXPECT_EQ (kobu::harmony::loadHearing (key)->notes.size (), 1u);

    // The stored hearing answers at once, without the model, even with a request behind it.
    listener.request (2, kobu::test::toneSample (1.0), key, 8, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 2; }));
    EXPECT_TRUE (answers[1].stored);
    EXPECT_EQ (answers[1].hearing->notes.size (), 1u);
    // Both counts still stand at 1 from the first request: a hearing found in the store skips the
    // making of the model as well as its run.
    EXPECT_EQ (ear->runs.load (), 1);
    EXPECT_EQ (ear->made.load (), 1);
}

TEST_F (MasterListenTest, AnUnkeyedRequestIsHeardButNothingIsWritten)
{
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    listener.request (0, kobu::test::toneSample (1.0), "", 1, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 1; }));
    EXPECT_TRUE (answers[0].hearing.has_value ());
    EXPECT_FALSE (answers[0].stored);
    EXPECT_FALSE (folder.getChildFile ("hearing").exists ());
}

TEST_F (MasterListenTest, OnlyTheNewestOfTwoRequestsIsAnsweredAndBusyHoldsWhileTheModelRuns)
{
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    ear->hold = true;
    listener.request (0, kobu::test::toneSample (1.0), "", 1, collect ());
    // The first job must be running before the second request is made. Were it still waiting, it
    // would simply be replaced and the count would never reach 2.
    ASSERT_TRUE (waitFor ([&] { return ear->runs.load () == 1; }));
    EXPECT_TRUE (listener.busy ());
    listener.request (0, kobu::test::toneSample (1.0), "", 2, collect ());
    ASSERT_TRUE (waitFor ([&] { return ear->runs.load () == 2; }))
        << "the first run stopped, the second began";
    ear->hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !answers.empty (); }));
    settle ();
    ASSERT_EQ (answers.size (), 1u);
    EXPECT_EQ (answers[0].number, 2u);
    EXPECT_FALSE (listener.busy ());
}

TEST_F (MasterListenTest, ACancelWhileListeningGivesNoAnswer)
{
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    ear->hold = true;
    listener.request (0, kobu::test::toneSample (1.0), "", 1, collect ());
    ASSERT_TRUE (waitFor ([&] { return listener.busy (); }));
    listener.cancel ();
    ASSERT_TRUE (waitFor ([&] { return !listener.busy (); }));
    settle ();
    EXPECT_TRUE (answers.empty ());
}

TEST_F (MasterListenTest, WithoutAudioOrModelTheAnswerIsEmptyAndTheMissingModelIsLoggedOnce)
{
    {
        MasterListen listener (kobu::test::fakeModelMaker (ear));
        listener.request (4, nullptr, "", 3, collect ());
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 1; }));
        EXPECT_FALSE (answers[0].hearing.has_value ());
        EXPECT_FALSE (answers[0].stored);
        // Null audio skips the whole model branch, yet the job is still answered, with an empty
        // hearing.
        EXPECT_EQ (ear->made.load (), 0) << "no audio, no model needed";
    }
    ear->refuse = true;
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    listener.request (0, kobu::test::toneSample (0.5), "", 4, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 2; }));
    listener.request (0, kobu::test::toneSample (0.5), "", 5, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return answers.size () == 3; }));
    EXPECT_FALSE (answers[1].hearing.has_value ());
    EXPECT_FALSE (answers[2].hearing.has_value ());
    const auto log = kobu::readDiagnostics ();
    const auto line = juce::String ("master: no listener in this build (KOBU_WITH_LISTENER=OFF)");
    // Equal first and last positions mean one occurrence at most. Both are -1 when the line is
    // absent, hence the separate check that it is there.
    EXPECT_EQ (log.indexOf (line), log.lastIndexOf (line));
    EXPECT_TRUE (log.contains (line));
}

TEST_F (MasterListenTest, AnAnswerQueuedWhenTheListenerGoesIsDropped)
{
    {
        MasterListen listener (kobu::test::fakeModelMaker (ear));
        listener.request (0, nullptr, "", 1, collect ());
        // Sleeping holds up the message thread, so the answer stays queued until the listener has
        // been destroyed.
        juce::Thread::sleep (200); // answered, not yet delivered
    }
    settle ();
    EXPECT_TRUE (answers.empty ());
}

TEST_F (MasterListenTest, ARequestArrivingJustAsAJobIsTakenStopsThatJob)
{
    // The second request lands right after the first job was taken: the first job must
    // see the raise meant for it and give no answer, the second must be answered.
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    ear->slowMs = 300;
    std::atomic<int> taken { 0 };
    // The hook runs on the listener's thread after the lock is released, so it can call request
    // without deadlock. Only the first job taken triggers it; otherwise each new job would ask for
    // another.
    listener.onTaken ([&] {
        if (++taken == 1)
            listener.request (0, kobu::test::toneSample (0.2), "", 2, collect ());
    });
    listener.request (0, kobu::test::toneSample (0.2), "", 1, collect ());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !answers.empty (); }));
    settle ();
    ASSERT_EQ (answers.size (), 1u);
    EXPECT_EQ (answers[0].number, 2u);
}

TEST_F (MasterListenTest, TheLastRequestOfEveryBurstIsAnswered)
{
    MasterListen listener (kobu::test::fakeModelMaker (ear));
    ear->slowMs = 1;
    const auto audio = kobu::test::toneSample (0.05);
    std::vector<unsigned> missed;
    for (unsigned burst = 0; burst < 1000; ++burst)
    {
        // Burst 0 sends 1 and 2, burst 1 sends 3 and 4. The odd request may or may not be
        // answered, depending on timing; the even one must be.
        const unsigned last = burst * 2 + 2;
        listener.request (0, audio, "", last - 1, collect ());
        listener.request (0, audio, "", last, collect ());
        if (!kobu::test::dispatchUntil ([&] { return !answers.empty () && answers.back ().number == last; }))
            missed.push_back (last);
    }
    // The message is built only on failure, when missed holds at least one entry, so missed[0] is
    // not read on an empty list.
    EXPECT_TRUE (missed.empty ()) << missed.size () << " bursts lost their last request, first " << missed[0];
    for (const auto& a : answers)
        EXPECT_TRUE (a.hearing.has_value ());
    EXPECT_LE (ear->mostAtOnce.load (), 1);
}
} // namespace

