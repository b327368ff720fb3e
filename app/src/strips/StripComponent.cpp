/*
 * Builds one strip of the window and keeps its controls, waveform and note roll in step with the
 * player bound to it. The constructor makes the lasting children and wires them, while setPlayer
 * makes the waveform and the roll anew for each binding and drops both when there is no player.
 * Control moves write straight into the shared PlayerState or go out through the strip's callbacks
 * with its row index. In the other direction refresh loads the whole state into the controls, and
 * tick follows what changes while playing. Layout flags such as rollShown, rollFits and splitRatio
 * are stored first and then take effect through resized.
 */
#include "StripComponent.h"

#include "common/SharedRoutines.h"
#include "common/UiState.h"
#include "look/Icons.h"
#include "look/LabelTables.h"
#include "look/Theme.h"
#include "midi/GridChoices.h"
#include "midi/MapRegistry.h"
#include "mixer/ChannelTexts.h"

#include "kobu/library/SampleTags.h"
#include "kobu/synth/Params.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
// The order matters: saved settings are read before the build methods, because buildViewChips
// selects the stored grid and the rail faders take the strip's colour. The wire methods come last,
// since they dereference children and the controls object that must exist by then.
StripComponent::StripComponent (int index) : rowIndex (index)
{
    // The double modulo keeps the slot in 0 to 7 for negative rows too, where a single % would
    // stay negative: -1 gives -1, then 7, then 7, while 9 gives 1.
    const int slot = ((index % 8) + 8) % 8;
    colour = theme::darkPalette().stripHues[(size_t) slot];
    family = slot;
    instrument = library::kShelves[(size_t) slot].representative;
    const auto& saved = uiState();
    editRowOpen = saved.editRowOpen;
    topRowClosed = saved.topRowClosed;
    rollBeside = saved.rollBeside;
    // The stored index is clamped to 0 to 5, the same range syncGrid and showGrid use, so a stale
    // setting cannot select a choice outside it.
    grid = juce::jlimit (0, 5, saved.gridIndex);
    number.setClickable (false);
    number.setSolidWhenActive (true);
    mode.setStyle (Pill::styleTileText);
    mode.setOutlined (true);
    // The number and mode live on as texts; the badge and the control row show them.
    addChildComponent (number);
    addChildComponent (mode);
    buildHeader();
    buildViewChips();
    buildRollRow();
    buildRail();
    // The engine faces, hidden and behind the rest until the layout shows one.
    synthFace = std::make_unique<SynthMacroFace> (colour);
    synthFace->setComponentID ("synthFace");
    // The page needs both conditions, so this expression is evaluated again whenever either flag
    // changes, in setSynthFaceOpen and in setTopRowClosed.
    synthFace->setPageAllowed (synthFaceOpen && !topRowClosed);
    synthFace->onChange = [this]
    {
        refreshHeader ();
        if (onSynthEdited)
            onSynthEdited (rowIndex);
    };
    addChildComponent (*synthFace);
    synthFace->toBack ();
    kit.setComponentID ("kitFace");
    addChildComponent (kit);
    // Each toBack goes beneath the ones before it, so the kit lies under the synth face and the
    // track face ends up under both. The waveform and the roll later go beneath all three.
    kit.toBack();
    kit.onPadHit = [this] (int pad)
    {
        if (onKitPadHit)
            onKitPadHit (rowIndex, pad);
    };
    kit.onPadStep = [this] (int pad, int step)
    {
        if (onKitPadStep)
            onKitPadStep (rowIndex, pad, step);
    };
    // The pad number is dropped here: an edit to one pad is reported as a change of the row's
    // whole kit.
    kit.onPadEdited = [this] (int)
    {
        refreshHeader ();
        if (onKitEdited)
            onKitEdited (rowIndex);
    };
    trackFace = std::make_unique<TrackFace> (TrackFace::Row, colour);
    trackFace->setComponentID ("trackFace");
    addChildComponent (*trackFace);
    trackFace->toBack ();
    // A press on the engine view while the roll stands beside it brings the
    // engine view back; one on the roll shows the roll.
    enginePress.onPress = [this]
    {
        if (rollFits && rollShown)
            showRoll (false);
    };
    rollPress.onPress = [this]
    {
        if (rollFits && !rollShown)
            showRoll (true);
    };
    // The true asks for events of nested children as well, so a press on a knob or pad inside a
    // face also counts as a press on the engine view.
    synthFace->addMouseListener (&enginePress, true);
    kit.addMouseListener (&enginePress, true);
    wireSplitGrip ();
    instrumentButton->onClick = [this] { cycleStripList (false); };
    controls = std::make_unique<PlayerControls> (*this, rowIndex, colour);
    // The control row keeps its own copy of the instrument, so it is set here and again in
    // setInstrument whenever the strip's value changes.
    controls->instrument = instrument;
    controls->setNeon();
    wireControls();
    wireViewChips ();
    wireRollRow ();
    wireRail ();
}

// The press listeners are members of this strip, so they are taken off the views before member
// destruction begins. The waveform and the roll are tested because they exist only while a player
// is bound.
StripComponent::~StripComponent ()
{
    synthFace->removeMouseListener (&enginePress);
    kit.removeMouseListener (&enginePress);
    if (waveform != nullptr)
        waveform->removeMouseListener (&enginePress);
    if (roll != nullptr)
        roll->removeMouseListener (&rollPress);
}

void StripComponent::buildViewChips()
{
    zoomInChip = std::make_unique<ViewChip> ("+", theme::blue);
    zoomOutChip = std::make_unique<ViewChip> (juce::String::fromUTF8 ("\xe2\x88\x92"), theme::blue);
    snapChip = std::make_unique<ViewChip> ("G", theme::blue);
    // Snap starts on, and syncGrid reads this chip rather than a separate flag, so the chip itself
    // is the stored state.
    snapChip->setOn (true);
    for (auto* chip : { zoomInChip.get(), zoomOutChip.get(), snapChip.get() })
        chip->fontHeight = theme::kFloorFontHeight;
    gridSelect = std::make_unique<SelectField> (colour);
    gridSelect->setFontHeight (theme::kFloorFontHeight);
    gridSelect->setItems (gridChoiceNames());
    gridSelect->setSelectedIndex (grid);
    instrumentButton = std::make_unique<InstrumentButton> (colour);
    // The casts give the braced list a single element type. Without them the different pointer
    // types could not form one initializer list.
    for (juce::Component* c : { (juce::Component*) zoomInChip.get(), (juce::Component*) zoomOutChip.get(),
             (juce::Component*) snapChip.get(), (juce::Component*) gridSelect.get(),
             (juce::Component*) instrumentButton.get() })
        addAndMakeVisible (*c);
    zoomInChip->setComponentID ("zoomInChip");
    zoomOutChip->setComponentID ("zoomOutChip");
    snapChip->setComponentID ("snapChip");
    gridSelect->setComponentID ("gridSelect");
    instrumentButton->setComponentID ("instrumentButton");
}

