/*
 * Builds the widgets of one player strip inside a parent component and ties them to the bound
 * player's state. A widget's handler writes into the player and then calls refresh, which reads
 * the player back into the widgets, or reports to the owner through a callback that carries the
 * strip index. refresh leads to updateTempoLook, which colours and locks BPM and PITCH by play
 * mode, pitch mode, poly and transposition. Track mode, master role and master tempo arrive
 * through setters and override parts of that look. A strip may have no player, so the code tests
 * for one before touching its state.
 */
#include "PlayerControls.h"

#include "midi/MapRegistry.h"
#include "players/StripLoading.h"

#include "look/LabelTables.h"
#include "look/Theme.h"
#include "settings/BarLabels.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr const char* kTrackTip
    = "A TRACK always time-stretches: it follows the master's tempo at its own pitch. PITCH still transposes it.";
constexpr const char* kMasterTip = "PITCH unavailable: the MASTER plays at its own pitch, so it stays on TS. "
                                   "Release the master (double-click its number) to get PITCH back.";

juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // Scales the colour's present alpha and caps it at 255: an opaque colour with 0.38 gets 97.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}

// The cast drops the fraction, so 12.9 reads "12ms".
juce::String wholeMs (float v) { return juce::String ((int) v) + "ms"; }
} // namespace

void PlayerControls::LockedPress::mouseUp (const juce::MouseEvent& e)
{
    if (onPress == nullptr || e.eventComponent == nullptr)
        return;
    // The position is relative to the component that got the event, so a press that is dragged off
    // the pill and released outside does not count.
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < e.eventComponent->getWidth() && p.y >= 0 && p.y < e.eventComponent->getHeight())
        onPress (e);
}

PlayerControls::PlayerControls (juce::Component& parent, int index, juce::Colour c)
    : colour (c), stripIndex (index), bpmCaptionColour (theme::textDim), pitchCaptionColour (theme::textDim)
{
    build (parent);
}

PlayerControls::~PlayerControls()
{
    // The pill keeps a plain pointer to lockedPress, a member of this object, so it is taken off
    // before either of them goes.
    if (stretchPill != nullptr)
        stretchPill->removeMouseListener (&lockedPress);
    // The record button goes first and the crate stepper last: the reverse
    // of the order they were made in.
    recordButton.reset();
    countInPill.reset();
    takeModePill.reset();
    takeSourcePill.reset();
    xfadeKnob.reset();
    fadeOutKnob.reset();
    fadeInKnob.reset();
    polyPill.reset();
    releaseKnob.reset();
    gatePill.reset();
    cutsKnob.reset();
    sliceGridSelect.reset();
    sliceTypeSelect.reset();
    barsSelect.reset();
    keysPill.reset();
    sustainPill.reset();
    modeSelect.reset();
    kitPill.reset();
    synthPill.reset();
    slicePill.reset();
    oneShotPill.reset();
    loopPill.reset();
    stretchPill.reset();
    pitchField.reset();
    bpmField.reset();
    pitchBlock.reset();
    crateStepper.reset();
}

// Index 0 reads "TRACK" in track mode; other indexes are clamped into the label table, so -1 gives
// the first label and a large one the last.
juce::String PlayerControls::modeName (int index, bool inTrackMode)
{
    if (index == 0 && inTrackMode)
        return "TRACK";
    return modeLabel[juce::jlimit (0, (int) ModeKit, index)];
}

Pill& PlayerControls::modePill (int m) const
{
    // Clamped like modeName, so a mode out of range lands on LOOP or KIT. The pills must exist
    // already: the pointers are followed without a test.
    switch (juce::jlimit (0, (int) ModeKit, m))
    {
    case ModeLoop: return *loopPill;
    case ModeOneShot: return *oneShotPill;
    case ModeSlice: return *slicePill;
    case ModeSynth: return *synthPill;
    default: return *kitPill;
    }
}

int PlayerControls::boundMode() const { return player != nullptr ? (int) player->mode.load() : -1; }

bool PlayerControls::tempoLocked() const
{
    if (player == nullptr)
        return false;
    const int m = player->mode.load();
    // LOOP keeps its tempo editable in either pitch mode, KIT is locked at all times, and the
    // modes between are locked while the player is in pitch mode or poly.
    return m != ModeLoop && (m == ModeKit || player->pitchMode.load() || player->poly.load());
}

