// The scene, song and fill hooks: the scenes panel shown, a row played as a
// song, sections and fills held, the pointer over a cell, drops of a player
// or a tempo on the grid, and a cell's menu.

#include "hooks/StartupHooks.h"

#include "common/DragPayloads.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "look/Theme.h"

using namespace kobu::hooks;

namespace
{
/** The half of a cell that takes the whole moment (its SNAP half) or only
    the players (its MIDI half), found through the panel's own hit test. */
juce::Rectangle<int> cellHalf (const kobu::ui::ScenesPanel& panel, int row, int col, bool wholeMoment)
{
    const auto cell = kobu::ui::ScenesPanel::cellRect (row, col);
    // An odd pixel goes to the right half: a width of 75 splits into 37 and 38.
    const auto left = cell.withWidth (cell.getWidth () / 2), right = cell.withLeft (left.getRight ());
    // Probing the left half is enough, since the right one must be the other kind. When the probe
    // hits nothing, the left half is taken as the whole-moment one.
    const auto hit = panel.hitTest (left.getCentre ());
    const bool leftIsWhole = hit.kind != kobu::ui::ScenesPanel::HitNone ? hit.half == 0 : true;
    // Left when the wanted kind and the left half's kind agree, right when they differ.
    return wholeMoment == leftIsWhole ? left : right;
}

// Opens the panel but never closes it: the toggle is called only while the panel is hidden. A null
// panel is left alone.
void showScenes (MainComponent& m, kobu::ui::ScenesPanel* panel)
{
    if (panel != nullptr && !panel->isVisible ())
        m.toggleScenesPanel ();
}
} // namespace

