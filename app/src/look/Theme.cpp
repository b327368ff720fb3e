/*
 * Keeps the interface's colours as live variables that switch between a dark and a light palette,
 * and paints the framework's own widgets in them. load takes the saved theme and setMode a chosen
 * one; both set mode, copy a palette into the live colours and then have the registered looks copy
 * those in turn. Colours stored on components are out of reach of that copy, so setMode also walks
 * the open windows and swaps them through the twin table. Arrays, palettes and twins are matched
 * by position alone, so the order of the entries must agree throughout.
 */
#include "Theme.h"

#include "look/Foreground.h"

#include "kobu/AppData.h"
#include "kobu/PlayerState.h"
#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cstring>

namespace theme
{
namespace
{
using Argb = std::array<juce::uint32, kEntryCount>;

// clang-format off
constexpr Argb darkArgb {
    0xFF08070C, 0xFF0B0A10, 0xFF0F0D15, 0xFF15131C, 0xFF1A1820, 0xFF26232F, 0xFFEDE9F3, 0xFFB0A8C6,
    0xFF938AAD, 0x1ABAB1E2, 0x32BDB3E0, 0xFF000000, 0xFF0A0810, 0xFFFFFFFF, 0xFF000000, 0xFF26232F,
    0xFF8B7CFF, 0xFFA97BFF, 0xFFC07AF2, 0xFFD579DC, 0xFFE878C2, 0xFFF478A4, 0xFFFF8A8F, 0xFFFF9E7A,
    0xFF8B8BE9, 0xFF8D6DDC, 0xFFC08BE9, 0xFFC55AD8, 0xFFE98BDC, 0xFFD85AA4, 0xFFE98BA7,
    0xFF18B7D6, 0xFF27C115, 0xFFADAD13, 0xFFF17DDD, 0xFF2EBAAE, 0xFFF3AC49, 0xFF5AE3AE, 0xFF559EF1,
    0xFFED5A6D, 0xFFF0C74C, 0xFF9B87F5, 0xFFC9BCFF, 0xFFFF8A5B,
    0x8CFFFFFF, 0x4DFFFFFF, 0x26FFFFFF, 0x1CFFFFFF, 0x57FFFFFF, 0xFFD8D2E4, 0xFF141119, 0xFFA8C4E0,
    0xFF6A6774,
};
// Position i here and in darkArgb is one entry in its two themes. A value moved or inserted in one
// array alone still compiles if the count fits, but pairs the wrong colours from there on.
constexpr Argb lightArgb {
    0xFFD9D5E4, 0xFFE4E1EC, 0xFFF0EEF4, 0xFFF7F5FA, 0xFFFCFBFE, 0xFFFFFFFF, 0xFF14111C, 0xFF4C455F,
    0xFF6A6283, 0x38403552, 0x66403552, 0xFFB9B2C8, 0xFFF6F4FB, 0xFF0A0810, 0xFFFFFFFF, 0xFFD6D1E2,
    0xFF6251E3, 0xFF7C46E1, 0xFF9632DE, 0xFFAB2FB4, 0xFFBF2189, 0xFFC7205C, 0xFFCB2128, 0xFFB3461D,
    0xFF5656DF, 0xFF754ED5, 0xFF9338D9, 0xFFA92DBE, 0xFFB823A3, 0xFFBB2C80, 0xFFC62655,
    0xFF0F7084, 0xFF18770D, 0xFF6A6A0C, 0xFFB9159E, 0xFF1D736B, 0xFF96590A, 0xFF147751, 0xFF1F69BD,
    0xFFCB2137, 0xFF806515, 0xFF6347E1, 0xFF4522D4, 0xFFB1471D,
    0x6B0A0810, 0x380A0810, 0x1C0A0810, 0x140A0810, 0x420A0810, 0xFFFDFCFF, 0xFF2B2536, 0xFF54697F,
    0xFF8F8B99,
};
// clang-format on

// Entries whose values collide with other entries: they have no twin.
constexpr int kContrastIndex = 13, kShadeIndex = 14, kTrackIndex = 15;

// Reads the words in the order of the entry lists: those before the hues, the strip hues, then
// those after. Palette::entries writes in the same order, so the two undo each other.
Palette paletteOf (const Argb& values)
{
    Palette p;
    // One index runs through all three reads; the assertion at the end checks that the lists and
    // the hues together used up the whole array.
    size_t i = 0;
#define KOBU_THEME_READ(name) p.name = juce::Colour (values[i++]);
    KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_READ)
    for (auto& hue : p.stripHues)
        hue = juce::Colour (values[i++]);
    KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_READ)
#undef KOBU_THEME_READ
    jassert (i == values.size());
    return p;
}

