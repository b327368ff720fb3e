#pragma once

// The one shared look of the interface: the DARK and LIGHT palettes, the live
// colours every paint routine reads, the theme switch kept in "display.txt",
// the cached fonts and text layouts, and the small drawing routines every
// widget paints with. A restyle touches this file and its two sources only.
//
// Everything here belongs to the message thread: the live colours, the mode,
// the caches and the list of looks are unsynchronised process-wide data.
// Worker threads never paint and never read them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace theme
{
// The palette entries in their fixed order; the eight strip hues sit between
// the two lists. One list serves the palette record, the live colours and the
// twin table, so an entry is named in one place.
#define KOBU_THEME_ENTRIES_BEFORE_HUES(X)                                                                    \
    X (well)                                                                                                 \
    X (window) X (surface) X (surfaceRaised) X (panel) X (panelHover) X (textBright) X (text) X (textDim)    \
        X (line) X (lineStrong) X (backdrop) X (onAccent) X (contrast) X (shade) X (track)
#define KOBU_THEME_ENTRIES_AFTER_HUES(X)                                                                     \
    X (fxSidechain)                                                                                          \
    X (fxFilter) X (fxDelay) X (fxReverb) X (fxClipper) X (fxCompressor) X (fxLimiter) X (cyan) X (green)    \
        X (olive) X (pink) X (teal) X (amber) X (mint) X (blue) X (red) X (yellow) X (accent) X (accentSoft) \
            X (orange) X (rollBar) X (rollBeat) X (rollStep) X (rollRow) X (rollRowStrong) X (keyWhite)      \
                X (keyBlack) X (liveInput) X (deckGrey)

/** Number of palette entries, the eight strip hues counted one by one. */
constexpr int kEntryCount = 53;

/** One theme's colours, in entry order. There are two: darkPalette() and
    lightPalette(). */
struct Palette
{
#define KOBU_THEME_MEMBER(name) juce::Colour name;
    KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_MEMBER)
    std::array<juce::Colour, 8> stripHues;
    KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_MEMBER)
#undef KOBU_THEME_MEMBER

    /** The 53 colours in entry order (strip hues at 16 to 23). */
    std::array<juce::Colour, kEntryCount> entries() const;
};

const Palette& darkPalette();
const Palette& lightPalette();

/** The active theme: 0 DARK, 1 LIGHT. 0 at start; set by load() and setMode(). */
extern int mode;

// The live colours, one per entry; they hold the DARK values until load()
// runs. Paint code reads them at every paint and never keeps them.
#define KOBU_THEME_LIVE(name) extern juce::Colour name;
KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_LIVE)
KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_LIVE)
#undef KOBU_THEME_LIVE
/** The hue of strip n is stripHues[n mod 8]. */
extern std::array<juce::Colour, 8> stripHues;

/** The colour of a play mode (LOOP, 1-SHOT, SLICE, SYNTH, KIT); the text
    colour outside 0..4. */
juce::Colour modeColour (int mode);

/** Copies a palette into the live colours. */
void applyPalette (const Palette& palette);

/** Reads "display.txt" and applies it: the word DARK (any case, surrounding
    blanks ignored) selects DARK, anything else, a missing file or a folder of
    that name LIGHT. Recolours every registered Look; walks no components.
    Called once at start-up before any window exists. */
void load();

/** Switches to a mode (1 LIGHT, anything else DARK): applies the palette,
    recolours every Look, resets the background of document windows, re-adapts
    the colours set on every component on the desktop and writes the choice to
    "display.txt" (write failures are ignored). */
void setMode (int newMode);

/** The colour standing for c in the active theme: a palette colour becomes
    its twin, a palette colour at another alpha its twin at that alpha, any
    other colour passes unchanged. Two scans of the twin table at most, no
    allocation. Paint code passes every colour it keeps itself through it. */
juce::Colour adapt (juce::Colour c) noexcept;

/** A (DARK, LIGHT) pair of the twin table. */
using Twin = std::pair<juce::Colour, juce::Colour>;

/** The twin table: one pair per entry in entry order, without contrast, shade
    and track, whose values collide with other entries (50 pairs). */
const std::vector<Twin>& twins();

/** Re-adapts the colours explicitly set on the component and on all its
    descendants (text editors, tabs, labels, scroll bars, window backgrounds)
    and the tab colours of tabbed components. */
void readaptTree (juce::Component& component);

/** The text fields' caret. The framework's caret blinks on a timer from its
    first placing on, whether its field holds the keys or not: with the
    window's thirty-odd fields that is some ninety wake-ups a second with
    nothing to show. This one blinks only while its field holds the keys; the
    field places it again when the keys come back, which starts it. */
class FocusCaret : public juce::CaretComponent
{
public:
    explicit FocusCaret (juce::Component* keyFocusOwner);
    ~FocusCaret() override;

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;
    /** Its blink's timer runs. */
    bool isBlinking() const { return blink.isTimerRunning(); }
    /** One blink: shown or hidden in turn while the field holds the keys,
        else hidden, and the timer stopped. */
    void blinkNow();

private:
    bool shown() const;

    struct Blink : juce::Timer
    {
        explicit Blink (FocusCaret& c) : caret (c) {}
        void timerCallback() override { caret.blinkNow(); }
        FocusCaret& caret;
    };
    juce::Component* const owner;
    Blink blink { *this };
};

