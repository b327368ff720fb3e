#pragma once

// The edit window docked over the strip rows: the dock makes it a hidden
// child of the main window, binds it to one strip row's player, opens,
// switches, hides and closes it, and hands the keys to its roll.

#include "common/Focus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kobu::ui
{
class Controllers;
class EditWindow;
class StripComponent;

class EditDock
{
public:
    static constexpr int kRows = Focus::kRows;
    using Rows = std::array<std::unique_ptr<StripComponent>, kRows>;

    /** The window's steps the dock's work takes part in. */
    struct Port
    {
        /** Selects strip row 0..7 as the channel the keys act on. */
        std::function<void (int row)> selectRow;
        /** Whether a screen point lies on the play pill of strip row `row`. */
        std::function<bool (int row, juce::Point<int> screenPoint)> isOverPlay;
        /** The edit window's control row changed: strip row `row` follows. */
        std::function<void (int row)> controlsChanged;
        std::function<void (int row, bool countIn, bool loop, bool overdub)> takeOptionsChanged;
        std::function<void (juce::Component& at, const juce::String& text)> showTip;
        /** Every row's and the edit window's take-kind pill and take options. */
        std::function<void ()> showTakes;
    };

    /** owner: the component the edit window is a child of, whose layout
        places it and which takes the keys back; rows: the owner's strip
        rows. Everything handed in outlives the dock; nothing is made until
        build. */
    EditDock (juce::Component& owner, Rows& rows, Focus& focus, Controllers& controllers, Port port);
    ~EditDock ();

    /** Makes the edit window, wires its callbacks to the controllers and
        adds it to the owner, hidden, in front of the children added before. */
    void build ();
    /** Null until build. */
    EditWindow* window () noexcept { return editWindow.get (); }
    EditWindow& getEditWindow () noexcept { return *editWindow; }

    /** Hides the edit window when it is open (it keeps its player), else
        opens it on the selected strip row (the first when none is). */
    void toggleEditWindowForSelected ();
    /** Binds the edit window to strip row 0..7's player. */
    void bindEditWindow (int row);
    /** Binds the edit window to the row, shows it in front and lays the rows out. */
    void openEditWindow (int row);
    /** Opens the edit window on row 0..7 (clamped) in view 0 SAMPLE or 1
        ROLL, switches its view when it shows that row in the other view, or
        closes it when it shows that row in that view. */
    void toggleEditWindow (int row, int view);
    /** toggleEditWindow in ROLL. */
    void openEditRoll (int row);
    /** The strip row the edit window shows, -1 while it is closed. */
    int editWindowChannel () const noexcept { return focus.editChannel; }
    /** Hides the edit window and gives the keys back to the owner. */
    void hideEditWindow ();
    /** An open edit window releases its audition note, lets go of its player
        and closes, and the rows are laid out again: after a scene landed, and
        for a new or applied project. */
    void closeEditWindow ();
    /** The keys go to the edit window while it is open on its roll, else to
        the owner. */
    void focusForKeys ();

private:
    juce::Component& owner;
    Rows& rows;
    Focus& focus;
    Controllers& controllers;
    Port port;
    std::unique_ptr<EditWindow> editWindow;

    JUCE_DECLARE_NON_COPYABLE (EditDock)
};
} // namespace kobu::ui
