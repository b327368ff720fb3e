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

void MainComponent::toggleEditWindowForSelected ()
{
    if (editChannel >= 0)
    {
        editChannel = -1;
        editWindow->setVisible (false);
        if (isShowing ())
            grabKeyboardFocus ();
        return;
    }
    bindEditWindow (std::max (screenPosition, 0));
    editWindow->setVisible (true);
    resized ();
    editWindow->toFront (editWindow->isShowing ());
}