void StartupHooks::scenesAndSongs (MainComponent& m, const Environment& env)
{
    // Any value toggles the panel. "demo" also fills the first two cells of row 0 and launches the
    // second.
    if (const auto scenes = env.text ("KOBU_SCENES"); scenes.isNotEmpty ())
        post (m,
            [demo = scenes == "demo"] (MainComponent& main)
            {
                main.toggleScenesPanel ();
                if (!demo)
                    return;
                main.scenes().snapToCell (0, 0);
                main.scenes().snapToCell (0, 1);
                main.scenes().launchCell (0, 1, kobu::ScopeWholeMoment, -1, nullptr);
            });

    if (const auto song = env.text ("KOBU_SONG_PLAY"); song.isNotEmpty ())
    {
        const int row = leadingInt (song);
        // "2@3000" plays row 2 after 3 seconds and "2" after one. Delays below 100 ms are raised
        // to 100.
        const int ms = song.containsChar ('@') ? leadingInt (afterFirst (song, '@')) : 1000;
        const auto holdValue = env.raw ("KOBU_SONG_HOLD");
        // Exactly "1" turns the hold on, unlike hooks that look at the first character.
        const bool hold = holdValue.has_value () && *holdValue == "1";
        after (m, std::max (100, ms),
            [row, hold] (MainComponent& main)
            {
                // The row is checked when the action fires, against the grid of that moment.
                auto& grid = main.getSceneGrid ();
                if (row < 0 || row >= (int)grid.rows.size ())
                    return;
                showScenes (main, main.getScenesPanel ());
                // A row that already has cells is played as it stands, so the demo doesn't
                // overwrite existing sections.
                if (!grid.rowHasCells (row))
                {
                    static const char* const kNames[] = { "INTRO", "VERSE", "CHORUS" };
                    // Stops early on a grid with fewer than three columns.
                    for (int i = 0; i < 3 && i < (int)grid.cols.size (); ++i)
                    {
                        // The snap comes before the name, so the name lands on the filled cell.
                        main.scenes().snapToCell (row, i);
                        if (auto* cell = grid.cell (row, i))
                            cell->name = kNames[i];
                    }
                    // Gives the first section in launch order 4 bars. An empty order has no front
                    // element, hence the check.
                    if (const auto order = grid.launchOrder (row); !order.empty ())
                        grid.setOrderBars (row, order.front ().col, 4);
                }
                main.scenes().playSongRow (row);
                if (hold)
                {
                    // The scenes keep the hold and the panel keeps its own lit state, so both are
                    // set to agree.
                    main.scenes().setHoldSection (true);
                    if (auto* panel = main.getScenesPanel ())
                        panel->setHoldLit (true);
                }
            });
    }

    if (const auto hold = env.text ("KOBU_FILL_HOLD"); hold.isNotEmpty ())
    {
        const int seconds = leadingInt (hold);
        // Values under 2 mean 1200 ms and larger ones are seconds: "1" waits 1.2 seconds, "5"
        // waits 5, "500" is cut to 120.
        after (m, seconds >= 2 ? juce::jlimit (2, 120, seconds) * 1000 : 1200,
            [] (MainComponent& main)
            {
                auto* panel = main.getScenesPanel ();
                showScenes (main, panel);
                if (panel != nullptr)
                    panel->setFillHoldLit (true);
                // Set even without a panel, since the lit button is just its display.
                main.scenes().setFillHold (true);
            });
    }

    if (const auto press = env.text ("KOBU_FILL_PRESS"); press.isNotEmpty ())
        after (m, juce::jlimit (1, 120, leadingInt (press)) * 1000,
            [] (MainComponent& main)
            {
                // Read when the delay ends, so the fill goes to the cell pressed at that moment,
                // not at start-up.
                const auto& s = main.scenes().launchState();
                const bool pressed = s.pressRow >= 0 && s.pressCol >= 0;
                // Logged counting from 1, which leaves 0 to mean that no cell is pressed.
                kobu::diagLog ("fill hook: press on row " + juce::String (pressed ? s.pressRow + 1 : 0)
                    + ", cell " + juce::String (pressed ? s.pressCol + 1 : 0));
                if (pressed)
                    main.scenes().fireFill (s.pressRow, s.pressCol, kobu::ScopeWholeMoment);
            });

    if (const auto hover = env.text ("KOBU_SCENE_HOVER"); hover.isNotEmpty ())
    {
        const auto f = splitItems (hover, ':');
        const int row = leadingInt (f[0]);
        const int col = f.size () > 1 ? leadingInt (f[1]) : 0;
        // A missing third field means the whole-moment half: "0:1" points at that half of row 0,
        // column 1, after 1.5 seconds.
        const bool full = f.size () < 3 || f[2].trim ().equalsIgnoreCase ("full");
        const int ms = f.size () > 3 ? juce::jlimit (1, 120000, leadingInt (f[3])) : 1500;
        after (m, ms,
            [row, col, full] (MainComponent& main)
            {
                auto* panel = main.getScenesPanel ();
                // Unlike the other hooks here, this one does not open the panel; a hidden one ends
                // the action.
                if (panel == nullptr || !panel->isVisible ())
                    return;
                if (main.getSceneGrid ().cell (row, col) == nullptr)
                    return;
                // Moves the real pointer, which needs screen coordinates, while the cell's
                // rectangle is in the panel's own.
                juce::Desktop::setMousePosition (
                    panel->localPointToGlobal (cellHalf (*panel, row, col, full).getCentre ()));
                panel->repaint ();
            });
    }
}

