// The edit window and note hooks: the edit window opened on a strip, its mode
// and take pills pressed, demo notes written into it or into strips' parts
// and fills, its FILL view and its roll loop, zoom and length.

#include "hooks/StartupHooks.h"

#include "edit/EditWindow.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include <cmath>

using namespace kobu::hooks;

namespace
{
/** Sixteen notes climbing and falling through a minor seventh chord. */
std::vector<kobu::Note> demoFigure ()
{
    // Offsets from the roll's zero pitch, in semitones: up to the octave at 12 and back down. The
    // loop below runs the cycle twice.
    static constexpr int kCycle[] = { 0, 3, 7, 10, 12, 10, 7, 3 };
    std::vector<kobu::Note> notes;
    // Starts are half a beat apart, so 16 notes fill 8 beats. The last value scatters the
    // loudness: (5 * i) % 7 steps through 0, 5, 3, 1, 6, 4, 2, giving 0.35 at i = 0 and 0.95 at i
    // = 4.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ 0.5 * i, 0.4, kCycle[i % 8], 0.6f * (float)((5 * i) % 7) / 6.0f + 0.35f });
    return notes;
}

/** Two bars on the eight pads of a kit. */
std::vector<kobu::Note> demoDrums ()
{
    std::vector<kobu::Note> notes;
    for (int b = 0; b < 2; ++b)
    {
        // The beat on which the bar starts: 0, then 4. Starts in this loop are counted from it.
        const double o = 4.0 * b;
        notes.push_back ({ o, 0.25, 0, 0.95f });
        notes.push_back ({ o + 2.5, 0.25, 0, 0.95f });
        // Pads 1 and 2 sound together on the second and fourth beats.
        for (double at : { o + 1.0, o + 3.0 })
        {
            notes.push_back ({ at, 0.25, 1, 0.9f });
            notes.push_back ({ at, 0.25, 2, 0.6f });
        }
        // Seven eighths, louder on the beat. The loop stops at beat 3.0 because pad 4 takes the
        // eighth at 3.5.
        for (int m = 0; m < 7; ++m)
            notes.push_back ({ o + 0.5 * m, 0.2, 3, m % 2 == 0 ? 0.8f : 0.5f });
        notes.push_back ({ o + 3.5, 0.2, 4, 0.5f });
        notes.push_back ({ o + 1.75, 0.2, 5, 0.6f });
    }
    // Outside the bar loop, so these three hits come once, in the last beat of the second bar.
    for (double at : { 7.0, 7.25, 7.5 })
        notes.push_back ({ at, 0.2, 6, 0.8f });
    notes.push_back ({ 0.0, 1.0, 7, 0.7f });
    return notes;
}

/** Sixteen rising sixteenths on the first pad. */
std::vector<kobu::Note> demoFill ()
{
    std::vector<kobu::Note> notes;
    // 16 steps of 0.25 make one bar of 4 beats, with loudness rising evenly from 0.3 to 1.0.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ 0.25 * i, 0.2, 0, 0.7f * (float)i / 15.0f + 0.3f });
    return notes;
}
} // namespace

// Toggles only when the window is not already on this row, so repeated calls for one row leave it
// open. pressModes and fillsAndRollLoop both count on that.
void StartupHooks::showEditWindowOn (MainComponent& m, int row)
{
    if (m.editDock().editWindowChannel () != row)
        m.editDock().toggleEditWindow (row, 1);
}

void StartupHooks::pressModes (MainComponent& m, const Environment& env)
{
    const auto items = splitItems (env.text ("KOBU_PRESS_MODE"), ',');
    for (int k = 0; k < items.size (); ++k)
    {
        const auto f = splitItems (items[k], ':');
        const int row = juce::jlimit (0, 7, leadingInt (f[0]));
        const auto word = f.size () > 1 ? f[1].trim ().toLowerCase () : juce::String ();
        // Two letters decide the mode, and a missing or unknown word means LOOP: "3:synth" gives
        // row 3 and SYNTH, "3" gives row 3 and LOOP.
        const int mode = word.startsWith ("sl") ? kobu::ModeSlice
            : word.startsWith ("sh")            ? kobu::ModeOneShot
            : word.startsWith ("sy")            ? kobu::ModeSynth
            : word.startsWith ("ki")            ? kobu::ModeKit
                                                : kobu::ModeLoop;
        // Presses are spaced out at 2000, 2600, 3200 ms and so on, so one has taken effect before
        // the next moves the window to another row.
        after (m, 2000 + 600 * k,
            [row, mode] (MainComponent& main)
            {
                showEditWindowOn (main, row);
                auto& c = main.editDock().getEditWindow ().controlRow ();
                // Indexed by the mode value below, so the order here must follow the numbering of
                // the kobu::Mode constants.
                kobu::ui::Pill* const pills[] = { c.loopPill.get (), c.oneShotPill.get (), c.slicePill.get (),
                    c.synthPill.get (), c.kitPill.get () };
                // Calls the pill's own click handler, so the mode changes by the same path as a
                // click.
                if (auto* pill = pills[mode]; pill != nullptr && pill->onClick)
                    pill->onClick ();
            });
    }
}

