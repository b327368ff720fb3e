/*
 * Checks the shared look through its public functions: the choice kept on disk, the recolouring of
 * looks and live components, the adapting of colours, the font and text caches, the painted
 * pixels, the placing of alerts and the blinking of carets. Live colours, mode and caches are
 * process-wide, so a test sets the theme it needs first and fills a cache itself before it counts
 * entries or allocations. Results that arrive through the message queue are looked at only after
 * the message loop has run for a while. Looks are declared before the components that wear them,
 * so that they are destroyed after them.
 */
#include "Theme.h"
#include "common/UiTestKit.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using kobu::test::UiTest;

class ThemeTest : public UiTest
{
protected:
    // The path has to be the one load() and setMode() use themselves; the tests prepare the file
    // here and read back what a switch wrote.
    juce::File themeFile() const { return folder.getChildFile ("display.txt"); }
};

TEST_F (ThemeTest, ThemeFileSelectsDarkOnlyForTheWordDark)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> prepare;
        int mode;
    };
    const auto write = [] (const char* text)
    {
        // The returned function keeps only the pointer, which is enough because the callers pass
        // string literals. The parent folder is created first, since a file cannot be written into
        // a folder that does not exist.
        return [text] (const juce::File& f)
        {
            f.getParentDirectory().createDirectory();
            f.replaceWithText (text);
        };
    };
    // The whole trimmed word is compared, not its beginning: " dark \n" becomes the word DARK and
    // selects mode 0, while "DARKER" and "Dark mode" merely start with it and end in mode 1.
    const std::vector<Case> cases = {
        { "dark in lower case with blanks", write (" dark \n"), 0 },
        { "DARK", write ("DARK"), 0 },
        { "Dark mode", write ("Dark mode"), 1 },
        { "LIGHT", write ("LIGHT"), 1 },
        { "empty file", write (""), 1 },
        { "DARKER", write ("DARKER"), 1 },
        { "folder named display.txt", [] (const juce::File& f) { f.createDirectory(); }, 1 },
        { "no file", [] (const juce::File&) {}, 1 },
    };
    for (const auto& c : cases)
    {
        // Recursive because one case leaves a folder under this name. It runs before each case, so
        // "no file" really starts with nothing there.
        themeFile().deleteRecursively();
        c.prepare (themeFile());
        // A case expecting 0 starts in 1 and the reverse, so a load() that changed nothing could
        // not pass.
        useMode (1 - c.mode); // start from the other theme
        theme::load();
        EXPECT_EQ (theme::mode, c.mode) << c.name;
        const auto& expected = c.mode == 0 ? theme::darkPalette() : theme::lightPalette();
        EXPECT_EQ (theme::panel, expected.panel) << c.name;
        // One colour from each part of the palette is compared: panel from before the hues, a hue
        // from the array, and deckGrey, the very last entry. A copy that left out the array or
        // stopped early would show here.
        EXPECT_EQ (theme::stripHues[3], expected.stripHues[3]) << c.name;
        EXPECT_EQ (theme::deckGrey, expected.deckGrey) << c.name;
    }
}

