// The main component's mixer: the MIX tab opens it in place of the strip
// rows and the timer keeps it fresh; what each channel shows; selecting and
// showing channels; adding and removing live-input channels with their
// refusals; emptied players leaving; the clipping warning; a picture of
// the open mixer in the main window; and every kind of effect's editor
// opened from a slot, read against the type floor.

#include "shell/MainComponentTesting.h"
#include "mixer/FxEditor.h"
#include "mixer/MixerPanel.h"

#include "mixer/InputChoices.h"

#include "look/DumpPicture.h"
#include "look/Knob.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/TextInkTesting.h"

#include "kobu/fx/Rack.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

namespace
{
using kobu::ui::MixerPanel;

// The fixture's helpers reach the state the component itself reads, so a test writes a mode, a
// route or a clip flag directly and then drives a callback, the timer or a poll to see the window
// react. Window and rig come from the base fixture.
class MainMixerTest : public kobu::test::MainComponentFixture
{
protected:
    // Belongs to the rig and not to the window, so its contents outlive main.reset(); the test
    // that rebuilds the window depends on that.
    kobu::InputRouting& routing() { return rig.inputRouting; }
    // This is the panel with the strips. main->mixer() is a different object, which describes
    // channels, adds and removes them and polls. Both are fetched through main on each call, so
    // neither helper may be used after main.reset() until a new window is built.
    MixerPanel& mixer() { return main->getMixer(); }
    // Stops at the first visible row. A false result therefore proves that all the rows are
    // hidden, while a true one proves no more than a single row showing.
    bool anyRowVisible()
    {
        for (int i = 0; i < MainComponent::kRows; ++i)
            if (main->stripRow (i).isVisible())
                return true;
        return false;
    }
    /** Runs the timer through one 24-Hz tick. */
    void slowTick()
    {
        for (int i = 0; i < 5; ++i)
            main->timerCallback();
    }
};

TEST_F (MainMixerTest, TheMixTabOpensTheMixerInPlaceOfTheStripRowsAndClosesIt)
{
    auto& bar = main->getMasterBar();
    EXPECT_FALSE (main->mixerOpen()) << "built hidden";
    // Taken while the mixer is still shut: the rectangle from the first strip row to the eighth,
    // which the open panel has to cover completely.
    const auto rows = main->stripRow (0).getBounds().getUnion (main->stripRow (7).getBounds());
    bar.onMixer();
    EXPECT_TRUE (main->mixerOpen());
    EXPECT_TRUE (bar.mixerShown());
    EXPECT_FALSE (anyRowVisible()) << "the rows it covers are hidden";
    EXPECT_TRUE (mixer().getBounds().contains (rows));
    // Beside the samples tab, the mixer is the window less the tab's 16 pixels.
    EXPECT_TRUE (logHas (juce::String::fromUTF8 ("mixer: open \xc2\xb7 mixer 1404x")));
    // The tick runs with the mixer open because the timer also works on the rows, and one shown
    // again here would appear over or under the panel.
    slowTick();
    EXPECT_FALSE (anyRowVisible()) << "and stay hidden on the timer's tick";

    bar.onMixer();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_FALSE (bar.mixerShown());
    EXPECT_TRUE (main->stripRow (3).isVisible());
    EXPECT_TRUE (logHas ("mixer: shut"));
    // The opposite case: with the mixer shut, a row hidden by someone else must stay hidden
    // through a tick, so the timer may not simply show every row when the mixer is closed.
    main->stripRow (2).setVisible (false);
    slowTick();
    EXPECT_FALSE (main->stripRow (2).isVisible()) << "a closed mixer leaves the rows to their owners";
    main->stripRow (2).setVisible (true);

    // A screen tab closes it, and so does its own close box.
    bar.onMixer();
    bar.onScreenTab (1);
    EXPECT_FALSE (main->mixerOpen());
    bar.onMixer();
    mixer().onClose();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_TRUE (anyRowVisible());
}

TEST_F (MainMixerTest, TheTimerRefreshesTheOpenMixer)
{
    // A reference to the player's shared state. Writing to it notifies nobody, so what the strip
    // shows later can only have been picked up by the timer.
    auto& p = main->getMixer().stateOf (2);
    p.mode = kobu::ModeSynth;
    main->toggleMixer();
    ASSERT_EQ (mixer().shownChannels(), std::vector<int> { 2 }) << "a SYNTH player has content";
    p.pan.value = 1.0f;
    slowTick();
    EXPECT_FLOAT_EQ (mixer().stripAt (2)->rowFaders[kobu::ui::MixerStrip::Pan]->value, 1.0f);
    p.mode = kobu::ModeLoop; // nothing left on it
    // The fader above is given one slow tick, but the channel list gets six, or 30 timer
    // callbacks, so the list may be rebuilt less often than the values are refreshed.
    for (int i = 0; i < 6; ++i)
        slowTick();
    EXPECT_TRUE (mixer().shownChannels().empty()) << "the list is rebuilt from the timer";
}

TEST_F (MainMixerTest, WhatEachChannelShows)
{
    // Channels 0 to 23 are the players and 24 to 55 the EXTRA channels, whose number is the index
    // less 23: 24 is EXTRA 1 and 30 is EXTRA 7. The result is a copy made at the call, so the test
    // asks again after each change.
    const auto extra = main->mixer().mixerChannel (24);
    EXPECT_FALSE (extra.hasContent);
    EXPECT_EQ (extra.name, "EXTRA 1");
    EXPECT_EQ (extra.subtitle, "EXTRA 1");
    EXPECT_FALSE (extra.live);
    routing().channels[30].inUse = true;
    EXPECT_TRUE (main->mixer().mixerChannel (30).live);
    EXPECT_EQ (main->mixer().mixerChannel (30).name, "EXTRA 7");

    // A LOOP strip with a sample: its instrument's word, chords read POLY.
    main->players().setShelfForTests (0, 5, 13);
    main->players().loadStrip (0, wav ("pad.wav").getFullPathName(), true);
    ASSERT_TRUE (main->players().sampleOf (0) != nullptr);
    main->getMixer().stateOf (0).mode = kobu::ModeLoop;
    auto loop = main->mixer().mixerChannel (0);
    EXPECT_TRUE (loop.hasContent);
    EXPECT_EQ (loop.name, juce::String::fromUTF8 ("CHORDS \xe2\x80\x93 POLY"));
    EXPECT_EQ (loop.subtitle, loop.name) << "no shorter name in its place";
    EXPECT_EQ (loop.sample, main->players().sampleOf (0));
    EXPECT_EQ (loop.file, "pad.wav") << "the name without its folders";

    // A KIT without a name and one pad's sample.
    auto& kitState = main->getMixer().stateOf (1);
    kitState.mode = kobu::ModeKit;
    kobu::SessionData::Player::Kit kit;
    // Only the first pad gets a path and the kit's name is left unset. One sample is enough for
    // content, and the channel still counts as named under the stand-by title NEW KIT.
    kit.paths[0] = wav ("kick.wav").getFullPathName().toStdString();
    main->sounds().setKit (1, kit, true, "test", -1, false);
    const auto kitChannel = main->mixer().mixerChannel (1);
    EXPECT_TRUE (kitChannel.hasContent);
    EXPECT_EQ (kitChannel.name, "NEW KIT");
    EXPECT_TRUE (kitChannel.named);
    EXPECT_FALSE (kitChannel.modified);

    // A SYNTH on its stored preset is not modified until a sound changes.
    ASSERT_TRUE (main->sounds().loadSynthPreset (2, "PAD"));
    auto synth = main->mixer().mixerChannel (2);
    EXPECT_EQ (synth.kind, kobu::ModeSynth);
    EXPECT_EQ (synth.name, "PAD");
    EXPECT_FALSE (synth.modified);
    auto& patch = main->getMixer().stateOf (2).synth;
    // paramFromNorm turns the position 0.1 into the parameter's own units before it is set. The
    // check relies on the PAD preset holding another value there, since an equal one would be no
    // change.
    kobu::synth::setParamFromUi (patch, 31, kobu::synth::paramFromNorm (31, 0.1f));
    EXPECT_TRUE (main->mixer().mixerChannel (2).modified);

    // A player with nothing on it shows while a live input is routed to it.
    EXPECT_FALSE (main->mixer().mixerChannel (3).live);
    routing().channels[3].inUse = true;
    // The first input counts from zero and the flag asks for a pair, so { 2, true } is inputs 2
    // and 3 and reads IN 3+4. The channel stores it packed into one word; a word of -1 names no
    // input, and the title falls back to INPUT.
    routing().channels[3].source = kobu::InputSource { 2, true }.word();
    auto live = main->mixer().mixerChannel (3);
    EXPECT_FALSE (live.hasContent);
    EXPECT_TRUE (live.live);
    EXPECT_EQ (live.name, "IN 3+4");
    routing().channels[3].source = -1;
    EXPECT_EQ (main->mixer().mixerChannel (3).name, "INPUT");
}

TEST_F (MainMixerTest, ATitleClickSelectsTheChannelAndADoubleClickShowsIt)
{
    main->openMixer();
    // A screen holds eight rows, so a player's screen is its index divided by 8 and its row the
    // remainder: 10 is screen 1, row 2, and 17 below is screen 2, row 1.
    mixer().onSelectChannel (10);
    EXPECT_EQ (main->shownScreen(), 1);
    EXPECT_EQ (main->selectedRow(), 2);
    EXPECT_TRUE (main->mixerOpen()) << "selecting keeps the mixer open";
    EXPECT_EQ (mixer().selectedChannel(), 10);
    mixer().onShowChannel (17);
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_EQ (main->shownScreen(), 2);
    EXPECT_EQ (main->selectedRow(), 1);
    EXPECT_FALSE (main->showStrip (30)) << "an EXTRA channel has no strip";
    EXPECT_TRUE (main->showStrip (5));
    EXPECT_EQ (main->shownScreen(), 0);
}

TEST_F (MainMixerTest, AddingTakesTheFirstFreeInputAndSaysWhyItCannot)
{
    routing().setInputCount (4);
    routing().channels[24].inUse = true;
    routing().setSource (24, { 0, false });
    routing().channels[3].live = true;
    routing().setSource (3, { 1, false });
    // An input counts as taken only through a channel's own source. Channel 24 holds input 0 and
    // channel 3 holds input 1, while this follower holds none, so the first free input is 2, which
    // the log calls IN 3.
    routing().channels[5].live = true; // follows the default: uses no input of its own
    main->openMixer();
    EXPECT_TRUE (mixer().addColumnView().available);
    mixer().onAddChannel();
    auto& added = routing().channels[25];
    EXPECT_TRUE (added.inUse.load());
    EXPECT_EQ (kobu::InputSource::fromWord (added.source.load()).first, 2) << "inputs 0 and 1 are taken";
    EXPECT_TRUE (logHas ("mixer: + added EXTRA 2 on IN 3"));
    const auto& shown = mixer().shownChannels();
    EXPECT_NE (std::find (shown.begin(), shown.end(), 25), shown.end());

    // A stereo pair takes both its inputs; with all four taken the next gets input 0.
    routing().setSource (25, { 2, true });
    EXPECT_EQ (main->mixer().addExtraChannel(), 26);
    EXPECT_EQ (kobu::InputSource::fromWord (routing().channels[26].source.load()).first, 0);

    // Indices 27 to 55 are 29 adds, which with 24, 25 and 26 fill all 32 EXTRA places. Each add
    // must return the lowest free index.
    for (int c = 27; c < 56; ++c)
        ASSERT_EQ (main->mixer().addExtraChannel(), c);
    EXPECT_EQ (main->mixer().addExtraChannel(), -1) << "the 33rd add";
    // The adds above were made directly on the main component's mixer, so a poll is needed before
    // the add column's state and tooltip are read.
    main->mixer().pollMixer();
    EXPECT_FALSE (mixer().addColumnView().available);
    EXPECT_EQ (mixer().addColumnView().getTooltip(), "32 extra channels is the most");

    // Frees one place first, so that the refusal below can come only from the missing inputs and
    // not from a full mixer.
    routing().channels[40].inUse = false;
    routing().setInputCount (0);
    EXPECT_EQ (main->mixer().addExtraChannel(), -1) << "no inputs: refused";
    main->mixer().pollMixer();
    EXPECT_EQ (mixer().addColumnView().getTooltip(),
        juce::String::fromUTF8 ("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO"));
}

TEST_F (MainMixerTest, RemovingTakesALiveChannelOutButNeverAPlayerWithContent)
{
    routing().setInputCount (2);
    const int c = main->mixer().addExtraChannel();
    ASSERT_EQ (c, 24);
    // Solo lives in the mixer's state, live and clipIn in the routing. Removal has to clear both
    // sides, or a channel added later at the same index would start with the old flags.
    main->getMixer().stateOf (c).solo = true;
    routing().channels[24].live = true;
    routing().channels[24].clipIn = true;
    main->mixer().removeExtraChannel (c);
    EXPECT_FALSE (routing().channels[24].inUse.load());
    EXPECT_FALSE (routing().channels[24].live.load());
    EXPECT_FALSE (routing().channels[24].clipIn.load());
    EXPECT_FALSE (main->getMixer().stateOf (24).solo.load());
    EXPECT_TRUE (logHas ("mixer: removed EXTRA 1"));

    // A SYNTH player has content, so the call must leave its route alone. Back in LOOP mode with
    // no sample it is empty, and the same call then takes it out and returns its input gain from 6
    // dB to 0.
    main->getMixer().stateOf (4).mode = kobu::ModeSynth;
    routing().channels[4].inUse = true;
    main->mixer().removeExtraChannel (4);
    EXPECT_TRUE (routing().channels[4].inUse.load()) << "its strip has content";
    main->getMixer().stateOf (4).mode = kobu::ModeLoop;
    routing().setGainDb (4, 6.0f);
    main->mixer().removeExtraChannel (4);
    EXPECT_FALSE (routing().channels[4].inUse.load());
    EXPECT_FLOAT_EQ (routing().channels[4].gainDb.load(), 0.0f);
    EXPECT_TRUE (logHas ("mixer: removed player 5"));
    // 60 lies past the last channel, 55, and 30 was never added. No expectation follows: the two
    // calls only have to return.
    main->mixer().removeExtraChannel (60); // outside: nothing
    main->mixer().removeExtraChannel (30); // not in use: nothing
}

TEST_F (MainMixerTest, AnEmptiedPlayerLeavesTheMixer)
{
    auto& p = main->getMixer().stateOf (4);
    p.mode = kobu::ModeSynth;
    routing().channels[4].inUse = true;
    // The polls stand on either side of the change: this one sees a SYNTH player, the next an
    // empty LOOP. It is the loss of content that drops the route, since an empty player with a
    // routed input may otherwise show as a live channel.
    main->mixer().pollMixer();
    p.mode = kobu::ModeLoop;
    const juce::File saved (juce::String::fromUTF8 (kobu::InputRouting::settingsFile().c_str()));
    // Shows that neither the setup nor the first poll wrote the file, so its presence afterwards
    // belongs to the second poll.
    EXPECT_FALSE (saved.exists());
    main->mixer().pollMixer();
    EXPECT_FALSE (routing().channels[4].inUse.load());
    EXPECT_TRUE (logHas ("mixer: player 5 emptied, no longer a channel"));
    EXPECT_TRUE (saved.existsAsFile()) << "the routing is saved";
}

TEST_F (MainMixerTest, TheInputFieldListsDefaultNoneMonoAndPairsAndRoutesTheChoice)
{
    routing().setInputCount (2);
    const juce::File saved (juce::String::fromUTF8 (kobu::InputRouting::settingsFile().c_str()));
    int selected = -1;
    // Returns the texts and writes the index of the current choice through its second argument.
    // Index 0 is the default and 1 is none, then come the single inputs and after them the pairs,
    // so with two inputs IN 1 is 2, IN 2 is 3 and IN 1+2 is 4.
    const auto items = main->mixer().inputMenuItems (3, selected);
    juce::StringArray wanted { juce::String::fromUTF8 ("\xe2\x80\x94 default \xe2\x80\x94"),
                               juce::String::fromUTF8 ("\xe2\x80\x94 none \xe2\x80\x94") };
    wanted.addArray (juce::StringArray { "IN 1", "IN 2", "IN 1+2" });
    EXPECT_EQ (items, wanted);
    EXPECT_EQ (selected, 0) << "a follower selects the default";

    // One menu choice and the route it must leave: choice is the index picked, first the
    // zero-based input with -1 for none, and selected the index the menu reports afterwards. The
    // rows run in order on one channel, so each starts from the route the row before it made.
    struct Case
    {
        int choice;
        bool follows;
        int first;
        bool stereo;
        int selected;
    };
    const Case cases[] = {
        { 4, false, 0, true, 4 },   // the pair from input 0
        { 3, false, 1, false, 3 },  // mono input 1
        { 1, false, -1, false, 1 }, // none
        { 2, false, 0, false, 2 },  // mono input 0
        { 0, true, 0, false, 0 },   // the default again (its own source kept)
    };
    for (const auto& c : cases)
    {
        // Raised again, and the file deleted, on every pass, so that clearing the warning and
        // writing the file are proved for this choice and not left over from an earlier one.
        routing().channels[3].clipIn = true;
        saved.deleteFile();
        main->mixer().setInputChoice (3, c.choice);
        const auto& link = routing().links[3];
        EXPECT_EQ (link.follows, c.follows) << c.choice;
        // A follower's own source is kept but not in use, so it is compared only for the rows that
        // route a source of their own.
        if (! c.follows)
        {
            EXPECT_EQ (link.own.first, c.first) << c.choice;
            EXPECT_EQ (link.own.stereo, c.stereo) << c.choice;
        }
        EXPECT_FALSE (routing().channels[3].clipIn.load()) << c.choice;
        EXPECT_TRUE (saved.existsAsFile()) << "saved at once, " << c.choice;
        main->mixer().inputMenuItems (3, selected);
        EXPECT_EQ (selected, c.selected) << c.choice;
    }

    // Beyond the list: nothing changes and nothing is saved.
    main->mixer().setInputChoice (3, 4);
    saved.deleteFile();
    routing().channels[3].clipIn = true;
    // The list ends at index 4, so 5 is the first index past it and -1 lies below it. The clip
    // flag raised above must survive, because only an accepted choice clears it.
    for (const int choice : { 5, 9, -1 })
        main->mixer().setInputChoice (3, choice);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (routing().links[3].own.word(), (kobu::InputSource { 0, true }.word()));
    EXPECT_TRUE (routing().channels[3].clipIn.load());
    EXPECT_FALSE (saved.exists());

    // A source the device lacks stays routed and shows as not connected.
    routing().setSource (30, { 3, true });
    const auto more = main->mixer().inputMenuItems (30, selected);
    EXPECT_EQ (more.size(), 6);
    EXPECT_EQ (more[5], juce::String::fromUTF8 ("IN 4+5 \xc2\xb7 NOT CONNECTED"));
    EXPECT_EQ (selected, 5);
    // selected still holds 5 from the call above, so the 0 below shows that it is written even for
    // an index outside the channels.
    main->mixer().inputMenuItems (60, selected);
    EXPECT_EQ (selected, 0) << "outside the channels";
}

TEST_F (MainMixerTest, TheStripsInputFieldRoutesThroughTheMainComponent)
{
    routing().setInputCount (2);
    main->openMixer();
    const int c = main->mixer().addExtraChannel();
    ASSERT_EQ (c, 24);
    // The add went straight to the main component's mixer. Refreshing brings the strip's field
    // into line with the new route before the test reads it.
    mixer().refreshChannels();
    auto& field = mixer().stripAt (c)->inputChoice;
    EXPECT_EQ (field.items.size(), 5);
    EXPECT_EQ (field.selectedIndex, 2) << "the new channel listens to IN 1";
    // Index 4 is the pair IN 1+2. The reference taken above stays in use afterwards, so the choice
    // has to update the strip in place and not replace it.
    mixer().stripAt (c)->onInputChosen (4);
    EXPECT_EQ (routing().channels[24].source.load(), (kobu::InputSource { 0, true }.word()));
    EXPECT_EQ (field.selectedIndex, 4) << "the field shows the new choice";
}

TEST_F (MainMixerTest, LiveSavesAtOnceAndAGainDragOnce400msAfterItsLastChange)
{
    routing().setInputCount (2);
    main->openMixer();
    const int c = main->mixer().addExtraChannel();
    ASSERT_EQ (c, 24);
    const juce::File saved (juce::String::fromUTF8 (kobu::InputRouting::settingsFile().c_str()));
    ASSERT_TRUE (saved.existsAsFile()) << "adding saves";
    auto& strip = *mixer().stripAt (c);

    saved.deleteFile();
    strip.onLive (true);
    EXPECT_TRUE (routing().channels[24].live.load());
    EXPECT_TRUE (saved.existsAsFile()) << "LIVE saves at once";
    // A due time of 0 means that no delayed save is pending.
    EXPECT_EQ (main->mixer().routingSaveDue(), 0u);

    saved.deleteFile();
    for (const float db : { 3.0f, 4.5f, 6.0f })
        strip.onInputGain (db);
    // The clock is read after the last change, so a due time 400 ms after that change cannot
    // exceed edited + 400. With the change at 1000 and the clock read at 1002, the due time 1400
    // lies between 1002 and 1402.
    const auto edited = juce::Time::getMillisecondCounter();
    const auto due = main->mixer().routingSaveDue();
    EXPECT_GE (due, edited);
    EXPECT_LE (due, edited + 400);
    main->mixer().pollMixer();
    // On a slow machine the time may already have passed when the poll ran, and a save would then
    // be right. Checking the clock after the poll proves that the poll itself came too early to
    // save.
    if (juce::Time::getMillisecondCounter() < due)
    {
        EXPECT_FALSE (saved.exists()) << "not before its time";
    }
    // The times are unsigned, so jmin keeps a clock already past the due time from wrapping the
    // difference to a huge sleep; it gives 0 instead. With 1400 due at 1010 the wait is 390 ms
    // plus 20 to spare.
    juce::Thread::sleep ((int) (due - juce::jmin (due, juce::Time::getMillisecondCounter())) + 20);
    main->mixer().pollMixer();
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (main->mixer().routingSaveDue(), 0u);
    // The last of the three gains has to be the one in the file, so the single delayed write takes
    // the value at the end of the drag.
    EXPECT_NE (saved.loadFileAsString().indexOf ("\"gainDb\": 6"), -1);
    saved.deleteFile();
    main->mixer().pollMixer();
    EXPECT_FALSE (saved.exists()) << "saved once";

    // A second routing object starts without these changes, so what it holds after load() can only
    // have come from the file.
    kobu::InputRouting back;
    ASSERT_TRUE (routing().save());
    back.load();
    EXPECT_TRUE (back.channels[24].inUse.load());
    EXPECT_FALSE (back.links[24].follows);
}

TEST_F (MainMixerTest, TheSavedRoutingIsReadWhenTheWindowIsBuilt)
{
    routing().setInputCount (2);
    ASSERT_EQ (main->mixer().addExtraChannel(), 24);
    main->mixer().setInputChoice (24, 3);
    // The window goes first, then the channel is wiped in the rig's routing, which outlives it.
    // The route found after the rebuild must therefore have been read from the file: choice 3
    // above was IN 2, or input 1.
    main.reset();
    rig.inputRouting.channels[24].inUse = false;
    rig.inputRouting.links[24] = {};

    main = std::make_unique<MainComponent> (rig);
    EXPECT_TRUE (routing().loaded);
    EXPECT_TRUE (routing().channels[24].inUse.load());
    EXPECT_EQ (routing().links[24].own.word(), (kobu::InputSource { 1, false }.word()));
    main->openMixer();
    const auto& shown = mixer().shownChannels();
    EXPECT_NE (std::find (shown.begin(), shown.end(), 24), shown.end()) << "the EXTRA channel is back";
}

TEST_F (MainMixerTest, AnInsertSlotOpensItsEditorBesideItAndASecondClickClosesIt)
{
    auto& ps = mixer().stateOf (2);
    ps.mode = kobu::ModeSynth;
    ps.fx.setKind (1, kobu::FxComp);
    main->openMixer();
    auto& slot = *mixer().stripAt (2)->inserts[1];
    ASSERT_TRUE (slot.onOpen);
    slot.onOpen();
    auto* editor = main->openEffectEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->channel(), 2);
    EXPECT_EQ (editor->position(), 1);
    EXPECT_EQ (editor->getParentComponent(), main.get());
    EXPECT_TRUE (editor->isVisible());
    // The log counts from one, so channel 2 at position 1 reads 3.2.
    EXPECT_TRUE (logHas ("fx: editor 3.2 COMP"));
    EXPECT_EQ (mixer().openFx(), std::make_pair (2, 1));
    // Turns the slot's screen rectangle into the window's coordinates, in which the editor, a
    // child of the window, is placed.
    const auto area = main->getLocalArea (nullptr, slot.getScreenBounds());
    EXPECT_EQ (editor->getX(), area.getRight()) << "right of the slot";
    EXPECT_EQ (editor->getY(), juce::jmax (area.getY(), 52));
    slot.onOpen();
    EXPECT_EQ (main->openEffectEditor(), nullptr) << "the same slot again closes it";
    EXPECT_EQ (mixer().openFx(), std::make_pair (-1, -1));

