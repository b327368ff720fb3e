// The main window's map targets, built off-screen on a rig with no audio
// thread: their order, the selected channel, learning, the MIDI pad window,
// pad lights through a fake output and the map ring drained by the tick.

#include "midi/MidiTesting.h"
#include "shell/MainComponentTesting.h"

#include "kobu/ui/MidiRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using kobu::ui::MapRegistry;
using kobu::ui::MidiMap;
using kobu::test::noteBinding;
using kobu::test::noteEvent;

/** A MIDI output a test reads back; no inputs. */
struct RecordingDevices : kobu::ui::MidiDevices
{
    // Holds a reference, not a copy, so the messages stay readable in the test's own vector after
    // the router has taken over the device.
    struct Output : kobu::ui::MidiDevices::Output
    {
        explicit Output (std::vector<juce::MidiMessage>& s)
            : sent (s)
        {
        }
        void sendNow (const juce::MidiMessage& m) override { sent.push_back (m); }
        // Scheduled buffers are dropped, so the tests count only what goes out through sendNow.
        void sendAt (const juce::MidiBuffer&, double, double) override { }
        std::vector<juce::MidiMessage>& sent;
    };
    std::vector<juce::MidiMessage>& sent;
    explicit RecordingDevices (std::vector<juce::MidiMessage>& s)
        : sent (s)
    {
    }
    juce::StringArray inputNames () override { return { "Pads" }; }
    juce::StringArray outputNames () override { return { "Out" }; }
    // Input "Pads" is listed but opens as null. The tests feed events straight into the router or
    // the main component instead.
    std::unique_ptr<kobu::ui::MidiDevices::Input> openInput (
        const juce::String&, juce::MidiInputCallback&) override
    {
        return nullptr;
    }
    std::unique_ptr<kobu::ui::MidiDevices::Output> openOutput (const juce::String& name) override
    {
        // Any name but "Out" yields null, which stands for an output that did not open.
        return name == "Out" ? std::make_unique<Output> (sent) : nullptr;
    }
};

// The map belongs to the rig and the registry to the main component. A binding made through map ()
// therefore takes effect when an event is applied through main, with no further wiring in the
// test.
class MainMidiTest : public kobu::test::MainComponentFixture
{
protected:
    MapRegistry& registry () { return main->midi ().mapRegistry (); }
    MidiMap& map () { return rig.midiMap; }

    // Position in registration order, which the order tests compare. A missing id records a
    // failure but does not stop the test: the result is then the number of targets, one past the
    // last valid position.
    size_t indexOf (const std::string& id)
    {
        const auto& t = registry ().targets ();
        const auto it = std::find_if (t.begin (), t.end (), [&] (const auto& x) { return x.id == id; });
        EXPECT_NE (it, t.end ()) << id;
        return (size_t)(it - t.begin ());
    }

    /** A grid of rows x cols empty cells. */
    void gridOf (int rows, int cols)
    {
        // The three vectors are set directly and must agree: 3 rows by 10 columns need 30 cells.
        // The pad window is not told, so a test that looks at the panel calls clampPadWindow
        // afterwards.
        auto& g = main->getSceneGrid ();
        g.rows.assign ((size_t)rows, {});
        g.cols.assign ((size_t)cols, {});
        g.cells.assign ((size_t)(rows * cols), {});
    }

    // Sends 1.0, above the 0.5 at which switches turn on, and no release after it. A toggle such
    // as "mod.shift" therefore stays on until it is set below 0.5.
    void press (const std::string& id) { registry ().set (id, 1.0f); }

    /** Runs the timer until the fifth-tick count grows by one. */
    void slowTick ()
    {
        // Waits on the counter rather than on a fixed number of calls, so it works from any phase
        // of the timer. It would not return if the timer stopped advancing the count.
        const int before = main->midi ().ledBlinkCount ();
        while (main->midi ().ledBlinkCount () == before)
            main->timerCallback ();
    }
};

// --- registration ------------------------------------------------------------------------------