void PlayerControls::build (juce::Component& parent)
{
    // The strip's colour as adapted by the theme, used for the controls without a fixed colour.
    // The pitch block gets the raw colour instead.
    const auto own = theme::adapt (colour);

    crateStepper = std::make_unique<Stepper> (own, 0);
    crateStepper->onStep = [this] (int d)
    {
        // The owner's callbacks are optional and looked up at each press, so they can be set after
        // the strip is built.
        if (onCrateStep)
            onCrateStep (stripIndex, d);
    };
    crateStepper->left.setTooltip ("Previous sample in this player's crate");
    crateStepper->right.setTooltip ("Next sample in this player's crate");
    parent.addAndMakeVisible (*crateStepper);

    pitchBlock = std::make_unique<PitchBlock>();
    pitchBlock->setMasterColour (colour);
    pitchBlock->onKeyPicked = [this] (int shift)
    {
        if (onKeyPicked)
            onKeyPicked (stripIndex, shift);
    };
    pitchBlock->onLinkToggled = [this] (bool on)
    {
        if (onLinkToggled)
            onLinkToggled (stripIndex, on);
    };
    pitchBlock->onMasterKeyToggled = [this] (bool on)
    {
        if (onMasterKeyToggled)
            onMasterKeyToggled (stripIndex, on);
    };
    // Added without being made visible, unlike the other controls. setVisible does not show it
    // either, so whoever lays the strip out has to.
    parent.addChildComponent (*pitchBlock);

    bpmField = std::make_unique<NumField> (40.0f, 300.0f, 0.3f, theme::blue);
    bpmField->textFromValue = [this] (float v)
    {
        // In track mode the text comes from trackBpm and ignores v, because the field holds a
        // value clamped to 40..300. An unknown tempo shows a dash; 128.004 is within 0.005 of a
        // whole number and reads "128", while 127.5 reads "127.50".
        if (!trackMode)
            return juce::String (v, 1);
        if (trackBpm <= 0.0)
            return juce::String::fromUTF8 ("\xe2\x80\x93");
        const double whole = std::round (trackBpm);
        return std::abs (trackBpm - whole) <= 0.005 ? juce::String ((int) whole) : juce::String (trackBpm, 2);
    };
    bpmField->onChange = [this] (float v)
    {
        if (player == nullptr)
            return;
        if (trackMode)
        {
            // A track's tempo is not edited here, so the field is put back to it and the player is
            // left untouched.
            showTrackTempo();
            return;
        }
        if (tempoLocked())
        {
            // While the tempo is locked the edit is undone by showing the tempo the player reports
            // for the current master tempo.
            bpmField->setValue ((float) player->sourceBpm (masterBpm), false);
            return;
        }
        player->sampleBpm.value = v;
        // Marks the tempo as set by hand, which stops a 1-SHOT from following the master tempo in
        // refresh and setMasterBpm.
        player->bpmManual = true;
        updateTempoLook();
        if (onChanged)
            onChanged (stripIndex);
    };
    bpmField->onDoubleClick = [this]
    {
        if (player == nullptr || tempoLocked())
            return;
        if (player->mode.load() == ModeOneShot)
        {
            // Gives up the tempo set by hand, so refresh shows the master tempo again.
            player->bpmManual = false;
            refresh();
        }
        // Other modes go back to the field's own default (a tempo saved for
        // the sample), when it has one.
        else if (bpmField->hasDefault)
            bpmField->setValue (bpmField->defaultValue, true);
    };

    pitchField = std::make_unique<NumField> (-24.0f, 24.0f, 0.06f, theme::blue);
    pitchField->hasDefault = true;
    pitchField->defaultValue = 0.0f;
    pitchField->textFromValue = [this] (float v)
    {
        auto text = juce::String (v, 2);
        // Zero gets a plus as well: in the neon look 0 reads "+0.00st" and 2 reads "+2.00st".
        if (neon && !text.startsWith ("-"))
            text = "+" + text;
        return text + "st";
    };
    pitchField->onChange = [this] (float v)
    {
        // Without a player no value is stored, but the callbacks below still run.
        if (player != nullptr)
            player->pitchSemitones.value = v;
        if (onPitchByHand)
            onPitchByHand (stripIndex);
        // A transposition decides whether BPM or PITCH leads the look in LOOP mode, so the colours
        // are worked out again after each change.
        updateTempoLook();
        if (onChanged)
            onChanged (stripIndex);
    };

    stretchPill = std::make_unique<Pill> ("PITCH", theme::blue);
    stretchPill->setActive (true);
    // Listens beside the pill's own click, so a press is still heard when refresh has made the
    // pill unclickable and can be answered with the reason.
    stretchPill->addMouseListener (&lockedPress, false);
    stretchPill->onClick = [this]
    {
        // The same three conditions that make the pill unclickable in refresh. They are tested
        // again because the handler can be called without a mouse press.
        if (player == nullptr || player->poly.load() || isMaster || trackMode)
            return;
        player->pitchMode = !player->pitchMode.load();
        refresh();
    };
    lockedPress.onPress = [this] (const juce::MouseEvent&)
    {
        if (onShowTip == nullptr)
            return;
        // Track mode is asked first, so a track that is also master gets the track text. Poly
        // locks the pill too, but shows no tip.
        if (trackMode)
            onShowTip (*stretchPill, kTrackTip);
        else if (isMaster)
            onShowTip (*stretchPill, kMasterTip);
    };

    auto makeModePill = [this] (int m)
    {
        auto pill = std::make_unique<Pill> (modeName (m, false), theme::amber);
        // m is captured by value, so each pill keeps its own mode after the maker returns.
        pill->onClick = [this, m] { chooseModePill ((PlayMode) m); };
        return pill;
    };
    loopPill = makeModePill (ModeLoop);
    oneShotPill = makeModePill (ModeOneShot);
    slicePill = makeModePill (ModeSlice);
    synthPill = makeModePill (ModeSynth);
    kitPill = makeModePill (ModeKit);

    modeSelect = std::make_unique<SelectField> (theme::amber);
    // The item's index is cast to a play mode, so this order has to match PlayMode.
    modeSelect->setItems ({ "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" });
    modeSelect->setTooltip ("Play mode");
    modeSelect->onChange = [this] (int i)
    {
        chooseMode (i);
        // chooseMode can return without a change, as when LOOP is chosen in track mode. Refreshing
        // here puts the field back to the player's real mode in that case.
        refresh();
    };

    sustainPill = std::make_unique<Pill> ("SUSTAIN", own);
    sustainPill->onClick = [this] { toggleSustain(); };

    keysPill = std::make_unique<Pill> ("KEYS", own);
    keysPill->setGlyph (Pill::glyphKeyboard);
    keysPill->onClick = [this]
    {
        // Following the roll applies to LOOP, so the press is ignored in other modes even though
        // the pill stays clickable.
        if (player == nullptr || player->mode.load() != ModeLoop)
            return;
        player->loopFollowsRoll = !player->loopFollowsRoll.load();
        if (onKeysToggled)
            onKeysToggled (stripIndex);
        refresh();
    };

    barsSelect = std::make_unique<SelectField> (theme::blue);
    barsSelect->setItems (barLengthChoices());
    barsSelect->setTooltip (juce::String::fromUTF8 ("Bar length \xe2\x80\x94 click for the list, drag to step"));
    barsSelect->scrubbable = true;
    barsSelect->minIndex = 0;
    barsSelect->maxIndex = 5;
    barsSelect->onChange = [this] (int i) { chooseBarLength (i); };

    sliceTypeSelect = std::make_unique<SelectField> (own);
    sliceTypeSelect->setItems ({ "MAN", "BEAT", "TRNS" });
    sliceTypeSelect->scrubbable = true;
    sliceTypeSelect->doubleClickIndex = 2;
    sliceTypeSelect->onChange = [this] (int i)
    {
        if (player == nullptr)
            return;
        // Stored before onSlicesChanged is called, so the owner finds the new type when it
        // recomputes.
        player->sliceType = juce::jlimit (0, 2, i);
        refresh();
        if (onSlicesChanged)
            onSlicesChanged (stripIndex);
    };

    sliceGridSelect = std::make_unique<SelectField> (own);
    sliceGridSelect->setItems (divisionChoices());
    sliceGridSelect->scrubbable = true;
    sliceGridSelect->doubleClickIndex = 7;
    sliceGridSelect->onChange = [this] (int i)
    {
        if (player == nullptr)
            return;
        // An index outside the table leaves the division as it was, though both callbacks still
        // run.
        if (i >= 0 && i < (int) kDivisions.size())
            player->sliceGridDiv32 = kDivisions[(size_t) i];
        if (onGridChanged)
            onGridChanged();
        if (onSlicesChanged)
            onSlicesChanged (stripIndex);
    };

    cutsKnob = std::make_unique<Knob> ("CUTS", 1.0f, 100.0f, 50.0f, own);
    cutsKnob->setLabelBelow (false);
    cutsKnob->textFromValue = [] (float v) { return juce::String ((int) v); };
    cutsKnob->onChange = [this] (float v)
    {
        if (player == nullptr)
            return;
        // Maps the knob's 1..100 onto 0..1: 1 gives 0, 50 gives about 0.495 and 100 gives 1.
        // refresh uses the inverse, times 99 plus 1, and the two must stay a pair or the knob
        // would jump.
        player->transientAmount = (v - 1.0f) / 99.0f;
        if (onSlicesChanged)
            onSlicesChanged (stripIndex);
        if (onChanged)
            onChanged (stripIndex);
    };

    gatePill = std::make_unique<Pill> ("GATE", own);
    gatePill->onClick = [this]
    {
        if (player == nullptr)
            return;
        player->gateOn = !player->gateOn.load();
        refresh();
    };

    releaseKnob = std::make_unique<Knob> ("REL", 0.0f, 2000.0f, 60.0f, own);
    releaseKnob->setLabelBelow (false);
    releaseKnob->textFromValue = [] (float v)
    { return v >= 1000.0f ? juce::String (v / 1000.0f, 1) + "s" : wholeMs (v); };
    releaseKnob->onChange = [this] (float v)
    {
        if (player != nullptr)
            player->gateReleaseMs.value = v;
        if (onChanged)
            onChanged (stripIndex);
    };

    polyPill = std::make_unique<Pill> ("MONO", own);
    polyPill->onClick = [this]
    {
        if (player == nullptr)
            return;
        const bool on = !player->poly.load();
        player->poly = on;
        if (!on)
        {
            // The audio thread sends every sounding voice into its release
            // when it sees the counter move.
            player->heldNotes[0].store (0);
            player->heldNotes[1].store (0);
            // Moved last: both note stores come before it, so a thread that sees the new count
            // also finds the held notes cleared.
            player->heldNotesVersion.fetch_add (1);
        }
        refresh();
    };

    // The field is passed as a pointer to member and resolved at each change, so one maker serves
    // both fades and the knob writes to whichever player is bound at that moment.
    auto makeFade = [this, own] (const char* label, SmoothedValue PlayerState::*field)
    {
        auto knob = std::make_unique<Knob> (label, 0.0f, 200.0f, 0.0f, own);
        knob->setLabelBelow (false);
        knob->textFromValue = wholeMs;
        knob->onChange = [this, field] (float v)
        {
            if (player != nullptr)
                (player->*field).value = v;
            // A fade reports to the waveform as well as the strip, unlike the crossfade knob
            // below.
            if (onWaveformChanged)
                onWaveformChanged();
            if (onChanged)
                onChanged (stripIndex);
        };
        return knob;
    };
    fadeInKnob = makeFade ("IN", &PlayerState::fadeInMs);
    fadeOutKnob = makeFade ("OUT", &PlayerState::fadeOutMs);

    xfadeKnob = std::make_unique<Knob> ("XFADE", 0.0f, 100.0f, 10.0f, own);
    xfadeKnob->setLabelBelow (false);
    xfadeKnob->textFromValue = wholeMs;
    xfadeKnob->onChange = [this] (float v)
    {
        if (player != nullptr)
            player->loopXfadeMs.value = v;
        if (onChanged)
            onChanged (stripIndex);
    };

    takeSourcePill = std::make_unique<Pill> ("AUDIO", theme::mint);
    takeModePill = std::make_unique<Pill> ("LOOP", theme::blue);
    takeModePill->onClick = [this] { toggleTakeMode(); };
    // Sets the pill's label and tint at once. It runs before the count-in pill exists, so
    // refreshTakeMode must not touch that one.
    refreshTakeMode();
    countInPill = std::make_unique<Pill> ("1234", theme::amber);
    countInPill->setActive (true);
    countInPill->onClick = [this] { toggleCountIn(); };
    recordButton = std::make_unique<RecordButton>();
    recordButton->onClick = [this]
    {
        if (onRecord)
            onRecord (stripIndex);
    };

    // The crate stepper and the pitch block are missing because they were added above. The order
    // here is also the stacking order, with later children in front.
    for (juce::Component* c : { (juce::Component*) bpmField.get(), (juce::Component*) pitchField.get(),
             (juce::Component*) stretchPill.get(), (juce::Component*) loopPill.get(),
             (juce::Component*) oneShotPill.get(), (juce::Component*) slicePill.get(),
             (juce::Component*) synthPill.get(), (juce::Component*) kitPill.get(),
             (juce::Component*) modeSelect.get(), (juce::Component*) sustainPill.get(),
             (juce::Component*) keysPill.get(), (juce::Component*) barsSelect.get(),
             (juce::Component*) sliceTypeSelect.get(), (juce::Component*) sliceGridSelect.get(),
             (juce::Component*) cutsKnob.get(), (juce::Component*) gatePill.get(),
             (juce::Component*) releaseKnob.get(), (juce::Component*) polyPill.get(),
             (juce::Component*) fadeInKnob.get(), (juce::Component*) fadeOutKnob.get(),
             (juce::Component*) xfadeKnob.get(), (juce::Component*) takeSourcePill.get(),
             (juce::Component*) takeModePill.get(), (juce::Component*) countInPill.get(),
             (juce::Component*) recordButton.get() })
        parent.addAndMakeVisible (*c);
}

