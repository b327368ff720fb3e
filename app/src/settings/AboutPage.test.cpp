/*
 * Tests the about page and the notices text it shows. The fixture builds a page of 900 by 630
 * pixels and swaps the program that opens files for a recorder, so the tests see what would have
 * been opened. Buttons are pressed by calling their onClick directly, and results are read from
 * the status line, the clipboard, the component bounds or a snapshot. The notices test without the
 * fixture calls noticesText with chosen framework versions, so one build checks the wording for
 * both.
 */
#include "AboutPage.h"

#include "Notices.h"
#include "common/OpenExternally.h"
#include "common/UiTestKit.h"
#include "look/DumpPicture.h"

#include "kobu/AppData.h"

namespace
{
using kobu::ui::AboutPage;

class AboutPageTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        // Records each command as one string with its arguments joined by "|" and reports success,
        // so no real file manager starts. The opener is global to the program, hence the reset in
        // TearDown.
        kobu::ui::setOpenerForTests ([this] (const juce::StringArray& args) {
            opened.add (args.joinIntoString ("|"));
            return true;
        });
        page = std::make_unique<AboutPage>();
        page->setSize (900, 630);
    }
    void TearDown() override
    {
        // The page goes first, while the opener it may use is still in place. The opener is then
        // cleared because its lambda holds a pointer to this fixture, which is about to be
        // destroyed.
        page.reset();
        kobu::ui::setOpenerForTests ({});
        UiTest::TearDown();
    }

    // The same path showLogFile builds. The two must agree, or the tests would write a log the
    // page does not look for.
    juce::File logFile() const { return kobu::appDataFolder().getChildFile ("diagnostics.log"); }

    juce::StringArray opened;
    std::unique_ptr<AboutPage> page;
};

TEST_F (AboutPageTest, TheNoticesListWhatThisBuildContainsAndEndWithTheClosingStatement)
{
    const auto& text = kobu::ui::noticesText();
    EXPECT_EQ (page->notices.getText(), text);
    EXPECT_TRUE (page->notices.isReadOnly());
    // The text opens with the product's name on a line of its own.
    EXPECT_TRUE (text.startsWith ("KOBU STUDIO\n"));

    // Each component this build links, with the licence it is used under.
    const std::pair<const char*, const char*> components[] = {
        { "RUBBER BAND LIBRARY --", "GNU General Public License version 2 or later" },
        { "FFTW 3 --", "GNU General Public License version 2 or later" },
        { "LIBSODIUM --", "ISC licence" },
        { "ONNX RUNTIME 1.30 --", "MIT License" },
        { "BASIC PITCH --", "Apache License 2.0" },
        { "LAME --", "GNU Library General Public License version 2 or later" },
        { "FLAC --", "BSD 3-Clause licence" },
        { "OGG AND VORBIS --", "BSD 3-Clause licence" },
        { "LIBCURL --", "curl licence" },
        { "LIBPNG --", "PNG Reference Library License version 2" },
        { "LIBJPEG-TURBO --", "IJG licence" },
        { "ZLIB --", "zlib licence" },
        { "FREETYPE --", "GNU General Public License version 2 or later" },
        { "ALSA LIBRARY --", "GNU Lesser General Public License version 2.1 or later" },
        { "X11 CLIENT LIBRARIES --", "MIT (X11) licence" },
    };
    // The name and its licence must stand in the same entry, so the search is limited to the text
    // from the name up to the next blank line. A licence named elsewhere in the notices does not
    // count. A missing name ends the test at once, since there is no entry to cut out.
    for (const auto& [name, licence] : components)
    {
        SCOPED_TRACE (name);
        const int at = text.indexOf (name);
        ASSERT_GE (at, 0);
        const auto entry = text.substring (at, text.indexOf (at, "\n\n"));
        EXPECT_TRUE (entry.contains (licence)) << entry;
    }
    // What this build does not contain is not claimed.
    for (const char* absent : { "SIGNALSMITH", "SPARKLE", "Core ML", "CREPE", "HT-DEMUCS", "Bungee", "KleidiAI",
                                "Rubber Band Library (used under a commercial licence)", "mp3lame.dll" })
        EXPECT_FALSE (text.contains (absent)) << absent;

    // The licence texts are there in full: the short ones written out, the
    // long ones as the system keeps them.
    for (const char* heading : { "MIT LICENSE", "ISC LICENSE", "BSD 3-CLAUSE LICENSE", "BSD 2-CLAUSE LICENSE",
                                 "ZLIB LICENSE", "PNG REFERENCE LIBRARY LICENSE", "IJG LICENSE", "CURL LICENSE",
                                 "BOOST SOFTWARE LICENSE 1.0" })
        EXPECT_TRUE (text.contains (heading)) << heading;
    // The first name follows the framework version built with: the Affero GPL from version 8 on,
    // the GPL 3 before.
    for (const char* name : { JUCE_MAJOR_VERSION >= 8 ? "AGPL-3" : "GPL-3", "GPL-2", "LGPL-2.1", "LGPL-2",
                              "Apache-2.0", "MPL-2.0" })
    {
        const juce::File system (juce::String ("/usr/share/common-licenses/") + name);
        // The folder of common licences is found on Debian and its relatives. Where a text is
        // absent, that licence is passed over instead of failing the test.
        if (system.existsAsFile())
        {
            // Trailing white space is dropped from the system's copy, so the text matches whatever
            // follows it in the notices.
            EXPECT_TRUE (text.contains (system.loadFileAsString().trimEnd())) << name << " in full";
        }
    }

    const auto ending = kobu::ui::noticesClosing() + "\nLicence agreement, privacy policy and how to reach us:\n"
                        + "https://kobustudio.app\n";
    // Compared with endsWith, so anything added after the contact lines fails here.
    EXPECT_TRUE (text.endsWith (ending));
    // The closing statement has to name the exception for shared songs; the flat claim in the next
    // check must not appear anywhere in the notices.
    EXPECT_TRUE (kobu::ui::noticesClosing().contains ("except the songs you choose to share"));
    EXPECT_FALSE (text.contains ("No audio ever leaves your machine"));
}