TEST_F (ThemeTest, SwitchWritesTheWordAndRecoloursEveryLook)
{
    theme::Look first;
    // Held by pointer so that it can be destroyed halfway through the test, while the first look
    // lives on to the end.
    auto second = std::make_unique<theme::Look>();
    ASSERT_EQ (theme::looks().size(), 2u);

    theme::setMode (1);
    EXPECT_EQ (themeFile().loadFileAsString(), "LIGHT");
    // Five bytes are exactly the letters of LIGHT: no line end and no byte order mark may be
    // written.
    EXPECT_EQ (themeFile().getSize(), 5);
    const auto& light = theme::lightPalette();
    for (auto* look : { &first, second.get() })
    {
        EXPECT_EQ (look->findColour (juce::PopupMenu::backgroundColourId), light.panel);
        // The highlight is the accent with its alpha replaced: the mask keeps the red, green and
        // blue bits, and 0x59 (89 of 255, about 35 %) goes into the top byte.
        EXPECT_EQ (look->findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(),
            (light.accent.getARGB() & 0x00FFFFFFu) | 0x59000000u);
        EXPECT_EQ (look->findColour (juce::PopupMenu::textColourId), light.text);
        EXPECT_EQ (look->findColour (juce::PopupMenu::highlightedTextColourId), light.textBright);
        EXPECT_EQ (look->findColour (juce::PopupMenu::headerTextColourId), light.textDim);
        EXPECT_EQ (look->findColour (juce::TooltipWindow::backgroundColourId), light.panel);
        EXPECT_EQ (look->findColour (juce::TooltipWindow::textColourId), light.text);
        EXPECT_EQ (look->findColour (juce::TooltipWindow::outlineColourId), light.lineStrong);
    }

    // The list holds plain pointers, so a look must take itself off it when it dies; otherwise the
    // switch two lines below would recolour a destroyed object.
    second.reset();
    EXPECT_EQ (theme::looks().size(), 1u);
    theme::setMode (0);
    EXPECT_EQ (themeFile().loadFileAsString(), "DARK");
    EXPECT_EQ (first.findColour (juce::PopupMenu::backgroundColourId), theme::darkPalette().panel);
    // Every menu the look draws reads at the desktop's menu size.
    EXPECT_GE (theme::capitalsInk (first.getPopupMenuFont()), theme::kCapitalsFloor);
}

TEST_F (ThemeTest, SwitchSurvivesAThemeFileThatCannotBeWritten)
{
    // A folder in the file's place makes the write fail. The mode and the live colours must change
    // all the same, and the folder must be left as it was.
    themeFile().createDirectory();
    theme::setMode (1);
    EXPECT_EQ (theme::mode, 1);
    EXPECT_EQ (theme::panel, theme::lightPalette().panel);
    EXPECT_TRUE (themeFile().isDirectory());
}

TEST_F (ThemeTest, SwitchCreatesAMissingApplicationDataFolder)
{
    // With the whole folder gone, the switch has to create it before it can write the word.
    folder.deleteRecursively();
    theme::setMode (1);
    EXPECT_EQ (themeFile().loadFileAsString(), "LIGHT");
}

TEST_F (ThemeTest, SwitchResetsDocumentWindowsAndReadaptsSetColours)
{
    juce::DocumentWindow window ("probe", juce::Colours::red, juce::DocumentWindow::allButtons);
    window.setSize (300, 200);
    auto* content = new juce::Component();
    // The window owns the content from here on, hence no delete. The label and the tabs are locals
    // declared after the window, so they are destroyed first and detach themselves from the
    // content before it goes.
    window.setContentOwned (content, false);

    juce::Label label;
    label.setColour (juce::Label::textColourId, theme::darkPalette().text);
    // Three kinds of colour are set: an exact palette colour, a palette colour at another alpha,
    // and one that belongs to neither palette. Each takes a different way through adapt().
    label.setColour (
        juce::Label::backgroundColourId, theme::darkPalette().well.withAlpha ((juce::uint8) 0x80));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xFF123456)); // no palette colour
    content->addAndMakeVisible (label);

    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.addTab ("ONE", theme::darkPalette().surface, new juce::Component(), true);
    tabs.addTab ("TWO", juce::Colour (0xFF123456), new juce::Component(), true);
    tabs.setColour (juce::TabbedComponent::outlineColourId, theme::darkPalette().line);
    content->addAndMakeVisible (tabs);

    // A switch finds components by walking down from the desktop, so the label and the tabs are
    // reached only because they sit under a window that is on it.
    window.addToDesktop();
    theme::setMode (1);

    const auto& light = theme::lightPalette();
    // The window's red is not adapted but replaced outright by the theme's window colour, whereas
    // the label's 0xFF123456 further down passes through untouched.
    EXPECT_EQ (window.getBackgroundColour(), light.window);
    EXPECT_TRUE (window.isOpaque());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), light.text);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), light.well.withAlpha ((juce::uint8) 0x80));
    EXPECT_EQ (label.findColour (juce::Label::outlineColourId), juce::Colour (0xFF123456));
    // An id that was never set must stay unset. If re-adapting stored a colour for it, the
    // component would stop following its look for that id.
    EXPECT_FALSE (label.isColourSpecified (juce::Label::backgroundColourId + 100));
    EXPECT_EQ (tabs.getTabBackgroundColour (0), light.surface);
    EXPECT_EQ (tabs.getTabBackgroundColour (1), juce::Colour (0xFF123456));
    EXPECT_EQ (tabs.findColour (juce::TabbedComponent::outlineColourId), light.line);

    // The way back works on the colours the first switch stored, so it fails if the LIGHT half of
    // a pair is not recognised as well as the DARK one.
    theme::setMode (0);
    EXPECT_EQ (window.getBackgroundColour(), theme::darkPalette().window);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), theme::darkPalette().text);
    EXPECT_EQ (tabs.getTabBackgroundColour (0), theme::darkPalette().surface);
    window.removeFromDesktop();
}

