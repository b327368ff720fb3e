#pragma once

#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kobu
{
class Engine;
namespace fx
{
struct Rack;
struct Slot;
} // namespace fx
} // namespace kobu

namespace kobu::ui
{
/** TUNE's tuner: the note being tuned to, a −50..+50 cent scale with a
    needle, the offset in cents and an arrow to the target note. It keeps
    only the texts the editor's refresh gives it. Message thread only. */
class TuneMeter : public juce::Component
{
public:
    TuneMeter();
    ~TuneMeter() override;

    juce::String note;
    juce::String target;
    float cents = 0.0f;
    bool noPitch = true;

    /** "C" .. "B" for pitch class 0..11. */
    static juce::String pitchName (int pitchClass);
    /** A MIDI note as name and octave: 60 is C4, 69 is A4. */
    static juce::String noteText (int note);
    /** The needle's colour: mint within 5 cents, amber beyond 25, else bright. */
    static juce::Colour needleColour (float cents);

    /** Where a w x h tuner draws: the note on the left; right of it the
        offset on a line over the scale's band (its axis, ticks and needle)
        and, on a line under it, the scale's ends either side of the target. */
    struct Areas
    {
        juce::Rectangle<int> note, offset, scale, low, high, target;
    };
    static Areas areasFor (int w, int h);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TuneMeter)
};

/** The controls of one insert effect: a knob, a choice field or a toggle
    per parameter in a grid of four columns, under the compressor's
    gain-reduction meter or the tuner. Every word is in the type floor's
    font; a column is 76 px, or as wide as one of its controls needs to
    show its caption, read-outs or widest item whole. Message thread only. */
class FxFace : public juce::Component
{
public:
    enum Meter
    {
        meterNone = 0,
        meterGainReduction = 1,
        meterTuning = 2
    };

    struct Param
    {
        juce::String name;
        float minValue = 0.0f;
        float maxValue = 1.0f;
        float defaultValue = 0.0f;
        juce::String unit;
        bool skewed = false;
        float step = 0.0f;
    };

    explicit FxFace (juce::Colour colour);
    ~FxFace() override;

    juce::Colour colour;
    std::vector<Param> params;
    /** One per parameter: a Knob, a SelectField (two steps or more) or a
        Pill (exactly one step). */
    std::vector<std::unique_ptr<juce::Component>> controls;
    int meter = meterNone;
    TuneMeter tuneMeter;
    juce::Rectangle<int> grArea;
    float grDb = 0.0f;

    /** Replaces every control by new ones for these parameters. */
    void setParams (std::vector<Param> newParams, int newMeter);

    /** (max − min) / step rounded; 0 for a continuous parameter. */
    static int stepsOf (const Param& p);
    /** A knob's value text: "%" values × 100 ("70%"), others with one
        decimal below 10 in magnitude ("4.0:1", "-18dB", "150ms"). */
    static juce::String valueText (float value, const juce::String& unit);

    /** The widest text control i shows at the type floor: a choice's
        widest item, a toggle's name, or a knob's caption and widest
        read-out. */
    int widestText (size_t i) const;
    /** A column's width: 76, or wider for a text of its controls. */
    int columnWidth (int column) const;
    /** The four columns together. */
    int gridWidth() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE (FxFace)
};

/** The pop-over in which one insert effect of one mixer channel is edited:
    a title bar with the channel and the effect, ON/OFF and a close box, the
    effect's face, the key row for TUNE and REMOVE. It writes into the
    channel's rack at once and follows it every 41 ms, so a change made
    elsewhere shows; an effect removed elsewhere closes it. Message thread
    only. */
class FxEditor : public juce::Component, public juce::Timer
{
public:
    static constexpr int kWidth = 322;
    static constexpr int kTitleHeight = 22;

    /** TUNE's twelve keys: lit when in the scale and not switched off, a
        click on a key of the scale switches it off or back on. */
    class NotesRow : public juce::Component
    {
    public:
        NotesRow();
        ~NotesRow() override;

        std::function<void (int)> onToggle;
        juce::uint16 scaleMask = 0;
        int offMask = 4095;
        juce::Colour colour { 0 };

        /** The span of key i (0..11) along the row. */
        juce::Range<int> keySpan (int pitchClass) const;

        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE (NotesRow)
    };

    FxEditor (Engine& engine, int strip, int slot, juce::Colour colour, const juce::String& title);
    ~FxEditor() override;

    /** Asks the owner to close (delete) the editor. */
    std::function<void()> onClose;
    /** After the editor changed the slot's kind or bypass flag; may be empty. */
    std::function<void()> onChange;

    /** The face for the kind now in the slot, and the editor's size for it
        (its top-left corner stays): 322 px wide, or as wide as the face's
        columns. */
    void rebuild();
    /** REMOVE: empties the chain position, then onChange and onClose. */
    void removeEffect();
    /** The choice items of a stepped parameter. */
    static juce::StringArray choiceItems (const FxFace::Param& p);
    /** The item a value selects. */
    static int choiceIndex (float value, const FxFace::Param& p);
    /** The title bar's text: "3 · BASS · COMP". */
    juce::String titleText() const;
    /** The line under the key row. */
    juce::String hintText() const;
    /** Where the title bar's text, the ON/OFF button and (TUNE only, else
        empty) the line under the key row are drawn. */
    juce::Rectangle<int> titleArea() const;
    juce::Rectangle<int> onOffArea() const;
    juce::Rectangle<int> hintArea() const;

    fx::Rack& rack() const;
    fx::Slot& slotState() const;
    int channel() const noexcept { return strip; }
    int position() const noexcept { return slot; }
    int shownKind() const noexcept { return kind; }
    FxFace& faceView() noexcept { return face; }
    NotesRow& notesView() noexcept { return notesRow; }
    Pill& removeView() noexcept { return removeButton; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

private:
    void refreshTuning();

    Engine& engine;
    int strip;
    int slot;
    juce::Colour colour;
    juce::String title;
    int kind = 0;
    FxFace face;
    NotesRow notesRow;
    int latencySamples = 0;
    bool waitingForInstance = false; ///< a fifth TUNE, passing its input until an instance is free
    Pill removeButton;

    JUCE_DECLARE_NON_COPYABLE (FxEditor)
};
} // namespace kobu::ui