juce::File themeFile() { return kobu::appDataFolder().getChildFile ("display.txt"); }

// A theme file is one word; anything this large is not one of ours.
constexpr juce::int64 kMaxThemeFileBytes = 64 * 1024;

// Gives the saved word without surrounding blanks, or an empty string when the file can't be read
// or holds a byte outside ASCII. load takes an empty word for the light theme.
juce::String readThemeWord()
{
    // The words are plain ASCII: a file holding anything else names no theme.
    const auto bytes = kobu::library::readWholeFile (themeFile().getFullPathName().toStdString(),
                                                     (size_t) kMaxThemeFileBytes);
    // The cast matters where char is signed: there a byte such as 0xC3 is negative and would never
    // compare as 0x80 or more.
    if (! bytes || std::any_of (bytes->begin(), bytes->end(), [] (char c) { return (unsigned char) c >= 0x80; }))
        return {};
    // Going through c_str ends the word at the first zero byte, and trim drops a line end, so
    // "DARK\n" reads as "DARK".
    return juce::String (bytes->c_str()).trim();
}

// A look holds copies of the live colours, so this has to run after applyPalette; run before it,
// the looks would take the old theme again.
void recolourLooks()
{
    for (auto* look : looks())
        look->applyColours();
}
} // namespace

std::array<juce::Colour, kEntryCount> Palette::entries() const
{
    std::array<juce::Colour, kEntryCount> out;
    size_t i = 0;
#define KOBU_THEME_WRITE(name) out[i++] = name;
    KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_WRITE)
    for (const auto hue : stripHues)
        out[i++] = hue;
    KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_WRITE)
#undef KOBU_THEME_WRITE
    return out;
}

// Built on first use, so the live colours below can be initialised from it while the program is
// still starting.
const Palette& darkPalette()
{
    static const Palette p = paletteOf (darkArgb);
    return p;
}

const Palette& lightPalette()
{
    static const Palette p = paletteOf (lightArgb);
    return p;
}

// 1 is light, and adapt takes any other value as dark. It starts at 0 to agree with the dark
// values the live colours start with.
int mode = 0;

// The live colours start as DARK; load() sets the saved theme.
#define KOBU_THEME_DEFINE(name) juce::Colour name = darkPalette().name;
KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_DEFINE)
KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_DEFINE)
#undef KOBU_THEME_DEFINE
std::array<juce::Colour, 8> stripHues = darkPalette().stripHues;

// Changes the live colours and nothing else: mode, the looks and the colours stored on components
// are left to the caller.
void applyPalette (const Palette& p)
{
#define KOBU_THEME_APPLY(name) name = p.name;
    KOBU_THEME_ENTRIES_BEFORE_HUES (KOBU_THEME_APPLY)
    KOBU_THEME_ENTRIES_AFTER_HUES (KOBU_THEME_APPLY)
#undef KOBU_THEME_APPLY
    stripHues = p.stripHues;
}

// Pairs each entry's dark and light colour, in entry order. The three skipped entries would make a
// lookup ambiguous: the track's dark 0xFF26232F is also the dark value of entry 5, whose light
// twin is 0xFFFFFFFF and not the track's 0xFFD6D1E2.
const std::vector<Twin>& twins()
{
    static const std::vector<Twin> table = []
    {
        const auto dark = darkPalette().entries();
        const auto light = lightPalette().entries();
        std::vector<Twin> out;
        for (int i = 0; i < kEntryCount; ++i)
            if (i != kContrastIndex && i != kShadeIndex && i != kTrackIndex)
                out.emplace_back (dark[(size_t) i], light[(size_t) i]);
        return out;
    }();
    return table;
}

