// The framework's own widgets in the shared look, in both themes: its file
// chooser (the dialog the program opens for a folder or a file) and its
// tips.

#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
class FrameworkWidgetsTest : public kobu::test::UiTest
{
protected:
    static juce::File golden() { return kobu::test::goldenFolder ("app/src/look/golden"); }

    /** A folder of two sub-folders and three files with fixed times. */
    juce::File songsFolder()
    {
        const auto songs = folder.getChildFile ("songs");
        songs.createDirectory();
        const juce::Time then (2026, 5, 14, 10, 30);
        for (const char* name : { "drums", "loops" })
            songs.getChildFile (name).createDirectory();
        for (const char* name : { "a long night.wav", "bass line.wav", "take 2.kobu" })
        {
            const auto f = songs.getChildFile (name);
            f.replaceWithText ("x");
            f.setLastModificationTime (then);
        }
        for (const char* name : { "drums", "loops" })
            songs.getChildFile (name).setLastModificationTime (then);
        return songs;
    }

    /** Runs the message loop until the dialog's list shows every name: the
        listing is read on a thread of its own, and a busy machine may take
        its time. Names are as the glyphs are read, blanks left out. */
    static bool listed (juce::Component& box, std::initializer_list<const char*> names)
    {
        return kobu::test::dispatchUntil ([&]
        {
            juce::String read;
            for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (box)))
                read << t.text << "|";
            for (const char* name : names)
                if (! read.contains (name))
                    return false;
            return true;
        }, 20.0);
    }
};

TEST_F (FrameworkWidgetsTest, TheFileChooserInBothThemes)
{
    const auto songs = songsFolder();
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (m == 0 ? "DARK" : "LIGHT");
        useMode (m);
        theme::Look look; // made in the theme, as the program's look is recoloured
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        {
            juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode
                                                    | juce::FileBrowserComponent::canSelectDirectories,
                                                songs, nullptr, nullptr);
            juce::FileChooserDialogBox box ("A folder of samples", {}, browser, false,
                                            look.findColour (juce::AlertWindow::backgroundColourId), nullptr);
            box.setSize (640, 420);
            ASSERT_TRUE (listed (box, { "drums", "loops" }));
            // The folder's box names a temporary folder that differs each run.
            std::function<void (juce::Component&)> fixPath = [&] (juce::Component& c) {
                if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                    box->setText ("/home/musician/songs", juce::dontSendNotification);
                for (auto* child : c.getChildren())
                    fixPath (*child);
            };
            fixPath (browser);
            for (const auto& t : kobu::test::drawnTexts (box))
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
            const auto shot = kobu::test::snapshot (box);
            kobu::test::dumpPicture (shot, m == 0 ? "file-chooser-dark" : "file-chooser-light");

            // The title reads on the dialog: bright text on the panel colour.
            const auto titleInk = kobu::test::countPixels (shot, { 0, 0, box.getWidth(), 30 }, [] (juce::Colour c) {
                return kobu::test::nearColour (c, theme::textBright, 60);
            });
            EXPECT_GT (titleInk, 30) << "the title in the theme's text colour";
            const auto background = shot.getPixelAt (box.getWidth() / 2, box.getHeight() - 4);
            EXPECT_TRUE (kobu::test::nearColour (background, theme::panel, 8)) << background.toDisplayString (true);
            EXPECT_TRUE (kobu::test::matchesGolden (
                shot, golden().getChildFile (juce::String ("file-chooser-") + (m == 0 ? "dark" : "light") + ".png")));
        }
        // Opening a file, the list shows each file's size and date: every
        // text of it reads at the floor, those too.
        {
            juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode
                                                    | juce::FileBrowserComponent::canSelectFiles,
                                                songs, nullptr, nullptr);
            juce::FileChooserDialogBox box ("Open a project", {}, browser, false,
                                            look.findColour (juce::AlertWindow::backgroundColourId), nullptr);
            box.setSize (640, 420);
            ASSERT_TRUE (listed (box, { "alongnight.wav", "take2.kobu" }));
            juce::StringArray seen;
            for (const auto& t : kobu::test::linesOf (kobu::test::drawnTexts (box)))
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << t.component << ": \"" << t.text << "\" at height " << t.height;
                seen.add (t.text);
            }
            const auto read = seen.joinIntoString ("|");
            for (const char* text : { "alongnight.wav", "1byte14Jun'2610:30", "take2.kobu", "drums", "Open" })
                EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read in " << read;
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
// A tip, the name a cut label shows whole under the pointer, reads at the
// floor: a short one on one line, a long one wrapped into lines no wider
// than 400 pixels, each whole inside its box, which stays inside the screen
// it is shown on.
TEST_F (FrameworkWidgetsTest, ATipReadsAtTheTypeFloorAndFitsItsBox)
{
    theme::Look look;
    struct Case
    {
        const char* tip;
        std::vector<const char*> lines; // blanks left out, as the glyphs are read
    };
    const Case cases[] = {
        { "pad_124bpm.wav", { "pad_124bpm.wav" } },
        { "Warm analogue pad with a slow filter sweep recorded live in one take at 124 BPM in C minor.wav",
          { "Warm", "minor.wav" } },
    };
    for (const auto& c : cases)
    {
        juce::TooltipWindow tip (nullptr, 0);
        tip.setLookAndFeel (&look);
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        tip.displayTip (screen.getBottomRight() - juce::Point<int> (4, 4), c.tip);
        ASSERT_TRUE (tip.isVisible()) << c.tip;
        EXPECT_TRUE (screen.contains (tip.getScreenBounds())) << tip.getScreenBounds().toString();
        EXPECT_LE (tip.getWidth(), 400 + 14) << c.tip;
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (tip))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("");
        EXPECT_EQ (read, juce::String (c.tip).removeCharacters (" ")) << "the whole tip is drawn";
        for (const char* line : c.lines)
            EXPECT_TRUE (read.contains (line)) << line;
        EXPECT_EQ (seen.size() > 1, c.lines.size() > 1) << "a long tip is wrapped: " << seen.joinIntoString ("|");
        tip.hideTip();
        tip.setLookAndFeel (nullptr);
    }
}
} // namespace