TEST_F (MainMidiTest, TargetsFollowTheMainWindowsOrder)
{
    const auto& t = registry ().targets ();
    ASSERT_FALSE (t.empty ());
    EXPECT_EQ (t.front ().id, "t.play"); // the master bar first
    EXPECT_EQ (t.back ().id, "mod.shift");
    EXPECT_EQ (t.back ().label, "SHIFT");
    EXPECT_EQ (t.back ().group, "MODIFIERS");

    // Each milestone must come before the next one, which fixes the order of the whole chain while
    // leaving other targets free to sit between them. "s7.pad8play" precedes "sel.pad1prev"
    // because the twins are added only after all the rows have registered.
    const std::vector<std::string> milestones { "t.play", "t.createsettings", "t.create", "s0.pad1prev", "s7.pad8play",
        "sel.pad1prev", "focus.1", "focus.8", "win.edit", "p1.pan", "p24.solo", "sel.syn.o1.shape",
        "sel.syn.o2.shape.all", "g.pad.0.0", "g.pad.0.7", "g.pad.1.0", "g.pad.7.7", "g.up", "g.down",
        "g.left", "g.right", "t.hold", "t.fill", "mod.shift" };
    for (size_t i = 1; i < milestones.size (); ++i)
        EXPECT_LT (indexOf (milestones[i - 1]), indexOf (milestones[i])) << milestones[i];

    // Row and pad ids count from 0 and their labels from 1, so "s3." belongs to position 4 and
    // "g.pad.2.5" reads 3-6. The "focus." ids already count from 1.
    EXPECT_EQ (registry ().find ("s3.pad2level")->group, "SCREEN POSITION 4");
    EXPECT_EQ (registry ().find ("focus.3")->label, "SELECT CHANNEL 3");
    EXPECT_EQ (registry ().find ("win.edit")->label, "EDIT WINDOW");
    EXPECT_EQ (registry ().find ("g.pad.2.5")->label, "PAD 3-6");
    EXPECT_EQ (registry ().find ("g.pad.2.5")->kind, MapRegistry::Kind::Press);
    EXPECT_EQ (registry ().find ("g.up")->label, "GRID UP");
    for (const auto* id : { "focus.1", "win.edit", "mod.shift" })
        EXPECT_EQ (registry ().find (id)->kind, MapRegistry::Kind::Toggle) << id;
    // These targets are registered without a widget, so there must be no component attached to
    // them.
    for (const auto& x : t)
        if (x.id.rfind ("g.", 0) == 0 || x.id.rfind ("focus.", 0) == 0 || x.id == "win.edit"
            || x.id == "mod.shift")
        {
            EXPECT_EQ (x.widget, nullptr) << x.id;
        }

    // One "sel." twin per "s0." target, same label and kind, no widget, in that order.
    std::vector<std::string> rowZero, twins;
    for (const auto& x : t)
    {
        if (x.id.rfind ("s0.", 0) == 0)
        {
            rowZero.push_back (x.id.substr (3));
            const auto* twin = registry ().find ("sel." + x.id.substr (3));
            ASSERT_NE (twin, nullptr) << x.id;
            EXPECT_EQ (twin->label, x.label);
            EXPECT_EQ (twin->kind, x.kind);
            EXPECT_EQ (twin->group, "SELECTED CHANNEL");
            EXPECT_EQ (twin->widget, nullptr);
        }
        // The "sel.syn." targets are left out because the edit window's synth pages register them;
        // they are not copies of row 0.
        if (x.id.rfind ("sel.", 0) == 0 && x.id.rfind ("sel.syn.", 0) != 0)
            twins.push_back (x.id.substr (4));
    }
    EXPECT_FALSE (rowZero.empty ());
    // Comparing whole vectors checks count and order at once: an extra, lost or moved twin fails
    // here.
    EXPECT_EQ (twins, rowZero);

    // Every id once.
    std::set<std::string> ids;
    // insert gives false in second when the id is already in the set, so a repeated id is named in
    // the failure.
    for (const auto& x : t)
        EXPECT_TRUE (ids.insert (x.id).second) << x.id;
}

TEST_F (MainMidiTest, EachRowRegistersItsTrackFacesPadsAndDeckControls)
{
    // After the row's kit and synth face targets, before the next row's.
    for (const auto* suffix : { "cue1", "cue8", "quant", "deckloop", "jumpfwd", "cue" })
    {
        const auto id = std::string ("s2.") + suffix;
        const auto* target = registry ().find (id);
        ASSERT_NE (target, nullptr) << id;
        EXPECT_EQ (target->group, "SCREEN POSITION 3") << id;
        EXPECT_NE (target->widget, nullptr) << id;
        // Together with the next line this brackets the id: after row 2's "macro1" and before the
        // first pad target of row 3.
        EXPECT_LT (indexOf ("s2.macro1"), indexOf (id));
        EXPECT_LT (indexOf (id), indexOf ("s3.pad1prev"));
        EXPECT_NE (registry ().find (std::string ("sel.") + suffix), nullptr) << "row 0's twin of " << suffix;
    }
    EXPECT_EQ (registry ().find ("s2.cue1")->label, "CUE 1");
    EXPECT_EQ (registry ().find ("s2.cue1")->kind, MapRegistry::Kind::Press);
    // Compares addresses, so the target must point at this very pad of row 2, not merely at one
    // that looks alike. CUE 1 is pad 0.
    EXPECT_EQ (registry ().find ("s2.cue1")->widget, &main->stripRow (2).trackFaceView ().pad (0));
    EXPECT_EQ (registry ().find ("s2.cue")->kind, MapRegistry::Kind::Toggle) << "held while on";
}