namespace
{
// The twin table as raw ARGB words: the scans stay in a few cache lines.
struct RawTwin
{
    juce::uint32 dark, light;
};

// Converted once from twins() and in the same order, which adapt relies on, since it takes the
// first match.
const std::vector<RawTwin>& rawTwins()
{
    static const std::vector<RawTwin> table = []
    {
        std::vector<RawTwin> out;
        for (const auto& [dark, light] : twins())
            out.push_back ({ dark.getARGB(), light.getARGB() });
        return out;
    }();
    return table;
}
} // namespace

// Gives the current theme's version of a colour from either palette. Both sides of a pair are
// compared, so a colour already in the wanted theme comes back as it is. It reads mode, which must
// therefore be set before any colour is adapted.
juce::Colour adapt (juce::Colour c) noexcept
{
    const bool light = mode == 1;
    const auto& table = rawTwins();
    const juce::uint32 argb = c.getARGB();
    for (const auto& t : table)
        if (t.dark == argb || t.light == argb)
            return juce::Colour (light ? t.light : t.dark);

    // Second pass, for a palette colour used at another opacity: only the RGB part is compared and
    // the caller's alpha is kept. In light mode 0x598B7CFF matches the pair 0xFF8B7CFF and
    // 0xFF6251E3 and becomes 0x596251E3. The exact pass has to come first: 0x8CFFFFFF has its own
    // twin, 0x6B0A0810, but by RGB alone it would stop at entry 5, whose light value is white, and
    // stay white.
    constexpr juce::uint32 rgbMask = 0x00FFFFFFu;
    const juce::uint32 rgb = argb & rgbMask;
    for (const auto& t : table)
        if ((t.dark & rgbMask) == rgb || (t.light & rgbMask) == rgb)
            return juce::Colour (((light ? t.light : t.dark) & rgbMask) | (argb & ~rgbMask));
    // A colour from neither palette is left alone in both themes.
    return c;
}

// Only the word DARK, in any letter case, selects the dark theme; a missing file or any other word
// gives light. It writes no file and visits no components, so windows already open need setMode.
void load()
{
    const bool dark = readThemeWord().equalsIgnoreCase ("DARK");
    mode = dark ? 0 : 1;
    applyPalette (dark ? darkPalette() : lightPalette());
    recolourLooks();
}

// Moves the colours stored on a component, and on everything below it, to the current theme.
// Expects mode and the live colours to be switched already, as setMode does.
void readaptTree (juce::Component& c)
{
    static const int ids[] = {
        juce::TextEditor::backgroundColourId,
        juce::TextEditor::textColourId,
        juce::TextEditor::highlightColourId,
        juce::TextEditor::highlightedTextColourId,
        juce::TextEditor::outlineColourId,
        juce::TextEditor::focusedOutlineColourId,
        juce::TextEditor::shadowColourId,
        juce::CaretComponent::caretColourId,
        juce::TabbedComponent::backgroundColourId,
        juce::TabbedComponent::outlineColourId,
        juce::TabbedButtonBar::tabOutlineColourId,
        juce::TabbedButtonBar::frontOutlineColourId,
        juce::TabbedButtonBar::tabTextColourId,
        juce::TabbedButtonBar::frontTextColourId,
        juce::Label::backgroundColourId,
        juce::Label::textColourId,
        juce::Label::outlineColourId,
        juce::ScrollBar::backgroundColourId,
        juce::ScrollBar::thumbColourId,
        juce::ScrollBar::trackColourId,
        juce::ResizableWindow::backgroundColourId,
        // Lists and tables: without these a list built in one theme keeps
        // its old well behind rows painted in the new text colour.
        juce::ListBox::backgroundColourId,
        juce::ListBox::outlineColourId,
        juce::ListBox::textColourId,
        juce::TableHeaderComponent::backgroundColourId,
        juce::TableHeaderComponent::textColourId,
        juce::TableHeaderComponent::outlineColourId,
        juce::TableHeaderComponent::highlightColourId,
    };
    // Only colours set on the component itself are replaced. findColour also answers with the
    // look's colour, and storing that here would pin it to the component, which would then stop
    // following its look.
    for (const int id : ids)
        if (c.isColourSpecified (id))
            c.setColour (id, adapt (c.findColour (id)));

    if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
    {
        // A field keeps the colour each piece of its text was typed in:
        // without this, text typed before the switch stays in the old
        // palette's colour (near-black on the dark field). Every field's
        // placeholder is in the dim text colour.
        field->applyColourToAllText (field->findColour (juce::TextEditor::textColourId), true);
        // The placeholder's colour is handed over together with its text and has no colour id in
        // the list above, so the same text is set again with the new colour.
        if (const auto hint = field->getTextToShowWhenEmpty(); hint.isNotEmpty())
            field->setTextToShowWhenEmpty (hint, textDim);
    }

    if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (&c))
    {
        // The tabbed component repaints itself when the changed tab is the
        // current one.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
        {
            // A tab's background is kept by the tab bar for each tab and not under a colour id, so
            // the loop over the ids doesn't reach it.
            const auto before = tabs->getTabbedButtonBar().getTabBackgroundColour (i);
            const auto after = adapt (before);
            if (after != before)
                tabs->setTabBackgroundColour (i, after);
        }
        // Only the current tab's page is a child; the others are walked too,
        // or they show the old theme when their tab is next chosen.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            if (auto* page = tabs->getTabContentComponent (i); page != nullptr && page->getParentComponent() != tabs)
                readaptTree (*page);
    }

    // This also reaches the current tab's page, which is why the loop over the pages passes over a
    // page whose parent is the tabbed component.
    for (auto* child : c.getChildren())
        readaptTree (*child);
}

