#pragma once

// The small parts of the samples panel: a row of the sample list, a
// suggestion card, a saved player's row, and the glyphs they share. Each
// shows what the panel hands it and reports presses. Message thread only.

#include "look/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kobu::ui
{
/** The heart glyph, filled or outlined, fitted into the area. */
void drawHeart (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, bool filled);
/** The die of SHUFFLE: a rounded square face with five pips, centred in the
    area; a ring in the outline colour first when that colour is not clear. */
void drawDie (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour face, juce::Colour pip,
    juce::Colour outline);
/** A drop target's box: a tinted fill, a 2 px outline and, when there is
    room, the title on a filled tag with the subtitle under it. */
void drawDropZone (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c, const juce::String& title,
    const juce::String& subtitle);
/** The colour of a match score: dim for none, red below 50, amber below 80, else mint. */
juce::Colour scoreColour (int score);
/** The colour of a shelf 0..7 (adapted to the theme); dim text for none. */
juce::Colour shelfColour (int shelf);

/** A filter pill that shows a mark instead of a word: the heart alone
    (glyph 0) or the die followed by its label. The mark is lit while the
    pill is on or a dragged item hovers over it (`dropLit`), and stays dim
    while the pill has nothing to act on (`enabled` false). */
class MarkPill : public Pill, public juce::SettableTooltipClient
{
public:
    MarkPill (int glyph, const juce::String& label, juce::Colour tint, bool plainText = false);

    int glyph;
    juce::String label;
    bool plainText;
    bool dropLit = false;
    bool enabled = true;

    /** Whether the mark is drawn lit now. */
    bool lit () const noexcept { return enabled && (isActive () || dropLit); }
    /** The width that holds the mark and its label whole at the type floor. */
    int fitWidth () const;
    void paint (juce::Graphics& g) override;
};

/** One row of the sample list. */
class SampleRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Data
    {
        juce::String name, bpmText, keyText;
        int shelf = -1;
        bool showScore = false;
        int score = -1;
        bool showHeart = false;
        bool hearted = false;
        juce::String tooltip;
    };

    SampleRow ();
    void setData (const Data& d);
    const Data& data () const noexcept { return rowData; }
    void setSelected (bool on);
    void setPlaying (bool on);
    bool isSelected () const noexcept { return selected; }
    bool isPlaying () const noexcept { return playing; }

    std::function<void ()> onPlay, onClick, onHeart;
    std::function<void (const juce::MouseEvent&)> onDrag;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    bool inPlay (int x) const noexcept { return x >= 3 && x <= 22; }
    bool inHeart (juce::Point<int> p) const noexcept;

    Data rowData;
    bool selected = false, playing = false, playHover = false, heartHover = false, dragStarted = false;
};

/** One suggestion card: a role's shown sample with its match. */
class MatchCard : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Part
    {
        outside = 0,
        body,
        previous,
        next,
        play,
        heart,
        lock
    };

    /** The least height that holds the card's three lines at the type floor. */
    static constexpr int kLeastHeight = 58;

    MatchCard ();
    /** 0 label, 1 name, 2 tempo, 3 key, 4 match text, 5 tooltip. */
    std::array<juce::String, 6> texts;
    int score = -1, shelf = -1, position = 0, count = 0;
    bool locked = false, hearted = false, playing = false, selected = false;

    std::function<void (int)> onStep;
    std::function<void ()> onPlay, onHeart, onLock, onPick;
    std::function<void (const juce::MouseEvent&)> onDrag;

    /** The card part under a point. */
    int partAt (juce::Point<int> p) const;
    juce::Rectangle<int> buttonArea (int part) const;
    int textAreaWidth () const noexcept { return std::max (0, getWidth () - 155); }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    int hoverPart = outside;
    bool dragStarted = false;
};

/** One saved player under PLAYERS. */
class FavoriteRow : public juce::Component
{
public:
    /** A row's height: its two lines at the type floor. */
    static constexpr int kHeight = 40;

    FavoriteRow ();
    juce::String name, detail;
    int kind = 0;

    std::function<void ()> onPick, onRemove;
    std::function<void (const juce::MouseEvent&)> onDrag;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    bool crossHover = false, dragStarted = false;
};
} // namespace kobu::ui