void StripComponent::buildRollRow()
{
    auto fader = [] (const char* label)
    {
        auto f = std::make_unique<HFader> (label, theme::blue);
        f->setFontHeight (theme::kFloorFontHeight);
        return f;
    };
    quantFader = fader ("QUANT");
    viewFader = fader ("VIEW");
    rowsFader = fader ("ROWS");
    doubleButton = std::make_unique<Pill> (juce::String::fromUTF8 ("\xc3\x97" "2"), theme::blue);
    halveButton = std::make_unique<Pill> (juce::String::fromUTF8 ("\xc3\x97\xc2\xbd"), theme::blue);
    for (auto* pill : { doubleButton.get(), halveButton.get() })
    {
        pill->setFontSize (theme::kFloorFontHeight);
        pill->setFontHeight (theme::kFloorFontHeight);
    }
    // Unlike the view chips these are added hidden, so the roll row stays out of sight until
    // something makes it visible.
    for (juce::Component* c : { (juce::Component*) quantFader.get(), (juce::Component*) doubleButton.get(),
             (juce::Component*) halveButton.get(), (juce::Component*) viewFader.get(),
             (juce::Component*) rowsFader.get() })
        addChildComponent (*c);
    quantFader->setComponentID ("quantFader");
    viewFader->setComponentID ("viewFader");
    rowsFader->setComponentID ("rowsFader");
    doubleButton->setComponentID ("doubleButton");
    halveButton->setComponentID ("halveButton");
}

void StripComponent::buildRail()
{
    // Makes, places and names one rail fader. Centred faders start at 0.5, the middle of their
    // travel, and the effect sends start at 0, so an unbound strip shows neutral positions.
    auto fader = [this] (const char* label, const char* id, juce::Colour c, bool centred, float value)
    {
        auto f = std::make_unique<HFader> (label, c);
        f->setCentred (centred ? 1 : 0);
        f->setValue (value, false);
        f->setFontHeight (theme::kFloorFontHeight);
        f->setComponentID (id);
        addAndMakeVisible (*f);
        return f;
    };
    delayFader = fader ("DLY", "delayFader", theme::fxDelay, false, 0.0f);
    reverbFader = fader ("REV", "reverbFader", theme::fxReverb, false, 0.0f);
    driveFader = fader ("DRV", "driveFader", theme::fxClipper, false, 0.0f);
    sidechainFader = fader ("SC", "sidechainFader", theme::fxSidechain, false, 0.0f);
    highFader = fader ("HIGH", "highFader", colour, true, 0.5f);
    midFader = fader ("MID", "midFader", colour, true, 0.5f);
    lowFader = fader ("LOW", "lowFader", colour, true, 0.5f);
    filterFader = fader ("FILTER", "filterFader", colour, true, 0.5f);
    playButton = std::make_unique<Pill> (juce::String::fromUTF8 ("\xe2\x96\xb6"), colour);
    playButton->setGlyph (Pill::glyphPlay);
    playButton->setStyle (Pill::styleTile);
    playButton->setSolidWhenActive (true);
    addAndMakeVisible (*playButton);
    volumeFader = std::make_unique<Fader> (colour);
    volumeFader->captionFontHeight = theme::kFloorFontHeight;
    addAndMakeVisible (*volumeFader);
    playButton->setComponentID ("playButton");
    volumeFader->setComponentID ("volumeFader");
}

// The control row's own callbacks reach the row's, each with its arguments
// unchanged (the control row passes the slot already).
void StripComponent::wireControls()
{
    // The lambdas capture the strip and look up its callbacks only when they fire, so the owner
    // may set those callbacks after construction. Each is tested first because calling an empty
    // std::function throws.
    auto& c = *controls;
    c.onRelayout = [this] { resized(); };
    c.onRepaint = [this] { repaint(); };
    // The control row can report a change while no player is bound, and then there is no waveform
    // to repaint.
    c.onWaveformChanged = [this]
    {
        if (waveform != nullptr)
            waveform->repaint ();
    };
    c.onGridChanged = [this] { syncGrid (); };
    c.onShowTip = [this] (juce::Component& at, const juce::String& tip)
    {
        if (onShowTip)
            onShowTip (at, tip);
    };
    c.onChanged = [this] (int slot)
    {
        if (onControlsChanged)
            onControlsChanged (slot);
    };
    c.onRecord = [this] (int slot)
    {
        if (onRecord)
            onRecord (slot);
    };
    c.onSlicesChanged = [this] (int slot)
    {
        if (onSlicesChanged)
            onSlicesChanged (slot);
    };
    c.onModeChanged = [this] (int slot, PlayMode from, PlayMode to)
    {
        if (onModeChanged)
            onModeChanged (slot, from, to);
    };
    c.onKeysToggled = [this] (int slot)
    {
        if (onKeysToggled)
            onKeysToggled (slot);
    };
    c.onBeforeSynth = [this] (int slot)
    {
        if (onBeforeSynth)
            onBeforeSynth (slot);
    };
    c.onBeforeKit = [this] (int slot)
    {
        if (onBeforeKit)
            onBeforeKit (slot);
    };
    c.onCrateStep = [this] (int slot, int direction)
    {
        if (onCrateStep)
            onCrateStep (slot, direction);
    };
    c.onTrackLoop = [this] (int slot)
    {
        if (onTrackLoop)
            onTrackLoop (slot);
    };
    c.onTakeSettings = [this] (int slot, bool countIn, bool loop, bool overdub)
    {
        if (onTakeSettings)
            onTakeSettings (slot, countIn, loop, overdub);
    };
}