    // Placement: right of the slot when it fits, else left of it, inside the
    // window and never above y = 52.
    const int w = main->getWidth();
    const int h = main->getHeight();
    struct Case
    {
        juce::Rectangle<int> slot;
        int left;
        int top;
    };
    // The COMP editor is 322 wide and 229 high. The first slot ends at 100 + 90 = 190 and its top
    // is lowered from 10 to 52. Beside the second there is no room on the right, so the editor
    // starts at w - 100 - 322 = w - 422. The third is also lifted to h - 229, and the slots
    // outside the window are held to its left and right edges.
    const Case cases[] = {
        { { 100, 10, 90, 17 }, 190, 52 },
        { { w - 100, 300, 90, 17 }, w - 422, 300 },
        { { w - 50, h - 20, 40, 17 }, w - 372, h - 229 },
        { { -900, 60, 90, 17 }, 0, 60 },
        { { w + 500, 60, 90, 17 }, w - 322, 60 },
    };
    const auto origin = main->getScreenPosition();
    for (const auto& c : cases)
    {
        // openFxEditor takes screen coordinates, hence the added origin. The editor is closed at
        // the end of each pass because opening the same slot twice would close it instead.
        main->openFxEditor (2, 1, c.slot + origin);
        ASSERT_NE (main->openEffectEditor(), nullptr);
        EXPECT_EQ (main->openEffectEditor()->getPosition(), juce::Point<int> (c.left, c.top)) << c.slot.toString();
        main->closeFxEditor();
    }