// Switches the running program and then saves the choice. The order counts: adapt reads mode, the
// looks copy the live colours, and the components are walked last, when both are in the new theme.
void setMode (int newMode)
{
    // Any number but 1 becomes 0, so the colours, adapt and the saved word can't disagree about
    // the theme.
    mode = newMode == 1 ? 1 : 0;
    applyPalette (mode == 1 ? lightPalette() : darkPalette());
    recolourLooks();

    auto& desktop = juce::Desktop::getInstance();
    // Covers each window on the desktop, dialogs and other separate windows included, as they
    // aren't children of the main window.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent (i);
        if (top == nullptr)
            continue;
        if (auto* doc = dynamic_cast<juce::DocumentWindow*> (top))
            doc->setBackgroundColour (window); // sets opaque from the alpha and repaints
        readaptTree (*top);
        top->repaint();
    }

    // Saving comes last, so when the folder can't be made the theme has still changed on screen
    // and only the saved word stays as it was.
    const auto folder = kobu::appDataFolder();
    if (!folder.isDirectory() && !folder.createDirectory())
        return;
    // load looks for DARK alone; LIGHT works because it is a different word. The word is written
    // without a line end or closing zero.
    const char* word = mode == 1 ? "LIGHT" : "DARK";
    kobu::replaceFilePrivately (themeFile(), word, std::strlen (word));
}

// The looks alive now, as plain pointers that own nothing. Each Look adds itself when built and
// removes itself when destroyed. The list is made on first use, so a look with static lifetime
// finds it ready and, having called this in its constructor, is destroyed before it.
std::vector<Look*>& looks()
{
    static std::vector<Look*> all;
    return all;
}

Look::Look()
{
    applyColours();
    looks().push_back (this);
}

// Without this, the next theme change would call applyColours through a pointer to a destroyed
// look.
Look::~Look()
{
    auto& all = looks();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
}

