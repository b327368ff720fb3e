#include "WorkGuard.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace kobu::ui::work;

TEST (WorkGuard, QuestionsNameTheirDoor)
{
    EXPECT_EQ (questionFor (doorQuit).title, "Save the current project first?");
    EXPECT_EQ (questionFor (doorQuit).text,
               "Closing Kobu Studio closes this project. Anything you haven't saved will be lost.");
    EXPECT_EQ (questionFor (doorNew).text,
               "A new project clears every strip. Anything you haven't saved will be lost.");
    EXPECT_EQ (questionFor (doorOpen).text,
               "Opening a project replaces every strip. Anything you haven't saved will be lost.");
    EXPECT_TRUE (questionFor ((Door) 7).text.isEmpty());
}

TEST (WorkGuard, AnswersDecideSaveAndProceed)
{
    struct Case
    {
        const char* name;
        bool dirty;
        int answer;                 // -1: never asked
        std::optional<bool> saved;  // what the save reports
        int asks, saves, proceeds;
    };
    const std::vector<Case> cases = {
        { "clean", false, -1, std::nullopt, 0, 0, 1 },
        { "save fails", true, 0, false, 1, 1, 0 },
        { "save succeeds", true, 0, true, 1, 1, 1 },
        { "go on", true, 1, std::nullopt, 1, 0, 1 },
        { "cancel", true, 2, std::nullopt, 1, 0, 0 },
        { "other", true, 9, std::nullopt, 1, 0, 0 },
        { "seven", true, 7, std::nullopt, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        int asks = 0, saves = 0, proceeds = 0;
        AnswerFn pending;
        std::function<void (bool)> pendingSave;
        confirmLoss (
            c.dirty, doorQuit,
            [&] (const Question& q, AnswerFn answer) {
                ++asks;
                EXPECT_EQ (q.title, "Save the current project first?");
                pending = std::move (answer);
            },
            [&] (std::function<void (bool)> done) {
                ++saves;
                pendingSave = std::move (done);
            },
            [&] { ++proceeds; });
        // The answer and the end of the save come late, after the guard returned.
        if (pending)
            pending ((Answer) c.answer);
        if (pendingSave)
        {
            EXPECT_EQ (proceeds, 0) << c.name << ": proceeded before the save ended";
            pendingSave (c.saved.value_or (false));
        }
        EXPECT_EQ (asks, c.asks) << c.name;
        EXPECT_EQ (saves, c.saves) << c.name;
        EXPECT_EQ (proceeds, c.proceeds) << c.name;
    }
}
TEST (WorkGuard, ALateAnswerOutlivesTheGuardAndItsOriginals)
{
    // The handler, copied and called after confirmLoss returned and after
    // every function it was given is gone, still saves and proceeds once.
    AnswerFn handler;
    std::function<void (bool)> finishSave;
    int saves = 0, proceeds = 0;
    {
        SaveFn save = [&] (std::function<void (bool)> done) {
            ++saves;
            finishSave = std::move (done);
        };
        std::function<void()> proceed = [&] { ++proceeds; };
        confirmLoss (true, doorNew, [&] (const Question&, AnswerFn answer) { handler = std::move (answer); }, save,
                     proceed);
    }
    ASSERT_TRUE (handler);
    AnswerFn copy = handler;
    handler = nullptr;
    copy (answerSaveFirst);
    copy = nullptr;
    ASSERT_TRUE (finishSave);
    EXPECT_EQ (proceeds, 0);
    finishSave (true);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (proceeds, 1);
}
} // namespace