// Switches the built widgets to the neon look and has no way back. The flag also changes later
// work: refresh then colours the mode field and leaves its text empty, and the pitch text gains a
// plus.
void PlayerControls::setNeon()
{
    neon = true;
    crateStepper->resized();
    crateStepper->repaint();
    // The strip's header and rail read at the type floor.
    bpmField->setCaption (1, "BPM");
    bpmField->captionFontHeight = bpmField->captionValueSize = theme::kFloorFontHeight;
    pitchField->setCaption (2, "PITCH");
    pitchField->captionFontHeight = pitchField->editorFontHeight = theme::kFloorFontHeight;
    pitchField->repaint();
    stretchPill->setStyle (Pill::styleTileText);
    stretchPill->setCaption ("STRETCH");
    stretchPill->setCaptionFontHeight (theme::kFloorFontHeight);
    stretchPill->setFontSize (theme::kFloorFontHeight);
    // ModeKit is the last mode, so the loop includes it; it relies on the modes running from 0
    // without gaps.
    for (int m = 0; m <= ModeKit; ++m)
    {
        auto& pill = modePill (m);
        pill.setTint (theme::modeColour (m));
        pill.setStyle (Pill::styleTile);
        pill.setSolidWhenActive (true);
        pill.setFontSize (theme::kFloorFontHeight);
    }
    // The strip's mode field is the filled chip in the mode's colour.
    modeSelect->setCaption ({});
    modeSelect->chipFontHeight = theme::kFloorFontHeight;
    // And so does the control line under the roll.
    for (auto* pill : { sustainPill.get(), keysPill.get(), gatePill.get(), polyPill.get(), takeSourcePill.get(),
             takeModePill.get(), countInPill.get() })
    {
        pill->setFontSize (theme::kFloorFontHeight);
        pill->setFontHeight (theme::kFloorFontHeight);
    }
    for (auto* select : { barsSelect.get(), sliceTypeSelect.get(), sliceGridSelect.get() })
        select->setFontHeight (theme::kFloorFontHeight);
    for (auto* knob : { cutsKnob.get(), releaseKnob.get(), fadeInKnob.get(), fadeOutKnob.get() })
        knob->captionHeight = theme::kFloorFontHeight;
    // boundMode gives -1 without a player, so LOOP's colour is used until one is bound.
    modeSelect->colour = theme::modeColour (player != nullptr ? boundMode() : ModeLoop);
    modeSelect->repaint();
}