TEST_F (ThemeTest, AdaptTurnsPaletteColoursIntoTheirTwins)
{
    struct Case
    {
        juce::uint32 in, dark, light;
    };
    // Each row gives the input and the result expected in DARK and in LIGHT. The line colour shows
    // why an exact match, alpha included, must win over one that ignores alpha: its twins have
    // alphas 0x1A and 0x38, and keeping the input's alpha would give 0x1A403552 in LIGHT instead
    // of 0x38403552.
    const std::vector<Case> cases = {
        { 0xFF1A1820, 0xFF1A1820, 0xFFFCFBFE }, // panel
        { 0xFFFCFBFE, 0xFF1A1820, 0xFFFCFBFE }, // LIGHT panel
        { 0x801A1820, 0x801A1820, 0x80FCFBFE }, // panel at half alpha keeps its alpha
        { 0x80FFFFFF, 0x8026232F, 0x80FFFFFF }, // white is panelHover's LIGHT twin
        { 0xFF123456, 0xFF123456, 0xFF123456 }, // outside both palettes
        { 0x00123456, 0x00123456, 0x00123456 },
        { 0x1ABAB1E2, 0x1ABAB1E2, 0x38403552 }, // line, at its own alpha
        { 0xFF8B7CFF, 0xFF8B7CFF, 0xFF6251E3 }, // first strip hue
        { 0xFF6A6774, 0xFF6A6774, 0xFF8F8B99 }, // deckGrey, the last entry
        { 0x00FCFBFE, 0x001A1820, 0x00FCFBFE }, // alpha 0 stays 0
    };
    for (const int m : { 0, 1 })
    {
        useMode (m);
        for (const auto& c : cases)
            EXPECT_EQ (theme::adapt (juce::Colour (c.in)).getARGB(), m == 0 ? c.dark : c.light)
                << std::hex << c.in << " in mode " << m;
    }
}

TEST_F (ThemeTest, TwinTableHoldsEveryEntryButTheCollidingThree)
{
    const auto& table = theme::twins();
    ASSERT_EQ (table.size(), 50u);
    const auto dark = theme::darkPalette().entries();
    const auto light = theme::lightPalette().entries();
    // Runs behind i once the three entries are skipped: the first strip hue is entry 16 but pair
    // 13, and the last entry, 52, is pair 49.
    size_t t = 0;
    for (size_t i = 0; i < dark.size(); ++i)
    {
        if (i == 13 || i == 14 || i == 15) // contrast, shade, track
            continue;
        ASSERT_LT (t, table.size());
        EXPECT_EQ (table[t].first, dark[i]) << i;
        EXPECT_EQ (table[t].second, light[i]) << i;
        ++t;
    }
    // The loop compares by index only, so these lines tie the indices to names. If an entry is
    // added or moved, the skipped 13 to 15 have to move with it.
    EXPECT_EQ (dark[13], theme::darkPalette().contrast);
    EXPECT_EQ (dark[15], theme::darkPalette().track);
    EXPECT_EQ (dark[16], theme::darkPalette().stripHues[0]);
    EXPECT_EQ (light[52], theme::lightPalette().deckGrey);
}