TEST_F (MainMidiTest, EachRowsVolumeIsMappedPerPositionAndOnTheSelectedRow)
{
    const auto* vol = registry ().find ("s3.vol");
    ASSERT_NE (vol, nullptr);
    EXPECT_EQ (vol->group, "SCREEN POSITION 4");
    EXPECT_EQ (vol->widget, &main->stripRow (3).volume ());
    EXPECT_LT (indexOf ("s3.vol"), indexOf ("s3.bpm")) << "the rail, then the control row";
    EXPECT_LT (indexOf ("s3.release"), indexOf ("s3.macro1")) << "then the faces";
    EXPECT_LT (indexOf ("s3.cue"), indexOf ("s3.stem"));
    EXPECT_LT (indexOf ("s3.end"), indexOf ("s4.vol"));

    main->setScreenPosition (5);
    // Map values run from 0 to 1, but the player stores volume on another scale: 0.5 here becomes
    // 0.75 on strip 5, and reading the target converts it back to 0.5. The twin and "s5.vol" read
    // the same control, so they must agree.
    registry ().set ("sel.vol", 0.5f);
    EXPECT_FLOAT_EQ (rig.engine.strip (5).volume.value.load (), 0.75f);
    EXPECT_FLOAT_EQ (registry ().value ("sel.vol"), 0.5f);
    EXPECT_FLOAT_EQ (registry ().value ("s5.vol"), 0.5f);
    EXPECT_NE (rig.engine.strip (0).volume.value.load (), 0.75f) << "row 0 is left alone";
}

TEST_F (MainMidiTest, MixerTargetsActOnThePlayers)
{
    int mixer = 0;
    for (const auto& x : registry ().targets ())
        mixer += x.group == "MIXER" ? 1 : 0;
    EXPECT_EQ (mixer, 72);
    auto& ps = rig.engine.strip (4);
    // Player ids count from 1 and strips from 0, so "p5." acts on strip (4).
    EXPECT_EQ (registry ().find ("p5.pan")->label, "PLAYER 5 PAN");
    EXPECT_FLOAT_EQ (registry ().value ("p5.pan"), 0.5f);
    // Pan is centred in the middle of the map range: 0.5 is stored as 0.0, and 1.0 as the far end.
    registry ().set ("p5.pan", 0.5f);
    EXPECT_FLOAT_EQ (ps.pan.value.load (), 0.0f);
    registry ().set ("p5.pan", 1.0f);
    EXPECT_FLOAT_EQ (registry ().value ("p5.pan"), 1.0f);
    // The switch point is 0.5 itself: 0.5 mutes and 0.49 unmutes.
    registry ().set ("p5.mute", 0.5f);
    EXPECT_TRUE (ps.mute.load ());
    registry ().set ("p5.mute", 0.49f);
    EXPECT_FALSE (ps.mute.load ());
    registry ().set ("p5.solo", 1.0f);
    EXPECT_TRUE (ps.solo.load ());
    EXPECT_EQ (registry ().value ("p5.solo"), 1.0f);
}

TEST_F (MainMidiTest, ChordTargetsStepTheProgressionAndKeepTheirPlacesWhenRegisteredAgain)
{
    auto& screen = main->getMasterBar ().chordScreen ();
    struct Row
    {
        const char* id;
        const char* label;
        const char* group;
        const juce::Component* widget;
    };
    // The expected run of chord targets, in registration order. The two older ids still work but
    // have no widget, while the newer ones point at the arrows' hit areas on the chord screen.
    const Row rows[] = {
        { "t.mcpprev", "PREVIOUS PROGRESSION", "TRANSPORT", &screen.hits[0] },
        { "t.mcpnext", "NEXT PROGRESSION", "TRANSPORT", &screen.hits[1] },
        { "t.optionprev", "PREVIOUS OPTION", "TRANSPORT", &screen.hits[2] },
        { "t.optionnext", "NEXT OPTION", "TRANSPORT", &screen.hits[3] },
        { "chords.simpler", "PREVIOUS PROGRESSION (old)", "CHORDS", nullptr },
        { "chords.complex", "NEXT PROGRESSION (old)", "CHORDS", nullptr },
    };
    const size_t first = indexOf ("t.mcpprev");
    EXPECT_LT (indexOf ("p24.keyshift"), first);
    EXPECT_LT (indexOf ("chords.complex"), indexOf ("sel.syn.o1.shape"));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        // Indexing from the first entry demands that the targets be adjacent, not just in the
        // right order.
        const auto& t = registry ().targets ()[first + i];
        EXPECT_EQ (t.id, rows[i].id);
        EXPECT_EQ (t.label, rows[i].label);
        EXPECT_EQ (t.group, rows[i].group);
        EXPECT_EQ (t.kind, MapRegistry::Kind::Press);
        EXPECT_EQ (t.widget, rows[i].widget) << t.id;
    }

    // Registered again, as when the options change: same places, no new ids.
    const auto count = registry ().targets ().size ();
    // Registering an id again must replace the target in place. If it were appended, the count
    // would grow and the positions compared below would shift.
    main->registerChordTargets ();
    EXPECT_EQ (registry ().targets ().size (), count);
    EXPECT_EQ (indexOf ("t.mcpprev"), first);
    EXPECT_EQ (indexOf ("chords.complex"), first + 5);

    // One option: the arrows do nothing.
    kobu::SessionData::Mcp mcp;
    // The list is handed over inside the loop while it holds only ONE. TWO and THREE join the
    // local list afterwards and reach the window with the second setProgressionOptions call.
    for (const char* name : { "ONE", "TWO", "THREE" })
    {
        kobu::SessionData::McpOption o;
        o.id = name;
        o.name = name;
        mcp.options.push_back (o);
        if (mcp.options.size () == 1)
            main->songOptions().setProgressionOptions (mcp, "test");
    }
    press ("t.mcpnext");
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 0);

    main->songOptions().setProgressionOptions (mcp, "test");
    // Marked after the options are set, so the line count further down covers only what the
    // presses write.
    kobu::test::LogMark mark;
    press ("t.mcpnext");
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 1);
    EXPECT_TRUE (mark.has ("mcp: option 2 of 3 (the > arrow) -- TWO -- -- at once")) << mark.lines ().joinIntoString ("|");
    registry ().set ("t.mcpnext", 0.4f); // below a press
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 1);
    press ("chords.complex");
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 2);
    press ("t.mcpnext"); // the end of the list
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 2);
    // Two lines for the two real steps, 0 to 1 and 1 to 2. Neither the value of 0.4 nor the press
    // at the end of the list may log anything.
    EXPECT_EQ (mark.lines ().size (), 2);
    // The old and new ids step the same choice: from 2, "chords.simpler" goes to 1 and "t.mcpprev"
    // to 0. One more press back stays at 0 and does not wrap.
    press ("chords.simpler");
    press ("t.mcpprev");
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 0);
    EXPECT_TRUE (mark.has ("mcp: option 1 of 3 (the < arrow) -- ONE -- -- at once"));
    press ("t.mcpprev");
    EXPECT_EQ (main->projectBlocks ().mcp.chosen, 0);
}