// The zoom chips act on the roll or the waveform, whichever the layout gave
// them; the snap chip and the grid select set the grid of both.
void StripComponent::wireViewChips ()
{
    // The second branch tests chipsOnRoll again, so chips that belong to a missing roll do nothing
    // instead of zooming the waveform by mistake.
    zoomInChip->onClick = [this]
    {
        if (chipsOnRoll && roll != nullptr)
            roll->zoomIn ();
        else if (!chipsOnRoll && waveform != nullptr)
            waveform->zoomInAtStart ();
    };
    zoomOutChip->onClick = [this]
    {
        if (chipsOnRoll && roll != nullptr)
            roll->zoomOut ();
        else if (!chipsOnRoll && waveform != nullptr)
            waveform->zoomOutAtCentre ();
    };
    // The chip is flipped before syncGrid, which reads the chip's new value.
    snapChip->onClick = [this]
    {
        snapChip->setOn (!snapChip->on);
        syncGrid ();
    };
    gridSelect->onChange = [this] (int) { syncGrid (); };
}

// The roll row works on the roll of the bound player; without one it does
// nothing and VIEW and ROWS show no text.
void StripComponent::wireRollRow ()
{
    // The fader position is shown as a rounded percentage: 0.5 reads 50% and 0.333 reads 33%.
    quantFader->valueText = [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; };
    // The roll is told once when the gesture starts, and each move after that passes the full
    // strength rather than a difference from the last one.
    quantFader->onGestureStart = [this]
    {
        if (roll != nullptr)
            roll->beginQuantise ();
    };
    quantFader->onChange = [this] (float v)
    {
        if (roll != nullptr)
            roll->quantise (v);
    };
    // The fader returns to 0 even without a roll. With one, strength 0 is applied first and the
    // quantise is dropped after, so the roll still has it at hand when it is asked for strength 0.
    quantFader->onDoubleClick = [this]
    {
        quantFader->setValue (0.0f, false);
        if (roll == nullptr)
            return;
        roll->quantise (0.0f);
        roll->dropQuantise ();
    };
    // Doubling and halving use the factors 2.0 and 0.5, so one press of each brings the length
    // factor back to 1.
    doubleButton->onClick = [this]
    {
        if (roll != nullptr)
            roll->scaleLength (2.0);
    };
    halveButton->onClick = [this]
    {
        if (roll != nullptr)
            roll->scaleLength (0.5);
    };
    viewFader->valueText
        = [this] (float) { return roll != nullptr ? roll->spanLabel () : juce::String (" "); };
    // The flag is set while syncRollFaders loads values out of the roll. Testing it keeps those
    // values from being written back as if the user had dragged the fader.
    viewFader->onChange = [this] (float v)
    {
        if (!syncingRollFaders && roll != nullptr)
            roll->setViewFader (v);
    };
    rowsFader->valueText
        = [this] (float) { return roll != nullptr ? roll->rowsLabel () : juce::String (" "); };
    rowsFader->onChange = [this] (float v)
    {
        if (!syncingRollFaders && roll != nullptr)
            roll->setRowsFader (v);
    };
    // Double-clicking ROWS does not set a fixed value: it hands the row range back to the roll's
    // automatic fit.
    rowsFader->onDoubleClick = [this]
    {
        if (roll != nullptr)
            roll->resumeAutoFit ();
    };
}

// The rail writes single fields of the bound player; unbound, its faders
// move and write nothing.
void StripComponent::wireRail ()
{
    // A pointer to member lets one lambda wire four faders to four fields. The state is looked up
    // at each move, so the same wiring serves every later binding. The double-click captures the
    // fader by reference, which holds because the fader itself owns that callback.
    auto send = [this] (HFader& f, SmoothedValue PlayerState::*field)
    {
        f.valueText = percentText;
        f.onChange = [this, field] (float v)
        {
            if (state != nullptr)
                (state->*field).value.store (v);
        };
        f.onDoubleClick = [&f] { f.setValue (0.0f, true); };
    };
    send (*delayFader, &PlayerState::delaySend);
    send (*reverbFader, &PlayerState::reverbSend);
    send (*driveFader, &PlayerState::drive);
    send (*sidechainFader, &PlayerState::sidechainAmount);
    // As with the sends, but the position is turned into decibels by faderDb before it is stored,
    // and a double-click goes to the middle, 0.5, instead of 0. refreshRail makes the way back
    // with eqPosition.
    auto band = [this] (HFader& f, SmoothedValue PlayerState::*field)
    {
        f.valueText = eqGainText;
        f.onChange = [this, field] (float v)
        {
            if (state != nullptr)
                (state->*field).value.store (faderDb (v));
        };
        f.onDoubleClick = [&f] { f.setValue (0.5f, true); };
    };
    band (*highFader, &PlayerState::eqHighGainDb);
    band (*midFader, &PlayerState::eqMidGainDb);
    band (*lowFader, &PlayerState::eqLowGainDb);
    // The same fader serves two meanings, so its text is worked out from the player's mode at the
    // moment of asking. Unbound, it reads as the ordinary filter.
    filterFader->valueText
        = [this] (float v) { return filterText (v, state != nullptr && state->mode.load () == ModeSynth); };
    filterFader->onChange = [this] (float v)
    {
        if (state != nullptr)
            setFilterFromPosition (*state, v);
    };
    // The resting place depends on the mode: a synth goes to the position that stands for a cutoff
    // of 20000, other modes and an unbound strip to the middle, 0.5.
    filterFader->onDoubleClick = [this]
    {
        const bool synth = state != nullptr && state->mode.load () == ModeSynth;
        filterFader->setValue (synth ? synth::paramToNorm (synth::param::fltCutoff, 20000.0f) : 0.5f, true);
    };
    // Only a request is stored here: 2 when the clip state is anything but 0, otherwise 1. The
    // button's light is not touched, because tick sets it from takeState.
    playButton->onClick = [this]
    {
        if (state != nullptr)
            state->launchRequest.store (state->clipState.load () != 0 ? 2 : 1);
    };
    // Fader travel of 0 to 1 covers gains of 0 to 1.5, so full travel stores 1.5 and unity gain
    // sits at two thirds. refresh divides by the same 1.5, and the two must change together.
    volumeFader->onChange = [this] (float v)
    {
        if (state != nullptr)
            state->volume.value.store (v * 1.5f);
    };
}

