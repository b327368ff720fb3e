#pragma once

#include "common/BarKey.h"
#include "look/DelayedCalls.h"
#include "look/IconButton.h"
#include "look/Knob.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/RowLayout.h"
#include "look/SelectField.h"
#include "look/Theme.h"
#include "master/ChordScreen.h"
#include "master/PromptBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace kobu
{
class Transport;
}

namespace kobu::ui
{
class MapRegistry;
/** The AUTO key lamp: while on, the key follows the MASTER track, whose
    number shows in a badge. A press released inside calls onClick; the
    1-px border takes no clicks. Message thread only. */
class KeyAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    KeyAuto();
    ~KeyAuto() override;

    std::function<void()> onClick;
    bool on = false;
    /** A press is armed. */
    bool pressed = false;
    /** 1-based number of the MASTER track; 0 = none. */
    int32_t track = 0;
    juce::Colour trackColour { 0x00000000 };

    void updateTooltip();

    /** Draws the lamp as it looks with the pointer over it or not. */
    void paintLamp (juce::Graphics& g, bool hovering);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (KeyAuto)
};

/** The row across the top of the main window: SAMPLES and TRACKS (or
    SETUP), play, CLICK and its level, MASTER BPM, the key with its scale
    and AUTO lamp, the chord screen, OCT, the prompt, CREATE, the snapshot
    button and the screen tabs A, B, C and MIX. Play and tempo go straight
    to the transport; every other control calls one of the callbacks, and
    the main component pushes its state back through the setters. The
    controls take the top 53 px. Message thread only. */
class MasterBar : public juce::Component, public juce::DragAndDropTarget
{
public:
    static constexpr int kRowHeight = 53;
    /** The width from which the row has an OCT cell, a wide chord screen
        and the long prompt hint. */
    static constexpr int kWideFrom = 1240;

    /** A tab with a tooltip. */
    class TipPill : public Pill, public juce::SettableTooltipClient
    {
    public:
        TipPill (const juce::String& text, const juce::String& tip);
    };

    explicit MasterBar (Transport& transport);
    ~MasterBar() override;

    std::function<void (int)> onScreen;
    std::function<void (bool)> onClickToggle;
    std::function<void (float)> onClickLevel;
    std::function<void()> onSettings;
    std::function<void()> onSnapshot;
    std::function<void()> onMixer;
    std::function<void (int)> onScreenTab;
    std::function<void()> onSamples;
    std::function<void()> onSamplesHover;
    std::function<void()> onTracks;
    std::function<void()> onCreateSettings;
    std::function<void (const juce::String&)> onBuild;
    /** Old key, new key (pitch classes). */
    std::function<void (int, int)> onKeyChange;
    std::function<void (bool)> onKeyAuto;

    // ---- state pushed in by the main component --------------------------------
    /** Strip screen 0..2; anything else, or the current screen, is ignored. */
    void setScreen (int s);
    void setMixerOpen (bool open);
    void setSamplesLit (bool lit);
    void setTracksLit (bool lit);
    void setClick (bool on);
    void setScenesOpen (bool open);
    void setCreateSettingsOpen (bool open);
    void setCreateSettingsBadge (bool on);
    bool createSettingsBadge() const noexcept { return buildButton.settingsMarked; }
    /** How often the badge's change repainted the CREATE button. */
    int createSettingsBadgeRepaints() const noexcept { return badgeRepaints; }
    bool isCreateSettingsOpen() const noexcept { return createSettingsOpen; }

    /** Registers one controller target per control of the bar in the group
        "TRANSPORT". The widget-bound ones act as a click on their widget; the
        toggles press only when the wanted state differs from the lit one. */
    void registerMapTargets (MapRegistry& registry);
    /** SETUP instead of SAMPLES and TRACKS. */
    void setSettingsVisible (bool visible);
    /** Tempo and play follow an outside clock: play and MASTER BPM take no
        mouse and the caption reads "SYNC". */
    void setSync (bool on);
    void setOctave (int o);
    void setPromptText (const juce::String& text);
    void addPromptKeyListener (juce::KeyListener* listener);
    /** The note at the end of the prompt, kept until the next one. Nothing
        happens when text and colour are the ones shown. */
    void setNote (const juce::String& text, juce::Colour colour);
    /** How often setNote changed the note. */
    int noteChanges() const noexcept { return noteChangeCount; }
    /** The BUILD button's busy look; repaints only on a change. */
    void setBuildBusy (bool busy);
    bool buildBusy() const noexcept { return buildButton.busy; }
    /** The engine's dropped-block count and the audio device text. While the
        count is not 0 the note line shows it in red. */
    void setAudioState (int64_t droppedBlocks, const juce::String& deviceText);
    /** The note line as the state asks: the dropped count, else the note. */
    void refreshNote();
    /** Follows the transport; called 120 times a second. */
    void refreshTransport();

    // ---- key -------------------------------------------------------------------
    /** Puts a key into the bar from elsewhere: no callback, AUTO untouched.
        The pitch class is taken mod 12; a scale name that is not one of the
        five keeps the scale. */
    void showKey (int pitchClass, const juce::String& scale);
    void setKeyAuto (bool on);
    void setKeyAutoTrack (int track, juce::Colour colour);
    /** The long name of the scale: "minor", "major", "dorian", "phrygian" or
        "mixolydian". */
    juce::String scaleName() const;
    int key() const noexcept { return currentKey; }
    /** The automatic-key lamp is lit. */
    bool keyAutoOn() const noexcept { return keyAuto.on; }
    int scale() const noexcept { return currentScale; }