// --- the selected channel ------------------------------------------------------------------------

TEST_F (MainMidiTest, SelectedTwinsFollowTheSelectedChannel)
{
    // With jump the first controller value applies at once. With pickup the control would first
    // have to meet the current value, and a single event might move nothing.
    map ().takeover = MidiMap::Takeover::jump;
    MidiMap::Binding b;
    b.type = MidiMap::Type::cc;
    b.number = 7;
    map ().bind (b, "sel.pad2level");

    main->setScreenPosition (3);
    MidiMap::Event e;
    e.number = 7;
    e.value = 127;
    main->midi ().applyMapEvent (e);
    EXPECT_FLOAT_EQ (registry ().value ("s3.pad2level"), 1.0f);
    // Neither row has been touched, so both must still hold the same starting value.
    EXPECT_FLOAT_EQ (registry ().value ("s5.pad2level"), registry ().value ("s0.pad2level"));
    EXPECT_FLOAT_EQ (registry ().value ("sel.pad2level"), 1.0f);

    e.value = 0;
    // The twin builds its target id from the selected row at the moment it is set. The same
    // binding now writes to "s5.pad2level", and row 3 keeps the 1.0 it was given before.
    main->setScreenPosition (5);
    main->midi ().applyMapEvent (e);
    EXPECT_FLOAT_EQ (registry ().value ("s5.pad2level"), 0.0f);
    EXPECT_FLOAT_EQ (registry ().value ("s3.pad2level"), 1.0f);
}

TEST_F (MainMidiTest, ChangingTheChannelReleasesKeysRoutesThemAndAsksForPickup)
{
    MidiMap::Binding b;
    b.type = MidiMap::Type::cc;
    b.number = 9;
    map ().bind (b, "sel.pad1level");
    // Set by hand, as if the controller had already picked up the value, so that clearing it on
    // the channel change can be seen.
    map ().bindings.back ().caught = true;

    main->keys().pianoKeyDown (60, 0, 0.8f);
    ASSERT_TRUE (main->keys().anyPianoKeyHeld ());
    // Held keys are released before the row changes, so their releases belong to the old channel.
    main->setScreenPosition (5);
    EXPECT_FALSE (main->keys().anyPianoKeyHeld ());
    EXPECT_EQ (main->selectedRow (), 5);
    // The player index is screen * 8 + row, here 0 * 8 + 5 = 5. The log line counts from 1 and
    // says player 6.
    EXPECT_EQ (rig.midiRouter.keyboardPlayerIndex (), 5);
    EXPECT_TRUE (logHas ("midi in: keys play player 6 (screen position 6)"));
    EXPECT_FALSE (map ().bindings.back ().caught) << "pickup again";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).isSelected (), i == 5);

    // Changing the screen alone also moves the keys: 1 * 8 + 5 = 13, with row 5 still selected.
    main->setScreen (1);
    EXPECT_EQ (rig.midiRouter.keyboardPlayerIndex (), 13);
    main->setScreen (0);

    // Rows outside 0..7 are taken as the nearest end: 9 selects row 7 and -2 selects row 0.
    main->setScreenPosition (9);
    EXPECT_EQ (main->selectedRow (), 7);
    main->setScreenPosition (-2);
    EXPECT_EQ (main->selectedRow (), 0);
}