// Shows or hides the controls together, whatever the play mode, so a layout that hides some of
// them has to run after this.
void PlayerControls::setVisible (bool shouldBeVisible)
{
    for (juce::Component* c : { (juce::Component*) crateStepper.get(), (juce::Component*) bpmField.get(),
             (juce::Component*) pitchField.get(), (juce::Component*) stretchPill.get(),
             (juce::Component*) loopPill.get(), (juce::Component*) oneShotPill.get(),
             (juce::Component*) slicePill.get(), (juce::Component*) synthPill.get(),
             (juce::Component*) kitPill.get(), (juce::Component*) modeSelect.get(),
             (juce::Component*) sustainPill.get(), (juce::Component*) keysPill.get(),
             (juce::Component*) barsSelect.get(), (juce::Component*) sliceTypeSelect.get(),
             (juce::Component*) sliceGridSelect.get(), (juce::Component*) cutsKnob.get(),
             (juce::Component*) gatePill.get(), (juce::Component*) releaseKnob.get(),
             (juce::Component*) polyPill.get(), (juce::Component*) fadeInKnob.get(),
             (juce::Component*) fadeOutKnob.get(), (juce::Component*) xfadeKnob.get(),
             (juce::Component*) takeSourcePill.get(), (juce::Component*) takeModePill.get(),
             (juce::Component*) countInPill.get(), (juce::Component*) recordButton.get() })
        c->setVisible (shouldBeVisible);
    // The pitch block is hidden with the rest but not shown with them, as not every visible strip
    // has it on show by this call.
    if (!shouldBeVisible)
        pitchBlock->setVisible (false);
}