void StartupHooks::dragsAndCellMenu (MainComponent& m, const Environment& env)
{
    const auto drags = splitItems (env.text ("KOBU_DRAG_PLAYER"), ',');
    for (int k = 0; k < drags.size (); ++k)
    {
        const auto item = drags[k];
        // Delays follow the place in the list (1500, 1900, 2300 ms), so mixed "next=" and drag
        // items keep their order.
        const int delay = 1500 + 400 * k;
        if (item.startsWith ("next="))
        {
            // "next=2" moves strip 2 on by one sample. It uses none of the drag fields below.
            const int strip = leadingInt (item.substring (5));
            if (strip >= 0 && strip < MainComponent::kRows)
                after (m, delay, [strip] (MainComponent& main) { main.sounds().cycleSample (strip, 1); });
            continue;
        }
        // Fields are player or tempo, place, index, half, "drop". "1:0:2:full:drop" drops player 1
        // on the whole-moment half of row 0, column 2.
        const auto f = splitItems (item, ':');
        const bool tempo = f[0].startsWith ("bpm");
        // "bpm" without a number leaves 0, which is replaced by the transport's tempo when the
        // drag is made.
        const double bpm = tempo && f[0].containsChar ('=') ? leadingDecimal (afterFirst (f[0], '=')) : 0.0;
        const int playerIndex = tempo ? 0 : leadingInt (f[0]);
        const auto where = f.size () > 1 ? f[1].trim ().toLowerCase () : juce::String ();
        // Means a row after "row", but a column after "col" or a row number.
        const int index = f.size () > 2 ? leadingInt (f[2]) : 0;
        // The place is also read as a number. The words are tested first in the action, so this
        // matters just for the last branch.
        const int cellRow = leadingInt (where);
        const bool full = f.size () > 3 && f[3].equalsIgnoreCase ("full");
        const bool drop = f.size () > 4 && f[4].equalsIgnoreCase ("drop");
        after (m, delay,
            [=] (MainComponent& main)
            {
                auto& grid = main.getSceneGrid ();
                auto* panel = main.getScenesPanel ();
                const int rows = (int)grid.rows.size (), cols = (int)grid.cols.size ();
                using kobu::ui::DropOn;
                // Stays empty when the place is outside the grid, and the check below then ends
                // the action before the panel is touched.
                juce::Rectangle<int> target;
                if (where == "row")
                    target = index >= 0 && index < rows ? panel->headerRect (DropOn::OnRow, index) : target;
                else if (where == "col")
                    target = index >= 0 && index < cols ? panel->headerRect (DropOn::OnColumn, index) : target;
                else if (where == "all")
                    target = panel->headerRect (DropOn::AllCells, 0);
                else if (cellRow >= 0 && cellRow < rows && index >= 0 && index < cols)
                    target = cellHalf (*panel, cellRow, index, full);
                if (playerIndex < 0 || playerIndex >= MainComponent::kPlayers || target.isEmpty ())
                    return;
                showScenes (main, panel);
                // Without "drop" the drag is left hovering, so its highlight stays to be seen.
                if (!drop)
                    panel->setExternalDrag (true);
                // Only one screen of rows exists, so the player is folded onto it: player kRows +
                // 1 uses row 1 as the drag's source and colour.
                auto& source = main.stripRow (playerIndex % MainComponent::kRows);
                const auto payload = tempo
                    ? kobu::ui::DragPayloads::makeBpmPayload (bpm > 0.0 ? bpm : main.getRig ().transport.tempo ())
                    : kobu::ui::DragPayloads::makePlayerPayload (playerIndex, source.stripColour ());
                // The position is relative to the panel, as JUCE gives it to a drop target.
                const juce::DragAndDropTarget::SourceDetails details (payload, &source, target.getCentre ());
                // Enter comes before the drop, the order in which JUCE calls a target in a real
                // drag.
                panel->itemDragEnter (details);
                if (!drop)
                    return;
                panel->itemDropped (details);

                // Logs the used cells of the whole grid, not just the target, because a drop on a
                // header or on all cells can change several.
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c)
                        if (const auto* cell = grid.cell (r, c); cell != nullptr && cell->used)
                        {
                            // A player drag logs lines such as: drag: cell 1:2 "VERSE" bpm 92.0 p3
                            // in kick.wav. Rows, columns and players count from 1.
                            juce::String line
                                = "drag: cell " + juce::String (r + 1) + ":" + juce::String (c + 1);
                            if (cell->fill)
                                line << " fill";
                            line << " \"" << juce::String::fromUTF8 (cell->name.c_str ()) << "\" bpm "
                                 << juce::String (cell->session.bpm, 1);
                            if (!tempo)
                            {
                                // Whether the part plays is logged apart from its sample. A cell's
                                // session may hold fewer players than this index, in which case
                                // the file name is empty.
                                const bool in = cell->partPlays (playerIndex);
                                const auto& p = cell->session.players;
                                const auto path = playerIndex < (int)p.size ()
                                    ? p[(size_t)playerIndex].samplePath
                                    : std::string ();
                                line << " p" << (playerIndex + 1) << (in ? " in " : " out ")
                                     << juce::File (juce::String::fromUTF8 (path.c_str ())).getFileName ();
                            }
                            kobu::diagLog (line);
                        }
            });
    }

    if (const auto menu = env.text ("KOBU_SCENE_MENU"); menu.isNotEmpty ())
    {
        const auto f = splitItems (menu, ':');
        const int row = leadingInt (f[0]), col = f.size () > 1 ? leadingInt (f[1]) : 0;
        after (m, 1500,
            [row, col] (MainComponent& main)
            {
                // Tested before the panel is shown, so a wrong position doesn't open it.
                if (main.getSceneGrid ().cell (row, col) == nullptr)
                    return;
                auto* panel = main.getScenesPanel ();
                showScenes (main, panel);
                panel->showCellMenu (row, col);
            });
    }
}