TEST_F (ThemeTest, AdaptAllocatesNothing)
{
    theme::adapt (juce::Colour()); // the table is built on first use
    useMode (1);
    juce::uint32 sum = 0;
    kobu::test::ScopedAllocationCounter allocations;
    // One value for each outcome: an exact match, a match at another alpha and no match. The
    // results are added up and checked so that the calls cannot be optimised away.
    for (juce::uint32 v : { 0xFF1A1820u, 0x80FFFFFFu, 0xFF123456u })
        sum += theme::adapt (juce::Colour (v)).getARGB();
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_NE (sum, 0u);
}

TEST_F (ThemeTest, FontsArePinnedAndCachedByQuarterPixel)
{
    // The key is the height times four, cut to a whole number: 11.1 gives 44.4 and 11.2 gives
    // 44.8, both 44. The height asked for first stays with the font, so 11.1 has to come before
    // any other mono height from 11.0 up to 11.25.
    const auto& a = theme::mono (11.1f);
    const auto& b = theme::mono (11.2f);
    EXPECT_EQ (&a, &b);
    EXPECT_FLOAT_EQ (b.getHeight(), 11.1f);
    EXPECT_NE (&theme::mono (11.1f, juce::Font::bold), &a);
    EXPECT_NE (&theme::mono (11.3f), &a); // 45.2 truncates to another key
    EXPECT_NE (&theme::font (11.1f), &a);

    // Asks for the typeface actually resolved, so the pinned faces must be installed where the
    // tests run.
    EXPECT_EQ (a.getTypefacePtr()->getName(), "DejaVu Sans Mono");
    EXPECT_EQ (theme::font (12.0f).getTypefacePtr()->getName(), "DejaVu Sans");
    // A monospaced face: every character as wide as any other.
    EXPECT_FLOAT_EQ (theme::textWidth (a, "iii"), theme::textWidth (a, "MMM"));
}

TEST_F (ThemeTest, TextWidthCountsTrailingBlanksAndCaches)
{
    const auto& f = theme::mono (11.0f);
    EXPECT_GT (theme::textWidth (f, "A "), theme::textWidth (f, "A"));
    EXPECT_GT (theme::textWidth (theme::mono (22.0f), "A"), theme::textWidth (f, "A"));
    EXPECT_EQ (theme::textWidth (f, ""), 0.0f);

    // Built before the counter starts, because turning a literal into a String allocates. The two
    // calls that follow fill both caches, so the counted calls can only be hits.
    const juce::String text ("LOOP");
    theme::textWidth (f, text);
    const auto& area = juce::Rectangle<int> (0, 0, 80, 20);
    theme::layoutText (f, text, area, juce::Justification::centred);
    kobu::test::ScopedAllocationCounter allocations;
    const float w = theme::textWidth (f, text);
    const auto& glyphs = theme::layoutText (f, text, area, juce::Justification::centred);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_GT (w, 0.0f);
    EXPECT_EQ (glyphs.getNumGlyphs(), 4);
}

TEST_F (ThemeTest, WidthCacheEmptiesOnTheCallThatFindsMoreThan4095Texts)
{
    const auto& f = theme::mono (9.0f);
    int i = 0;
    // Counts the cache rather than the calls, because earlier tests may have left texts in it.
    // Each number makes a new text, so the loop ends with 4,095 held.
    while (theme::widthCacheSize() < 4095)
        theme::textWidth (f, "t" + juce::String (i++));
    theme::textWidth (f, "t" + juce::String (i++));
    EXPECT_EQ (theme::widthCacheSize(), 4096u); // 4,095 found: kept
    // This call finds 4,096, more than the limit, so the cache is emptied first and then holds
    // just this text. "t0" is gone too, and measuring it again makes two.
    theme::textWidth (f, "one more");
    EXPECT_EQ (theme::widthCacheSize(), 1u);
    EXPECT_GT (theme::textWidth (f, "t0"), 0.0f); // rebuilt on demand
    EXPECT_EQ (theme::widthCacheSize(), 2u);
}