void PlayerControls::setMasterBpm (double bpm)
{
    if (juce::approximatelyEqual (bpm, masterBpm))
        return;
    // Kept even without a player or in track mode, so the next refresh works with the current
    // tempo.
    masterBpm = bpm;
    if (player == nullptr || trackMode)
        return;
    const int m = player->mode.load();
    // The first part is tempoLocked's rule; the second adds a 1-SHOT whose tempo was not set by
    // hand. A LOOP matches neither and goes on showing the sample's tempo.
    const bool follows = (m != ModeLoop && (m == ModeKit || player->pitchMode.load() || player->poly.load()))
                         || (m == ModeOneShot && !player->bpmManual.load());
    if (follows)
        bpmField->setValue ((float) masterBpm, false);
}

void PlayerControls::refreshBars()
{
    if (player == nullptr)
        return;
    const int length = player->loopLengthBarsX100.load();
    // The text is set from the length itself, so a length missing from the table is still shown
    // while the selection stays where it was.
    barsSelect->setShownText (barsLabel (length));
    for (size_t i = 0; i < kBarLengths.size(); ++i)
        if (kBarLengths[i] == length)
            barsSelect->setSelectedIndex ((int) i);
}

void PlayerControls::chooseBarLength (int index)
{
    const int length = kBarLengths[(size_t) juce::jlimit (0, (int) kBarLengths.size() - 1, index)];
    if (player != nullptr)
        player->loopLengthBarsX100 = length;
    barsSelect->setSelectedIndex (index);
    barsSelect->setShownText (barsLabel (length));
    barsSelect->repaint();
}

// Sets the pitch mode a freshly chosen play mode starts with. It reads the player's mode, so the
// new mode must be stored first.
void PlayerControls::defaultPitchMode()
{
    if (player == nullptr)
        return;
    if (player->mode.load() != ModeLoop)
        player->pitchMode = true;
    else if (instrument >= 0)
        player->pitchMode = ! loading::loopKeepsTime (instrument);
}

void PlayerControls::chooseMode (int m) { chooseModePill ((PlayMode) juce::jlimit (0, (int) ModeKit, m)); }