// The framework's entry and the licence headings follow the version built
// with, module by module as its headers give them: up to version 7 four
// modules are under the ISC licence and the rest under the GPL 3, from
// version 8 on all of them under the JUCE 8 licence or the Affero GPL 3.
TEST (Notices, TheFrameworksLicencesFollowItsVersionModuleByModule)
{
    // One framework version and the wording expected for it. The last two texts must be absent,
    // and iscModules says whether the entry splits the modules into two groups.
    struct Case
    {
        kobu::ui::FrameworkVersion version;
        const char* entry;
        const char* licenceUsed;
        const char* longLicence;
        const char* otherLongLicence;
        const char* otherVersionsLicence;
        bool iscModules;
    };
    // The second case leaves "(JUCE)" off the GPL heading, so a GPL 3 heading in any form fails
    // it. The Affero heading does not trip that check, because "AFFERO" stands between "GNU" and
    // "GENERAL".
    const Case cases[] = {
        { { 7, 0, 5 }, "JUCE 7.0.5 --", "Used under the GNU General Public License version 3.",
          "GNU GENERAL PUBLIC LICENSE, VERSION 3 (JUCE)", "GNU AFFERO GENERAL PUBLIC LICENSE", "JUCE 8", true },
        { { 8, 0, 6 }, "JUCE 8.0.6 --", "uses them under the GNU Affero General Public License version 3.",
          "GNU AFFERO GENERAL PUBLIC LICENSE, VERSION 3 (JUCE)", "GNU GENERAL PUBLIC LICENSE, VERSION 3",
          "JUCE 7", false },
    };
    const char* const iscModules[] = { "juce_core", "juce_events", "juce_audio_basics", "juce_audio_devices" };
    const char* const otherModules[] = { "juce_data_structures", "juce_audio_formats", "juce_audio_processors",
                                         "juce_audio_utils", "juce_graphics", "juce_gui_basics", "juce_gui_extra",
                                         "juce_cryptography" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        const auto text = kobu::ui::noticesText (c.version);
        const int at = text.indexOf (c.entry);
        ASSERT_GE (at, 0);
        const auto lines = text.substring (at, text.indexOf (at, "\n\n"));
        // The line width is checked on the raw entry, before its lines are joined below.
        for (const auto& line : juce::StringArray::fromLines (lines))
            EXPECT_LE (line.length(), 80) << line;
        // The entry as one paragraph, its lines joined.
        const auto entry = lines.replace ("\n", " ");
        EXPECT_TRUE (entry.contains (c.licenceUsed)) << entry;
        // Takes the module list between the two phrases, for example the names between "Its
        // modules " and " are under the ISC licence". In the version 8 case the closing phrase is
        // missing and the result runs to the end of the entry, so it is used just for version 7.
        const auto underIsc = entry.fromFirstOccurrenceOf ("Its modules ", false, false)
                                  .upToFirstOccurrenceOf (" are under the ISC licence", false, false);
        // In version 7 the second list starts after "ISC licence; ". In version 8 there is one
        // list, which starts right after "Its modules ".
        const auto underTheRest = entry.fromFirstOccurrenceOf (c.iscModules ? "ISC licence; " : "Its modules ", false,
                                                               false)
                                      .upToFirstOccurrenceOf (" are under the JUCE", false, false);
        EXPECT_EQ (entry.contains ("ISC"), c.iscModules) << entry;
        EXPECT_TRUE (entry.contains (c.iscModules ? "are under the JUCE 7 licence or the GPL v3"
                                                  : "are under the JUCE 8 licence or the AGPLv3"))
            << entry;
        // The four modules move between the lists: under the ISC licence in version 7, among all
        // the others in version 8.
        for (const char* module : iscModules)
            EXPECT_TRUE ((c.iscModules ? underIsc : underTheRest).contains (module)) << module << ": " << entry;
        for (const char* module : otherModules)
        {
            EXPECT_TRUE (underTheRest.contains (module)) << module << ": " << entry;
            if (c.iscModules)
            {
                // Guards against a module being listed in both groups.
                EXPECT_FALSE (underIsc.contains (module)) << module << ": " << entry;
            }
        }

        // The ISC licence's heading names the framework's modules only where
        // they are under it.
        const auto iscHeading = text.fromFirstOccurrenceOf ("ISC LICENSE (", false, false)
                                    .upToFirstOccurrenceOf (")", false, false)
                                    .replace ("\n", " ");
        // The heading may wrap, so its line breaks were turned into spaces above. An exact
        // comparison also catches a name too many.
        EXPECT_EQ (iscHeading, c.iscModules ? "libsodium, JUCE's juce_core, juce_events, juce_audio_basics and "
                                              "juce_audio_devices"
                                            : "libsodium");
        EXPECT_TRUE (text.contains (c.longLicence));
        EXPECT_FALSE (text.contains (c.otherLongLicence));
        EXPECT_FALSE (text.contains (c.otherVersionsLicence));
    }

    // The page shows the notices of the version this program was built with.
    const auto built = kobu::ui::builtFramework();
    // Checked against the framework's own macros, so the version in the notices cannot drift from
    // the headers compiled in.
    EXPECT_EQ (built.major, JUCE_MAJOR_VERSION);
    EXPECT_EQ (built.minor, JUCE_MINOR_VERSION);
    EXPECT_EQ (built.build, JUCE_BUILDNUMBER);
    // The call without a version must give the same text as the call with the built one, which
    // ties the page's notices to the cases tested above.
    EXPECT_EQ (kobu::ui::noticesText(), kobu::ui::noticesText (built));
}

