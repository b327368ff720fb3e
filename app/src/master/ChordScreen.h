#pragma once

#include "master/ChordEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kobu::ui
{
/** The master bar's display of the chords the band follows: one cycle of the
    progression (or of the chord loop that leads) as a row of chord cells,
    equal neighbours sharing one cell, paged when they do not fit, with the
    sounding chord outlined. Arrows at the row's ends step between the
    prepared progression choices; with two or more band options a second row
    above steps between them. The owner feeds it and repaints; the screen
    holds no musical logic. Message thread only. */
class ChordScreen : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** A run of neighbouring chords with the same name, sharing one cell. */
    struct Span
    {
        int32_t first = 0;
        int32_t count = 0;
        /** The summed length; 0 when any chord of the run has none. */
        double beats = 0.0;
    };

    enum CellKind : int32_t
    {
        prevProgression = 0,
        nextProgression = 1,
        prevOption = 2,
        nextOption = 3,
        lock = 4,
        chord = 5,
        counter = 6,
        empty = 7
    };

    struct Cell
    {
        CellKind kind = empty;
        /** First chord of a chord cell, −1 for the other kinds. */
        int32_t first = -1;
        int32_t count = 1;
        juce::Rectangle<int> bounds;
    };

    /** A transparent click cell over an arrow; its 1-px border passes
        clicks to the screen. */
    class Hit : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Hit (ChordScreen& owner, int32_t kind);
        ~Hit() override;
        ChordScreen* owner;
        int32_t kind;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        bool hitTest (int x, int y) override;
    };

    /** A chord cell's label: the text, its bold font height, and whether it
        is the fallback drawn with an ellipsis. */
    struct Label
    {
        juce::String text;
        float height = 11.0f;
        bool ellipsis = false;
    };

    ChordScreen();
    ~ChordScreen() override;

    std::function<void (int)> onStepProgression;
    std::function<void (int)> onStepOption;
    /** One cycle of the chords. */
    std::vector<ChordEntry> chords;
    /** Chords given before the cycle was cut. */
    int32_t chordCount = 0;
    int32_t cycleLength = 0;
    std::vector<Span> spans;
    std::vector<Cell> cells;
    std::array<Hit, 4> hits;
    juce::String loopName;
    juce::String optionName;
    /** Per option: built and ready to open. */
    std::vector<bool> optionReady;
    juce::Colour highlightColour;
    /** The current (or queued) progression choice. */
    int32_t progressionIndex = 0;
    int32_t progressionCount = 0;
    int32_t optionIndex = 0;
    /** 0 hides the option row. */
    int32_t optionCount = 0;
    /** The sounding chord in chords, −1 none. */
    int32_t currentChord = -1;
    int32_t page = 0;
    int32_t perPage = 8;
    /** The arrow kind under the mouse, −100 none. */
    int32_t hovered = -100;
    /** The chords are those of the loop that leads (locked). */
    bool fromLoop = false;
    /** A change waits to sound: the counters blink, nothing is marked. */
    bool pending = false;
    bool blinkOn = false;

    /** Takes the chords, keeps their shortest repeating cycle, folds equal
        neighbours into spans and lays the rows out. */
    void setChords (std::vector<ChordEntry> list);
    /** Marks the sounding chord (taken modulo the cycle), turning the page
        when it lies on another. */
    void setCurrentChord (int index);
    /** The progression the band follows: its chords, the current (or
        queued) choice of `count`, whether they are the chords of the loop
        that leads (locked) with its name, and the highlight colour; laid out
        and drawn again where they changed. */
    void showProgression (std::vector<ChordEntry> list, int index, int count, bool locked, const juce::String& loop,
                          juce::Colour colour);
    /** The band options' row: the current one of `count` (0 hides the row),
        which are built and ready, and the current one's name. */
    void showOptions (int index, int count, const std::vector<bool>& ready, const juce::String& name);
    /** The sounding chord (as setCurrentChord), and a change waiting to
        sound with its blink lit or not. */
    void showSounding (int chord, bool waiting, bool lit);
    /** Rebuilds the cells and places the hits. */
    void layoutRows();
    /** Sets the tooltips of the screen and its four hits. */
    void updateCaption();
    /** Whether an arrow of a kind would step. */
    bool isStepEnabled (int kind) const;
    /** The label a chord cell shows at its width. */
    Label fitLabel (const Cell& cell) const;
    /** A cell's name in the state line: "prev", "next", "opt.prev",
        "opt.next", "lock", "chord" with its first chord ("chord3") or its
        first and last ("chord3-6"), "count", "none"; empty for any other
        kind. */
    static juce::String areaName (const Cell& cell);
    /** The screen's state in one line, as the log records it: bounds, rows,
        what the chords are (" empty", " locked", " walk" or " one"), the
        choice, the cycle, the option row with a "+" per ready option and a
        "." per option still being built, the sounding chord, the page, and
        every cell with its name, its label and its x and width. */
    juce::String describe() const;
    /** The x positions of the arrow-column rules (none without the arrows). */
    std::vector<int> dividerXs() const;

    static juce::String counterText (int index, int count);
    static juce::String positionText (int index, int count);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Places the spans of the current page in the chord area. */
    void layoutChords (juce::Rectangle<int> area);
    /** Every page of n spans fits in an area that wide. */
    bool fitsPerPage (int n, int areaWidth) const;
    /** The narrowest a span's cell may be: its triad text, or where a
        neighbour reads the same, its bass text or full name; + 6. */
    int spanMinWidth (size_t span) const;
    /** The span holding a chord, −1 none. */
    int spanHolding (int chordIndex) const;
    /** The tooltip of an option arrow. */
    juce::String optionTip (int step) const;

private:
    void buildSpans();

    void paintChordLabel (juce::Graphics& g);
    void paintOptionRow (juce::Graphics& g);
    void paintArrow (juce::Graphics& g, const Cell& cell);
    void paintChordCell (juce::Graphics& g, const Cell& cell);
    void paintCounterCell (juce::Graphics& g, const Cell& cell);

    JUCE_DECLARE_NON_COPYABLE (ChordScreen)
};

/** The root (with its '#' or 'b') and the triad class of a chord's quality:
    "Cm7b5" reads "Cdim", "Dbmaj7" "Db", "F#m/E" "F#m", "Gsus4" "Gsus4",
    "N.C." "N". */
juce::String chordTriadText (const ChordEntry& chord);

/** The triad text, with "/" and the bass when the name has one. */
juce::String chordBassText (const ChordEntry& chord);
} // namespace kobu::ui
