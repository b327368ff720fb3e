#pragma once

#include "look/HFader.h"
#include "look/Knob.h"
#include "look/Pill.h"
#include "look/Stepper.h"
#include "project/PadInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
class MapRegistry;

/** One drum pad of a kit face: its number and name, its sample, a level
    fader, the previous/next sample arrows, mute, a play switch, a drive knob
    and, on the kick, snare and clap, the sidechain controls. It shows what
    its face tells it and reports every gesture through its callbacks.
    Message thread only. */
class PadTile : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    /** A pill that shows a tooltip. */
    class TipPill : public Pill, public juce::SettableTooltipClient
    {
    public:
        TipPill (const juce::String& text, juce::Colour tint)
            : Pill (text, tint)
        {
        }
    };

    enum View
    {
        viewPad = 0,
        viewLine = 1,
        viewLevels = 2
    };
    enum PlayState
    {
        playing = 0,
        stopped = 1,
        starting = 2,
        stopping = 3
    };

    PadTile (int number, juce::String name, juce::Colour colour);
    ~PadTile () override;

    std::function<void ()> onHit;
    std::function<void ()> onRelease;
    std::function<void (bool)> onMute;
    std::function<void ()> onPlay;
    std::function<void (float)> onDrive;
    std::function<void (int)> onSource;
    std::function<void (bool)> onDuck;

    int number;
    juce::String name;
    juce::Colour colour;
    juce::String label, fileName;
    juce::String dropHint;
    Stepper stepper;
    HFader fader;
    Pill muteButton;
    Pill playButton;
    TipPill sourceButton;
    TipPill duckButton;
    Knob driveKnob;
    juce::Rectangle<int> hitArea;
    juce::Rectangle<int> labelArea;
    /** A pad as large as the edit window's. */
    bool roomy () const noexcept;
    /** The name follows its number: the label area holds "8 CLOSED HAT"
        and no "missing". */
    bool numbered () const;
    bool muted = false;
    bool running = false;
    bool blink = false;
    int playState = playing;
    int source = 0;
    bool duck = false, sourceOff = false;
    int view = viewPad;
    bool named = true;
    int sampleState = PadInfo::loaded;
    bool pressed = false, hover = false, dropTarget = false;
    float flash = 0.0f;

    /** The view, and whether a LEVELS fader writes the pad's name or, where
        the face has no room for every name, its number. */
    void setLayout (int newView, bool withName = true);
    void setMuted (bool shouldBeMuted);
    void setDuck (bool shouldDuck, bool isSourceOff);
    /** Lights the pad for a moment; only a loaded pad that is not muted. */
    void flashNow ();
    void updateTexts ();
    void updatePlayButton ();
    void updateSourceButton ();
    /** The pointer is in the hit area and on none of the visible buttons. */
    bool onPad (juce::Point<int> p) const;

    void resized () override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor () override;

    /** Repaints asked for by the tile itself (tests count them). */
    int repaintCount () const noexcept { return repaints; }
    void changed ();

private:
    void timerCallback () override;
    void setHover (bool shouldHover);
    void layoutLine ();
    void layoutPad ();
    void layoutRoomyPad ();
    /** The kick's SC KICK, the snare's and the clap's DUCK; null for the
        other pads. */
    TipPill* sidechainPill () noexcept;

    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE (PadTile)
};

/** The face of a KIT player: its eight pad tiles in the PAD, LINE or LEVELS
    view, which reads and writes the player's pad levels, drives, mutes, ducks,
    sidechain source and play switches directly, flashes a pad whenever the
    audio thread counts a hit for it, and reports pad hits, sample steps and
    edits to its owner. The owner binds a player and calls refresh from its
    frame tick. Message thread only; the player must outlive the binding. */
class KitFace : public juce::Component
{
public:
    struct Layout
    {
        int view = PadTile::viewPad;
        int padWidth = 0, padHeight = 0;
        std::array<juce::Rectangle<int>, 8> pads {};
        /** The LEVELS faders hold their names; else each writes its number. */
        bool named = true;
    };

    explicit KitFace (juce::Colour colour);
    ~KitFace () override;

    std::function<void (int)> onPadHit;
    std::function<void (int, int)> onPadStep;
    std::function<void (int)> onPadEdited;

    /** Binds a player (null: none) without flashing for hits counted before;
        returns what refresh returns. */
    bool setPlayer (PlayerState* newPlayer);
    PlayerState* boundPlayer () const noexcept { return player; }
    /** Brings every tile up to date from the player; tick < 0 uses the face's
        own blink count. True while a pad waits to start or to stop. */
    bool refresh (int tick);
    void setPads (const PadInfo newPads[8]);
    void setColour (juce::Colour newColour);
    void setAlwaysPads ();
    /** The pad nearest the point, the lower index on a tie; -1 when no pad
        has a size. */
    int padAt (int x, int y) const;
    void setDropTarget (int pad, const juce::String& hint);
    void flashPad (int pad);
    void registerMapTargets (MapRegistry& registry, const std::string& idPrefix, const std::string& group);
    juce::String geometryText () const;

    PadTile& tile (int pad) noexcept { return *pads[(size_t)pad]; }
    const PadTile& tile (int pad) const noexcept { return *pads[(size_t)pad]; }
    const Layout& currentLayout () const noexcept { return layout; }
    int droppingOn () const noexcept { return dropPad; }

    /** The face's layout for a size (no tiles needed). */
    static Layout layoutFor (int width, int height, bool alwaysPads);
    /** The pad nearest the point among the rectangles. */
    static int nearestPad (const std::array<juce::Rectangle<int>, 8>& rects, int x, int y);
    /** The level fader's text: "-inf", "0.0dB", "+3.5dB". */
    static juce::String levelText (float value);
    /** The drive knob's text: "25%". */
    static juce::String driveText (float value);
    /** The play state of pad j from the wanted and sounding masks. */
    static int playStateOf (uint32_t wanted, uint32_t sounding, int pad) noexcept;
    static const char* viewName (int view) noexcept;

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    void wire (int j);
    PlayerState* player = nullptr;
    juce::Colour colour;
    bool alwaysPads = false;
    Layout layout;
    std::array<std::unique_ptr<PadTile>, 8> pads;
    std::array<uint32_t, 8> lastHits {};
    int dropPad = -1;
    int blinkCount = 0;

    JUCE_DECLARE_NON_COPYABLE (KitFace)
};
} // namespace kobu::ui
