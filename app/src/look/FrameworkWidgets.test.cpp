// The framework's own widgets in the shared look, in both themes: its file
// chooser (the dialog the program opens for a folder or a file).

#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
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
            // The listing is read on a thread of its own.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            // The folder's box names a temporary folder that differs each run.
            std::function<void (juce::Component&)> fixPath = [&] (juce::Component& c) {
                if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                    box->setText ("/home/musician/songs", juce::dontSendNotification);
                for (auto* child : c.getChildren())
                    fixPath (*child);
            };
            fixPath (browser);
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
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
} // namespace
