#include "WorkGuard.h"

namespace kobu::ui::work
{
Question questionFor (Door door)
{
    Question q;
    q.title = "Save the current project first?";
    switch (door)
    {
        case doorNew:
            q.text = "A new project clears every strip. Anything you haven't saved will be lost.";
            break;
        case doorOpen:
            q.text = "Opening a project replaces every strip. Anything you haven't saved will be lost.";
            break;
        case doorQuit:
            q.text = "Closing Kobu Studio closes this project. Anything you haven't saved will be lost.";
            break;
        default:
            break;
    }
    return q;
}

void confirmLoss (bool dirty, Door door, const AskFn& ask, SaveFn save, std::function<void()> proceed)
{
    if (! dirty)
    {
        if (proceed)
            proceed();
        return;
    }
    if (! ask)
        return;
    ask (questionFor (door), [save = std::move (save), proceed = std::move (proceed)] (Answer answer) {
        if (answer == answerSaveFirst)
        {
            if (save)
                save ([proceed] (bool saved) {
                    if (saved && proceed)
                        proceed();
                });
        }
        else if (answer == answerDiscard)
        {
            if (proceed)
                proceed();
        }
    });
}
} // namespace kobu::ui::work