// Stores the live colours under the framework's colour ids. These are copies taken at the time of
// the call, so it runs again through recolourLooks at every theme change; an id added here follows
// the theme with no further work.
void Look::applyColours()
{
    // Alert windows opened with this look wear the palette too.
    setColour (juce::AlertWindow::backgroundColourId, panel);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, lineStrong);
    // Their buttons, which the framework would draw dark in either theme.
    setColour (juce::TextButton::buttonColourId, surfaceRaised);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, onAccent);
    setColour (juce::ComboBox::outlineColourId, lineStrong);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    // 0x59 is 89 of 255, about 35 percent, so the row shows through the highlight. The cast picks
    // the overload that takes a byte; the one for a float expects 0 to 1.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::PopupMenu::highlightedTextColourId, textBright);
    setColour (juce::PopupMenu::headerTextColourId, textDim);
    setColour (juce::TooltipWindow::backgroundColourId, panel);
    setColour (juce::TooltipWindow::textColourId, text);
    setColour (juce::TooltipWindow::outlineColourId, lineStrong);
    // The framework's own widgets (its file chooser, the device selector, the
    // fields and lists of its dialogs) in the palette: left to the
    // framework's scheme they stay dark in the light theme too, with white
    // titles on the light dialog.
    setColour (juce::ResizableWindow::backgroundColourId, window);
    setColour (juce::DocumentWindow::textColourId, textBright);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ComboBox::backgroundColourId, surface);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::arrowColourId, textDim);
    setColour (juce::ComboBox::buttonColourId, surfaceRaised);
    setColour (juce::ComboBox::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::backgroundColourId, well);
    setColour (juce::TextEditor::textColourId, textBright);
    setColour (juce::TextEditor::outlineColourId, lineStrong);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::TextEditor::highlightedTextColourId, textBright);
    setColour (juce::CaretComponent::caretColourId, textBright);
    setColour (juce::ListBox::backgroundColourId, well);
    setColour (juce::ListBox::outlineColourId, lineStrong);
    setColour (juce::ListBox::textColourId, text);
    setColour (juce::ScrollBar::thumbColourId, lineStrong);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, textBright);
    setColour (juce::ToggleButton::tickDisabledColourId, textDim);
    setColour (juce::FileChooserDialogBox::titleTextColourId, textBright);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, surface);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, textDim);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, well);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, textBright);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, textBright);
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (panel);
    g.fillRect (0, 0, width, height);
    g.setColour (lineStrong);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font Look::getPopupMenuFont()
{
    // A desktop's menu text: its sans at 10 pt, 13.3 px a letter at 1x, whose
    // capitals are nearly 10 px of ink (the framework's height spans the
    // ascent and the descent). Half a pixel over it, so that a greyed item
    // keeps 9 px of ink under either framework's smoothing (at 15.5 JUCE 8
    // leaves a greyed "Open Recent" 8).
    constexpr float kDesktopMenuHeight = 16.0f;
    return font (kDesktopMenuHeight);
}

// An alert's sentence is what the musician must read to know what happened:
// it, and the fields a box asks with, read at the floor like the window.
juce::Font Look::getAlertWindowTitleFont() { return font (15.0f, juce::Font::bold); }
juce::Font Look::getAlertWindowMessageFont() { return font (kFloorFontHeight); }
juce::Font Look::getAlertWindowFont() { return font (kFloorFontHeight); }

juce::AlertWindow* Look::createAlertWindow (const juce::String& title, const juce::String& message,
                                            const juce::String& button1, const juce::String& button2,
                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                            int numButtons, juce::Component* associatedComponent)
{
    // A box asked for without a component of its own falls back on alertOwner. The same owner is
    // given to the framework and to ownWindow, so both tie the box to one place.
    auto* owner = associatedComponent != nullptr ? associatedComponent : alertOwner.getComponent();
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                           numButtons, owner);
    // A manager places a window that names no place of its own as it likes
    // (at the screen's corner, outside the main window).
    if (alert != nullptr)
    {
        kobu::ui::keepWhereShown (*alert);
        kobu::ui::ownWindow (*alert, owner);
    }
    return alert;
}

namespace
{
// Both the measuring in getTooltipBounds and the painting in drawTooltip lay the text out here, so
// the lines break alike and fit the bounds. Text wider than 400 px wraps into lines of similar
// length.
juce::TextLayout tipLayout (const juce::String& text, juce::Colour colour)
{
    constexpr float kWidestTip = 400.0f;
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, font (kFloorFontHeight, juce::Font::bold), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, kWidestTip);
    return layout;
}
} // namespace

juce::Rectangle<int> Look::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                             juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size, so any will do for measuring.
    const auto layout = tipLayout (tipText, juce::Colours::black);
    // Leaves about 7 px on each side of the text and 3 px above and below, as the layout is drawn
    // centred.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    // The tip opens toward the middle of the area, away from the nearer edge. In an area from 0 to
    // 1000 with a tip 200 wide, a pointer at x 900 puts it at 688 to 888, and one at x 100 puts
    // its left edge at 124. constrainedWithin then pulls in whatever would still stick out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    constexpr float kCorner = 5.0f;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, kCorner);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Half a pixel in, the stroke of 1 px lies wholly inside the bounds; on the edge itself its
    // outer half would be cut off.
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);
    tipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