// Loads the three bands by index, 0 for high, 1 for mid and 2 for low, and then the filter.
// Without a player the faders keep their positions.
void StripComponent::refreshRail ()
{
    if (state == nullptr)
        return;
    highFader->setValue (eqPosition (*state, 0), false);
    midFader->setValue (eqPosition (*state, 1), false);
    lowFader->setValue (eqPosition (*state, 2), false);
    // Seen as the other kind, so the filter fader is relabelled and reloaded.
    railWasSynth = state->mode.load () != ModeSynth;
    refreshFilterFader ();
}

// Runs on each tick of a bound player as well as from refreshRail. The label and centring change
// only when the player moves between synth and other modes.
void StripComponent::refreshFilterFader ()
{
    if (state == nullptr)
        return;
    const bool synth = state->mode.load () == ModeSynth;
    if (synth != railWasSynth)
    {
        railWasSynth = synth;
        filterFader->setText (synth ? "CUTOFF" : "FILTER");
        filterFader->setCentred (synth ? 0 : 1);
    }
    else if (!synth)
        return;
    // A fader held by the mouse is left alone, since loading the stored value under the hand would
    // fight the drag.
    if (!filterFader->isMouseButtonDown ())
        filterFader->setValue (filterPosition (*state), false);
}

// The SC fader is lit while the player keys the ducker, unless it is a KIT
// whose kit keys nothing.
void StripComponent::refreshSidechainLight ()
{
    // With no player the light is off. In KIT mode a keySource of 2 turns it off even when the
    // player is marked as a sidechain source.
    const bool keys = state != nullptr && state->isSidechainSource.load ()
                      && !(state->mode.load () == ModeKit && state->kit.keySource.load () == 2);
    sidechainFader->setLit (keys);
}

// Takes the grid from the snap chip and the select field and pushes it to the roll and the
// waveform. Both views are made together in setPlayer, so a missing waveform means the strip is
// unbound.
void StripComponent::syncGrid ()
{
    if (waveform == nullptr)
        return;
    const int index = juce::jlimit (0, 5, gridSelect->selectedIndex);
    const bool snap = snapChip->on;
    if (roll != nullptr)
    {
        // The roll counts in beats, four to a bar, so a choice of 0.25 bars becomes a step of 1.0
        // and 0.0625 becomes 0.25. The comparison after it spares a repaint when neither snap nor
        // step changed.
        const double step = (double)gridChoiceBars (index) * 4.0;
        if (snap != roll->snaps () || step != roll->gridStep ())
        {
            // The roll is not handed a step of zero or less: 0.25 takes its place.
            roll->setGrid (snap, step > 0.0 ? step : 0.25);
            roll->repaint ();
        }
    }
    float fraction = gridChoiceBars (index);
    // In SLICE mode the waveform follows the player's slice grid, counted in thirty-seconds,
    // instead of the select field: 8 gives 0.25, and 0 or less falls back to 1/32. The roll keeps
    // the step set above.
    if (state != nullptr && state->mode.load () == ModeSlice)
    {
        const int divisions = state->sliceGridDiv32.load ();
        fraction = divisions > 0 ? (float)divisions / 32.0f : 1.0f / 32.0f;
    }
    waveform->setGrid (snap, fraction);
}

// Copies the roll's zoom and row range into the two faders, with the flag up so that nothing flows
// back.
void StripComponent::syncRollFaders ()
{
    if (roll == nullptr)
        return;
    syncingRollFaders = true;
    viewFader->setValue (roll->viewFaderValue (), false);
    rowsFader->setValue (roll->rowsFaderValue (), false);
    syncingRollFaders = false;
    // The repaints are explicit because the texts come from the roll and can change while the
    // fader value stays the same.
    viewFader->repaint ();
    rowsFader->repaint ();
}

void StripComponent::setSynthFaceOpen (bool open)
{
    if (synthFaceOpen == open)
        return;
    synthFaceOpen = open;
    synthFace->setPageAllowed (synthFaceOpen && !topRowClosed);
}

// Called after loop or region edits so that the strip, the waveform and the bar count in the
// control row show the same length.
void StripComponent::loopChanged ()
{
    repaint ();
    if (waveform != nullptr)
        waveform->repaint ();
    controls->refreshBars ();
}

// The grip between the engine view and the roll beside it: a drag sets the
// engine view's share, a double-click makes it automatic again, and a press
// at or left of the line goes to a loaded waveform below.
void StripComponent::wireSplitGrip ()
{
    splitGrip.setComponentID ("splitGrip");
    splitGrip.onDrag = [this] (int x) { moveSplitTo (x); };
    splitGrip.onDoubleClick = [this]
    {
        // A negative ratio stands for the automatic split. Ratios stored by a drag are positive,
        // so the two cannot be confused.
        splitRatio = -1.0;
        resized ();
        repaint ();
    };
    splitGrip.passThrough = [this] (juce::Point<int> at) {
        return at.x <= splitGrip.anchorX && waveform != nullptr && waveform->isVisible ()
            && sample != nullptr;
    };
    addChildComponent (splitGrip);
}

// Works out how wide the engine view may be. The rail's width is taken off, and on a mirrored
// strip the room starts after the rail. The least width depends on the mode, with an unbound strip
// counted as a loop. On a narrow strip largest can fall below least: a loop row with 300 of room
// has at most 139 left, under its least of 200.
StripComponent::SplitRoom StripComponent::splitRoom () const
{
    const int m = state != nullptr ? (int)state->mode.load () : (int)ModeLoop;
    const int kind = m == ModeSynth ? 1 : m == ModeKit ? 2 : 0;
    SplitRoom room;
    room.x = mirrored ? railSpan (getHeight (), getWidth ()) : 0;
    room.width = getWidth () - railSpan (getHeight (), getWidth ());
    room.least = kind == 1 ? 220 : kind == 2 ? 308 : 200;
    room.largest = room.width - (kind != 0 ? 34 : 0) - RollGeometry::keyColumnFor (kind == 2) - 161;
    return room;
}

