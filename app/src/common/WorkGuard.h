#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui::work
{
/** What is about to happen to the open project. */
enum Door : int
{
    doorNew = 0,
    doorOpen = 1,
    doorQuit = 2
};

/** The musician's answer: 0 save first, 1 go on without saving, anything
    else cancels. */
enum Answer : int
{
    answerSaveFirst = 0,
    answerDiscard = 1,
    answerCancel = 2
};

/** The unsaved-work question. */
struct Question
{
    juce::String title;
    juce::String text;
};

using AnswerFn = std::function<void (Answer)>;
using AskFn = std::function<void (const Question&, AnswerFn)>;
using SaveFn = std::function<void (std::function<void (bool saved)>)>;

/** The question asked before a door would lose unsaved work. */
Question questionFor (Door door);

/** The guard: without unsaved work runs proceed at once; otherwise asks, and
    on "save first" saves and proceeds only when the save succeeded, on "go on"
    proceeds, on anything else does nothing. The answer function and the save
    completion hold their own copies of save and proceed, so a late answer is
    safe. Message thread. */
void confirmLoss (bool dirty, Door door, const AskFn& ask, SaveFn save, std::function<void()> proceed);
} // namespace kobu::ui::work