/** The application's look-and-feel: popup menus and tooltips in the live
    colours, menus in the desktop's menu text, and alert windows in the palette and
    the theme's fonts. Every instance registers itself and is recoloured by a theme
    switch; the main component makes its own the default look, so windows
    opened without a parent wear it too. Message thread. */
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    /** Sets the popup menu and tooltip colours from the live colours. */
    void applyColours();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    /** The box in the alert colours with a square outline and the sign whole
        inside its corner. */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    /** What the alert window keeps left of its text for the sign. */
    static constexpr int kAlertIconSpace = 80;

    /** Alert windows opened without a component of their own are centred
        over this one (the main component), and every alert asks the window
        manager to leave it where it was centred. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    juce::Component::SafePointer<juce::Component> alertOwner;

    /** A tip reads at the floor, in lines of at most 400 pixels, in the
        framework's rounded box. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The framework's file list: the size and date of a file read at the
        floor in the row's own text colour, dimmed, where the framework draws
        them at half the row's height in dark grey. */
    void drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent& list) override;

    /** A FocusCaret. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    JUCE_DECLARE_NON_COPYABLE (Look)
};

/** Every live Look, in order of construction. */
std::vector<Look*>& looks();

// ---- Fonts and text ---------------------------------------------------------

/** The sans-serif font at a height and style flags (plain 0, bold 1, italic
    2, underlined 4). Heights within the same quarter pixel share the font
    first made for them. The reference stays valid until the framework shuts
    down. */
const juce::Font& font (float height, int styleFlags = juce::Font::plain);

/** The monospaced font nearly every label uses, cached like font(). */
const juce::Font& mono (float height, int styleFlags = juce::Font::plain);

/** The least ink, in pixels at 1x, of the capitals of any text a musician
    reads in the window at its default size: a desktop's small text. */
constexpr int kCapitalsFloor = 9;

/** A height of font() and mono(), plain or bold, whose capitals reach
    kCapitalsFloor: the least a caption a musician must read is drawn at. */
constexpr float kFloorFontHeight = 14.5f;

/** The ink of the font's capitals at 1x: the rows of pixels an "H" drawn in
    it covers at least 30 % (the faint rows its smoothing adds left out).
    Measured once per font. */
int capitalsInk (const juce::Font& f);

/** The face names behind font() and mono(): installed faces pinned so that
    widths, layouts and screenshots are the same on every machine. */
extern const char* const sansFaceName;
extern const char* const monoFaceName;

/** Width of the text on one line, trailing white space included. Cached per
    text and font; the cache empties itself when it passes 4,095 texts. */
float textWidth (const juce::Font& f, const juce::String& text);

/** The text as it fits on one line of the width: whole when it fits, else
    cut at its end, trailing blanks dropped, with an ellipsis (U+2026); just
    the ellipsis, or nothing, when even that is too wide. */
juce::String fitText (const juce::Font& f, const juce::String& text, float width);

/** The text laid out in the rectangle with the justification (wrapping onto
    more lines when it is too wide). The reference stays valid until the
    layout cache next empties (at 512 keys): draw it at once. */
const juce::GlyphArrangement& layoutText (const juce::Font& f, const juce::String& text,
    juce::Rectangle<int> area, juce::Justification justification);

/** Texts held by the width cache and keys held by the layout cache. */
size_t widthCacheSize() noexcept;
size_t layoutCacheSize() noexcept;

// ---- Drawing routines ---------------------------------------------------------

/** The scale to draw an off-screen picture of the component at (a drag
    image), so that it shows as sharp as the component itself: the screen's
    pixels per unit of the component where it is shown, and never less than
    twice, as such pictures always were drawn for dense screens. */
float pictureScale (const juce::Component& c);

/** The colour moved away from the theme's background (towards black in LIGHT,
    towards white in DARK) by an amount >= 0; 0 leaves it unchanged. Alpha is
    kept. */
juce::Colour lift (juce::Colour c, float amount) noexcept;

/** A line along the rectangle's edge in the current colour: rounded when the
    corner is above 0, else centred on the edge. */
void outline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness);

/** A 1-pixel outline just inside the rectangle. */
void strokeRect (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c);

/** A tinted box: the colour at alpha 0x4C filled, at 0xBF outlined. */
void box (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, float corner);

/** A box in the panel colours: panel fill, line outline. */
void panelBox (juce::Graphics& g, juce::Rectangle<int> r, float corner);

/** A small bold mono label (height 8 unless told), with an ellipsis when it
    does not fit. */
void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour c,
    juce::Justification justification, float height = 8.0f);

/** Stroke thickness of a chevron r.h pixels high. */
float chevronThickness (int height) noexcept;

/** A small V (down) or inverted V in the rectangle. */
void chevron (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, bool down);

/** Two chevrons side by side, pointing right or left. */
void doubleChevron (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool right);

/** Where a play triangle sits in a rectangle: side, width, left and top. */
struct TriangleShape
{
    float side, width, left, top;
};
TriangleShape triangleShape (juce::Rectangle<float> r) noexcept;

/** A right-pointing play triangle, filled or outlined. */
void triangle (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool outlineOnly);
} // namespace theme