TEST_F (AboutPageTest, CopyDiagnosticsPutsTheWholeLogOnTheClipboard)
{
    // Reading through a second program shows that the text leaves this process, which the
    // framework's own clipboard call could not prove by itself.
    if (! juce::File ("/usr/bin/xclip").existsAsFile())
        GTEST_SKIP() << "xclip (scripts/setup installs it) reads the clipboard here";

    // No log: an empty text replaces whatever the clipboard held.
    juce::SystemClipboard::copyTextToClipboard ("stale");
    // The stale text has to be gone afterwards, both for this program and for xclip.
    page->copyButton.onClick();
    EXPECT_EQ (page->status(), "nothing logged yet");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "");
    EXPECT_EQ (kobu::test::clipboardSeenByXclip(), "");

    // A log of 1 MiB goes over whole, byte for byte.
    juce::String log;
    // Adds whole lines until at most 64 characters are missing from 1 MiB (1048576). The text is
    // plain ASCII, so characters and bytes count the same.
    for (int i = 0; log.length() < (1 << 20) - 64; ++i)
        log << "2026-12-28 06:00:00  transport: line " << i << " of the diagnostics\n";
    // Written without a byte order mark and with "\n" passed as the line ending, so the file holds
    // the same bytes as the string it is compared with.
    ASSERT_TRUE (logFile().replaceWithText (log, false, false, "\n"));
    ASSERT_GT (logFile().getSize(), (1 << 20) - 64);
    page->copyButton.onClick();
    EXPECT_EQ (page->status(), "copied - paste it into an email to support@kobustudio.app");
    const auto seen = juce::SystemClipboard::getTextFromClipboard();
    // The length comes first, as a cut-off text is then reported as two numbers. The full
    // comparison below yields just true or false, which keeps a megabyte of log out of a failure
    // message.
    EXPECT_EQ (seen.length(), log.length());
    EXPECT_TRUE (seen == log) << "the clipboard holds exactly the log";
    // Another program reads a short log whole (a 1 MiB one does not reach
    // xclip through the framework's X selection here).
    ASSERT_TRUE (logFile().replaceWithText ("2026-12-28 06:00:00  quit: done\n", false, false, "\n"));
    page->copyButton.onClick();
    EXPECT_EQ (kobu::test::clipboardSeenByXclip(), "2026-12-28 06:00:00  quit: done\n");

    // Pressing again with an unchanged log must leave the same status, not an empty or doubled
    // one.
    page->copyButton.onClick();
    EXPECT_EQ (page->status(), "copied - paste it into an email to support@kobustudio.app") << "set again, the same";
}

