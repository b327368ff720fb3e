#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The small label-button most of the interface is built from: a word or a
    glyph in a tinted box that can be lit, struck through, made unclickable or
    clicked.

    Two looks: the box style (style 0: a panel box with the text centred) and
    the tile style (1, or 2 with the tone taken from the text colour instead of
    the tint: a flat tile, optionally with a small caption above the text).
    The tint is adapted to the active theme at every paint, so a pill follows a
    theme switch at its next repaint. Every setter repaints only when the value
    changes. Message thread only.

        Pill play ("PLAY", theme::blue);
        play.setGlyph (Pill::glyphPlay);
        play.onClick = [this] { transport.setPlaying (true); };
*/
class Pill : public juce::Component
{
public:
    enum Glyph
    {
        glyphText = 0,
        glyphKeyboard = 1,
        glyphPlay = 2,
        glyphPlayOutline = 3,
        glyphChevron = 4,
        glyphDoubleChevronLeft = 5,
        glyphDoubleChevronRight = 6
    };

    enum Style
    {
        styleBox = 0,
        styleTile = 1,
        styleTileText = 2
    };

    Pill (const juce::String& text, juce::Colour tint);
    ~Pill() override;

    /** Called on a completed click: pressed and released inside. */
    std::function<void()> onClick;

    void setText (const juce::String& newText);
    void setCaption (const juce::String& newCaption);
    void setActive (bool shouldBeActive);
    void setFontHeight (float newHeight);
    /** Text height of the tile style; 0 selects the sans face at 12. */
    void setFontSize (float newSize);
    /** The tile caption's font height, 8 unless set. */
    void setCaptionFontHeight (float newHeight);
    /** An unclickable pill is drawn faded, ignores clicks and shows the arrow. */
    void setClickable (bool shouldBeClickable);
    void setFilled (bool shouldBeFilled);
    void setStruck (bool shouldBeStruck);
    void setSolidWhenActive (bool shouldBeSolid);
    void setOutlined (bool shouldBeOutlined);
    void setDot (bool shouldShowDot);
    /** Tile style: a tight outline around the content says something waits on it. */
    void setArmed (bool shouldBeArmed);
    void setFadedActive (bool shouldFade);
    void setGlyph (int newGlyph);
    void setStyle (int newStyle);
    void setTint (juce::Colour newTint);
    /** Drawn as if the pointer rested on it (a drag held over it, say). */
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getCaption() const noexcept { return caption; }
    juce::Colour getTint() const noexcept { return tint; }
    bool isActive() const noexcept { return active; }
    bool isClickable() const noexcept { return clickable; }
    bool isPressed() const noexcept { return pressed; }
    bool isFilled() const noexcept { return filled; }
    bool isArmed() const noexcept { return armed; }
    int getGlyph() const noexcept { return glyph; }
    int getStyle() const noexcept { return style; }
    float getFontHeight() const noexcept { return fontHeight; }
    float getFontSize() const noexcept { return fontSize; }

    /** Repaints the pill asked for itself since construction. */
    int repaintCount() const noexcept { return repaints; }

    /** Tile style: where the caption and the text below it go for a pill of
        this size (the caption sits lower in tall tiles). */
    static juce::Rectangle<int> captionArea (int width, int height, float captionFont = 8.0f);
    static juce::Rectangle<int> captionTextArea (int width, int height, float captionFont = 8.0f);

    /** The keyboard glyph's key height and black-key height in a content
        rectangle of this height. */
    static int keyboardKeyHeight (int contentHeight) noexcept;
    static int keyboardBlackKeyHeight (int contentHeight) noexcept;

    /** The square the play triangle is drawn in. */
    static juce::Rectangle<int> playTriangleBox (juce::Rectangle<int> content) noexcept;

    /** The box look's text height in a box of the height: the font height
        asked for, at most half the box; a height at the type floor or over
        may take the box less 5 where that is more. */
    float boxFontHeight (int height) const noexcept;

    /** The box a strike line crosses, from its top-left to bottom-right. */
    juce::Rectangle<float> strikeBox (juce::Rectangle<int> content) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

protected:
    bool pressed = false;
    float fontHeight = 9.0f;
    float fontSize = 0.0f;
    float captionFontHeight = 8.0f;
    juce::String text;
    juce::String caption;
    juce::Colour tint;
    bool active = false;
    bool filled = false;
    bool clickable = true;
    bool struck = false;
    bool solidWhenActive = false;
    bool outlined = false;
    bool dot = false;
    bool highlighted = false;
    bool armed = false;
    bool fadedActive = false;
    int glyph = glyphText;
    int style = styleBox;

    /** Repaints and counts it. */
    void changed();

private:
    void paintBox (juce::Graphics& g);
    void paintTile (juce::Graphics& g);
    void drawContent (juce::Graphics& g, juce::Rectangle<int> c, juce::Colour k);
    void drawText (juce::Graphics& g, const juce::Font& f, juce::Rectangle<int> c, juce::Colour k);
    void drawStrike (juce::Graphics& g, juce::Rectangle<int> c, juce::Colour k);
    bool hovered() const;

    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pill)
};

/** The pill's screen bounds hold the point, right and bottom edges outside;
    false for a missing pill or one that is not showing. */
bool isOverPill (const juce::Component* pill, juce::Point<int> screenPoint);
} // namespace kobu::ui
