// The strip control hooks: modes, pitches, stretch switches, loop lengths, the
// rail, slicing and the row's views, and gestures replayed on the row's own
// widgets (rail taps, waveform taps and drags, note-card taps and drags,
// pitch-field drags, the name and gear pop-ups).

#include "hooks/StartupHooks.h"

#include "common/SharedRoutines.h"
#include "common/SyntheticMouse.h"
#include "players/StripLoading.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include <algorithm>
#include <cmath>

using namespace kobu::hooks;
using Gesturing = kobu::ui::StripComponent::Gesturing;

void StartupHooks::modesPitchesStretch (MainComponent& m, const Environment& env)
{
    const auto modes = splitItems (env.text ("KOBU_MODE"), ',');
    for (int i = 0; i < MainComponent::kRows && i < modes.size (); ++i)
    {
        const auto word = modes[i].trim ();
        const int mode = word.startsWith ("S") ? kobu::ModeOneShot
            : word.startsWith ("C")            ? kobu::ModeSlice
                                               : kobu::ModeLoop;
        auto& state = m.getRig ().engine.strip (i);
        state.mode.store (mode);
        const int seat = m.players ().records ()[(size_t)i].instrument;
        if (mode != kobu::ModeLoop)
            state.pitchMode.store (true);
        else if (seat >= 0)
            state.pitchMode.store (! kobu::ui::loading::loopKeepsTime (seat));
        m.players ().reconcileLoopKey (i);
    }

    const auto pitches = splitItems (env.text ("KOBU_PITCH"), ',');
    for (int i = 0; i < MainComponent::kRows && i < pitches.size (); ++i)
        m.getRig ().engine.strip (i).pitchSemitones.value.store ((float)leadingDecimal (pitches[i].trim ()));

    const auto stretch = splitItems (env.text ("KOBU_TS"), ',');
    for (int i = 0; i < MainComponent::kRows && i < stretch.size (); ++i)
        m.getRig ().engine.strip (i).pitchMode.store (leadingInt (stretch[i].trim ()) == 0);
}

void StartupHooks::menusBarsRail (MainComponent& m, const Environment& env)
{
    auto rowHook = [&] (const char* name, std::function<void (MainComponent&, int row)> act)
    {
        const auto value = env.text (name);
        if (value.isEmpty ())
            return;
        const int row = leadingInt (value);
        if (row >= 0 && row < MainComponent::kRows)
            after (m, 500, [row, act] (MainComponent& main) { act (main, row); });
    };
    rowHook ("KOBU_GEAR", [] (MainComponent& main, int row) { main.stripRow (row).showGearMenu (); });
    rowHook ("KOBU_META_SAVE", [] (MainComponent& main, int row) { main.stripRow (row).saveSampleMeta (); });
    if (const auto edit = env.text ("KOBU_META_EDIT"); edit.isNotEmpty ())
    {
        const int row = leadingInt (beforeFirst (edit, ':'));
        const auto rest = afterFirst (edit, ':');
        const auto genre
            = rest.startsWithIgnoreCase ("genre=") ? rest.substring (6).trim () : juce::String ();
        if (row >= 0 && row < MainComponent::kRows)
            after (
                m, 500, [row, genre] (MainComponent& main) { main.players ().editSampleMeta (row, genre); });
    }

    static constexpr int kBars[] = { 25, 50, 100, 200, 400, 800, -1, 0 };
    const auto bars = splitItems (env.text ("KOBU_BARS"), ',');
    for (int i = 0; i < MainComponent::kRows && i < bars.size (); ++i)
        m.getRig ().engine.strip (i).loopLengthBarsX100.store (
            kBars[juce::jlimit (0, 7, leadingInt (bars[i].trim ()))]);

    if (const auto rail = env.text ("KOBU_RAIL"); rail.isNotEmpty ())
    {
        const auto items = splitItems (rail, ',');
        float v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = k < items.size () ? juce::jlimit (0.0f, 1.0f, (float)leadingDecimal (items[k]))
                                     : (k < 4 ? 0.5f : 0.0f);
        const auto filter = kobu::ui::knobFilter (juce::jlimit (-1.0f, 1.0f, 2.0f * v[3] - 1.0f), 0.0f);
        for (int p = 0; p < MainComponent::kPlayers; ++p)
        {
            auto& s = m.getRig ().engine.strip (p);
            s.eqHighGainDb.value.store (kobu::ui::faderDb (v[0]));
            s.eqMidGainDb.value.store (kobu::ui::faderDb (v[1]));
            s.eqLowGainDb.value.store (kobu::ui::faderDb (v[2]));
            s.eqHpFreq.value.store (filter.hpFreq);
            s.eqLpFreq.value.store (filter.lpFreq);
            s.delaySend.value.store (v[4]);
            s.reverbSend.value.store (v[5]);
            s.drive.value.store (v[6]);
            s.sidechainAmount.value.store (v[7]);
        }
    }
}

