#pragma once

// The strip rows and the edit window as the decks' views: what the deck
// controller's Port asks a view to show, shown on that row's or the window's
// widgets. The window and the tests that stand strip rows up without it fill
// the Port through this one piece.
//
//     showDecksOn (port, [this] (int row) { return strips[(size_t) row].get(); }, [this] { return dock.window(); });

#include "deck/DeckController.h"

#include <functional>

namespace kobu::ui
{
class EditWindow;
class StripComponent;

/** Fills the views' part of the decks' Port: each asks the row (0..7) or,
    for DeckController::kEditWindow, the edit window; one not built yet
    (null) is left alone. */
void showDecksOn (DeckController::Port& port, std::function<StripComponent* (int row)> row,
                  std::function<EditWindow*()> window);
} // namespace kobu::ui