TEST_F (MainMidiTest, FocusAndEditWindowTargets)
{
    press ("focus.4");
    EXPECT_EQ (main->selectedRow (), 3);
    EXPECT_EQ (registry ().value ("focus.4"), 1.0f);
    EXPECT_EQ (registry ().value ("focus.1"), 0.0f);
    // A "focus." target acts only at 0.5 or above. Switching one off, as a toggling controller
    // does, must not change the selection.
    registry ().set ("focus.2", 0.0f); // off does nothing
    EXPECT_EQ (main->selectedRow (), 3);

    EXPECT_EQ (registry ().value ("win.edit"), 0.0f);
    press ("win.edit");
    EXPECT_EQ (main->editDock().editWindowChannel (), 3);
    EXPECT_TRUE (main->editDock().getEditWindow ().isVisible ());
    EXPECT_EQ (main->editDock().getEditWindow ().getPlayer (), &rig.engine.strip (3));
    EXPECT_EQ (registry ().value ("win.edit"), 1.0f);
    // The target compares the wanted state with the open one and toggles only when they differ.
    // Without that check a second "on" would close the window.
    press ("win.edit"); // already open: nothing
    EXPECT_EQ (main->editDock().editWindowChannel (), 3);

    // Selecting another channel moves the open window.
    press ("focus.7");
    EXPECT_EQ (main->editDock().editWindowChannel (), 6);
    EXPECT_EQ (main->editDock().getEditWindow ().getPlayer (), &rig.engine.strip (6));

    // Below 0.5 asks for a closed window. The edit channel then goes back to -1, the value that
    // means none is open.
    registry ().set ("win.edit", 0.0f);
    EXPECT_EQ (main->editDock().editWindowChannel (), -1);
    EXPECT_FALSE (main->editDock().getEditWindow ().isVisible ());
}

TEST_F (MainMidiTest, SynthTargetsDriveTheSelectedChannelsPlayer)
{
    main->setScreen (2);
    main->setScreenPosition (4);
    registry ().set ("sel.syn.flt.reso", 1.0f);
    // Screen 2 and row 4 give player 2 * 8 + 4 = 20. The synth pages ask selectedPlayer () for
    // their player, so these targets follow the screen as well as the row.
    EXPECT_FLOAT_EQ (rig.engine.strip (20).synth.values[kobu::synth::param::fltReso].value.load (), 1.0f);
    EXPECT_EQ (main->midi ().selectedPlayer (), &rig.engine.strip (20));
}

// --- learning and MIDI MAP mode ----------------------------------------------------------------------

TEST_F (MainMidiTest, LearningShiftOrACueMakesItsBindingMomentary)
{
    // Starts each binding as a toggle, so a later change to momentary can only come from the
    // learn.
    const auto toggled = [] (int number)
    {
        auto b = noteBinding (number);
        b.press = MidiMap::Press::toggle;
        return b;
    };
    map ().bind (toggled (50), "s1.deck.cue");
    // Exactly four characters long. A CUE target needs something before ".cue", so this binding
    // must keep its toggle.
    map ().bind (toggled (51), ".cue");
    map ().bind (toggled (52), "s1.pad1mute");

    main->midi ().beginMapLearn ("mod.shift");
    EXPECT_EQ (main->getMapOverlay ().learnTarget (), "mod.shift");
    // The first event after beginMapLearn makes the binding and ends the learn. applyMapEvent then
    // returns before it applies any action, which is why SHIFT is still off.
    main->midi ().applyMapEvent (noteEvent (40, true));
    EXPECT_FALSE (map ().learning);
    EXPECT_FALSE (main->midi ().isShiftHeld ()) << "the learning event moves nothing";
    EXPECT_EQ (main->getMapOverlay ().learnTarget (), "");

    const auto pressOf = [&] (const std::string& id)
    {
        for (const auto& b : map ().bindings)
            if (b.target == id)
                return b.press;
        ADD_FAILURE () << id;
        return MidiMap::Press::toggle;
    };
    EXPECT_EQ (pressOf ("mod.shift"), MidiMap::Press::momentary);
    // Never learnt here, yet changed: finishing any learn goes through all bindings and makes
    // every SHIFT and deck CUE momentary, not just the new one.
    EXPECT_EQ (pressOf ("s1.deck.cue"), MidiMap::Press::momentary);
    EXPECT_EQ (pressOf (".cue"), MidiMap::Press::toggle);
    EXPECT_EQ (pressOf ("s1.pad1mute"), MidiMap::Press::toggle);
    EXPECT_TRUE (juce::File (MidiMap::settingsFile ()).existsAsFile ());

    // Held, not switched.
    main->midi ().applyMapEvent (noteEvent (40, true));
    EXPECT_TRUE (main->midi ().isShiftHeld ());
    main->midi ().applyMapEvent (noteEvent (40, false));
    EXPECT_FALSE (main->midi ().isShiftHeld ());

    // An empty id starts no learn.
    main->midi ().beginMapLearn ("");
    EXPECT_FALSE (map ().learning);
}