    // Another slot replaces the editor; its own close runs later, as does a
    // close for an effect removed elsewhere.
    ps.fx.setKind (3, kobu::FxTune);
    main->openFxEditor (2, 1, {});
    main->openFxEditor (2, 3, {});
    ASSERT_NE (main->openEffectEditor(), nullptr);
    EXPECT_EQ (main->openEffectEditor()->position(), 3);
    EXPECT_EQ (main->openEffectEditor()->getHeight(), 315);
    // The close is asked for from inside the editor, so deleting it at once would destroy an
    // object whose handler is still running. It stays until the message loop, run by
    // dispatchUntil, reaches the delayed close.
    main->openEffectEditor()->onClose();
    EXPECT_NE (main->openEffectEditor(), nullptr) << "not inside the editor's own handler";
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main->openEffectEditor() == nullptr; }));
    main->openFxEditor (2, 3, {});
    // The effect is removed behind the editor's back. The editor's own timer finds the empty
    // position and asks for the same delayed close.
    ps.fx.setKind (3, kobu::FxNone);
    main->openEffectEditor()->timerCallback();
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main->openEffectEditor() == nullptr; }));
    main->openFxEditor (2, 1, {});
    // Has to stay last: main and everything reached through it are gone after this line.
    main.reset(); // a window closed with the editor open
}