void StartupHooks::railTaps (MainComponent& m, const Environment& env)
{
    const auto taps = splitItems (env.text ("KOBU_RAIL_TAP"), ',');
    if (taps.isEmpty ())
        return;
    post (m,
        [taps] (MainComponent& main)
        {
            for (const auto& item : taps)
            {
                const int knob = leadingInt (beforeFirst (item, ':'));
                const auto fraction = (float)leadingDecimal (afterFirst (item, ':'));
                if (knob < 0 || knob > 7)
                    continue;
                for (int r = 0; r < MainComponent::kRows; ++r)
                    main.stripRow (r).pressRailFader (knob, fraction);
            }
            for (int r = 0; r < MainComponent::kRows; ++r)
                main.stripRow (r).refresh ();
        });
}

void StartupHooks::rowViewsAndSlices (MainComponent& m, const Environment& env)
{
    if (const auto edit = env.text ("KOBU_EDIT"); edit.isNotEmpty ())
        for (int r = 0; r < MainComponent::kRows; ++r)
            m.stripRow (r).setEditRowOpen (edit.startsWithChar ('1'));
    if (const auto top = env.text ("KOBU_TOP_ROW"); top.isNotEmpty ())
        for (int r = 0; r < MainComponent::kRows; ++r)
            m.stripRow (r).setTopRowClosed (top.equalsIgnoreCase ("shut"));
    if (const auto snap = env.text ("KOBU_SNAP"); snap.isNotEmpty ())
    {
        const bool off = snap.trim ().equalsIgnoreCase ("off");
        const int division = off ? 0 : juce::jlimit (0, 5, leadingInt (snap));
        for (int r = 0; r < MainComponent::kRows; ++r)
            m.stripRow (r).showGrid (!off, division);
    }

    if (const auto slice = env.text ("KOBU_SLICE"); slice.isNotEmpty ())
    {
        const auto fields = splitItems (slice, ':');
        if (fields.size () >= 2)
        {
            const int row = juce::jlimit (0, 7, leadingInt (fields[0]));
            const int player = row + m.shownScreen () * MainComponent::kRows;
            auto& state = m.getRig ().engine.strip (player);
            state.mode.store (kobu::ModeSlice);
            state.linkSL.store (false);
            const auto type = fields[1].trim ().toLowerCase ();
            const bool data = fields.size () > 2;
            if (type == "man")
            {
                state.sliceType.store (0);
                if (data)
                {
                    std::vector<float> positions;
                    for (const auto& x : splitItems (fields[2], ';'))
                        positions.push_back (juce::jlimit (0.0f, 1.0f, (float)leadingDecimal (x)));
                    std::sort (positions.begin (), positions.end ());
                    m.players ().records ()[(size_t)player].manualSlices = std::move (positions);
                }
            }
            else if (type == "beat")
            {
                state.sliceType.store (1);
                if (data)
                    state.sliceGridDiv32.store (std::max (1, leadingInt (fields[2])));
            }
            else
            {
                state.sliceType.store (2);
                if (data)
                    state.transientAmount.store (
                        juce::jlimit (0.0f, 1.0f, (float)(leadingInt (fields[2]) - 1) / 99.0f));
            }
            m.players ().refreshSlices (player);
            m.stripRow (row).refresh ();
        }
    }

    if (const auto tap = env.text ("KOBU_SLICE_TAP"); tap.isNotEmpty ())
    {
        const auto fields = splitItems (tap, ':');
        if (fields.size () >= 2)
        {
            const int row = juce::jlimit (0, 7, leadingInt (fields[0]));
            const auto y = fields.size () > 2 ? (float)leadingDecimal (fields[2]) : 0.05f;
            const auto xs = splitItems (fields[1], ';');
            post (m,
                [row, y, xs] (MainComponent& main)
                {
                    for (const auto& x : xs)
                        main.stripRow (row).replayClick (
                            Gesturing::waveform, (float)leadingDecimal (x), y, 2);
                });
        }
    }

    const auto drags = splitItems (env.text ("KOBU_SLICE_DRAG"), ',');
    if (!drags.isEmpty ())
        post (m,
            [drags] (MainComponent& main)
            {
                for (const auto& item : drags)
                {
                    const auto f = splitItems (item, ':');
                    if (f.size () < 3)
                        continue;
                    const int row = juce::jlimit (0, 7, leadingInt (f[0]));
                    const auto y = f.size () > 3 ? (float)leadingDecimal (f[3]) : 0.5f;
                    main.stripRow (row).replayDrag (Gesturing::waveform, { (float)leadingDecimal (f[1]), y },
                        { (float)leadingDecimal (f[2]), y }, 0);
                }
            });
}

