#pragma once

#include "look/Fader.h"
#include "look/HFader.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/RowLayout.h"
#include "look/SelectField.h"
#include "look/Stepper.h"
#include "mixer/InputLamp.h"
#include "mixer/InsertSlot.h"
#include "mixer/MiniWave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
/** 1-px lines along the top and the left of a strip in its colour, and along
    the right when rightEdge. */
void drawEdges (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour, bool rightEdge);

/** One vertical channel strip of the mixer: title (badge, instrument, kind,
    stepper), optionally the two input rows, nine row faders, PITCH, up to
    six insert slots, S, M and ▶, the mini waveform and the volume fader. A
    passive view: its owner wires the children and writes their values back;
    the strip reports only its own gestures. Message thread only. */
class MixerStrip : public juce::Component
{
public:
    enum Row : int
    {
        High = 0,
        Mid = 1,
        Low = 2,
        Filter = 3,
        Delay = 4,
        Reverb = 5,
        Drive = 6,
        Sidechain = 7,
        Pan = 8
    };
    static constexpr int kRowFaders = 9;
    static constexpr int kSlots = 6;
    static constexpr int kTitleHeight = 35;
    static constexpr int kRowHeight = 17;
    static constexpr int kButtonsHeight = 24;
    /** The volume fader is short of room below this height. */
    static constexpr int kFaderMinimum = 120;

    /** The vertical budget of a strip height. */
    struct Budget
    {
        int waveHeight = 0;
        int slotsShown = 0;
        int faderHeight = 0;
        bool faderFits = false;
    };

    struct Tick
    {
        float position = 0.0f; ///< 0..1 along the volume fader
        juce::String label;
    };

    explicit MixerStrip (juce::Colour colour);
    ~MixerStrip() override;

    std::function<void()> onRemove;
    std::function<void (int)> onInputChosen;
    /** Input gain in dB, −24..+24. */
    std::function<void (float)> onInputGain;
    /** The LIVE state asked for. */
    std::function<void (bool)> onLive;
    std::function<void()> onLampClick;
    std::function<void()> onTitleClick;
    /** Player channels only. */
    std::function<void()> onTitleDoubleClick;

    /** The budget of a strip of that height. */
    static Budget fitRows (int height, int slotRows, bool inputRows);

    /** Shows the strip as player channel number (1-based). */
    void setChannel (int number, const juce::String& name, int kind, const juce::String& subtitle);
    /** Shows the strip as EXTRA channel number (1..32). */
    void setExtra (int number);
    void setColour (juce::Colour c);
    void showInputRows (bool show);
    void setVolumeLabel (const juce::String& text);
    void setScaleTicks (const std::vector<Tick>& ticks);
    /** The input field shows the short form of a long input name. */
    void updateInputText();

    juce::Colour colour() const noexcept { return stripColour; }
    int channelNumber() const noexcept { return number; }
    int channelKind() const noexcept { return kind; }
    bool isExtra() const noexcept { return extra; }
    bool inputRowsShown() const noexcept { return inputRows; }
    const Budget& budget() const noexcept { return fit; }
    juce::Rectangle<int> closeBox() const noexcept { return closeArea; }
    juce::Rectangle<int> titleArea() const { return column.cell (0); }
    juce::Rectangle<int> badgeArea() const noexcept { return badge; }
    /** Where the kind ("1-SHOT") or "INPUT" is written, under the name. */
    juce::Rectangle<int> kindArea() const noexcept
    {
        return subtitleArea.withTrimmedLeft (5).withWidth (std::max (subtitleArea.getWidth() - 10, 0));
    }
    /** The scale ticks as the last paint drew them: y of each drawn tick. */
    const std::vector<int>& drawnTicks() const noexcept { return drawnTickYs; }
    /** Repaints the strip asked for itself (tests count them). */
    int repaintCount() const noexcept { return repaints; }

    // Written directly by the owner, which repaints after.
    int slotRows = 0;
    bool selected = false;
    bool rightEdge = false;
    bool liveOn = false;
    bool closable = false;
    juce::StringArray inputNames;

    MiniWave wave;
    std::array<std::unique_ptr<HFader>, kRowFaders> rowFaders;
    NumField pitch;
    std::array<std::unique_ptr<InsertSlot>, kSlots> inserts;
    Pill solo { "S", theme::blue };
    Pill mute { "M", theme::amber };
    Pill play { juce::String::fromUTF8 ("\xe2\x96\xb6"), theme::blue };
    Fader volume;
    SelectField inputChoice { theme::blue };
    HFader inputGain { "GAIN", theme::text };
    Pill liveButton { "LIVE", theme::mint };
    InputLamp lamp;
    InstrumentButton instrument;
    Stepper stepper;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void changed();

    juce::Colour stripColour;
    int number = 1;
    int kind = 0;
    int buttonsRowIndex = 0;
    juce::String name;
    juce::String subtitle;
    juce::String volumeLabel;
    bool extra = false;
    int inputRowIndex = 0;
    bool inputRows = false;
    juce::Rectangle<int> closeArea;
    RowLayout inputRow, gainRow, column, buttonsRow;
    Budget fit;
    juce::Rectangle<int> badge, titleText, subtitleArea;
    std::vector<Tick> ticks;
    std::vector<int> drawnTickYs;
    int repaints = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixerStrip)
    JUCE_DECLARE_NON_COPYABLE (MixerStrip)
};
} // namespace kobu::ui