// The width a text needs at the smallest permitted type height, rounded up so that a fraction of a
// pixel counts as a whole one. If this fits, the control need not shrink the text below the floor.
int floorWidth (const juce::String& text, bool bold)
{
    return (int) std::ceil (
        theme::textWidth (theme::mono (theme::kFloorFontHeight, bold ? juce::Font::bold : juce::Font::plain), text));
}

// Every kind of effect the slots offer, its editor opened as a click on the
// slot opens it in the mixer at the window's default size, its choices on
// their widest items, COMP reducing and TUNE tracking a note: every text it
// draws reads at the type floor and whole (read in full, no caption
// narrowed, no item or read-out wider than its control), no control lies
// over another or over the title's, ON/OFF's or the hint's words, and the
// editor lies inside the window.
TEST_F (MainMixerTest, EveryTextOfTheEffectEditorReachesTheTypeFloorForEveryKind)
{
    auto& ps = mixer().stateOf (2);
    ps.mode = kobu::ModeSynth;
    // set may be empty, for a kind whose settings need no change. The strings in read are looked
    // for in the joined drawn text, which has no spaces and shows a question mark for characters
    // such as the cent sign and the arrow.
    struct Case
    {
        int kind;
        std::function<void (kobu::fx::Slot&)> set;
        std::vector<const char*> read;
    };
    const auto tuning = [&] (bool running) {
        // running is copied into the inner lambda, because that one is called long after tuning
        // has returned.
        return [&ps, running] (kobu::fx::Slot& slot) {
            slot.params[0].value = 9.0f;  // A
            slot.params[1].value = 10.0f; // MAJOR PENTATONIC, the widest scale
            ps.fx.note[1] = 69;
            ps.fx.meter[1] = -23.0f;
            // 256 samples are 5.33 ms at 48 kHz, which reads as +5.3 ms. TUNE is listed twice
            // because its hint shows either this latency or the words for a tuner that got no
            // instance.
            ps.fx.latency = running ? 256 : 0;
            ps.fx.noInstance[1] = ! running;
        };
    };
    const std::vector<Case> cases {
        { kobu::FxComp, [&] (kobu::fx::Slot&) { ps.fx.meter[1] = -12.5f; },
          { "COMPON", "GR", "-12.5dB", "THRESH", "RATIO", "ATTACK", "RELEASE", "MAKEUP", "MIX", "REMOVE" } },
        { kobu::FxEq8, {}, { "EQ8ON", "60", "150", "400", "1K", "2.5K", "5K", "10K", "16K", "REMOVE" } },
        { kobu::FxFlanger, {}, { "FLANGERON", "RATE", "DEPTH", "FEEDBACK", "MIX", "DELAY" } },
        { kobu::FxPhaser, [] (kobu::fx::Slot& slot) { slot.bypass = true; },
          { "PHASEROFF", "RATE", "DEPTH", "FEEDBACK", "MIX" } },
        { kobu::FxCrusher, [] (kobu::fx::Slot& slot) { slot.params[0].value = 16.0f; },
          { "CRUSHERON", "16BIT", "DOWNSAMPLE", "MIX" } },
        { kobu::FxDoubler, {}, { "DOUBLERON", "WIDTH", "DETUNE", "DELAY", "MIX" } },
        { kobu::FxTune, tuning (false),
          { "TUNEON", "A4", "-23?", "-50", "+50", "?A4", "CC#DD#EFF#GG#AA#B", "ONLY4TUNESRUNATONCE?THISONEISDRY", "A",
            "MAJORPENTATONIC", "MID", "SPEED", "AMOUNT", "HUMANIZE", "VIBRATO", "REMOVE" } },
        { kobu::FxTune, tuning (true), { "+5.3msLATENCY" } },
    };
    main->openMixer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kobu::fxKindName (c.kind));
        // The kind is set before the case's own values, so those are written to the new effect.
        // unitAt turns the slot's position in the chain into the index of the unit holding it.
        ps.fx.setKind (1, c.kind);
        if (c.set)
            c.set (ps.fx.slots[ps.fx.unitAt (1)]);
        main->timerCallback();
        mixer().stripAt (2)->inserts[1]->onOpen();
        auto* editor = main->openEffectEditor();
        ASSERT_NE (editor, nullptr);
        // Lets the editor fetch the meter, note and latency set above before it is painted and
        // read.
        editor->timerCallback();
        EXPECT_TRUE (main->getLocalBounds().contains (editor->getBounds())) << editor->getBounds().toString();

        // A paint that draws several words in one font reads as one run, or
        // as a run a word under JUCE 8: the runs are read one after another.
        juce::String read;
        for (const auto& t : kobu::test::drawnTexts (*editor))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            read << t.text;
        }
        for (const char* text : c.read)
            EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read in " << read;

        EXPECT_LE (floorWidth (editor->titleText(), true), editor->titleArea().getWidth());
        // Only OFF is measured: in a fixed-width font its three letters need more room than the
        // two of ON.
        EXPECT_LE (floorWidth ("OFF", true), editor->onOffArea().getWidth() - 4);
        if (c.kind == kobu::FxTune)
        {
            EXPECT_LE (floorWidth (editor->hintText(), false), editor->hintArea().getWidth() - 4);
        }

        // The editor's own words and its parts, each clear of the others.
        auto& face = editor->faceView();
        std::vector<std::pair<const char*, juce::Rectangle<int>>> parts {
            { "title", editor->titleArea() }, { "ON/OFF", editor->onOffArea() }, { "hint", editor->hintArea() },
            { "face", face.getBounds() }, { "REMOVE", editor->removeView().getBounds() },
        };
        if (editor->notesView().isVisible())
            parts.push_back ({ "keys", editor->notesView().getBounds() });
        for (size_t i = 0; i < parts.size(); ++i)
        {
            // An empty area passes, since a kind with no hint draws nothing there. Starting k at i
            // + 1 tests each pair once and never a part against itself.
            EXPECT_TRUE (parts[i].second.isEmpty() || editor->getLocalBounds().contains (parts[i].second)) << parts[i].first;
            for (size_t k = i + 1; k < parts.size(); ++k)
                EXPECT_FALSE (parts[i].second.intersects (parts[k].second)) << parts[i].first << " and " << parts[k].first;
        }
        EXPECT_LE (floorWidth ("REMOVE", false), editor->removeView().getWidth() - 8);

        // The face's controls: apart, clear of the meter, each word whole.
        const auto meterArea = face.meter == kobu::ui::FxFace::meterTuning ? face.tuneMeter.getBounds() : face.grArea;
        for (size_t i = 0; i < face.controls.size(); ++i)
        {
            auto& control = *face.controls[i];
            SCOPED_TRACE (face.params[i].name);
            EXPECT_TRUE (face.getLocalBounds().contains (control.getBounds())) << control.getBounds().toString();
            EXPECT_FALSE (control.getBounds().intersects (meterArea));
            for (size_t k = i + 1; k < face.controls.size(); ++k)
                EXPECT_FALSE (control.getBounds().intersects (face.controls[k]->getBounds())) << face.params[k].name;
            if (auto* knob = dynamic_cast<kobu::ui::Knob*> (&control))
            {
                EXPECT_LE (floorWidth (knob->label, true), knob->dialArea().labelArea.getWidth()) << "not narrowed";
                const auto& p = face.params[i];
                // The ends of the range are where the read-out tends to be longest, through a
                // minus sign or more digits, and the default is what a new effect shows.
                for (const float v : { p.minValue, p.maxValue, p.defaultValue })
                    EXPECT_LE (floorWidth (knob->textFromValue (v), false), knob->getWidth()) << v;
            }
            else if (auto* field = dynamic_cast<kobu::ui::SelectField*> (&control))
            {
                // Every item is measured and not just the selected one, so a later choice cannot
                // overflow the field.
                for (const auto& item : field->items)
                    EXPECT_LE (floorWidth (item, false), field->getWidth() - 8) << item;
            }
        }
        if (face.meter == kobu::ui::FxFace::meterTuning)
        {
            const auto a = kobu::ui::TuneMeter::areasFor (face.tuneMeter.getWidth(), face.tuneMeter.getHeight());
            const std::pair<const char*, juce::Rectangle<int>> tuner[] = {
                { "note", a.note }, { "offset", a.offset }, { "scale", a.scale },
                { "-50", a.low },   { "+50", a.high },      { "target", a.target },
            };
            for (size_t i = 0; i < std::size (tuner); ++i)
                for (size_t k = i + 1; k < std::size (tuner); ++k)
                    EXPECT_FALSE (tuner[i].second.intersects (tuner[k].second)) << tuner[i].first << " and " << tuner[k].first;
            EXPECT_LE (floorWidth ("+50", false), a.high.getWidth());
            EXPECT_LE (floorWidth (juce::String::fromUTF8 ("-50\xc2\xa2"), true), a.offset.getWidth());
            // A sharp together with a negative octave makes a long target: six characters, against
            // four for the A4 drawn in this test.
            EXPECT_LE (floorWidth (juce::String::fromUTF8 ("\xe2\x86\x92 C#-1"), false), a.target.getWidth());
            EXPECT_GE (a.scale.getHeight(), 14) << "the middle tick";
        }
        kobu::test::dumpPicture (kobu::test::snapshot (*main),
                                 juce::String ("fx-editor-") + kobu::fxKindName (c.kind));
        // Needed before the next pass, which clicks the same slot: with the editor still open,
        // that click would close it.
        main->closeFxEditor();
    }
}