// Enters the strip's controls in the registry under the prefix plus a fixed suffix. The press
// actions hold a pointer to this object, and the other entries are made from its widgets, so none
// of them may be used once the strip is gone.
void PlayerControls::registerMapTargets (MapRegistry& registry, const std::string& idPrefix,
    const std::string& group)
{
    const auto id = [&idPrefix] (const char* suffix) { return idPrefix + suffix; };
    // PREV, NEXT and RECORD act on their own; their cells are shown with them.
    const auto press = [&] (const char* suffix, const char* label, juce::Component& widget,
                           std::function<void ()> action) {
        // A press has no level, so the value that comes with it is ignored.
        registry.add (id (suffix), label, group, MapRegistry::Kind::Press,
            [action = std::move (action)] (float) { action (); }, {}, &widget);
    };
    registry.addNum (id ("bpm"), "BPM", group, *bpmField);
    registry.addNum (id ("pitch"), "PITCH", group, *pitchField);
    registry.addToggle (id ("tsmode"), "TS / PITCH", group, *stretchPill);
    press ("prev", "PREV SAMPLE", crateStepper->left, [this] {
        if (onCrateStep)
            onCrateStep (stripIndex, -1);
    });
    press ("next", "NEXT SAMPLE", crateStepper->right, [this] {
        if (onCrateStep)
            onCrateStep (stripIndex, 1);
    });
    registry.addPress (id ("loop"), "LOOP MODE", group, *loopPill);
    registry.addPress (id ("shot"), "1-SHOT MODE", group, *oneShotPill);
    registry.addPress (id ("slice"), "SLICE MODE", group, *slicePill);
    registry.addPress (id ("synth"), "SYNTH MODE", group, *synthPill);
    registry.addPress (id ("kit"), "KIT MODE", group, *kitPill);
    registry.addToggle (id ("keys"), "KEYS", group, *keysPill);
    registry.addToggle (id ("sustain"), "SUSTAIN", group, *sustainPill);
    registry.addToggle (id ("gate"), "GATE", group, *gatePill);
    registry.addToggle (id ("poly"), "POLY", group, *polyPill);
    registry.addToggle (id ("rloop"), "LOOP / OVERDUB", group, *takeModePill);
    registry.addToggle (id ("count"), "COUNT-IN", group, *countInPill);
    press ("rec", "RECORD", *recordButton, [this] {
        // Goes through the button's own handler, so a mapped press and a click take the same path.
        if (recordButton->onClick)
            recordButton->onClick ();
    });
    registry.addChoice (id ("bars"), "BARS", group, *barsSelect);
    registry.addChoice (id ("slicetype"), "SLICE TYPE", group, *sliceTypeSelect);
    registry.addChoice (id ("slicegrid"), "SLICE GRID", group, *sliceGridSelect);
    registry.addKnob (id ("slicecuts"), "SLICE CUTS", group, *cutsKnob);
    registry.addKnob (id ("fadein"), "FADE IN", group, *fadeInKnob);
    registry.addKnob (id ("fadeout"), "FADE OUT", group, *fadeOutKnob);
    registry.addKnob (id ("release"), "RELEASE", group, *releaseKnob);
}

void PlayerControls::chooseModePill (PlayMode to)
{
    if (player == nullptr)
        return;
    const auto from = (PlayMode) player->mode.load();
    // In track mode the LOOP pill reads TRACK, so the press is handed to the owner and the mode is
    // not written here.
    if (to == ModeLoop && trackMode)
    {
        if (onTrackLoop)
            onTrackLoop (stripIndex);
        return;
    }
    // Pressing the active SYNTH or KIT does nothing. Pressing the active LOOP, 1-SHOT or SLICE
    // goes on and puts that mode's defaults back.
    if ((to == ModeSynth || to == ModeKit) && from == to)
        return;
    // The two calls before the switch run while the player still has its old mode, so the owner
    // can prepare for the new one first.
    if (to == ModeSynth && onBeforeSynth)
        onBeforeSynth (stripIndex);
    if (to == ModeKit && onBeforeKit)
        onBeforeKit (stripIndex);
    player->mode = to;
    // LOOP sets linkSL and 1-SHOT and SLICE clear it; SYNTH and KIT leave it as the last mode had
    // it.
    if (to == ModeLoop)
        player->linkSL = true;
    else if (to == ModeOneShot || to == ModeSlice)
        player->linkSL = false;
    // A 1-SHOT starts out on the master tempo, so a tempo set by hand is given up, even when
    // 1-SHOT was already active.
    if (to == ModeOneShot)
        player->bpmManual = false;
    // Has to follow the store above, since the default depends on the new mode. SYNTH and KIT keep
    // the pitch mode they find.
    if (to == ModeLoop || to == ModeOneShot || to == ModeSlice)
        defaultPitchMode();
    refresh();
    if (onSlicesChanged)
        onSlicesChanged (stripIndex);
    // Told last, when player and widgets agree. from and to can be equal after a repeated press on
    // LOOP, 1-SHOT or SLICE.
    if (onModeChanged)
        onModeChanged (stripIndex, from, to);
}

