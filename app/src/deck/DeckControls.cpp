#include "deck/DeckControls.h"

#include <algorithm>

namespace kobu::ui
{
void DeckControls::setSettings (deck::Launch newLaunch, int newLoopIndex, int newJumpIndex)
{
    newLoopIndex = std::clamp (newLoopIndex, 0, 7);
    newJumpIndex = std::clamp (newJumpIndex, 0, 6);
    if (newLaunch == launch && newLoopIndex == loopIndex && newJumpIndex == jumpIndex)
        return;
    launch = newLaunch;
    loopIndex = newLoopIndex;
    jumpIndex = newJumpIndex;
    ++shownChanges;
    repaint();
}

void DeckControls::setCues (const deck::Cues& newCues)
{
    if (newCues == cues)
        return;
    cues = newCues;
    repaint();
}

void DeckControls::act (Act a, int value)
{
    if (onAct)
        onAct (a, value);
}
} // namespace kobu::ui