TEST_F (ThemeTest, LayoutCacheEmptiesOnTheCallThatFinds512Keys)
{
    const auto& f = theme::mono (9.0f);
    int i = 0;
    // Stops one short of the limit, so the next call finds 511, keeps them and makes 512. Unlike
    // the width cache, this one empties as soon as a call finds the limit itself.
    while (theme::layoutCacheSize() < 511)
        theme::layoutText (f, "t" + juce::String (i++), { 0, 0, 50, 10 }, juce::Justification::centred);
    theme::layoutText (f, "t" + juce::String (i++), { 0, 0, 50, 10 }, juce::Justification::centred);
    EXPECT_EQ (theme::layoutCacheSize(), 512u);
    // The same text in another rectangle or justification is another key.
    theme::layoutText (f, "t0", { 1, 0, 50, 10 }, juce::Justification::centred);
    EXPECT_EQ (theme::layoutCacheSize(), 1u);
}

TEST_F (ThemeTest, CentredTextWrapsAndIsCentredVertically)
{
    const auto& f = theme::mono (10.0f);
    const juce::String text ("KICK SNARE HATS");
    const juce::Rectangle<int> area (10, 20, 60, 80);
    // Without this the text might fit on one line, and the checks on wrapping would mean nothing.
    ASSERT_GT (theme::textWidth (f, text), (float) area.getWidth());
    const auto& glyphs = theme::layoutText (f, text, area, juce::Justification::centred);
    // Blanks count as glyphs, also where a line breaks: 4 + 1 + 5 + 1 + 4 = 15.
    ASSERT_EQ (glyphs.getNumGlyphs(), text.length());
    std::set<float> baselines;
    for (const auto& glyph : glyphs)
        baselines.insert (glyph.getBaselineY());
    EXPECT_GE (baselines.size(), 2u);
    // The -1 takes in all glyphs, and false leaves out white space, so a blank at the end of a
    // wrapped line does not pull the box off the centre (40, 60).
    const auto box = glyphs.getBoundingBox (0, -1, false);
    EXPECT_NEAR (box.getCentreY(), (float) area.getCentreY(), 0.5f);
    EXPECT_NEAR (box.getCentreX(), (float) area.getCentreX(), 0.5f);
    EXPECT_GE (box.getX(), (float) area.getX());
    EXPECT_LE (box.getRight(), (float) area.getRight());

    const juce::String ab ("AB");
    // Each layout is read before the next one is asked for, since that call may empty the cache
    // and end the reference. The area spans 10 to 70 across and 20 to 100 down, which gives the
    // four edges expected here.
    const auto& left = theme::layoutText (f, ab, area, juce::Justification::topLeft);
    EXPECT_NEAR (left.getBoundingBox (0, -1, true).getX(), 10.0f, 0.01f);
    EXPECT_NEAR (left.getBoundingBox (0, -1, true).getY(), 20.0f, 0.01f);
    const auto& right = theme::layoutText (f, ab, area, juce::Justification::bottomRight);
    EXPECT_NEAR (right.getBoundingBox (0, -1, true).getRight(), 70.0f, 0.01f);
    EXPECT_NEAR (right.getBoundingBox (0, -1, true).getBottom(), 100.0f, 0.01f);
}

