#pragma once

#include "look/Knob.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/RecordButton.h"
#include "look/RowLayout.h"
#include "look/SelectField.h"
#include "look/Stepper.h"
#include "strips/PitchBlock.h"

#include "kobu/PlayerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace kobu::ui
{
class MapRegistry;

/** The controls that set how one player plays: its mode, tempo and pitch,
    stretch or resample, loop length, slices, gate, fades, polyphony, the take
    controls and the step through its crate. Not a component: it builds its
    controls into a parent and places them where the parent says, as one row
    of a strip or as the edit window's panel. Every control writes the bound
    player's own field as a plain value; anything more is asked of the owner
    through the callbacks, each called only when set and always with
    stripIndex first. Without a bound player the player is left alone.
    Message thread only. */
class PlayerControls
{
public:
    /** Reports every press released inside the watched component, also
        while the component itself ignores presses. */
    class LockedPress : public juce::MouseListener
    {
    public:
        std::function<void (const juce::MouseEvent&)> onPress;
        void mouseUp (const juce::MouseEvent& e) override;
    };

    std::function<void (juce::Component&, const juce::String&)> onShowTip;
    std::function<void()> onRelayout;
    std::function<void()> onRepaint;
    std::function<void()> onWaveformChanged;
    std::function<void()> onGridChanged;
    std::function<void (int)> onChanged;
    std::function<void (int)> onRecord;
    std::function<void (int)> onSlicesChanged;
    std::function<void (int, PlayMode from, PlayMode to)> onModeChanged;
    std::function<void (int)> onKeysToggled;
    std::function<void (int)> onBeforeSynth;
    std::function<void (int)> onBeforeKit;
    std::function<void (int, int direction)> onCrateStep;
    std::function<void (int)> onTrackLoop;
    std::function<void (int, int shift)> onKeyPicked;
    std::function<void (int, bool)> onLinkToggled;
    std::function<void (int, bool)> onMasterKeyToggled;
    std::function<void (int)> onPitchByHand;
    std::function<void (int, bool countIn, bool loop, bool overdub)> onTakeSettings;

    juce::Colour colour;
    /** Bound by plain assignment, then setMasterBpm and refresh. */
    PlayerState* player = nullptr;
    int stripIndex;
    /** The owner's instrument id 0..17, -1 when none is known. */
    int instrument = -1;
    double masterBpm = 124.0;
    bool trackMode = false;
    double trackBpm = 0.0;
    bool showTrackBpm = true;
    /** An owner's control placed after the TRACK pill while its width is above 0. */
    juce::Component* trackExtra = nullptr;
    int trackExtraWidth = 0;
    int pitchBlockType = 0;
    bool pitchBlockShown = false;
    KeyState keyState;
    bool hasKeyState = false;
    bool takeLoop = true;
    bool takeOverdub = false;
    /** How crowded the strip row is, 0 roomy to 3 tightest. */
    int rowLevel = 0;
    bool neon = false;
    bool isMaster = false;
    LockedPress lockedPress;
    juce::Rectangle<int> bpmCaption, pitchCaption, stretchCaption;
    juce::Rectangle<int> titleArea, separatorLine, pitchBlockArea;
    juce::Colour bpmCaptionColour, pitchCaptionColour;

    std::unique_ptr<Stepper> crateStepper;
    std::unique_ptr<PitchBlock> pitchBlock;
    std::unique_ptr<NumField> bpmField;
    std::unique_ptr<NumField> pitchField;
    std::unique_ptr<Pill> stretchPill;
    std::unique_ptr<Pill> loopPill, oneShotPill, slicePill, synthPill, kitPill;
    std::unique_ptr<SelectField> modeSelect;
    std::unique_ptr<Pill> sustainPill;
    std::unique_ptr<Pill> keysPill;
    std::unique_ptr<SelectField> barsSelect;
    std::unique_ptr<SelectField> sliceTypeSelect;
    std::unique_ptr<SelectField> sliceGridSelect;
    std::unique_ptr<Knob> cutsKnob;
    std::unique_ptr<Pill> gatePill;
    std::unique_ptr<Knob> releaseKnob;
    std::unique_ptr<Pill> polyPill;
    std::unique_ptr<Knob> fadeInKnob, fadeOutKnob;
    std::unique_ptr<Knob> xfadeKnob;
    std::unique_ptr<Pill> takeSourcePill;
    std::unique_ptr<Pill> takeModePill;
    std::unique_ptr<Pill> countInPill;
    std::unique_ptr<RecordButton> recordButton;

    PlayerControls (juce::Component& parent, int stripIndex, juce::Colour colour);
    ~PlayerControls();

    void build (juce::Component& parent);
    /** The strip look; a strip sets it once, right after construction. */
    void setNeon();
    /** Shows the bound player in every control; notifies no control. */
    void refresh();
    /** Shows or hides the 26 controls; hiding hides the pitch block too. */
    void setVisible (bool shouldBeVisible);
    void setMasterBpm (double bpm);
    void refreshBars();
    void setTrackMode (bool on, double bpm);
    void setMaster (bool master);
    void setKeyState (const KeyState& s, juce::Colour masterColour);
    void setTakeSource (bool midi);
    void setTakeSettings (bool countIn, bool loop, bool overdub);
    void toggleSustain();
    void toggleTakeMode();
    void toggleCountIn();

    /** The pitch mode a freshly chosen LOOP, 1-SHOT or SLICE gets. */
    void defaultPitchMode();
    /** Which of tempo and pitch drives the player, in the two fields' looks. */
    void updateTempoLook();
    /** Runs the click of a mode's pill (0 LOOP .. 4 KIT). */
    void chooseMode (int mode);
    /** Enters the row's 24 mappable controls as targets idPrefix + their
        suffix, in the group; a second call replaces them. */
    void registerMapTargets (MapRegistry& registry, const std::string& idPrefix, const std::string& group);
    void chooseBarLength (int index);
    /** "TRACK" for LOOP in track mode, else the mode's strip-kind label. */
    static juce::String modeName (int index, bool trackMode);

    // The strip row's layouts.
    std::vector<int> rowSlotWidths (int level) const;
    juce::StringArray rowSlotNames (int level) const;
    void placeSteppers (RowLayout& layout, int level);
    void placeInRow (RowLayout& layout, int level);
    juce::Rectangle<int> layoutRow (juce::Rectangle<int>& area, bool show, bool compact);
    /** The edit window's panel. */
    void layoutPanel (juce::Rectangle<int> area, int rowHeight);
    void paintCaptions (juce::Graphics& g) const;

    /** The mode pill of a mode 0..4. */
    Pill& modePill (int mode) const;

private:
    void showTrackTempo();
    void refreshTakeMode();
    void notifyTakeSettings();
    /** The player follows the master's tempo: its BPM field is locked. */
    bool tempoLocked() const;
    int boundMode() const;
    void chooseModePill (PlayMode to);
    void clearLayoutAreas();

    JUCE_DECLARE_NON_COPYABLE (PlayerControls)
};
} // namespace kobu::ui
