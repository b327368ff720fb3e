// MainComponent: the edit window, shown over the strip rows on one strip
// row's player and closed again.

#include "shell/MainComponent.h"

void MainComponent::buildEditWindow ()
{
    editWindow = std::make_unique<kobu::ui::EditWindow> ();
    // EDIT is the window's own (it edits the grid there); the rest are the deck's.
    editWindow->deckControls ().onAct = [this] (kobu::ui::DeckControls::Act act, int value) {
        if (editChannel >= 0 && act != kobu::ui::DeckControls::Edit)
            deckAction (editChannel, act, value);
    };
    addChildComponent (*editWindow);
}

void MainComponent::bindEditWindow (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    const int player = screen * kRows + p;
    editChannel = p;
    editWindow->bind (player < kPlayers ? &engine.strip (player) : nullptr, p, theme::stripHues[(size_t)p]);
    pushDeckSettings (player);
}

void MainComponent::hideEditWindow ()
{
    editChannel = -1;
    editWindow->setVisible (false);
    if (isShowing ())
        grabKeyboardFocus ();
}

void MainComponent::closeEditWindow ()
{
    if (editChannel < 0)
        return;
    // The window's audition slot would keep sounding on a player a landing or
    // a project just replaced, and the window would edit a part that is no
    // longer there.
    auditionNoteOff (kAuditionSlots - 1);
    editWindow->bind (nullptr, -1, {});
    hideEditWindow ();
    resized ();
}

void MainComponent::toggleEditWindowForSelected ()
{
    if (editChannel >= 0)
    {
        hideEditWindow ();
        resized (); // the rows take the room back
        return;
    }
    openEditWindow (std::max (screenPosition, 0));
}

void MainComponent::openEditWindow (int row)
{
    bindEditWindow (row);
    editWindow->setVisible (true);
    resized ();
    editWindow->toFront (editWindow->isShowing ());
}