// Copies the player's state into the widgets. It calls the owner's waveform, layout and change
// callbacks on the way, so a handler of those that called refresh again would recurse without end.
void PlayerControls::refresh()
{
    if (player == nullptr)
        return;
    const auto& p = *player;
    const int m = p.mode.load();
    const bool pm = p.pitchMode.load(), poly = p.poly.load();
    // The sample's tempo is shown for LOOP, and for 1-SHOT, SLICE and SYNTH while neither pitch
    // mode nor poly is on. A 1-SHOT also needs its tempo set by hand; otherwise the master tempo
    // is shown.
    const bool ownTempo
        = m == ModeLoop || (m != ModeKit && !pm && !poly && !(m == ModeOneShot && !p.bpmManual.load()));
    bpmField->setValue ((float) std::max (20.0, ownTempo ? (double) p.sampleBpm.value : masterBpm), false);

    pitchField->setValue (p.pitchSemitones.value, false);
    fadeInKnob->setValue (p.fadeInMs.value, false);
    fadeOutKnob->setValue (p.fadeOutMs.value, false);
    if (onWaveformChanged)
        onWaveformChanged();

    for (int i = 0; i <= ModeKit; ++i)
        modePill (i).setActive (i == m);
    modeSelect->setSelectedIndex (juce::jlimit (0, (int) ModeKit, m));
    if (neon)
    {
        modeSelect->setShownText ({});
        modeSelect->colour = theme::modeColour (m);
    }
    else
        modeSelect->setShownText (modeName (m, trackMode) + juce::String::fromUTF8 (" \xe2\x96\xbe"));
    modeSelect->repaint();

    sustainPill->setActive (p.sustainLoop.load());
    xfadeKnob->setValue (p.loopXfadeMs.value, false);
    sliceTypeSelect->setSelectedIndex (juce::jlimit (0, 2, (int) p.sliceType.load()));
    const int grid = p.sliceGridDiv32.load();
    // A division missing from the table leaves the selection unchanged.
    for (size_t i = 0; i < kDivisions.size(); ++i)
        if (kDivisions[i] == grid)
            sliceGridSelect->setSelectedIndex ((int) i);
    cutsKnob->setValue (p.transientAmount.load() * 99.0f + 1.0f, false);

    const bool follows = p.loopFollowsRoll.load();
    // Three looks: lit in LOOP when it follows the roll, outlined in LOOP when it does not, and
    // plain in the other modes.
    keysPill->setClickable (true);
    keysPill->setActive (m == ModeLoop && follows);
    keysPill->setOutlined (m == ModeLoop && !follows);

    gatePill->setActive (p.gateOn.load());
    // In LOOP the gate can be pressed while the loop follows the roll; in the other modes at any
    // time.
    gatePill->setClickable (m != ModeLoop || follows);
    releaseKnob->setValue (p.gateReleaseMs.value, false);

    polyPill->setText (poly ? "POLY" : "MONO");
    polyPill->setActive (poly);

    // Poly counts as pitch mode here, so the pill reads "PITCH" with poly on even if pitchMode is
    // off. Track mode wins over both and reads "TS".
    stretchPill->setText (trackMode || (!poly && !pm) ? "TS" : "PITCH");
    stretchPill->setActive (true);
    stretchPill->setClickable (!poly && !isMaster && !trackMode);

    refreshBars();
    refreshTakeMode();

    if (onRelayout)
        onRelayout();
    updateTempoLook();
    if (onChanged)
        onChanged (stripIndex);
}

void PlayerControls::updateTempoLook()
{
    if (player != nullptr)
    {
        const auto& p = *player;
        const int m = p.mode.load();
        const bool resampling = p.pitchMode.load() || p.poly.load();
        // Detune counts as a transposition too, so a few cents are enough to make PITCH lead.
        const bool transposed = !juce::approximatelyEqual ((float) p.pitchSemitones.value, 0.0f)
                                || !juce::approximatelyEqual ((float) p.detuneCents.value, 0.0f);
        const bool pitchLed = m != ModeLoop || transposed;
        bpmField->setLocked (tempoLocked());
        const auto plain = theme::textBright;
        // A resampled LOOP without transposition: its pitch is a result of the tempo, so BPM is
        // lit and PITCH muted. With pitch at +2 the next branch applies and the roles swap, as
        // they do for the other modes even at 0.
        if (resampling && !pitchLed)
        {
            bpmField->textColour = theme::blue;
            bpmField->muted = false;
            pitchField->textColour = plain;
            pitchField->muted = true;
            bpmCaptionColour = theme::blue;
            pitchCaptionColour = scaledAlpha (theme::blue, 0.38f);
        }
        else if (resampling)
        {
            bpmField->textColour = plain;
            bpmField->muted = true;
            pitchField->textColour = theme::blue;
            pitchField->muted = false;
            bpmCaptionColour = scaledAlpha (theme::blue, 0.38f);
            pitchCaptionColour = theme::blue;
        }
        else
        {
            // Time-stretching leaves tempo and pitch independent, so neither is muted and both
            // captions get the same strength.
            bpmField->textColour = plain;
            bpmField->muted = false;
            pitchField->textColour = plain;
            pitchField->muted = false;
            bpmCaptionColour = scaledAlpha (theme::blue, 0.65f);
            pitchCaptionColour = scaledAlpha (theme::blue, 0.65f);
        }
        // Comes after the branches because it overrides them: a track in LOOP mode is not locked
        // by tempoLocked, so showTrackTempo locks it here. The caption colours chosen above stay.
        if (trackMode)
        {
            showTrackTempo();
            pitchField->textColour = plain;
            pitchField->muted = false;
        }
        bpmField->repaint();
        pitchField->repaint();
    }
    // Runs without a player as well, so the owner can redraw an empty strip.
    if (onRepaint)
        onRepaint();
}

