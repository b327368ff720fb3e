/*
 * Turns environment variables into scripted UI actions, so that presets, kits, pads, drops, saves
 * and layout logs can be driven at start-up without a hand on the mouse. One method covers the
 * synth side and the other the kit side, and both follow one path: read a variable, skip it when
 * empty, split its text into fields, then hand a lambda with copies of those fields to a delayed
 * call on the main component. Rows in the text are column numbers, which are mapped to players
 * through the current focus when the action runs, not when the text is read. The blocks depend on
 * each other only through their delays, which place mode changes and loads before the steps, saves
 * and geometry lines that look at their result.
 */
#include "hooks/StartupHooks.h"

#include "edit/EditWindow.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"

#include <algorithm>
#include <cmath>

using namespace kobu::hooks;

namespace
{
// Out-of-range columns are clamped, not refused: "9" gives 7, the last strip. Columns in the
// variables count from 0, while the pad numbers further down count from 1.
int columnOf (const juce::String& field) { return juce::jlimit (0, 7, leadingInt (field)); }

/** Page 0..3 of the synth pages by its title (any case, spaces trimmed); -1 none. */
int pageNamed (const juce::String& name)
{
    int page = -1;
    // The index comes back through the second argument and counts only when the call returns true,
    // so a failed lookup yields -1 whatever was written to it.
    return kobu::ui::SynthPages::pageIndexOf (name.trim(), page) ? page : -1;
}

/** An item "fields@ms": its fields split at ":", and the delay after the
    first "@" (0 without one). */
struct TimedItem
{
    // For "2:3:-1@5000" these are "2", "3" and "-1", with 5000 as the delay. Callers check the
    // size before they index.
    juce::StringArray fields;
    int delay = 0;
};

TimedItem timedItem (const juce::String& item)
{
    // The "@" part is cut off before the split at ":", so the delay never ends up inside the last
    // field. A missing delay and "@0" both give 0, and callers can't tell them apart.
    return { splitItems (beforeFirst (item, '@'), ':'), item.containsChar ('@') ? leadingInt (afterFirst (item, '@')) : 0 };
}

/** The part of a path after its last separator. */
juce::String fileNameOf (const juce::String& path)
{
    // lastIndexOfChar gives -1 for a separator that is absent, so with neither kind present the
    // sum is 0 and the whole text is returned. Taking the larger index handles paths that mix both
    // slashes.
    return path.substring (std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}
} // namespace

// ---- synth presets and pages -------------------------------------------------------

void StartupHooks::synthHooks (MainComponent& m, const Environment& env)
{
    const auto delayText = env.text ("KOBU_SYNTH_DELAY");
    // Unset means -1, which is not the same as "0": a negative d runs the scheduled actions inside
    // this call, while 0 still goes through the delayed path.
    const int d = delayText.isNotEmpty() ? leadingInt (delayText) : -1;
    // For the hooks that are deferred in either case: an unset delay counts as 0 there, so -1
    // never shortens their times.
    const int base = std::max (d, 0);
    // At once while d is negative, else d + extra ms later.
    const auto schedule = [&m, d] (int extra, Action action) {
        // The extra is dropped on this path, and the order of the blocks below then decides what
        // runs first. With d at 1000, presets load at 1000 and sustain follows at 1200, so the
        // order is the same either way.
        if (d < 0)
            action (m);
        else
            after (m, d + extra, std::move (action));
    };

    if (const auto value = env.text ("KOBU_SYNTH"); value.isNotEmpty())
    {
        // Parsed now and captured by copy below, because the action may run long after this method
        // has returned.
        std::vector<std::pair<int, juce::String>> loads;
        for (const auto& item : splitItems (value, ','))
            loads.push_back ({ columnOf (beforeFirst (item, ':')), afterFirst (item, ':').trim() });
        schedule (0, [loads] (MainComponent& main) {
            // The player is looked up at run time, so a change of focus during the delay is
            // honoured.
            for (const auto& [column, name] : loads)
                main.sounds().loadSynthPreset (main.getFocus().playerOfColumn (column), name);
        });
    }

    if (const auto value = env.text ("KOBU_SUSTAIN"); value.isNotEmpty())
    {
        for (const auto& item : splitItems (value, ','))
        {
            const auto fields = splitItems (item, ':');
            const int column = columnOf (fields[0]);
            // Both bounds are needed to set a loop. "0:0.25:0.75" sets 0.25 to 0.75, whereas "1"
            // alone leaves the markers as they stand and only turns the loop on; the 0 and 1
            // defaults are then never stored.
            const bool loop = fields.size() >= 3;
            const float start = loop ? (float) leadingDecimal (fields[1]) : 0.0f;
            const float end = loop ? (float) leadingDecimal (fields[2]) : 1.0f;
            schedule (200, [column, loop, start, end] (MainComponent& main) {
                // The control row belongs to the column on screen, the state to the player that
                // the focus puts there, so the two need different indices.
                auto& controls = main.stripRow (column).controlRow();
                auto& ps = main.getRig().engine.strip (main.getFocus().playerOfColumn (column));
                if (ps.mode.load() != kobu::ModeOneShot)
                    controls.chooseMode (kobu::ModeOneShot);
                if (loop)
                {
                    ps.markerLS.value.store (start);
                    ps.markerLE.value.store (end);
                }
                // This is a toggle, so calling it with the loop already on would switch it off.
                // The markers are stored before it, so the loop comes on with its new bounds.
                if (! ps.sustainLoop.load())
                    controls.toggleSustain();
            });
        }
    }

    if (const auto value = env.text ("KOBU_PRESET_MENU"); value.isNotEmpty())
    {
        const auto menuDelay = env.text ("KOBU_PRESET_MENU_DELAY");
        // This menu has a delay of its own and ignores the synth delay. With the default, the
        // first press comes at 2500 ms and the swap press at 3700.
        const int delay = menuDelay.isNotEmpty() ? leadingInt (menuDelay) : 2500;
        const auto fields = splitItems (value, ':');
        const int column = columnOf (fields[0]);
        after (m, delay, [column] (MainComponent& main) { main.stripRow (column).cycleStripList (false); });
        if (fields.size() > 1 && fields[1].equalsIgnoreCase ("swap"))
            after (m, delay + 1200, [column] (MainComponent& main) {
                // The list state is logged before the press, since the press itself may change it.
                auto& strip = main.stripRow (column);
                kobu::diagLog (juce::String ("hook: preset menu second press, list open = ")
                               + (strip.isStripListOpen() ? "yes" : "no"));
                strip.cycleStripList (false);
            });
    }

    if (const auto value = env.text ("KOBU_SYNTH_PAGE"); value.isNotEmpty())
    {
        const int column = columnOf (beforeFirst (value, ':'));
        // An unknown or missing title falls back to page 0, so "1:bogus" still opens the window
        // for column 1. The card hook below drops such items instead.
        const int page = std::max (0, pageNamed (afterFirst (value, ':')));
        // The window is toggled first, and the page is then chosen on the window the dock holds.
        // Starting from a closed window is assumed, as a toggle does not force it open.
        after (m, d < 0 ? 600 : d + 600, [column, page] (MainComponent& main) {
            main.editDock().toggleEditWindow (column, 0);
            main.editDock().getEditWindow().getSynthPages().showPage (page);
        });
    }

    if (const auto value = env.text ("KOBU_SYNTH_CARD"); value.isNotEmpty())
    {
        std::vector<std::pair<int, int>> cards;
        // Items with an unknown page are left out one by one; the rest of the list still runs, and
        // an empty list makes the action do nothing.
        for (const auto& item : splitItems (value, ','))
            if (const int page = pageNamed (afterFirst (item, ':')); page >= 0)
                cards.push_back ({ columnOf (beforeFirst (item, ':')), page });
        after (m, base + 700, [cards] (MainComponent& main) {
            for (const auto& [column, page] : cards)
                main.stripRow (column).synthFaceView().selectPage (page);
        });
    }

    if (const auto value = env.text ("KOBU_SYNTH_GEOM"); value.isNotEmpty())
    {
        const int g = leadingInt (value);
        // Values below 2, such as the plain "1" that just switches the hook on, mean 2500 ms;
        // larger ones are the time itself. Either is added to the synth delay, so "4000" with a
        // delay of 1000 logs at 5000.
        after (m, base + (g < 2 ? 2500 : g), [] (MainComponent& main) {
            // Faces that are not showing are skipped, so the log holds only layouts that are on
            // screen. Strip numbers in the log count from 1, unlike the columns in the variables.
            for (int column = 0; column < MainComponent::kRows; ++column)
                if (auto& face = main.stripRow (column).synthFaceView(); face.isShowing())
                    kobu::diagLog ("synth geom: strip " + juce::String (column + 1) + " " + face.describeLayout());
            auto& edit = main.editDock().getEditWindow();
            if (auto& pages = edit.getSynthPages(); pages.isShowing())
                kobu::diagLog ("synth geom: edit " + juce::String (edit.getWidth()) + "x"
                               + juce::String (edit.getHeight()) + " pages "
                               + juce::String (pages.getWidth()) + "x" + juce::String (pages.getHeight()) + " "
                               + pages.describeLayout());
        });
    }

    if (const auto value = env.text ("KOBU_PRESET_SAVE"); value.isNotEmpty())
    {
        const int column = columnOf (beforeFirst (value, ':'));
        // Without a ":" the name is empty, and the store refuses it.
        const auto name = kobu::SynthPresetStore::cleanName (afterFirst (value, ':'));
        // Late enough to follow the preset loads at the base time and the sustain changes 200 ms
        // after it, so the save sees their result.
        after (m, base + 1500, [column, name] (MainComponent& main) {
            main.sounds().storeSynthPreset (main.getFocus().playerOfColumn (column), name);
        });
    }
}

// ---- kits ------------------------------------------------------------------------------

void StartupHooks::kitHooks (MainComponent& m, const Environment& env)
{
    const auto delayText = env.text ("KOBU_KIT_DELAY");
    // Unlike the synth hooks there is no immediate path: every kit action goes through a delayed
    // call. With the default of 400, modes change at 400, kits open at 600, drops land at 2400,
    // saves run at 2900 and untimed items at 3400.
    const int d = delayText.isNotEmpty() ? leadingInt (delayText) : 400;
    // Items whose own delay is missing or below 1 run at d + 3000.
    const auto itemDelay = [d] (int delay) { return delay < 1 ? d + 3000 : delay; };

    if (const auto value = env.text ("KOBU_KIT"); value.isNotEmpty())
    {
        std::vector<int> columns;
        for (const auto& item : splitItems (value, ','))
            columns.push_back (columnOf (item));
        after (m, d, [columns] (MainComponent& main) {
            for (const int column : columns)
                main.stripRow (column).controlRow().chooseMode (kobu::ModeKit);
        });
    }

    if (const auto value = env.text ("KOBU_KIT_OPEN"); value.isNotEmpty())
    {
        std::vector<std::pair<int, juce::String>> opens;
        for (const auto& item : splitItems (value, ','))
            opens.push_back ({ columnOf (beforeFirst (item, ':')), afterFirst (item, ':').trim() });
        // Runs 200 ms after the mode change above, so a strip named in both variables is already
        // in kit mode when its kit opens.
        after (m, d + 200, [opens] (MainComponent& main) {
            for (const auto& [column, name] : opens)
                main.sounds().openKit (main.getFocus().playerOfColumn (column), name);
        });
    }

    if (const auto value = env.text ("KOBU_KIT_SAVE"); value.isNotEmpty())
    {
        const auto fields = splitItems (value, ':');
        if (fields.size() >= 2)
        {
            const int column = columnOf (fields[0]);
            const auto name = kobu::KitStore::cleanName (fields[1]);
            // A third field replaces the computed time outright: "1:later:7000" saves at 7000
            // whatever d is. Fewer than two fields means no name, and nothing is scheduled.
            after (m, fields.size() >= 3 ? leadingInt (fields[2]) : d + 2500, [column, name] (MainComponent& main) {
                main.sounds().storeKit (main.getFocus().playerOfColumn (column), name);
            });
        }
    }

    if (const auto value = env.text ("KOBU_KIT_STEP"); value.isNotEmpty())
        for (const auto& item : splitItems (value, ','))
        {
            const auto timed = timedItem (item);
            if (timed.fields.size() < 3)
                continue;
            const int column = columnOf (timed.fields[0]);
            const int direction = leadingInt (timed.fields[2]);
            // The middle field is either the word "kit" or a pad number. The pad index below is
            // computed in both cases but used only for a number.
            const bool wholeKit = timed.fields[1].trim().equalsIgnoreCase ("kit");
            // Pads are written 1 to 8 and held as 0 to 7. Clamping comes after the subtraction, so
            // "0" gives the first pad and "9" the last.
            const int pad = juce::jlimit (0, 7, leadingInt (timed.fields[1]) - 1);
            after (m, itemDelay (timed.delay), [column, direction, wholeKit, pad] (MainComponent& main) {
                if (wholeKit)
                    main.sounds().stepKit (column, direction);
                else
                    main.sounds().stepKitPad (main.getFocus().playerOfColumn (column), pad, direction);
            });
        }

    if (const auto value = env.text ("KOBU_KIT_DROP"); value.isNotEmpty())
    {
        auto fields = splitItems (value, ':');
        if (fields.size() >= 4)
        {
            const int column = columnOf (fields[0]);
            // The column as typed, kept for the log line, which therefore shows the text and not
            // the clamped value.
            const auto named = fields[0];
            const double fx = leadingDecimal (fields[1]), fy = leadingDecimal (fields[2]);
            // Dropping the first three fields and joining the rest with ":" restores a path that
            // the split had cut, so "0:0.1:0.5:/tmp/k:1.wav" gives "/tmp/k:1.wav".
            fields.removeRange (0, 3);
            const auto path = fields.joinIntoString (":"); // a path may hold colons of its own
            after (m, d + 2000, [column, named, fx, fy, path] (MainComponent& main) {
                auto& strip = main.stripRow (column);
                auto& face = strip.kitFace();
                // The drop is delivered to the strip, so the face's bounds are converted to the
                // strip's coordinates first. With a face 200 wide starting at x 10, an fx of 0.1
                // lands at 10 + 20 = 30.
                const auto area = strip.getLocalArea (&face, face.getLocalBounds());
                const int x = area.getX() + (int) std::lround (fx * area.getWidth());
                const int y = area.getY() + (int) std::lround (fy * area.getHeight());
                kobu::diagLog ("hook: kit drop at " + juce::String (x) + "," + juce::String (y) + " on strip " + named
                               + ": " + path);
                strip.filesDropped (juce::StringArray (path), x, y);
            });
        }
    }

    if (const auto value = env.text ("KOBU_KIT_PROJECT"); value.isNotEmpty())
    {
        const auto before = beforeFirst (value, '@');
        // An "@" at the very start leaves nothing before it, so the whole value is then taken as
        // the path and the default of 4000 ms applies. This default does not move with the kit
        // delay.
        const bool timed = value.containsChar ('@') && before.isNotEmpty();
        const auto path = timed ? before : value;
        after (m, timed ? leadingInt (afterFirst (value, '@')) : 4000, [path] (MainComponent& main) {
            juce::String error;
            // A relative path is resolved against the working directory; getChildFile returns an
            // absolute path unchanged.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            const bool saved = saveProjectTo (main, file, error);
            kobu::diagLog ("hook: kit project " + (saved ? juce::String ("saved ") : "NOT saved (" + error + ") ")
                           + fileNameOf (path));
        });
    }

    if (const auto value = env.text ("KOBU_KIT_PAD"); value.isNotEmpty())
        for (const auto& item : splitItems (value, ','))
        {
            const auto timed = timedItem (item);
            if (timed.fields.size() < 3)
                continue;
            // Kept as text so that the log can repeat them as typed: pad "12" presses the eighth
            // tile but is logged as 12.
            const auto columnField = timed.fields[0], padField = timed.fields[1];
            const auto action = timed.fields[2].trim().toLowerCase();
            after (m, itemDelay (timed.delay), [columnField, padField, action] (MainComponent& main) {
                const int pad = juce::jlimit (0, 7, leadingInt (padField) - 1);
                auto& tile = main.stripRow (columnOf (columnField)).kitFace().tile (pad);
                const auto press = [] (kobu::ui::Pill& pill) {
                    // A pill with no handler set is passed over, since an empty handler must not
                    // be called.
                    if (pill.onClick)
                        pill.onClick();
                };
                // Clicks go through the pill's own handler, so they take the same route as a
                // user's click. An unknown action, or "duck" on another pad, matches no branch and
                // changes nothing.
                if (action == "m")
                    press (tile.muteButton);
                else if (action == "play")
                    press (tile.playButton);
                else if (action == "sc")
                    press (tile.sourceButton);
                else if (action == "duck" && (pad == 1 || pad == 2)) // only the snare and the clap duck
                    press (tile.duckButton);
                else if (action.startsWith ("drv="))
                    tile.driveKnob.setValue ((float) leadingDecimal (afterFirst (action, '=')), true);
                // Outside the chain on purpose of tracing: the line shows that the item ran, not
                // that a control was found for its action.
                kobu::diagLog ("hook: kit pad " + padField + " " + action + " on strip " + columnField);
            });
        }

    if (const auto value = env.text ("KOBU_KIT_GEOM"); value.isNotEmpty())
    {
        const int g = leadingInt (value);
        // The same reading of the value as for the synth geometry, but counted from start-up with
        // no kit delay added.
        after (m, g < 2 ? 2500 : g, [] (MainComponent& main) {
            for (int column = 0; column < MainComponent::kRows; ++column)
                if (auto& face = main.stripRow (column).kitFace(); face.isShowing())
                    kobu::diagLog ("kit geom: strip " + juce::String (column + 1) + " " + face.geometryText());
            if (auto& face = main.editDock().getEditWindow().kitFace(); face.isShowing())
                kobu::diagLog ("kit geom: edit " + face.geometryText());
        });
    }
}