TEST_F (MainMidiTest, ALearnInMapModeAndLeavingWriteTheMapTwice)
{
    const juce::File file (MidiMap::settingsFile ());
    main->midi ().setMapMode (true);
    EXPECT_TRUE (main->getMapOverlay ().isActive ());
    main->midi ().beginMapLearn ("p2.mute");
    main->midi ().applyMapEvent (noteEvent (41, true));
    ASSERT_TRUE (file.existsAsFile ()) << "written by the learn";
    // Removes the file written by the learn. If it exists again later, leaving map mode must have
    // saved a second time.
    ASSERT_TRUE (file.deleteFile ());
    main->midi ().setMapMode (false);
    EXPECT_TRUE (file.existsAsFile ()) << "written again on leaving";
    EXPECT_FALSE (main->getMapOverlay ().isActive ());

    // Leaving cancels a pending learn.
    main->midi ().setMapMode (true);
    // No event follows, so this learn is still waiting when map mode ends. Otherwise the next
    // controller touched would be bound unexpectedly.
    main->midi ().beginMapLearn ("p3.mute");
    main->midi ().setMapMode (false);
    EXPECT_FALSE (map ().learning);
    EXPECT_EQ (main->getMapOverlay ().learnTarget (), "");
}

// --- the pad window ------------------------------------------------------------------------------------

TEST_F (MainMidiTest, PadWindowStaysInsideTheGrid)
{
    gridOf (3, 10);
    // The panel shows a window only while some binding targets a "g.pad." id, so one has to exist
    // before the clamp.
    map ().bind (noteBinding (36), "g.pad.0.0");
    main->midi ().clampPadWindow ();
    auto* panel = main->getScenesPanel ();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->padWindow (), (kobu::ui::PadWindow { 0, 0, 4, 4 }));

    // The grid has 3 rows and the window 4, so the largest row offset is max (0, 3 - 4) = 0 and
    // moving down has no effect.
    press ("g.down");
    EXPECT_EQ (main->midi ().padRowOffset (), 0);
    // 10 columns less the 4 shown leave 6 as the largest offset. Six presses reach it and the
    // seventh is ignored.
    for (int i = 0; i < 6; ++i)
        press ("g.right");
    EXPECT_EQ (main->midi ().padColOffset (), 6);
    press ("g.right");
    EXPECT_EQ (main->midi ().padColOffset (), 6);
    EXPECT_EQ (panel->padWindow (), (kobu::ui::PadWindow { 0, 6, 4, 4 }));
    press ("g.left");
    EXPECT_EQ (main->midi ().padColOffset (), 5);
    press ("g.up");
    EXPECT_EQ (main->midi ().padRowOffset (), 0);

    // Without a pad binding the panel shows no window, whatever the offsets.
    map ().unmap ("g.pad.0.0");
    main->midi ().clampPadWindow ();
    EXPECT_EQ (panel->padWindow (), kobu::ui::PadWindow {});
    // The offset survives because clampPadWindow returns before it touches the offsets when no pad
    // is bound. The window will reappear where it was once a pad is bound again.
    EXPECT_EQ (main->midi ().padColOffset (), 5);
}

TEST_F (MainMidiTest, PadPressesSnapEmptyCellsAndLaunchFilledOnes)
{
    gridOf (3, 10);
    auto& grid = main->getSceneGrid ();

    // With both offsets at 0 the pad asks for cell (5, 0). A grid of 3 rows has no such cell, so
    // the press neither snaps nor launches.
    press ("g.pad.5.0"); // row 5 lies outside the grid
    EXPECT_EQ (main->scenes().launchState ().armedRow, -1);
    for (const auto& c : grid.cells)
        EXPECT_FALSE (c.used);

    press ("g.pad.1.2");
    EXPECT_TRUE (grid.cell (1, 2)->used) << "an empty cell takes the moment";
    EXPECT_EQ (main->scenes().launchState ().armedRow, -1);

    // The same pad does something else now: the first press filled the cell, so this one arms it
    // for launch.
    press ("g.pad.1.2");
    EXPECT_EQ (main->scenes().launchState ().armedRow, 1);
    EXPECT_EQ (main->scenes().launchState ().armedCol, 2);
    EXPECT_EQ (main->scenes().launchState ().armedScope, kobu::ScopeWholeMoment);

    // SHIFT stays on after this call, and it is read at the moment of the pad press to choose the
    // narrower scope.
    registry ().set ("mod.shift", 1.0f);
    press ("g.pad.1.2");
    EXPECT_EQ (main->scenes().launchState ().armedScope, kobu::ScopePlayersOnly);
}