void StripComponent::moveSplitTo (int x)
{
    if (!rollFits)
        return;
    const auto room = splitRoom ();
    if (room.width < 2)
        splitRatio = -1.0;
    else
    {
        // The pointer is capped at the largest width first. If there is no valid range, or the
        // result is too small, the least width wins. With x 0, least 200 and largest 600, a drag
        // to 700 gives 600 and a drag to 50 gives 200.
        const int wanted = juce::jmin (room.largest, x - room.x);
        const int engine = room.largest >= room.least && wanted >= room.least ? wanted : room.least;
        // The share is stored instead of pixels, so it can be applied again at another strip
        // width: 600 in a room of 801 is 0.75. Dividing by width minus 1 is why rooms under 2 are
        // turned away above.
        splitRatio = (double)engine / (double)(room.width - 1);
    }
    resized ();
    repaint ();
}

// A new waveform for every binding, behind the other children; its edits
// reach the player and the main component.
void StripComponent::makeWaveform ()
{
    // The listener comes off before the assignment below destroys the old view.
    if (waveform != nullptr)
        waveform->removeMouseListener (&enginePress);
    waveform = std::make_unique<WaveformView> (state, colour);
    waveform->setComponentID ("waveform");
    waveform->setMasterBpm (masterBpm);
    // The strip refreshes itself before anyone outside is told. In SLICE mode a moved region also
    // counts as a slice change, so that callback fires before the loop one.
    waveform->onRegionChanged = [this]
    {
        loopChanged ();
        if (state != nullptr && state->mode.load () == ModeSlice && onSlicesChanged)
            onSlicesChanged (rowIndex);
        if (onLoopChanged)
            onLoopChanged (rowIndex);
    };
    waveform->onSliceDoubleClick = [this] (float position, int slice)
    {
        if (onSliceToggle)
            onSliceToggle (rowIndex, position, slice);
    };
    waveform->onLoopEdge = [this] (WaveformView::LoopEdge edge, float value)
    {
        // The strip stores the loop edge itself: LoopStart goes to markerLS and the other edge to
        // markerLE. The views and the owner are told only after the store, so they read the new
        // value.
        if (state != nullptr)
            (edge == WaveformView::LoopStart ? state->markerLS : state->markerLE).value.store (value);
        loopChanged ();
        if (onLoopChanged)
            onLoopChanged (rowIndex);
    };
    waveform->onSliceMoved = [this] (int index, float position)
    {
        if (onSliceMove)
            onSliceMove (rowIndex, index, position);
    };
    addAndMakeVisible (*waveform);
    waveform->toBack ();
    // A new view knows nothing, so the sample and slices the strip holds are handed over again.
    waveform->setSample (sample);
    waveform->setSlices (slices, slicesPushed);
    // Peaks are passed on only once setPeakSources has stored some. Until then peaksDirty is set
    // and the view goes without.
    if (!peaksDirty)
        waveform->setPeakSource (peakSource, peakKey);
    waveform->addMouseListener (&enginePress, true);
}

// Returns plain pointers, and the strip stays the owner. The waveform and the roll are left out,
// and since they are replaced on each binding, a pointer to either would not last.
std::vector<juce::Component*> StripComponent::ownedChildren()
{
    return { gearButton.get (), editButton.get (), headerShade.get (), badgeCell.get (), headerTab.get (),
        zoomInChip.get (), zoomOutChip.get (), snapChip.get (), gridSelect.get (), instrumentButton.get (),
        quantFader.get (), viewFader.get (), rowsFader.get (), doubleButton.get (), halveButton.get (),
        delayFader.get (), reverbFader.get (), driveFader.get (), sidechainFader.get (), highFader.get (),
        midFader.get (), lowFader.get (), filterFader.get (), playButton.get (), volumeFader.get (), &kit,
        controls->crateStepper.get (), controls->recordButton.get (), synthFace.get (), trackFace.get (),
        &splitGrip, viewSwitch.get(), nameLabel.get(), stemPicker.get(), stemStrip.get() };
}

void StripComponent::setStores (const library::UserVocab* vocab, SynthPresetStore* presets, KitStore* kits)
{
    vocabulary = vocab;
    presetStore = presets;
    kitStore = kits;
}

void StripComponent::setMasterBpm (double bpm)
{
    if (juce::approximatelyEqual (bpm, masterBpm))
        return;
    // The tempo is kept as well as passed on, because makeWaveform gives it to views created
    // later.
    masterBpm = bpm;
    if (waveform != nullptr)
        waveform->setMasterBpm (bpm);
    controls->setMasterBpm (bpm);
}

void StripComponent::showRoll (bool shouldShow)
{
    // Nothing to change: the flag, the view switch and the roll already agree.
    const bool switchAgrees = viewSwitch->rollLit == (rollFits || (shouldShow && roll != nullptr && roll->isVisible ()));
    // With rollFits the roll is visible beside the engine view whichever of the two is chosen, so
    // the expected visibility is shouldShow or rollFits. Without a roll only the flag is compared.
    if (rollShown == shouldShow && (roll == nullptr || (switchAgrees && roll->isVisible () == (shouldShow || rollFits))))
        return;
    // The flag is stored before the callback, so a listener that asks sees the new view. Layout
    // comes next and the faders last, since they read the roll after it has been placed.
    rollShown = shouldShow;
    if (onViewChanged)
        onViewChanged (rowIndex);
    resized ();
    syncRollFaders ();
    repaint ();
}

void StripComponent::setPeakSources (
    deck::PeakSource source, uint64_t key, const void* identity, deck::PeakSource source2)
{
    // The sources themselves are not compared, only whether each is present. A changed key, a
    // changed identity or a source that appears or vanishes counts as new: with the same key and
    // identity, a second source arriving still gets through.
    const bool kindChanged
        = (source == nullptr) != (peakSource == nullptr) || (source2 == nullptr) != (peakSource2 == nullptr);
    if (!peaksDirty && !kindChanged && key == peakKey && identity == peakIdentity)
        return;
    peakSource = std::move (source);
    peakSource2 = std::move (source2);
    peakKey = key;
    peakIdentity = identity;
    peaksDirty = false;
    // The member is passed on, because the parameter was moved from and no longer holds the
    // source.
    if (waveform != nullptr)
        waveform->setPeakSource (peakSource, key);
    trackFace->setStemPeaks (peakSource, key, peakSource2);
    repaint ();
}


juce::String StripComponent::getTooltip () { return {}; }