void Look::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                               const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                               const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int,
                               juce::DirectoryContentsDisplayComponent& list)
{
    using Display = juce::DirectoryContentsDisplayComponent;
    // The display class isn't a Component itself, though the lists built on it are. Asking the
    // list first lets a colour set on that list win over the look's; the look answers if the cast
    // fails.
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    const auto colour = [&] (int id) {
        return listComponent != nullptr ? listComponent->findColour (id) : findColour (id);
    };
    if (isItemSelected)
        g.fillAll (colour (Display::highlightColourId));

    constexpr int kNameX = 32;
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, kNameX - 4.0f, (float) height - 4.0f);
    // The file's own icon goes first, then the framework's folder or document picture; either is
    // shrunk to fit the 28 px column but never enlarged.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, kNameX - 4, height - 4,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                       1.0f);

    const auto text = colour (isItemSelected ? Display::highlightedTextColourId : Display::textColourId);
    g.setColour (text);
    // The name grows with the row, 16.8 px in a row of 24, but never falls below the floor.
    g.setFont (font (juce::jmax ((float) height * 0.7f, kFloorFontHeight)));
    // Folders, and rows up to 450 px wide, give the name all the space and show neither size nor
    // date.
    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, kNameX, 0, width - kNameX, height, juce::Justification::centredLeft, 1);
        return;
    }
    // At a width of 600 the name runs from 32 to 420, the size from 420 to 472 and the date from
    // 480 to 592, which keeps 8 px free after each of the last two.
    const auto sizeX = juce::roundToInt ((float) width * 0.7f);
    const auto dateX = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (filename, kNameX, 0, sizeX - kNameX, height, juce::Justification::centredLeft, 1);
    g.setFont (font (kFloorFontHeight));
    g.setColour (text.withMultipliedAlpha (0.7f));
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}

juce::CaretComponent* Look::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusCaret (keyFocusOwner);
}

FocusCaret::FocusCaret (juce::Component* keyFocusOwner) : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{
}

FocusCaret::~FocusCaret() { blink.stopTimer(); }

// With no owner the caret may always show. Otherwise the owner itself must have the focus, a
// focused child doesn't count, and no modal window may be blocking it.
bool FocusCaret::shown() const
{
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

// Restarting the timer at each move begins a full 380 ms again, so the caret stays lit while
// someone types or moves quickly. Only the left edge and the height come from the character; the
// width is fixed at 2 px.
void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // Placed, it shows at once where it is, and blinks from there.
    blink.startTimer (380);
    setVisible (shown());
    setBounds (characterArea.withWidth (2));
}

// One step of the blink. When the owner has lost the focus the caret hides and the timer stops
// until setCaretPosition starts it again. Behind a modal window the timer runs on with the caret
// hidden, so blinking resumes by itself if the focus is still there when that window closes.
void FocusCaret::blinkNow()
{
    if (owner != nullptr && ! owner->hasKeyboardFocus (false))
    {
        setVisible (false);
        blink.stopTimer();
        return;
    }
    setVisible (shown() && ! isVisible());
}

void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                         juce::TextLayout& textLayout)
{
    // Uses the whole window and not the area passed in, so that the fill and the outline reach its
    // edges.
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    // The sign sits whole inside the box, in the space the window keeps for it.
    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        iconSpace = kAlertIconSpace;
        const juce::Rectangle<float> sign (18.0f, 22.0f, 40.0f, 40.0f);
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        const auto tint = warning ? amber : blue;
        // The disc is the tint at 0x40, about a quarter opacity, over the panel; the ring and the
        // mark use it in full.
        g.setColour (tint.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (sign);
        g.setColour (tint);
        g.drawEllipse (sign.reduced (0.5f), 1.5f);
        const char* mark = warning ? "!" : (alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?");
        g.setFont (font (22.0f, juce::Font::bold));
        g.drawText (mark, sign, juce::Justification::centred, false);
    }
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text area moves right by the sign's space; with no icon iconSpace is still 0 and the
    // area begins at the box's left edge.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

// m is one of the kobu modes and has nothing to do with the theme's mode. The colour is a copy of
// the live one, so a caller should ask again when painting and not keep it across a theme change.
// An unknown number gives the plain text colour.
juce::Colour modeColour (int m)
{
    switch (m)
    {
    case kobu::ModeLoop: return cyan;
    case kobu::ModeOneShot: return olive;
    case kobu::ModeSlice: return teal;
    case kobu::ModeSynth: return amber;
    case kobu::ModeKit: return green;
    default: return text;
    }
}
} // namespace theme