TEST_F (MainMidiTest, PadLightsGoOutOnceThroughTheRouter)
{
    std::vector<juce::MidiMessage> sent;
    rig.midiRouter.useDevices (std::make_unique<RecordingDevices> (sent));
    rig.midiRouter.openOutput ("Out");
    ASSERT_TRUE (rig.midiRouter.isOutputOpen ());
    // A binding with channel 0 is lit on channel 1, and one with channel 2 on channel 2. The
    // bindings cover both cases.
    map ().bind (noteBinding (36, 0), "g.pad.0.0");
    map ().bind (noteBinding (37, 2), "g.pad.0.1");
    map ().bind (noteBinding (38, 0), "g.pad.0.2");
    auto& grid = main->getSceneGrid ();
    grid.cell (0, 1)->used = true; // armed
    grid.cell (0, 2)->used = true; // holds a snapshot
    main->scenes().launchState ().playingRow = 0;
    main->scenes().launchState ().playingCol = 0;
    main->scenes().launchState ().armedRow = 0;
    main->scenes().launchState ().armedCol = 1;

    // Filters by note number and keeps the order of sending, so each pad's messages can be counted
    // on their own.
    const auto sentTo = [&] (int number)
    {
        std::vector<juce::MidiMessage> out;
        for (const auto& m : sent)
            if (m.getNoteNumber () == number)
                out.push_back (m);
        return out;
    };

    slowTick ();
    const auto first = sentTo (36);
    ASSERT_EQ (first.size (), 1u);
    const auto& m = first[0];
    // 0x90 is a note-on for channel 1, 0x24 is note 36 and 0x7F is velocity 127, the full light of
    // the playing cell.
    EXPECT_EQ (m.getRawData ()[0], 0x90);
    EXPECT_EQ (m.getRawData ()[1], 0x24);
    EXPECT_EQ (m.getRawData ()[2], 0x7F);
    ASSERT_EQ (sentTo (38).size (), 1u);
    // Filled but neither armed nor playing, so the pad gets the dim light of 40.
    EXPECT_EQ (sentTo (38)[0].getVelocity (), 40);
    EXPECT_EQ (main->midi ().padLeds ()[2], 40);

    // The armed pad blinks: 127 while (blink / 12) is even, else 0.
    const auto armed = [&] { return main->midi ().padLeds ()[1]; };
    // Stops on the last lit count of a cycle of 24: 11 / 12 = 0 is even, so 127. The next slow
    // tick gives 12 / 12 = 1, odd, so 0.
    while (main->midi ().ledBlinkCount () % 24 != 11)
        slowTick ();
    EXPECT_EQ (armed (), 127);
    slowTick ();
    EXPECT_EQ (armed (), 0);
    const auto blinks = sentTo (37);
    ASSERT_FALSE (blinks.empty ());
    EXPECT_EQ (blinks.back ().getChannel (), 2);
    // isNoteOff also accepts a note-on with velocity 0 by default, so either form of switching the
    // light off passes.
    EXPECT_TRUE (blinks.back ().isNoteOff ());
    // A light goes out only when it differs from the one stored for that pad. Many ticks have
    // passed and the playing pad has stayed at 127.
    EXPECT_EQ (sentTo (36).size (), 1u) << "nothing more while the state holds";

    // With no output open the stored light still follows.
    rig.midiRouter.openOutput ({});
    ASSERT_FALSE (rig.midiRouter.isOutputOpen ());
    const auto before = sent.size ();
    // With nothing playing, cell (0, 0) is merely empty and its light becomes 0. The stored light
    // is updated before the output is checked, so it changes although nothing is sent.
    main->scenes().launchState ().playingRow = -1;
    slowTick ();
    EXPECT_EQ (main->midi ().padLeds ()[0], 0);
    EXPECT_EQ (sent.size (), before);
}

// --- the ring -------------------------------------------------------------------------------------------

TEST_F (MainMidiTest, ATickAppliesEveryQueuedEventOldestFirst)
{
    std::vector<float> seen;
    // A target that only records what it is given, so the order and the values of the applied
    // events can be read back exactly.
    registry ().add (
        "test.record", "RECORD", "TEST", MapRegistry::Kind::Continuous, [&] (float v) { seen.push_back (v); },
        [] { return 0.0f; }, nullptr);
    map ().takeover = MidiMap::Takeover::jump;
    MidiMap::Binding b;
    b.type = MidiMap::Type::cc;
    b.number = 3;
    map ().bind (b, "test.record");

    std::vector<float> expected;
    for (int i = 0; i < 255; ++i)
    {
        MidiMap::Event e;
        e.number = 3;
        // Steps of 7 wrapped at 128 make neighbouring values differ, for example 126 at i = 18 and
        // 5 at i = 19. A lost or swapped event would show in the comparison.
        e.value = (i * 7) % 128;
        rig.midiRouter.pushMapEvent (e);
        // Controller values 0..127 reach the target as 0..1, hence the division by 127.
        expected.push_back ((float)e.value / 127.0f);
    }
    // A single tick must empty the whole queue, not take one event per tick. The failed pop at the
    // end confirms that nothing is left.
    main->timerCallback ();
    ASSERT_EQ (seen.size (), expected.size ());
    for (size_t i = 0; i < seen.size (); ++i)
        EXPECT_NEAR (seen[i], expected[i], 1e-6f) << i;
    kobu::ui::MidiMap::Event left;
    EXPECT_FALSE (rig.midiRouter.popMapEvent (left));
}