void PlayerControls::showTrackTempo()
{
    // The field works within 40..300 while its text is made from trackBpm: a track at 320 holds
    // 300 and reads "320", and an unknown tempo holds 120 behind the dash.
    bpmField->setValue (trackBpm <= 0.0 ? 120.0f : (float) juce::jlimit (40.0, 300.0, trackBpm), false);
    bpmField->setLocked (true);
    bpmField->textColour = theme::textBright;
    bpmField->muted = false;
    // Needed even when the held value stays the same: a change from 320 to 330 is 300 in the field
    // both times, but the text differs.
    bpmField->repaint();
}

void PlayerControls::setTrackMode (bool on, double bpm)
{
    // Outside track mode the tempo is forced to 0, so an old track tempo cannot come back on the
    // next switch.
    if (!on)
        bpm = 0.0;
    if (on == trackMode)
    {
        // With the mode unchanged just the tempo is updated, which spares the strip a full refresh
        // and its callbacks.
        if (!juce::approximatelyEqual (bpm, trackBpm))
        {
            trackBpm = bpm;
            if (trackMode)
                showTrackTempo();
        }
        return;
    }
    trackMode = on;
    trackBpm = bpm;
    loopPill->setText (modeName (ModeLoop, trackMode));
    for (int m = 0; m <= ModeKit; ++m)
        modePill (m).setSolidWhenActive (neon);
    // Remembered so that the choice is the same after the list is replaced, also when there is no
    // player for refresh to read it from.
    const int selected = modeSelect->selectedIndex;
    modeSelect->setItems ({ modeName (ModeLoop, trackMode), "1-SHOT", "SLICE", "SYNTH", "KIT" });
    modeSelect->setSelectedIndex (selected);
    if (player != nullptr)
        refresh();
}

void PlayerControls::setMaster (bool master)
{
    if (master == isMaster)
        return;
    // Stored even when refresh returns for lack of a player; the refresh after binding one then
    // locks the stretch pill by it.
    isMaster = master;
    refresh();
}

void PlayerControls::setKeyState (const KeyState& s, juce::Colour masterColour)
{
    // Set before the early return, because the master's colour can change while the key state
    // stays the same.
    pitchBlock->setMasterColour (masterColour);
    // hasKeyState lets the first state through even if it equals the default one.
    if (hasKeyState && s == keyState)
        return;
    keyState = s;
    hasKeyState = true;
    pitchBlock->setKeyState (s);
}

void PlayerControls::refreshTakeMode()
{
    // The pill stands for two separate settings: takeLoop for a player in LOOP mode, takeOverdub
    // in other modes or without a player. Each keeps its value while the other is on show.
    if (player == nullptr || player->mode.load() != ModeLoop)
    {
        takeModePill->setActive (takeOverdub);
        takeModePill->setText (takeOverdub ? "OVR" : "REP");
        takeModePill->setTint (takeOverdub ? theme::mint : theme::red);
    }
    else
    {
        takeModePill->setActive (takeLoop);
        takeModePill->setText ("LOOP");
        takeModePill->setTint (theme::blue);
    }
    takeModePill->setClickable (true);
}

void PlayerControls::notifyTakeSettings()
{
    if (onTakeSettings)
        onTakeSettings (stripIndex, countInPill->isActive(), takeLoop, takeOverdub);
}

void PlayerControls::setTakeSource (bool midi)
{
    // The pill just shows the source and is not a switch; active means MIDI.
    takeSourcePill->setClickable (false);
    refreshTakeMode();
    if (takeSourcePill->isActive() != midi)
    {
        takeSourcePill->setActive (midi);
        takeSourcePill->setText (midi ? "MIDI" : "AUDIO");
        refreshTakeMode();
    }
}

// Takes settings from the owner without reporting them back, so the owner can call it from its own
// handler without a loop.
void PlayerControls::setTakeSettings (bool countIn, bool loop, bool overdub)
{
    countInPill->setActive (countIn);
    takeLoop = loop;
    takeOverdub = overdub;
    refreshTakeMode();
}

void PlayerControls::toggleSustain()
{
    // Sustain applies to 1-SHOT, so in other modes the press changes nothing.
    if (player == nullptr || player->mode.load() != ModeOneShot)
        return;
    player->sustainLoop = !player->sustainLoop.load();
    refresh();
    if (onWaveformChanged)
        onWaveformChanged();
}

void PlayerControls::toggleTakeMode()
{
    // The same test as in refreshTakeMode, so the press flips the setting the pill is showing. The
    // two conditions have to change together.
    if (player == nullptr || player->mode.load() != ModeLoop)
        takeOverdub = !takeOverdub;
    else
        takeLoop = !takeLoop;
    refreshTakeMode();
    notifyTakeSettings();
}

void PlayerControls::toggleCountIn()
{
    // The flag is flipped before the report, since notifyTakeSettings reads it from the pill.
    countInPill->setActive (!countInPill->isActive());
    notifyTakeSettings();
}
} // namespace kobu::ui