void StartupHooks::cardViews (MainComponent& m, const Environment& env)
{
    for (const auto& raw : splitItems (env.text ("KOBU_CARD_VIEW"), ','))
    {
        const auto item = raw.trim ();
        if (item.isEmpty ())
            continue;
        const int row = juce::jlimit (0, 7, leadingInt (beforeFirst (item, ':')));
        const bool hasView = item.containsChar (':');
        const bool roll = !hasView || afterFirst (item, ':').trim ().equalsIgnoreCase ("roll");
        m.stripRow (row).showRoll (roll);
    }
}

void StartupHooks::cardGestures (MainComponent& m, const Environment& env)
{
    const auto pitches = splitItems (env.text ("KOBU_CARD_PITCH"), ',');
    if (!pitches.isEmpty ())
        post (m,
            [pitches] (MainComponent& main)
            {
                for (const auto& item : pitches)
                {
                    const auto f = splitItems (item.trim (), ':');
                    if (f.size () < 2)
                        continue;
                    const int row = juce::jlimit (0, 7, leadingInt (f[0]));
                    main.stripRow (row).replayPitchDrag ((float)(leadingDecimal (f[1]) / 0.06));
                }
            });

    if (const auto tap = env.text ("KOBU_CARD_TAP"); tap.isNotEmpty ())
    {
        const auto f = splitItems (tap, ':');
        if (f.size () >= 3)
        {
            const int row = juce::jlimit (0, 7, leadingInt (f[0]));
            const auto x = (float)leadingDecimal (f[1]), y = (float)leadingDecimal (f[2]);
            const int clicks = f.size () > 3 ? std::max (1, leadingInt (f[3])) : 1;
            post (m,
                [row, x, y, clicks] (MainComponent& main)
                { main.stripRow (row).replayClick (Gesturing::roll, x, y, clicks); });
        }
    }

    if (const auto drag = env.text ("KOBU_CARD_DRAG"); drag.isNotEmpty ())
    {
        const auto f = splitItems (drag, ':');
        if (f.size () >= 5)
        {
            const int row = juce::jlimit (0, 7, leadingInt (f[0]));
            const juce::Point<float> from ((float)leadingDecimal (f[1]), (float)leadingDecimal (f[2]));
            const juce::Point<float> to ((float)leadingDecimal (f[3]), (float)leadingDecimal (f[4]));
            post (m,
                [row, from, to] (MainComponent& main)
                { main.stripRow (row).replayDrag (Gesturing::roll, from, to, 1); });
        }
    }
}

void StartupHooks::namePop (MainComponent& m, const Environment& env)
{
    if (const auto value = env.text ("KOBU_NAMEPOP"); value.isNotEmpty ())
    {
        auto& row = m.stripRow (juce::jlimit (0, 7, leadingInt (value)));
        if (row.sampleName ().isNotEmpty ())
            row.showNameCopy ();
    }
}

void StartupHooks::clickPlayer (MainComponent& m, const Environment& env)
{
    const auto value = env.text ("KOBU_CLICK_PLAYER");
    if (value.isEmpty ())
        return;
    auto& row = m.stripRow (juce::jlimit (0, 7, leadingInt (value)));
    auto& target = row.getNumChildComponents () > 0 ? *row.getChildComponent (0) : (juce::Component&)row;
    const juce::Point<float> at (4.0f, 4.0f);
    m.getWindowInput ().mouseDown (syntheticEvent (target, at, at, 1, false));
}