TEST_F (MainMidiTest, AControllerMessageReachesItsTargetOnTheNextTick)
{
    map ().takeover = MidiMap::Takeover::jump;
    MidiMap::Binding b;
    b.type = MidiMap::Type::cc;
    b.number = 20;
    map ().bind (b, "p7.pan");
    rig.midiRouter.setMap (&map ());
    // Takes the full path of a real message: the router matches it to the map and queues it, and
    // the tick then applies it. Value 127 becomes 1.0, the far end of the pan of player 7, which
    // is strip (6).
    rig.midiRouter.handleFromDevice (0, juce::MidiMessage::controllerEvent (1, 20, 127));
    main->timerCallback ();
    EXPECT_FLOAT_EQ (rig.engine.strip (6).pan.value.load (), 1.0f);
}
} // namespace

TEST_F (MainMidiTest, AKeysPlayerChangeReleasesTheHeldKeysOnTheOldPlayerAndEchoesThemOnlyThroughAnOpenThru)
{
    std::vector<juce::MidiMessage> sent;
    rig.midiRouter.useDevices (std::make_unique<RecordingDevices> (sent));
    struct Case
    {
        const char* what;
        bool thru, output;
        int echoed;
    };
    // Echoes need both thru and an open output. The first case has both and expects two note-offs;
    // each of the others lacks one and expects none.
    for (const auto& c : { Case { "thru and an output", true, true, 2 }, Case { "thru off", false, true, 0 },
             Case { "no output", true, false, 0 } })
    {
        SCOPED_TRACE (c.what);
        rig.midiRouter.openOutput (c.output ? "Out" : "");
        rig.midiRouter.setEchoNotes (c.thru);
        main->setScreen (1);
        main->setScreenPosition (0);
        // Screen 1 and row 0 make player 1 * 8 + 0 = 8, the one that must later receive the
        // releases.
        ASSERT_EQ (rig.midiRouter.keyboardPlayerIndex (), 8);
        rig.midiRouter.keyNoteOn (0, 0.8f);
        rig.midiRouter.keyNoteOn (7, 0.8f);
        // Empties the old player's queue of what the two note-ons put there. Clearing sent does
        // the same for their echoes, so only the effect of the channel change is examined.
        for (kobu::StripCommand cmd; rig.engine.strip (8).commands.tryPop (cmd);)
        {
        }
        sent.clear ();

        kobu::test::LogMark log;
        // Moves the keys from player 8 to 1 * 8 + 3 = 11, which the log reports as player 12.
        main->setScreenPosition (3);
        std::vector<float> offs;
        for (kobu::StripCommand cmd; rig.engine.strip (8).commands.tryPop (cmd);)
            if (cmd.kind == kobu::StripCommand::NoteOff)
                offs.push_back (cmd.pitch);
        // The releases are looked for on strip (8), since the notes would hang there if they went
        // to the new player. Keys 0 and 7 arrive as pitches 0 and 7, and are echoed as notes 60
        // and 67.
        EXPECT_EQ (offs, (std::vector<float> { 0.0f, 7.0f })) << "pitch k - 60 on the old player";
        std::vector<int> echoedKeys;
        // Passing false counts only real note-off messages and not note-ons with velocity 0.
        for (const auto& m : sent)
            if (m.isNoteOff (false))
                echoedKeys.push_back (m.getNoteNumber ());
        EXPECT_EQ ((int)echoedKeys.size (), c.echoed);
        if (c.echoed > 0)
        {
            EXPECT_EQ (echoedKeys, (std::vector<int> { 60, 67 }));
        }
        EXPECT_TRUE (log.has ("midi in: keys play player 12 (screen position 4)"));
        EXPECT_EQ (rig.midiRouter.keyboardPlayerIndex (), 11);
        // Leaves screen 1, so that the next case enters it anew.
        main->setScreen (0);
    }
}

TEST_F (MainMidiTest, WithoutARouterTheKeysFollowNothingAndNothingIsLogged)
{
    main->setScreenPosition (1);
    // Read while the router is still attached, so it holds player 1. If the keys still followed,
    // the moves below would change it to 2 * 8 + 4 = 20.
    const int before = rig.midiRouter.keyboardPlayerIndex ();
    main->midi ().setMidiRouterForTests (nullptr);
    kobu::test::LogMark log;
    main->setScreenPosition (4);
    main->setScreen (2);
    // The selection itself does not depend on the router; only the routing of the keys is skipped.
    EXPECT_EQ (main->selectedRow (), 4);
    EXPECT_FALSE (log.has ("midi in: keys play"));
    EXPECT_EQ (rig.midiRouter.keyboardPlayerIndex (), before);
    // Gives the main component its router back before the fixture is torn down.
    main->midi ().setMidiRouterForTests (&rig.midiRouter);
}