// Binds the strip to another player, or to none with a null state. The lasting children are
// pointed at the new state, the waveform and the roll are replaced, and a full refresh loads the
// rest.
void StripComponent::setPlayer (PlayerState* newState, int playerIndex)
{
    state = newState;
    player = playerIndex;
    // A negative index means no player and leaves the kit's colour as it was. Otherwise the hues
    // repeat after eight, so player 9 gets hue 1.
    if (player >= 0)
        kit.setColour (theme::stripHues[(size_t) (player % 8)]);
    kit.setPlayer (state);
    synthFace->bind (state);
    // A new waveform and roll for every binding; none while unbound.
    if (waveform != nullptr)
        waveform->removeMouseListener (&enginePress);
    waveform.reset ();
    if (roll != nullptr)
        roll->removeMouseListener (&rollPress);
    roll.reset();
    if (state != nullptr)
    {
        makeWaveform ();
        roll = std::make_unique<StripRoll> (state, colour);
        roll->setComponentID ("roll");
        roll->onNotesChanged = [this] (const std::vector<Note>& notes)
        {
            if (onNotesChanged)
                onNotesChanged (rowIndex, notes);
        };
        roll->onNoteOn = [this] (int pitch, float velocity)
        {
            if (onNoteOn)
                onNoteOn (rowIndex, pitch, velocity);
        };
        roll->onNoteOff = [this]
        {
            if (onNoteOff)
                onNoteOff (rowIndex);
        };
        // A length change made in the roll goes out as a request to refresh the row, not as a note
        // edit.
        roll->onLengthChanged = [this]
        {
            if (onRefreshRequest)
                onRefreshRequest (rowIndex);
        };
        roll->onViewChanged = [this] { syncRollFaders (); };
        roll->addMouseListener (&rollPress, true);
        // The roll is added hidden and sent beneath the waveform. The showRoll call further down
        // runs the layout that decides whether it appears.
        addChildComponent (*roll);
        roll->toBack ();
    }
    controls->player = state;
    controls->stripIndex = rowIndex;
    controls->setMasterBpm (masterBpm);
    trackFace->player = state;
    if (state != nullptr)
    {
        // The new views get their grid before showRoll lays them out and loads the roll's faders.
        syncGrid ();
        showRoll (false);
    }
    // The header is made again for the new player; a blink of the last one ends.
    header.clear ();
    // Taking the current takeState as already seen keeps the next tick from treating the switch of
    // player as a change. That is why the play button is set directly here.
    seenRecordState = takeState;
    blinkTicks = 0;
    playButton->setActive (takeState == 2);
    refresh();
    // refresh updates the header after its own layout pass, so the strip is laid out once more
    // with the header in its final form.
    resized ();
}

// Offers the strip's controls for mapping, each under the prefix joined with a suffix: a prefix of
// "a." gives "a.vol". The id helper holds the prefix by reference and is used only during this
// call. The added lambdas hold this strip, so it must be alive whenever the registry calls them.
void StripComponent::registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    const auto id = [&prefix] (const char* suffix) { return prefix + suffix; };
    registry.addFader (id ("vol"), "VOLUME", group, *volumeFader);
    registry.addFader (id ("high"), "EQ HIGH", group, *highFader);
    registry.addFader (id ("mid"), "EQ MID", group, *midFader);
    registry.addFader (id ("low"), "EQ LOW", group, *lowFader);
    registry.addFader (id ("filter"), "FILTER", group, *filterFader);
    registry.addFader (id ("delay"), "DELAY SEND", group, *delayFader);
    registry.addFader (id ("reverb"), "REVERB SEND", group, *reverbFader);
    registry.addFader (id ("drive"), "DRIVE", group, *driveFader);
    registry.addFader (id ("sc"), "SIDECHAIN", group, *sidechainFader);
    registry.addToggle (id ("play"), "PLAY / STOP", group, *playButton);
    controls->registerMapTargets (registry, prefix, group);
    synthFace->registerMapTargets (registry, prefix, group);
    kit.registerMapTargets (registry, prefix, group);
    trackFace->registerMapTargets (registry, prefix, group);

    // The stems: a mask of all four is the whole sample, stored as 0.
    const auto sendStems = [this] (int mask)
    {
        // Bits above the four stems are cut off first, so the comparison with 15 sees the stems
        // alone: 31 becomes 15 and is sent as 0, while 5 stays 5.
        mask &= 15;
        onStemsChanged (rowIndex, mask == 15 ? 0 : mask);
    };
    // One continuous control sweeps through the masks: the value is clamped to 0 to 1, scaled by
    // 15 and rounded. So 0.2 gives 3, drums and bass, and 0.5 gives 7.5, rounded to 8, music
    // alone. Nothing is sent while stems are unavailable.
    registry.add (
        id ("stem"), "STEM", group, MapRegistry::Kind::Continuous,
        [this, sendStems] (float v)
        {
            if (onStemsChanged && stems.available)
                sendStems ((int) std::lround (std::clamp (v, 0.0f, 1.0f) * 15.0f));
        },
        [this] { return (float) (stems.mask & 15) / 15.0f; }, stemPicker.get ());
    // The order of this table fixes the bits: drums is 1, bass 2, vocals 4 and music 8. Reordering
    // the entries would attach names to the wrong stems.
    const std::pair<const char*, const char*> stemBits[] = { { "stem.drums", "STEM DRUMS" },
        { "stem.bass", "STEM BASS" }, { "stem.vocals", "STEM VOCALS" }, { "stem.music", "STEM MUSIC" } };
    for (int i = 0; i < 4; ++i)
    {
        const int bit = 1 << i;
        registry.add (
            id (stemBits[i].first), stemBits[i].second, group, MapRegistry::Kind::Toggle,
            [this, bit, sendStems] (float v)
            {
                if (!onStemsChanged || !stems.available)
                    return;
                const bool wanted = v >= 0.5f;
                // A stem already in the wanted state sends nothing. Past this test the bit is
                // known to differ, so the exclusive or below sets or clears exactly that one: mask
                // 5 with bass wanted becomes 7.
                if (((stems.mask & bit) != 0) == wanted)
                    return;
                // While the stems wait for memory or failed, a press only adds.
                sendStems (stems.memoryFull || stems.failed ? (stems.mask | bit) : (stems.mask ^ bit));
            },
            [this, bit] { return (stems.mask & bit) != 0 ? 1.0f : 0.0f; }, nullptr);
    }

    registry.addPress (id ("zoomin"), "ZOOM IN", group, *zoomInChip);
    registry.addPress (id ("zoomout"), "ZOOM OUT", group, *zoomOutChip);
    registry.addToggle (id ("snap"), "GRID SNAP", group, *snapChip);
    registry.addChoice (id ("snapgrid"), "SNAP GRID", group, *gridSelect);

    // The region's edges, as a drag on the waveform moves them.
    const auto moveEdge = [this] (bool start, float v)
    {
        if (waveform == nullptr)
            return;
        // This comes before either edge is moved, and the edge setters below then work on the
        // region it leaves.
        waveform->fixRegionEnd ();
        if (start)
            waveform->setStart (v);
        else
            waveform->setEnd (v);
        // Calling the view's own callback sends a mapped move down the same path as a drag, so the
        // player's displays and the owner hear of it.
        if (waveform->onRegionChanged)
            waveform->onRegionChanged ();
        waveform->repaint ();
    };
    registry.add (
        id ("start"), "START (S)", group, MapRegistry::Kind::Continuous,
        [moveEdge] (float v) { moveEdge (true, v); },
        [this]
        {
            if (waveform == nullptr || state == nullptr)
                return 0.0f;
            // In LOOP mode the start edge is read from markerL, in the other modes from markerS.
            // With nothing bound, start reads 0 and end reads 1, the full range.
            return (state->mode.load () == ModeLoop ? state->markerL : state->markerS).value.load ();
        },
        nullptr);
    registry.add (
        id ("end"), "END (E)", group, MapRegistry::Kind::Continuous, [moveEdge] (float v) { moveEdge (false, v); },
        [this] { return waveform == nullptr || state == nullptr ? 1.0f : state->markerE.value.load (); }, nullptr);
}

void StripComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    number.setActive (selected);
    repaint();
}

void StripComponent::setEditRowOpen (bool open)
{
    if (editRowOpen == open)
        return;
    editRowOpen = open;
    refreshGridButton(); // a track's GRID stays lit only while its grid is edited
    resized();
    repaint();
}

void StripComponent::setTopRowClosed (bool closed)
{
    if (topRowClosed == closed)
        return;
    topRowClosed = closed;
    // Closing the top row also withdraws the synth page, even if the face was asked to be open.
    // Opening the row again brings the permission back, because synthFaceOpen is kept.
    synthFace->setPageAllowed (synthFaceOpen && !topRowClosed);
    resized();
    repaint();
}

void StripComponent::setEditWindowClosed (bool closed)
{
    if (editWindowClosed == closed)
        return;
    editWindowClosed = closed;
    resized();
    repaint();
}

void StripComponent::setInputBadges (const juce::String& audio, const juce::String& midi)
{
    if (audioBadgeText == audio && midiBadgeText == midi)
        return;
    audioBadgeText = audio;
    midiBadgeText = midi;
    resized(); // the badge is as wide as its words
    repaint();
}

void StripComponent::showGrid (bool snap, int division)
{
    // The chip and the field are set first because syncGrid at the end reads the grid from them,
    // not from these arguments.
    grid = juce::jlimit (0, 5, division);
    if (snapChip->on != snap)
    {
        snapChip->setOn (snap);
        snapChip->repaint ();
    }
    if (gridSelect->selectedIndex != grid)
    {
        gridSelect->setSelectedIndex (grid);
        gridSelect->repaint ();
    }
    syncGrid ();
}

void StripComponent::setInstrument (int shelf, int instrumentShown, const std::string& word)
{
    // The shelf is clamped to 0 to 7. The instrument is not, because a negative value has a
    // meaning: the whole shelf is shown.
    family = juce::jlimit (0, 7, shelf);
    instrument = instrumentShown;
    // A whole shelf has no instrument to give an own word.
    ownWord = instrument < 0 ? std::string() : word;
    controls->instrument = instrument;
    header.clear(); // the button is made again, and the row laid out with it
    refreshHeader();
    if (state == nullptr)
        resized();
    repaint();
}

void StripComponent::setMirrored (bool shouldMirror)
{
    if (mirrored == shouldMirror)
        return;
    mirrored = shouldMirror;
    trackFace->setMirrored (mirrored);
    resized();
    repaint();
}

void StripComponent::setTakeOptions (bool shouldCountIn, bool shouldLoop, bool shouldOverdub)
{
    controls->setTakeSettings (shouldCountIn, shouldLoop, shouldOverdub);
}

void StripComponent::setSample (std::shared_ptr<const SampleData> newSample, const juce::String& newName,
                                bool hasFailed)
{
    sample = std::move (newSample);
    name = newName;
    failed = hasFailed;
    nameLabel->setName (name, failed);
    // This runs after the name and the failed flag are stored, as the failure text may depend on
    // them. It also raises the flash count, so a timed restore from an older flash does nothing.
    setFlashRoom (failureText ());
    if (waveform != nullptr)
    {
        // A new sample starts with a fresh view, so the zoom and scroll used for the previous one
        // are not carried over.
        waveform->setSample (sample);
        waveform->setView (1.0f, 0.0f);
    }
    refresh(); // a load may have changed the player's mode
    // A double-click on the BPM field returns to the sample's own tempo.
    if (!failed && state != nullptr)
        controls->bpmField->defaultValue = state->sampleBpm.value.load ();
    repaint();
}

void StripComponent::setSlices (std::vector<float> positions, bool live)
{
    // The rows are set before the early return below, because the mode can change while the slice
    // positions stay equal. They also need the position count before the list is moved away: 12
    // slices give 12 rows, and an empty list turns row mode off.
    if (roll != nullptr && state != nullptr)
    {
        // A KIT's eight pads or a SLICE's slices are the roll's rows; the
        // roll fits its rows again when that changed.
        const int m = state->mode.load ();
        roll->setKitRows (m == ModeKit);
        if (m == ModeKit)
            roll->setRowMode (true, 8);
        else
            roll->setRowMode (m == ModeSlice && !positions.empty (), m == ModeSlice ? (int) positions.size () : 0);
    }
    if (positions == slices && live == slicesPushed)
        return;
    slices = std::move (positions);
    slicesPushed = live;
    if (waveform != nullptr)
        waveform->setSlices (slices, slicesPushed);
    repaint();
}