TEST_F (ThemeTest, LiftMovesAwayFromTheBackground)
{
    const juce::Colour grey (0xFF808080);
    useMode (1);
    // An amount of 1 halves the distance to the end aimed at: in LIGHT 0x80 (128) drops to 64,
    // 0x40; in DARK the gap of 127 to white is halved, giving 191, 0xBF.
    EXPECT_EQ (theme::lift (grey, 1.0f).getARGB(), 0xFF404040u);
    EXPECT_EQ (theme::lift (grey, 0.0f), grey);
    EXPECT_EQ (theme::lift (juce::Colour (0x80123456), 0.0f).getARGB(), 0x80123456u);
    EXPECT_EQ (theme::lift (grey, -3.0f), grey); // a negative amount moves nothing
    useMode (0);
    EXPECT_EQ (theme::lift (grey, 1.0f).getARGB(), 0xFFBFBFBFu);
    EXPECT_EQ (theme::lift (grey, 0.0f), grey);
    EXPECT_EQ (theme::lift (juce::Colour (0x40FFFFFF), 5.0f).getARGB(), 0x40FFFFFFu);
}

TEST_F (ThemeTest, ShapeMeasures)
{
    EXPECT_FLOAT_EQ (theme::chevronThickness (5), 1.5f);
    // The other two heights give three tenths of the height; here that would be 0.6, so the lower
    // limit of 1 pixel applies.
    EXPECT_FLOAT_EQ (theme::chevronThickness (2), 1.0f);
    EXPECT_FLOAT_EQ (theme::chevronThickness (20), 6.0f);

    for (const float x : { 0.0f, 7.0f })
    {
        const auto t = theme::triangleShape ({ x, 3.0f, 12.0f, 12.0f });
        EXPECT_FLOAT_EQ (t.side, 12.0f);
        EXPECT_FLOAT_EQ (t.width, 10.0f);
        // The triangle is 10 wide in a square of 12, and the 2 pixels over are shared by both
        // sides. The second x shows that the left edge moves with the rectangle.
        EXPECT_FLOAT_EQ (t.left, x + 1.0f);
        EXPECT_FLOAT_EQ (t.top, 3.0f);
    }
    const auto wide = theme::triangleShape ({ 0.0f, 0.0f, 40.0f, 10.0f });
    EXPECT_FLOAT_EQ (wide.side, 10.0f);
}

TEST_F (ThemeTest, DrawingRoutinesPaintWhereTheySay)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        // The context ends with this block, so the drawing is complete before the pixels are read.
        juce::Graphics g (image);
        theme::strokeRect (g, { 0, 0, 10, 10 }, juce::Colours::red);
        theme::box (g, { 20, 0, 10, 10 }, juce::Colours::blue, 0.0f);
        theme::triangle (g, { 0.0f, 10.0f, 10.0f, 10.0f }, juce::Colours::green, false);
    }
    EXPECT_EQ (image.getPixelAt (0, 5), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (9, 9), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0); // outline only
    // The outline covers the fill, so the alphas add up: 191 + 76 * 64 / 255 is about 210, against
    // 76 inside the box where only the fill lies.
    EXPECT_NEAR (
        image.getPixelAt (20, 5).getAlpha(), 0xBF + 0x4C * (255 - 0xBF) / 255, 1); // outline over fill
    EXPECT_NEAR (image.getPixelAt (25, 5).getAlpha(), 0x4C, 1);
    EXPECT_EQ (image.getPixelAt (3, 15), juce::Colours::green);

    // Nothing is drawn into an empty clip.
    juce::Image clipped (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (clipped);
        g.reduceClipRegion (0, 0, 0, 0);
        theme::chevron (g, { 0, 0, 10, 5 }, juce::Colours::white, true);
    }
    EXPECT_EQ (kobu::test::countPixels (
                   clipped, clipped.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }),
        0);
}