TEST_F (AboutPageTest, ShowLogFileOpensTheLogOrTheFolderThatWouldHoldIt)
{
    // No log has been written yet, so the folder is the target.
    page->logButton.onClick();
    ASSERT_EQ (opened.size(), 1);
    // The "|" in front makes sure the path is an argument of its own and the last one; which
    // program comes before it is left open.
    EXPECT_TRUE (opened[0].endsWith ("|" + kobu::appDataFolder().getFullPathName())) << opened[0];

    ASSERT_TRUE (logFile().replaceWithText ("2026-12-28 06:00:00  quit: done\n"));
    // The same button now finds the file, so the choice is made on each press and not when the
    // page is built.
    page->logButton.onClick();
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[1].endsWith ("|" + logFile().getFullPathName())) << opened[1];
}

TEST_F (AboutPageTest, TheDiagnosticsRowHoldsTheHintAndTheTwoButtonsAtTheRight)
{
    // The margin of 14, the header of 70 and the gap of 6 put the row at y 90, and its 84 pixels
    // end at 174. The notices then start at 182 and are 434 high.
    const auto row = page->diagnosticsRow();
    // Three lines of hint and the status under them.
    EXPECT_EQ (row, juce::Rectangle<int> (16, 14 + 70 + 6, 900 - 32, 84));
    EXPECT_EQ (page->logButton.getBounds(), juce::Rectangle<int> (900 - 16 - 190, row.getY(), 190, 30));
    EXPECT_EQ (page->copyButton.getBounds(), juce::Rectangle<int> (900 - 16 - 190 - 8 - 190, row.getY(), 190, 30));
    EXPECT_EQ (page->notices.getBounds(), juce::Rectangle<int> (16, row.getBottom() + 8, 900 - 32, 630 - 14 - row.getBottom() - 8));

    // A page 372 wide leaves 340 inside. SHOW LOG FILE takes 190 and the gap 8, so 142 remain for
    // COPY DIAGNOSTICS.
    page->setSize (16 + 340 + 16, 400); // 340 wide inside: SHOW LOG FILE whole, COPY DIAGNOSTICS cut
    EXPECT_EQ (page->logButton.getWidth(), 190);
    EXPECT_EQ (page->copyButton.getWidth(), 340 - 190 - 8);

    // Back to the first size, so the row measured at the start is valid again for the snapshot.
    page->setSize (900, 630);
    page->copyButton.onClick();
    const auto shot = kobu::test::snapshot (*page);
    // The band just below the hint's 60 pixels, as wide as the hint: 868 - 404 = 464.
    const auto statusLine = juce::Rectangle<int> (row.getX(), row.getY() + 60, row.getWidth() - 404, 20);
    // Counts pixels near the status colour with a tolerance, since smoothed letter edges blend
    // into the background. More than 30 of them shows that text was drawn without fixing its
    // shape.
    const auto green = kobu::test::countPixels (shot, statusLine,
                                                [] (juce::Colour c) { return kobu::test::nearColour (c, theme::mint, 60); });
    EXPECT_GT (green, 30) << "the status shows under the hint in green";
}
TEST_F (AboutPageTest, WithNothingToShowTheLogThePageSaysWhereItIsAndPutsItsPathOnTheClipboard)
{
    ASSERT_TRUE (logFile().replaceWithText ("2026-12-28 06:00:00  quit: done\n"));
    // A file manager showed it: the page says nothing.
    page->logButton.onClick();
    // The fixture's opener reported success, so the status is still empty as it was at the start.
    EXPECT_EQ (page->status(), "");

    // No opener, or one that found nothing to show the file with.
    kobu::ui::setOpenerForTests ([this] (const juce::StringArray& args) {
        // Returning false stands for a system where nothing could show the file, which sends the
        // page down its clipboard path.
        opened.add (args.joinIntoString ("|"));
        return false;
    });
    page->logButton.onClick();
    EXPECT_EQ (page->status(),
               "nothing here can show it - its path is on the clipboard: " + logFile().getFullPathName());
    // The clipboard holds the bare path without the sentence around it, ready to paste into a
    // terminal.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), logFile().getFullPathName());
}

} // namespace