void StartupHooks::editWindowAndNotes (MainComponent& m, const Environment& env)
{
    // This toggle and the next run at once, not posted, because the blocks below test whether a
    // window is open.
    if (const auto roll = env.text ("KOBU_ROLL"); roll.isNotEmpty ())
        m.editDock().toggleEditWindow (leadingInt (roll), 1);
    if (const auto win = env.text ("KOBU_EDITWIN"); win.isNotEmpty ())
    {
        const auto f = splitItems (win, ':');
        // "2:roll" passes 1 as KOBU_ROLL does, while "2" or another word passes 0.
        const bool roll = f.size () > 1 && f[1].trim ().equalsIgnoreCase ("roll");
        m.editDock().toggleEditWindow (leadingInt (f[0]), roll ? 1 : 0);
    }

    if (m.editDock().editWindowChannel () >= 0)
    {
        auto& c = m.editDock().getEditWindow ().controlRow ();
        for (const auto& raw : splitItems (env.text ("KOBU_WIN_REC"), ','))
        {
            // "1234,loop" presses the count-in pill, then the take mode pill. Other words yield
            // null and are skipped.
            const auto item = raw.trim ();
            auto* pill = item == "1234"          ? c.countInPill.get ()
                : item.equalsIgnoreCase ("loop") ? c.takeModePill.get ()
                                                 : nullptr;
            if (pill != nullptr && pill->onClick)
                pill->onClick ();
        }
        if (env.text ("KOBU_DEMO_PATTERN").startsWithChar ('1'))
        {
            auto notes = demoFigure ();
            // A low note held for 8 beats, under the whole figure of 16 half-beat steps.
            notes.push_back ({ 0.0, 8.0, -12, 0.9f });
            m.editDock().getEditWindow ().loadNotes (std::move (notes));
        }
    }

    for (const auto& raw : splitItems (env.text ("KOBU_CARD_NOTES"), ','))
    {
        const auto item = raw.trim ();
        if (item.isEmpty ())
            continue;
        const auto f = splitItems (item, ':');
        // The item names a row of the shown screen. Item "2" on screen 1 becomes player 2 + kRows.
        const int player = juce::jlimit (0, 7, leadingInt (f[0])) + m.shownScreen () * MainComponent::kRows;
        const auto kind = f.size () > 1 ? f[1].trim () : juce::String ();
        // "kit" gets the drum pattern and the rest the figure. "wide" also gets a note two octaves
        // below zero, which stretches the pitch range.
        auto notes = kind.equalsIgnoreCase ("kit") ? demoDrums () : demoFigure ();
        if (kind.equalsIgnoreCase ("wide"))
            notes.push_back ({ 0.0, 8.0, -24, 0.9f });
        m.players ().setPlayerNotes (player, std::move (notes));
    }
}

void StartupHooks::fillsAndRollLoop (MainComponent& m, const Environment& env)
{
    for (const auto& item : splitItems (env.text ("KOBU_DEMO_FILL"), ','))
        m.players ().setPlayerFill (
            m.shownScreen () * MainComponent::kRows + juce::jlimit (0, 7, leadingInt (item)), demoFill ());

    if (const auto fill = env.text ("KOBU_ROLL_FILL"); fill.isNotEmpty ())
    {
        const auto f = splitItems (fill, ':');
        const int row = juce::jlimit (0, 7, leadingInt (f[0]));
        const int ms = f.size () > 1 ? juce::jlimit (0, 60000, leadingInt (f[1])) : 0;
        // Takes the component as an argument and copies the row, so the same lambda serves both
        // the direct call and the delayed one.
        auto show = [row] (MainComponent& main)
        {
            showEditWindowOn (main, row);
            main.editDock().getEditWindow ().showFill (true);
        };
        // "3" shows the fill at once, "3:1500" after 1.5 seconds.
        if (ms < 1)
            show (m);
        else
            after (m, ms, show);
    }

    // Up to four items: loop start, loop length, zoom, length scale. Fewer than two change
    // nothing.
    if (const auto loop = env.raw ("KOBU_ROLL_LOOP"); loop.has_value () && m.editDock().editWindowChannel () >= 0)
    {
        const auto items = splitItems (*loop, ',');
        if (items.size () >= 2)
        {
            // The window knows a row of the shown screen. The engine strip needs the screen offset
            // added, while stripRow takes the bare row.
            const int row = m.editDock().editWindowChannel ();
            auto& state = m.getRig ().engine.strip (m.shownScreen () * MainComponent::kRows + row);
            // Bars are stored as whole hundredths: "0.5,2" stores length 200 and start 50.
            // Rounding matters, as 100 * 0.29 falls just under 29 and a cast would give 28.
            state.seqLengthBarsX100.store ((int32_t)std::lround (100.0 * leadingDecimal (items[1])));
            state.loopStartBarsX100.store ((int32_t)std::lround (100.0 * leadingDecimal (items[0])));
            // The stores above bypass the controls, so the row and the window are updated by hand.
            m.stripRow (row).refresh ();
            m.editDock().getEditWindow ().tick ();
        }
        // Scaling comes before the zoom, so the zoom is set on the length that stays.
        if (items.size () >= 4)
            m.editDock().getEditWindow ().scaleLength (leadingDecimal (items[3]));
        if (items.size () >= 3)
            m.editDock().getEditWindow ().setZoom (leadingDecimal (items[2]));
    }

    if (const auto len = env.text ("KOBU_ROLL_LEN"); len.isNotEmpty () && m.editDock().editWindowChannel () >= 0)
    {
        const double x = leadingDecimal (len);
        // A negative value is passed as -1, whatever its size; otherwise hundredths of a bar, so
        // "1.5" gives 150.
        m.editDock().getEditWindow ().setRollLength (x < 0.0 ? -1 : (int)std::lround (100.0 * x));
    }
}

void StartupHooks::editTabs (MainComponent& m, const Environment& env)
{
    // Repeats the toggle up to 8 times: "3" toggles three times in a row.
    if (const auto tabs = env.text ("KOBU_EDITTAB"); tabs.isNotEmpty ())
        for (int i = 0, n = juce::jlimit (0, 8, leadingInt (tabs)); i < n; ++i)
            m.editDock().toggleEditWindowForSelected ();
}