void StripComponent::refresh()
{
    number.setText (player >= 0 ? juce::String (player + 1) : juce::String());
    // The mode is clamped so that it always indexes modeLabel within its range: a value above
    // ModeKit shows as ModeKit. tick clamps the same way, so an odd value does not look like a
    // change on every tick.
    const int m = state != nullptr ? juce::jlimit (0, (int) ModeKit, (int) state->mode.load()) : ModeLoop;
    mode.setText (modeLabel[m]);
    shownMode = m;
    if (state != nullptr)
    {
        volumeFader->setValue (state->volume.value.load () / 1.5f, false);
        delayFader->setValue (state->delaySend.value.load (), false);
        reverbFader->setValue (state->reverbSend.value.load (), false);
        driveFader->setValue (state->drive.value.load (), false);
        sidechainFader->setValue (state->sidechainAmount.value.load (), false);
        refreshRail ();
        // This call lays the row out for a bound strip, which is why the unbound branch has to
        // call resized itself.
        controls->refresh(); // lays the row out again
    }
    else
        resized();
    refreshHeader();
    if (state != nullptr)
    {
        synthFace->refresh ();
        // Only the view is emptied here. The strip's own slice list stays as it is.
        if (m != ModeSlice && waveform != nullptr)
            waveform->setSlices ({}, false);
        syncGrid ();
    }
    repaint();
}

void StripComponent::setFlashRoom (const juce::String& text)
{
    // The text width is rounded up and given 8 of padding, so a width of 41.3 reserves 50. Empty
    // text reserves nothing.
    nameFlashWidth = text.isEmpty()
                         ? 0
                         : (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), text)) + 8;
    // Each call makes earlier delayed restores stale, even when the text is empty, since they
    // compare this count with the one they captured.
    ++flashCount;
    placeNameLabel();
}

void StripComponent::flashName (const juce::String& text)
{
    // This has to come before the count is captured, because it raises the count. The other way
    // round the restore would find itself stale and never run.
    setFlashRoom (text);
    nameLabel->flash (text);
    // After 2000 ms the name (or a failed load's text) is back, unless a
    // newer flash or name came meanwhile: only the newest restore acts.
    const int count = flashCount;
    // The strip may be deleted within the delay, so the closure holds a SafePointer, which turns
    // null in that case, instead of a bare this.
    auto restore = [safe = juce::Component::SafePointer<StripComponent> (this), count] {
        if (safe == nullptr || safe->flashCount != count)
            return;
        safe->setFlashRoom (safe->failureText());
        // The label is told to end the flash only if it still shows one, and is given its own
        // current count, which is separate from the strip's.
        if (safe->nameLabel->flashText.isNotEmpty())
            safe->nameLabel->flashEnded (safe->nameLabel->flashCount);
    };
    // An owner can supply its own timer through delayedCall. Without one, the strip's own delays
    // run the same closure after the same time.
    if (delayedCall)
        delayedCall (2000, std::move (restore));
    else
        ownDelays.after (2000, std::move (restore));
}

void StripComponent::showNameCopy() { nameLabel->openPopup(); }

// The regular update for a bound player. It compares the state with what was last shown and passes
// on the differences, so the cost stays low while nothing changes.
void StripComponent::tick()
{
    if (state == nullptr)
        return;
    volumeFader->setMeter (state->levelPost.load ());
    refreshFilterFader ();
    const int m = juce::jlimit (0, (int)ModeKit, (int)state->mode.load ());
    if (m != shownMode)
        refresh();
    // SYNTH and KIT headers follow preset and kit changes four times a second.
    const bool synthRow = m == ModeSynth || headerWasSynth, kitRow = m == ModeKit || headerWasKit;
    // The counter runs from 1 to 6 and back to 1, and the header is refreshed on each 6. It moves
    // only for synth and kit rows, or while the header still shows one of them.
    if (synthRow || kitRow)
        headerTicks = headerTicks % 6 + 1;
    if (synthRow && synthFace->isVisible ())
        synthFace->refresh ();
    // Cleared on each tick, so a kit that is hidden or no longer the mode cannot keep the blink
    // counter running further down.
    kitPadLit = false;
    if (kitRow && kit.isVisible ())
        kitPadLit = kit.refresh (blinkTicks);
    if ((synthRow || kitRow) && headerTicks == 6)
        refreshHeader ();
    const int length = state->loopLengthBarsX100.load ();
    if (length != seenLoopLength)
    {
        seenLoopLength = length;
        controls->refreshBars ();
    }
    // The playhead is sent only while the waveform is the view in use: not with the roll chosen,
    // and not on a track row, whose own face follows the deck.
    if (waveform != nullptr && !rollShown && !controls->trackMode)
        waveform->setPlayhead ((int)state->playFrame.load ());
    // A track's face follows its deck, blinking about three times a second.
    if (controls->trackMode && trackFace->isVisible ())
    {
        trackFace->player = state;
        // The clock is cut into phases of 167 ms and the odd ones are lit, so one blink takes 334
        // ms. Taking the phase from the clock and not from a counter keeps several tracks blinking
        // together.
        trackFace->tick (((nowMs () / 167) % 2) != 0);
        refreshGridButton ();
    }
    if (roll != nullptr)
    {
        // The pattern is flushed before the length is synced, and the playhead is placed last, on
        // the roll as the first two leave it.
        roll->flushPattern ();
        roll->syncLength ();
        roll->setPlayheadBeat (state->rollBeat.load ()); // repaints only when it moved
    }
    if (takeState == 1)
    {
        // Armed or counting in: the play button blinks, 4 ticks on, 4 off.
        ++blinkTicks;
        // Integer division holds each phase for four ticks: counts 1 to 3 are off, 4 to 7 on, 8 to
        // 11 off again.
        playButton->setActive ((blinkTicks / 4) % 2 != 0);
        // Recording the armed state makes the first tick after it see a difference, so the button
        // is set to a steady light or to dark and does not stay in a blink phase.
        seenRecordState = 1;
    }
    else
    {
        // Outside the armed state the same counter drives the kit's lit pads and returns to 0 when
        // none is lit, so the next blink starts from the beginning.
        blinkTicks = kitPadLit ? blinkTicks + 1 : 0;
        refreshSidechainLight ();
        if (takeState != seenRecordState)
        {
            seenRecordState = takeState;
            playButton->setActive (takeState == 2);
        }
    }
    // Each piece above repaints itself when it changed; the row's own
    // paint (rules, captions, badge, frame) changes on none of them, and
    // repainting all eight rows every frame costs several times the tick.
}

} // namespace kobu::ui