TEST_F (MainMixerTest, TheHeaderWarnsOfTheFirstClippingInputThenOfAHotOne)
{
    routing().setInputCount (4);
    // With four free inputs the two adds become channels 24 and 25 on IN 1 and IN 2, so the flags
    // raised on 25 are reported as IN 2.
    main->mixer().addExtraChannel();
    main->mixer().addExtraChannel();
    main->openMixer();
    routing().channels[25].clipOut = true;
    main->mixer().pollMixer();
    EXPECT_EQ (mixer().noticeText(), juce::String::fromUTF8 ("IN 2 is too hot \xe2\x80\x94 turn GAIN down"));
    // Both flags are now up, and the input's clipping has to win over the hot signal, whose cure
    // is a different one.
    routing().channels[25].clipIn = true;
    main->mixer().pollMixer();
    EXPECT_EQ (mixer().noticeText(),
        juce::String::fromUTF8 ("IN 2 is clipping at the interface \xe2\x80\x94 turn its gain down, or press PAD"));
    routing().channels[25].clipIn = false;
    routing().channels[25].clipOut = false;
    main->mixer().pollMixer();
    EXPECT_EQ (mixer().noticeText(), "");
}

TEST_F (MainMixerTest, TheOpenMixerFillsTheMainWindowBetweenTheBars)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        for (const int player : { 0, 9 })
            main->getMixer().stateOf (player).mode = kobu::ModeSynth;
        main->openMixer();
        const auto image = kobu::test::snapshot (*main);
        const auto area = mixer().getBounds();
        EXPECT_EQ (area.getY(), main->getMasterBar().getBottom());
        EXPECT_EQ (area.getBottom(), main->getMasterFxBar().getY());
        // Two strips in their colours and the add column right of them.
        EXPECT_EQ (mixer().shownChannels(), (std::vector<int> { 0, 9 }));
        const auto* strip0 = mixer().stripAt (0);
        // The picture starts at the window's corner, so the strip's place in it is the difference
        // of the two screen positions.
        const auto top = strip0->getScreenPosition() - main->getScreenPosition();
        EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (top.x + 40, top.y), theme::stripHues[0]))
            << "strip 1's top edge, " << m;
        // The sampled area is 200 by 18, or 3600 pixels. Asking for just over 1000 in the surface
        // colour leaves room for the header's text.
        EXPECT_GT (kobu::test::countColour (image, { area.getX(), area.getY(), 200, 18 }, theme::surface), 1000)
            << "the header, " << m;
        EXPECT_TRUE (mixer().addColumnView().isVisible());
        main->closeMixer();
    }
}
/** A host that keeps the audio inputs to itself. */
class HostRig : public kobu::test::QuietRig
{
public:
    // The window asks its rig this, so the whole difference between this fixture and the one above
    // lies in this one answer.
    bool hostOwnsInputs() const override { return true; }
};