// A menu and a tooltip opened after a switch paint in the new colours.
TEST_F (ThemeTest, PopupMenuAndTooltipShowTheNewColours)
{
    theme::Look look;
    // DARK comes twice so that both directions of the switch are seen by the same look.
    for (const int m : { 0, 1, 0 })
    {
        theme::setMode (m);
        const auto expectedPanel = theme::panel;

        juce::PopupMenu menu;
        menu.setLookAndFeel (&look);
        menu.addItem (1, "ONE");
        menu.addItem (2, "TWO");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 300, 300, 1, 1 }));
        // Showing a menu does not hand back its window, so it is found among the desktop's windows
        // by the look it wears.
        juce::Component* shown = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (&desktop.getComponent (i)->getLookAndFeel() == &look)
                shown = desktop.getComponent (i);
        ASSERT_NE (shown, nullptr) << "no menu window in mode " << m;
        const auto image = kobu::test::snapshot (*shown);
        EXPECT_EQ (kobu::test::mostCommonColour (image, image.getBounds()), expectedPanel) << m;
        EXPECT_GT (kobu::test::countColour (image, image.getBounds(), theme::text), 0) << m;
        juce::PopupMenu::dismissAllActiveMenus();
        // The menu goes away through the message loop. It must be gone before the next round,
        // whose search could otherwise find the old window.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        juce::TooltipWindow tip (nullptr, 0);
        tip.setLookAndFeel (&look);
        // Shown at once; the tooltip's own timer may hide it again on a later
        // message-loop turn when the mouse is elsewhere, so look before that.
        tip.displayTip ({ 200, 200 }, "TIP TEXT");
        ASSERT_TRUE (tip.isVisible());
        const auto tipImage = kobu::test::snapshot (tip);
        EXPECT_EQ (kobu::test::mostCommonColour (tipImage, tipImage.getBounds()), expectedPanel) << m;
        tip.hideTip();
        tip.setLookAndFeel (nullptr);
    }
}
TEST (FitText, ANameIsCutAtItsEndWithAnEllipsis)
{
    // This test does without the fixture, so it starts the framework itself; the font reference
    // below is valid only while this object lives.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto& f = theme::mono (10.0f, juce::Font::bold);
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // The limits are taken from measured widths, so the expectations hold whatever the exact width
    // of the face's characters.
    const float whole = theme::textWidth (f, "NEW KIT");
    EXPECT_EQ (theme::fitText (f, "NEW KIT", whole), "NEW KIT") << "fits exactly";
    EXPECT_EQ (theme::fitText (f, "NEW KIT", whole + 20.0f), "NEW KIT");
    const auto cut = theme::fitText (f, "NEW KIT", whole - 1.0f);
    EXPECT_TRUE (cut.endsWith (ellipsis)) << cut;
    EXPECT_LE (theme::textWidth (f, cut), whole - 1.0f);
    EXPECT_EQ (theme::fitText (f, "NEW KIT", theme::textWidth (f, "NEW" + ellipsis)), "NEW" + ellipsis)
        << "the blank before the cut is dropped";
    EXPECT_EQ (theme::fitText (f, "NEW KIT", theme::textWidth (f, ellipsis)), ellipsis) << "only the ellipsis fits";
    EXPECT_EQ (theme::fitText (f, "NEW KIT", 0.5f), "") << "not even that";
    EXPECT_EQ (theme::fitText (f, "", 0.0f), "");
}

/** A main window on the desktop that the look's alerts belong to. */
struct AlertOwner
{
    theme::Look look;
    juce::Component owner;
    AlertOwner()
    {
        // Puts the centre at (700, 450), away from the screen's corner, so an alert left unplaced
        // would not match by chance.
        owner.setBounds (300, 200, 800, 500);
        owner.addToDesktop (0);
        look.alertOwner = &owner;
    }
    ~AlertOwner() { owner.removeFromDesktop(); }
    std::unique_ptr<juce::AlertWindow> alert (juce::Component* associated)
    {
        // The caller owns the window. It wears this object's look, so it has to be destroyed
        // before this object is.
        return std::unique_ptr<juce::AlertWindow> (look.createAlertWindow (
            "Could not render", "The folder is not there.", "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1,
            associated));
    }
};

TEST_F (ThemeTest, AnAlertWithoutAComponentOfItsOwnIsCentredOverTheMainOne)
{
    AlertOwner main;
    for (auto* associated : { (juce::Component*) nullptr, &main.owner })
    {
        const auto alert = main.alert (associated);
        ASSERT_NE (alert, nullptr);
        const auto centre = alert->getBounds().getCentre();
        // One pixel of tolerance, as an alert of odd width or height cannot be centred exactly on
        // whole pixels.
        EXPECT_NEAR (centre.x, main.owner.getScreenBounds().getCentreX(), 1);
        EXPECT_NEAR (centre.y, main.owner.getScreenBounds().getCentreY(), 1);
    }
}