    // ---- queries -----------------------------------------------------------------
    ChordScreen& chordScreen() noexcept { return chords; }
    bool promptHasKeyboard() const;
    bool isInPrompt (const juce::Component* c) const;
    bool isBuildOrSnapshot (const juce::Component* c) const;
    /** The named cell of the row ("level": the click level knob); empty for
        a name not in the row. */
    juce::Rectangle<int> cellArea (const juce::String& name) const;
    /** The cell without its rule pixels; empty for a name not in the row. */
    juce::Rectangle<int> cellInner (const juce::String& name) const;
    const juce::StringArray& cells() const noexcept { return cellNames; }

    int screenShown() const noexcept { return screen; }
    bool mixerShown() const noexcept { return mixerOpen; }
    bool syncOn() const noexcept { return sync; }
    bool settingsVisible() const noexcept { return settingsButton.isVisible(); }
    int octaveShown() const noexcept { return octave; }
    int64_t droppedBlocks() const noexcept { return dropped; }
    const juce::String& deviceInfo() const noexcept { return deviceText; }
    const juce::String& noteText() const noexcept { return note; }
    juce::Colour shownNoteColour() const noexcept { return noteColour; }
    /** The tempo caption's text as painted ("MASTER BPM" or "SYNC"). */
    juce::String bpmCaption() const;
    /** The tempo caption shows its drag grip. */
    bool gripOn() const noexcept { return scenesOpen && ! sync; }
    /** Repaints refreshTransport asked for since construction. */
    int transportRepaints() const noexcept { return transportRepaintCount; }
    juce::Rectangle<int> bpmCaptionBounds() const noexcept { return bpmCaptionArea; }
    juce::Rectangle<int> octaveBounds() const noexcept { return octaveArea; }

    // ---- drag and drop ----------------------------------------------------------
    // With the scenes panel open the MASTER BPM caption is a grip: a press
    // moved 6 px drags the tempo out as a "kobu.bpm" description. A player
    // dragged over SAMPLES for half a second opens the samples view.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    /** The picture a tempo drag carries: 40 × 18, drawn at the scale. */
    static juce::Image tempoDragImage (double bpm, float scale);
    /** What a tempo drag from the grip carries now. */
    juce::var tempoDragDescription() const;
    bool isGripArmed() const noexcept { return gripArmed; }
    bool hasTempoDragStarted() const noexcept { return dragStarted; }
    bool isGripHovered() const noexcept { return gripHover; }
    bool samplesHoverRunning() const noexcept { return hoverSince != 0; }

    // The children, for the main component's wiring and for tests.
    TransportButton playButton;
    Pill screenTabA { "A", theme::blue };
    Pill screenTabB { "B", theme::blue };
    Pill screenTabC { "C", theme::blue };
    TipPill mixTab, samplesTab, tracksTab;
    Pill clickPill { "OFF", theme::mint };
    IconButton snapshotButton, settingsButton;
    NumField bpmField;
    SelectField keyField { theme::blue };
    SelectField scaleField { theme::blue };
    KeyAuto keyAuto;
    Knob clickLevel { "", 0.0f, 1.0f, 0.5f, theme::mint };
    PromptBar promptBar;
    BuildButton buildButton;
    int noteChangeCount = 0;

    /** Lays out the row and places the level knob; the prompt bar's width. */
    int layoutRow();
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A small caption over a value in an inner cell area. */
    static void drawCaptioned (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& caption,
        const juce::String& value, const juce::Font& valueFont, juce::Colour valueColour, juce::Colour captionColour);

private:
    /** Lies over the tempo field's caption row, so the caption works as the
        bar's grip although the number field lies underneath. */
    class GripCover : public juce::Component
    {
    public:
        explicit GripCover (MasterBar* owner);
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;

    private:
        MasterBar* bar;
    };

    juce::Rectangle<int> gripArea() const;
    void setGripHover (bool on);
    void setSamplesHover (bool on);
    void samplesHoverElapsed (int token);
    void togglePlay();
    void pressScreenTab (int i);
    void lightScreenTabs();
    void chooseKey (int index);
    void chooseScale (int index);
    void dropKeyAuto();
    void refreshKeyNames();
    void refreshScaleText();
    Pill& screenTab (int i);

    ChordScreen chords;
    int badgeRepaints = 0;
    RowLayout row;
    juce::StringArray cellNames;
    bool gripHover = false;
    bool gripArmed = false;
    bool dragStarted = false;
    juce::uint32 hoverSince = 0;
    int hoverToken = 0;
    GripCover gripCover { this };
    Transport& transport;
    juce::Rectangle<int> bpmCaptionArea;
    juce::Rectangle<int> octaveArea;
    bool sync = false;
    bool scenesOpen = false;
    bool mixerOpen = false;
    bool createSettingsOpen = false;
    int screen = 0;
    int currentKey = 0;
    int currentScale = 0;
    int octave = 0;
    int64_t dropped = 0;
    juce::String deviceText { "no device" };
    juce::String note;
    juce::Colour noteColour;
    int transportRepaintCount = 0;
    /** The samples hover's wait; cancelled with the bar. */
    DelayedCalls delays;

    JUCE_DECLARE_NON_COPYABLE (MasterBar)
};

/** The bar's KEY, SCALE and AUTO for the controllers' ports, read through the
    pointer at each call: the ports are filled before the bar is built. */
BarKey barKeyOf (const std::unique_ptr<MasterBar>& bar);
} // namespace kobu::ui