class HostOwnedMixerTest : public kobu::test::UiTest
{
protected:
    // The base fixture is set up before the window is built, and TearDown goes the other way,
    // destroying the window first.
    void SetUp() override
    {
        UiTest::SetUp();
        main = std::make_unique<MainComponent> (rig);
    }
    void TearDown() override
    {
        main.reset();
        UiTest::TearDown();
    }

    // Declared before main because the window is built on the rig: members are destroyed in
    // reverse order, so the rig is the last to go.
    HostRig rig;
    std::unique_ptr<MainComponent> main;
};

TEST_F (HostOwnedMixerTest, WhenTheHostOwnsTheInputsTheMixerHasNoInputRowsAndAddsNothing)
{
    auto& mixer = main->getMixer();
    mixer.stateOf (0).mode = kobu::ModeSynth;
    main->openMixer();
    EXPECT_FALSE (mixer.addColumnView().isVisible());
    EXPECT_FALSE (mixer.stripAt (0)->inputRowsShown());
    EXPECT_FALSE (mixer.onAddChannel) << "no add, remove or input callbacks";
    EXPECT_FALSE (mixer.onRemoveChannel);
    // Two inputs are present, so the refusal below comes from the host owning them and not from a
    // lack of inputs.
    rig.inputRouting.setInputCount (2);
    EXPECT_EQ (main->mixer().addExtraChannel(), -1);
    // The same flag makes an empty player live when the inputs are the program's own; here it must
    // have no effect.
    rig.inputRouting.channels[3].inUse = true;
    EXPECT_FALSE (main->mixer().mixerChannel (3).live) << "a routed input shows no player";
    // A clip flag on an input would normally put a warning in the header. With the host in charge
    // the poll has to leave the notice empty.
    rig.inputRouting.channels[24].clipIn = true;
    main->mixer().pollMixer();
    EXPECT_EQ (mixer.noticeText(), "");
}
} // namespace