TEST_F (ThemeTest, AShownAlertMovedByTheWindowSystemGoesBackUntilSeenInItsPlace)
{
    AlertOwner main;
    auto alert = main.alert (nullptr);
    ASSERT_NE (alert, nullptr);
    alert->setVisible (true);
    const auto centred = alert->getBounds();
    // The correction comes through the message loop, so the bounds may be judged only after it has
    // run.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    // Laid out again about its centre, it keeps the new size there.
    const auto grown = centred.withSizeKeepingCentre (centred.getWidth() + 40, centred.getHeight() + 20);
    // A change of size about the same centre counts as the alert's new place, not as a move to be
    // undone; the next step has to return to these bounds.
    alert->setBounds (grown);
    settle();
    EXPECT_EQ (alert->getBounds(), grown);

    // A place read back from the window system while the window is mapped.
    alert->setTopLeftPosition (0, 0);
    settle();
    EXPECT_EQ (alert->getBounds(), grown) << "left at the corner it was read at";

    // Seen at its place, it goes wherever it is moved next.
    alert->setTopLeftPosition (40, 30);
    settle();
    EXPECT_EQ (alert->getBounds().getPosition(), juce::Point<int> (40, 30));

    // Shown again, it is kept again.
    alert->setVisible (false);
    alert->setBounds (centred);
    // Showing the alert starts the keeping afresh. The bounds were set back while it was hidden,
    // so the place to keep is now the first, smaller one.
    alert->setVisible (true);
    alert->setTopLeftPosition (0, 0);
    settle();
    EXPECT_EQ (alert->getBounds(), centred) << "shown a second time";
}

} // namespace

// A field's caret blinks only while the field holds the keys: at rest no
// field of the window keeps a timer running for a caret nobody sees.
TEST_F (ThemeTest, OnlyTheFieldThatHoldsTheKeysBlinksItsCaret)
{
    theme::Look look;
    struct Window : juce::Component
    {
        juce::TextEditor first, second;
    } window;
    // Set before the window is shown, because the look makes the editors' carets; with another
    // look the searches below would find no FocusCaret.
    window.setLookAndFeel (&look);
    for (auto* field : { &window.first, &window.second })
        window.addAndMakeVisible (field);
    window.first.setBounds (10, 10, 200, 24);
    window.second.setBounds (10, 50, 200, 24);
    window.setBounds (100, 100, 300, 120);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    auto* first = kobu::test::firstOfType<theme::FocusCaret> (window.first);
    auto* second = kobu::test::firstOfType<theme::FocusCaret> (window.second);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Must succeed, as everything after it depends on which field holds the keys.
    ASSERT_TRUE (kobu::test::takeFocus (window.first));
    EXPECT_TRUE (first->isBlinking());
    // Placed as the field was laid out, the other caret blinks until its
    // first blink finds its field without the keys.
    second->blinkNow();
    EXPECT_FALSE (second->isBlinking());
    EXPECT_FALSE (second->isVisible());
    first->blinkNow();
    EXPECT_TRUE (first->isBlinking()) << "its field has the keys";

    // The keys move: the caret that gets them blinks again, the other stops.
    ASSERT_TRUE (kobu::test::takeFocus (window.second));
    EXPECT_TRUE (second->isBlinking());
    first->blinkNow();
    EXPECT_FALSE (first->isBlinking());
    EXPECT_FALSE (first->isVisible());
    // Two blinks take the caret through hidden and shown, and the timer has to survive both.
    second->blinkNow();
    second->blinkNow();
    EXPECT_TRUE (second->isBlinking());

    window.removeFromDesktop();
    // The window lets go of the look before either is destroyed.
    window.setLookAndFeel (nullptr);
}
