/*
 * Tests the AI tab's tagging runs at three depths: the status texts as plain functions, a panel
 * whose tagger is a fake, and a panel with its real tagger talking to a loopback HTTP server. In
 * the fake setup, starting a run stores the panel's callbacks in the fixture, and the test then
 * calls them in the order a run would. What follows is read from the status line, the table, the
 * library and tags.csv. The callbacks are empty until analyzeFolder has started a run, so that
 * call comes first.
 */
#include "AiPanelTesting.h"

#include "ai/AiClientFixture.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

using kobu::test::AiPanelTest;
using kobu::test::rowAt;
using kobu::ui::AiPanel;
using kobu::ui::AiTagger;

namespace
{
// Turns the escaped bytes of the expected texts into a juce::String as UTF-8, so that they compare
// equal to what the panel builds.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

// Seconds and kept default to zero, which leaves the time estimate and the kept count out of the
// line. The read and files counts are not set here, as runProgressText does not use them.
AiTagger::Progress progressOf (int answered, int toSend, int inFlight, int batchesDone, int batches,
                               double seconds = 0, int kept = 0)
{
    AiTagger::Progress p;
    p.answered = answered;
    p.toSend = toSend;
    p.inFlight = inFlight;
    p.batchesDone = batchesDone;
    p.batches = batches;
    p.seconds = seconds;
    p.kept = kept;
    return p;
}

TEST (RunTexts, TheProgressLineCountsTheModelsWorkAndTheTimeLeft)
{
    struct Case
    {
        AiTagger::Progress progress;
        const char* text;
    };
    // The cases without an estimate matter as much as those with one: no batches at all, every
    // batch done, and a batch done in zero seconds. The last must not fall through to "first batch
    // out", since a batch has come back.
    const Case cases[] = {
        { progressOf (0, 300, 5, 0, 5), "model: 0 of 300 \xc2\xb7 5 in flight \xc2\xb7 first batch out" },
        { progressOf (0, 0, 0, 0, 0), "model: 0 of 0 \xc2\xb7 0 in flight" },
        { progressOf (120, 400, 3, 2, 10, 30.0, 35),
          "model: 120 of 400 (35 already answered, kept) \xc2\xb7 3 in flight \xc2\xb7 ~2 min left" },
        { progressOf (340, 600, 2, 8, 10, 40.0), "model: 340 of 600 \xc2\xb7 2 in flight \xc2\xb7 ~10 s left" },
        { progressOf (600, 600, 0, 10, 10, 40.0), "model: 600 of 600 \xc2\xb7 0 in flight" },
        { progressOf (0, 60, 1, 1, 2, 0.0), "model: 0 of 60 \xc2\xb7 1 in flight" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AiPanel::runProgressText (c.progress), utf8 (c.text));
}

// Builds a result whose rows have a path but no genre or style, so both shares are 0% until a test
// fills them in. Flags, times and messages are left for the test to set.
AiTagger::Result resultOf (int rows, bool keyed, int sent, int answered)
{
    AiTagger::Result r;
    for (int i = 0; i < rows; ++i)
    {
        kobu::library::SampleTags row;
        row.path = "/p/" + std::to_string (i) + ".wav";
        r.rows.push_back (row);
    }
    r.hadKey = keyed;
    r.sent = sent;
    r.answered = answered;
    return r;
}

TEST (RunTexts, TheReportOfARunSaysWhatHappenedInItsColour)
{
    struct Case
    {
        const char* what;
        AiTagger::Result result;
        const char* text;
        juce::Colour colour;
    };
    // One batch failed as well, but a refusal without any answer is tested first, so only the
    // message's first line is shown and no batch count.
    auto refused = resultOf (5, true, 5, 0);
    refused.refused = true;
    refused.failed = 1;
    refused.message = "OpenAI refused the key.\n\nHTTP 401";
    // The spaces around the message check that the line is trimmed as well as cut at its break.
    auto oneFailed = resultOf (120, true, 120, 60);
    oneFailed.failed = 1;
    oneFailed.batches = 2;
    oneFailed.message = "  OpenAI is busy.  \nHTTP 500";
    // No answer at all makes this one red, while the failed batch above, with 60 answers, stays
    // amber.
    auto gaveUp = resultOf (1000, true, 1000, 0);
    gaveUp.failed = 3;
    gaveUp.gaveUp = true;
    gaveUp.stoppedAt = 180;
    gaveUp.message = "OpenAI is busy.";
    // No batch failed here, so the text goes straight from the counts to the cancel.
    auto cancelled = resultOf (400, true, 400, 97);
    cancelled.cancelled = true;
    cancelled.stoppedAt = 120;
    // Two of three rows have a genre and one has a style, giving 67% and 33%. One of the three
    // rows sent went unanswered, which reads as "1 needed nothing".
    auto fine = resultOf (3, true, 3, 2);
    fine.rows[0].genre.value = "house";
    fine.rows[1].genre.value = "techno";
    fine.rows[0].style.value = "warm";
    fine.seconds = 12.5;
    fine.kept = 4;
    // The style sits on the one row without a genre, so the test would notice if the two were
    // counted together.
    auto noKeyNamed = resultOf (3, false, 0, 0);
    noKeyNamed.rows[0].genre.value = "techno";
    noKeyNamed.rows[2].genre.value = "house";
    noKeyNamed.rows[1].style.value = "deep";
    const Case cases[] = {
        { "no key", resultOf (7, false, 0, 0),
          "7 tagged \xc2\xb7 no key: from the names and the sound alone \xc2\xb7 genre 0% \xc2\xb7 style 0%",
          theme::amber },
        // Folder names gave two of three rows a genre and one a style: the report says so.
        { "no key, genres from the names", noKeyNamed,
          "3 tagged \xc2\xb7 no key: from the names and the sound alone \xc2\xb7 genre 67% \xc2\xb7 style 33%",
          theme::amber },
        { "nothing to send", resultOf (7, true, 0, 0),
          "7 tagged \xc2\xb7 every row already has the model's word \xc2\xb7 hold Alt and press ANALYZE to send them "
          "again",
          theme::mint },
        { "refused before any answer", refused, "OpenAI refused the key.", theme::red },
        { "one failed batch", oneFailed,
          "answered 60 of 120 by the model \xc2\xb7 1 batch failed: OpenAI is busy.", theme::amber },
        { "gave up", gaveUp,
          "answered 0 of 1000 by the model \xc2\xb7 3 batches failed: OpenAI is busy. \xc2\xb7 gave up at 180 after 3 "
          "failures in a row",
          theme::red },
        { "cancelled", cancelled,
          "answered 97 of 400 by the model \xc2\xb7 cancelled at 120 \xc2\xb7 press ANALYZE to continue with the rest",
          theme::amber },
        { "answered", fine,
          "PACK ANALYZED SUCCESSFULLY \xc2\xb7 3 tagged in 13 s \xc2\xb7 genre 67% \xc2\xb7 style 33% \xc2\xb7 1 needed "
          "nothing \xc2\xb7 4 kept from before",
          theme::mint },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto report = AiPanel::runReport (c.result);
        EXPECT_EQ (report.text, utf8 (c.text));
        EXPECT_EQ (report.colour.getARGB(), c.colour.getARGB());
    }
}

// One sample still reads "1 samples indexed": the text has no singular form, and only zero rows
// change the wording and the colour.
TEST (RunTexts, TheSamplesPageTexts)
{
    EXPECT_EQ (AiPanel::repeatsLine (true, 240),
               utf8 ("the last samples a build served rank lower \xe2\x80\x94 remembering 240"));
    EXPECT_EQ (AiPanel::repeatsLine (false, 240), utf8 ("off: every build ranks the same way \xe2\x80\x94 remembering 240"));
    EXPECT_EQ (AiPanel::indexedLine (0).text, "no samples indexed");
    EXPECT_EQ (AiPanel::indexedLine (0).colour.getARGB(), theme::amber.getARGB());
    EXPECT_EQ (AiPanel::indexedLine (1).text, "1 samples indexed");
    EXPECT_EQ (AiPanel::indexedLine (1).colour.getARGB(), theme::mint.getARGB());
}

/** A panel whose runs go to a fake tagger the test drives by hand. */
class PanelRunTest : public AiPanelTest
{
protected:
    // Puts the fake tagger into an unlocked panel and creates the Pack folder, but starts nothing.
    // The folder has to exist, because analyzeFolder turns away a path that is not one.
    AiPanel& runPanel()
    {
        auto& p = unlockedPanel();
        // The parameters follow the order in which startRun passes them: names, batch, progress,
        // done, read. Three share a type, so a mix-up would show only in the tests' results.
        p.setTaggerForTests (
            [this] (const juce::File& f, bool resend, AiTagger::RowsFn n, AiTagger::RowsFn b, AiTagger::ProgressFn pr,
                    AiTagger::DoneFn d, AiTagger::RowsFn r) {
                // Counts refused starts too, as it comes before the refusal.
                ++starts;
                if (refuseStart)
                    return false;
                startedFolder = f;
                resent = resend;
                names = std::move (n);
                batch = std::move (b);
                progress = std::move (pr);
                done = std::move (d);
                read = std::move (r);
                return true;
            },
            [this] { ++cancels; });
        pack = folder.getChildFile ("Pack");
        pack.createDirectory();
        return p;
    }

    // Rows for s<first>.wav onwards in the pack, with no files behind them. Ranges that overlap
    // name the same paths, so putting them again replaces rows rather than adding any: (0, 600)
    // followed by (0, 60) still leaves 600.
    std::vector<kobu::library::SampleTags> rowsOf (int first, int count)
    {
        std::vector<kobu::library::SampleTags> rows;
        for (int i = first; i < first + count; ++i)
            rows.push_back (rowAt (pack.getChildFile ("s" + juce::String (i) + ".wav")));
        return rows;
    }

    /** True once tags.csv was written since the last look (which removes it). */
    bool tagsWritten()
    {
        const auto tags = folder.getChildFile ("tags.csv");
        const bool written = tags.existsAsFile();
        tags.deleteFile();
        return written;
    }

    juce::File pack;
    int starts = 0, cancels = 0;
    bool refuseStart = false, resent = false;
    juce::File startedFolder;
    // Filled when a run starts and kept after the panel has gone, which lets a test send reports
    // late.
    AiTagger::RowsFn names, batch, read;
    AiTagger::ProgressFn progress;
    AiTagger::DoneFn done;
};

// Follows a whole run: names, a bare progress report, eight batches and the result, then a second
// start. The order is that of a real run, and each step checks which of the status line, table,
// library and tags.csv it touches.
TEST_F (PanelRunTest, ARunMergesWhatComesBackAndWritesEveryFourthBatch)
{
    auto& p = runPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    ASSERT_EQ (starts, 1);
    EXPECT_EQ (startedFolder, pack);
    EXPECT_FALSE (resent);
    EXPECT_TRUE (p.runGoingNow());
    EXPECT_EQ (p.statusText(), utf8 ("reading the folder\xe2\x80\xa6"));
    EXPECT_FALSE (p.statusOnAiTabOnly());
    EXPECT_FALSE (p.analyzePill().isClickable());
    EXPECT_TRUE (p.cancelPill().isClickable());

    // The names: in the library, written, the folder listed and its chip lit.
    names (rowsOf (0, 600), progressOf (0, 0, 0, 0, 0));
    EXPECT_EQ (library.size(), 600u);
    EXPECT_TRUE (tagsWritten());
    ASSERT_EQ (library.folders.size(), 1u);
    EXPECT_EQ (p.selectedFolderNow(), pack.getFullPathName());
    EXPECT_EQ (p.shownRowsNow().size(), 600u);
    EXPECT_EQ (p.statusText(), utf8 ("reading the folder\xe2\x80\xa6")) << "nothing to send yet";

    // A bare progress report changes the line, not the table.
    library.put (rowsOf (600, 1));
    // Row 600 was put into the library without the panel being told, so a table still at 600 rows
    // proves that progress alone does not reload it.
    progress (progressOf (0, 600, 1, 0, 10));
    EXPECT_EQ (p.statusText(), utf8 ("model: 0 of 600 \xc2\xb7 1 in flight \xc2\xb7 first batch out"));
    EXPECT_EQ (p.shownRowsNow().size(), 600u);

    for (int b = 1; b <= 8; ++b)
    {
        SCOPED_TRACE (b);
        // Batch b carries rows (b - 1) * 60 to b * 60 - 1, so batch 8 brings 420 to 479. They are
        // all in the library already, which is why the table stays at 601 rows: the 600 names and
        // the extra one.
        batch (rowsOf ((b - 1) * 60, 60), progressOf (b * 60, 600, 1, b, 10, 3.0 * b));
        // True for batches 4 and 8 only. The look removes the file, so each check sees just the
        // write of its own batch.
        EXPECT_EQ (tagsWritten(), b % 4 == 0);
        EXPECT_EQ (p.shownRowsNow().size(), 601u) << "every batch reloads the table";
    }
    EXPECT_TRUE (p.statusText().startsWith ("model: 480 of 600"));

    int finished = 0;
    // Called at the end of runFinished, after the merge and the write, so a listener can work on
    // the finished library.
    p.onRunFinished = [&] {
        ++finished;
        EXPECT_EQ (library.size(), 601u) << "the run's rows are in the library first";
    };
    auto result = resultOf (0, true, 600, 600);
    result.rows = rowsOf (0, 600);
    result.seconds = 30;
    done (result);
    EXPECT_EQ (finished, 1) << "the background passes are told";
    EXPECT_TRUE (tagsWritten());
    EXPECT_FALSE (p.runGoingNow());
    EXPECT_TRUE (p.statusText().startsWith ("PACK ANALYZED SUCCESSFULLY")) << p.statusText();
    EXPECT_FALSE (p.statusOnAiTabOnly());
    EXPECT_TRUE (p.analyzePill().isClickable());

    // The report stays through idle refreshes until the next start.
    p.showRunState();
    EXPECT_TRUE (p.statusText().startsWith ("PACK ANALYZED SUCCESSFULLY"));
    // The second start goes through only because the result ended the first run; this time it also
    // asks to send every row again.
    p.analyzeFolder (pack.getFullPathName(), true);
    EXPECT_EQ (starts, 2);
    EXPECT_TRUE (resent);
    EXPECT_EQ (p.statusText(), utf8 ("reading the folder\xe2\x80\xa6"));
}

// Pressing CANCEL reaches the tagger but changes neither the run state nor the status line; both
// wait for the result, as the tagger may still be finishing a call.
TEST_F (PanelRunTest, CancelOnlyCancelsAndTheRunEndsThroughItsResult)
{
    auto& p = runPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    progress (progressOf (0, 60, 1, 0, 1));
    const auto before = p.statusText();
    p.cancelPill().onClick();
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (p.runGoingNow());
    EXPECT_EQ (p.statusText(), before);
    // Cancelled with no answers, so the report is red; with some answers it would be amber.
    auto result = resultOf (60, true, 60, 0);
    result.cancelled = true;
    done (result);
    EXPECT_FALSE (p.runGoingNow());
    EXPECT_EQ (p.statusColourNow().getARGB(), theme::red.getARGB());
}

// Covers two ways a start can fail: the tagger refuses, or the path is not a folder.
TEST_F (PanelRunTest, StartsThatCannotGoSaySo)
{
    auto& p = runPanel();
    refuseStart = true;
    p.analyzeFolder (pack.getFullPathName(), false);
    EXPECT_EQ (p.statusText(), "a run is already going");
    EXPECT_EQ (p.statusColourNow().getARGB(), theme::amber.getARGB());
    EXPECT_FALSE (p.runGoingNow());

    p.analyzeFolder ("/nope", false);
    EXPECT_EQ (p.statusText(), "not a folder: /nope");
    EXPECT_EQ (p.statusColourNow().getARGB(), theme::red.getARGB());
    // Still 1: the refused start was counted, while "/nope" was stopped in analyzeFolder and never
    // reached the tagger.
    EXPECT_EQ (starts, 1);
}

// Sends rows in two parts while the folder is being read and then the full set of names, checking
// that the table grows with the first two and that tags.csv appears only with the last.
TEST_F (PanelRunTest, RowsShowWhileTheNamesAreReadWithTheCountAndAreWrittenOnceAtTheEnd)
{
    auto& p = runPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    // Stops the test here if the panel passed no read callback, since calling an empty function
    // would throw.
    ASSERT_TRUE (read);
    // Sets only the reading counts, the ones runRead shows; the model's counts stay at their
    // defaults.
    const auto readSoFar = [] (int n, int files) {
        AiTagger::Progress r;
        r.read = n;
        r.files = files;
        return r;
    };

    read (rowsOf (0, 300), readSoFar (300, 1000));
    EXPECT_EQ (p.statusText(), utf8 ("reading the folder\xe2\x80\xa6 300 of 1000"));
    EXPECT_EQ (p.selectedFolderNow(), pack.getFullPathName()) << "the folder's chip comes with the first rows";
    EXPECT_EQ (p.shownRowsNow().size(), 300u);
    // A count alone, while one long file is heard, keeps the table.
    read ({}, readSoFar (300, 1000));
    EXPECT_EQ (p.shownRowsNow().size(), 300u);
    read (rowsOf (300, 400), readSoFar (700, 1000));
    EXPECT_EQ (p.statusText(), utf8 ("reading the folder\xe2\x80\xa6 700 of 1000"));
    EXPECT_EQ (p.shownRowsNow().size(), 700u);
    EXPECT_FALSE (tagsWritten()) << "tags.csv waits for every name";
    ASSERT_EQ (library.folders.size(), 1u);

    // The names bring all 1000 rows, including the 700 already merged, and list the folder a
    // second time. The library must still hold each row and the folder once.
    names (rowsOf (0, 1000), progressOf (0, 0, 0, 0, 0));
    EXPECT_EQ (library.size(), 1000u);
    EXPECT_EQ (p.shownRowsNow().size(), 1000u);
    EXPECT_TRUE (tagsWritten());
    EXPECT_EQ (library.folders.size(), 1u);
}

// A start on a locked tab may only bring up the unlock request. The fake tagger would count a
// start, so zero proves that the check comes before it.
TEST_F (PanelRunTest, ALockedTabAsksToUnlockAndStartsNothing)
{
    int asked = 0;
    // Stands in for the system's unlock prompt and never calls the answer it is given, so the
    // panel stays locked.
    kobu::ui::localauth::setForTests ([&] (const juce::String&, std::function<void (bool)>) { ++asked; });
    auto& p = make();
    p.setTaggerForTests ([this] (const juce::File&, bool, AiTagger::RowsFn, AiTagger::RowsFn, AiTagger::ProgressFn,
                                 AiTagger::DoneFn, AiTagger::RowsFn) { return ++starts > 0; },
                         {});
    const auto dir = folder.getChildFile ("Pack");
    dir.createDirectory();
    p.analyzeFolder (dir.getFullPathName(), false);
    EXPECT_EQ (starts, 0);
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (p.runGoingNow());
}

// Checks that a write failing early in the run is still told at its end, after the normal report.
TEST_F (PanelRunTest, AFailedWriteOfTagsCsvEndsTheReport)
{
    // The library's folder is a file: nothing it writes can land.
    const auto blocked = folder.getChildFile ("blocked");
    blocked.replaceWithText ("x");
    // Replaced before the run starts, so every write of the run fails, beginning with the one in
    // runNames.
    library = kobu::ui::TagLibrary (blocked.getFullPathName().toStdString(), {});
    auto& p = runPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    names (rowsOf (0, 2), progressOf (0, 2, 0, 0, 1));
    // A run without a key is amber by itself; the failed write keeps its text, adds to it and
    // turns it red.
    auto result = resultOf (0, false, 0, 0);
    result.rows = rowsOf (0, 2);
    done (result);
    EXPECT_EQ (p.statusText(),
               utf8 ("2 tagged \xc2\xb7 no key: from the names and the sound alone \xc2\xb7 genre 0% \xc2\xb7 style 0% "
                     "\xc2\xb7 could not write tags.csv"));
    EXPECT_EQ (p.statusColourNow().getARGB(), theme::red.getARGB());
    EXPECT_EQ (library.size(), 2u) << "the rows stay for the next write";
}

// The message is made to hold the key in its first line, the only line that reaches the status
// line and the log, so cutting at the line break cannot hide it.
TEST_F (PanelRunTest, AKeyInTheMessageIsNeverShownOrLogged)
{
    vault["openai"] = kobu::test::kOpenAiKey;
    auto& p = runPanel();
    // The run has to start with the key already in the vault, because startRun notes the key that
    // runFinished will look for.
    p.analyzeFolder (pack.getFullPathName(), false);
    auto result = resultOf (3, true, 3, 0);
    // A refusal without answers shows the service's own message, which makes it the case where an
    // echoed key would appear.
    result.refused = true;
    result.failed = 1;
    result.message = "OpenAI said: the key " + kobu::test::kOpenAiKey + " is wrong\nHTTP 401";
    done (result);
    // The beginning of the key stays readable, so the message still makes sense, but the whole key
    // must not appear.
    EXPECT_TRUE (p.statusText().startsWith ("OpenAI said: the key sk-p")) << p.statusText();
    EXPECT_FALSE (p.statusText().contains (kobu::test::kOpenAiKey));
    EXPECT_FALSE (kobu::readDiagnostics().contains (kobu::test::kOpenAiKey));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("OpenAI said: the key sk-p"));
}

// Destroys the panel in the middle of a run and then calls all but the read callback. Each holds a
// SafePointer that is null by then, so the calls do nothing.
TEST_F (PanelRunTest, LateReportsFindNoPanel)
{
    auto& p = runPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    // From here on p refers to a destroyed panel and must not be used; the library belongs to the
    // fixture and can still be checked.
    panel.reset();
    EXPECT_EQ (cancels, 1) << "the panel cancels its run as it goes";
    names (rowsOf (0, 2), progressOf (0, 2, 0, 0, 1));
    batch (rowsOf (0, 2), progressOf (2, 2, 0, 1, 1));
    progress (progressOf (2, 2, 0, 1, 1));
    done (resultOf (2, true, 2, 2));
    EXPECT_EQ (library.size(), 0u);
}

// Deletes ai.json before each step, so the file exists afterwards only if that step wrote it.
TEST_F (PanelRunTest, TheAvoidRepeatsSwitchFlipsItsTextAndWritesAiJson)
{
    auto& p = runPanel();
    const auto json = kobu::ai::aiJsonPath();
    json.deleteFile();
    p.setAvoidRepeats (false);
    EXPECT_FALSE (json.existsAsFile()) << "the state it shows: nothing written";
    // Differs from the state shown, so this one goes through the button's click, which flips the
    // setting and writes it.
    p.setAvoidRepeats (true);
    EXPECT_TRUE (p.aiSettings().avoidRepeats);
    EXPECT_TRUE (kobu::ai::AiSettings().avoidRepeats) << "read back from ai.json";
    json.deleteFile();
    p.setAvoidRepeats (true);
    EXPECT_FALSE (json.existsAsFile());
    // Pressing the pill itself flips the setting whatever it was, unlike setAvoidRepeats, which
    // first compares.
    p.avoidRepeatsPill().onClick();
    EXPECT_FALSE (p.aiSettings().avoidRepeats);
    EXPECT_TRUE (json.existsAsFile());
}

// Draws the page with an empty library and then with one row, and looks for the colour of the
// count rather than its text.
TEST_F (PanelRunTest, TheSamplesPageCountsTheLibrary)
{
    auto& p = runPanel();
    p.samplesPage().resized();
    // The status line's strip: top at 600 - 14 - 22 = 564 and 22 high. The checks look from x =
    // 700 on, inside the 220 pixels kept for the count, so the status text cannot disturb them.
    const auto line = juce::Rectangle<int> (0, 600 - 14 - 22, 900, 22);
    auto shot = kobu::test::snapshot (p.samplesPage());
    EXPECT_GT (kobu::test::countInk (shot, line.withLeft (700), theme::amber), 10) << "no samples indexed";
    library.put (rowsOf (0, 1));
    p.repaintPages();
    shot = kobu::test::snapshot (p.samplesPage());
    EXPECT_GT (kobu::test::countInk (shot, line.withLeft (700), theme::mint), 10) << "1 samples indexed";
    // The amber must be gone as well: the new count replaces the old line instead of being drawn
    // over it.
    EXPECT_EQ (kobu::test::countColour (shot, line.withLeft (700), theme::amber), 0);
}

/** The real tagger behind the panel, against the loopback fake service. */
class PanelServiceTest : public AiPanelTest
{
protected:
    // The server starts first because the services' base addresses are pointed at its URL, and
    // both must stand before a test starts a run. The no_proxy setting keeps a proxy configured on
    // the machine from catching the loopback requests.
    void SetUp() override
    {
        AiPanelTest::SetUp();
        setenv ("no_proxy", "*", 1);
        server = std::make_unique<kobu::test::LoopbackHttpServer> ([this] (const kobu::test::HttpRequest&) {
            // The handler runs outside the test's own thread, while the test changes the reply
            // between runs.
            std::lock_guard<std::mutex> hold (lock);
            return reply;
        });
        bases = std::make_unique<kobu::ai::fake::ScopedServiceBases> (server->baseUrl());
    }
    // The panel goes first, so that its tagger is finished before the addresses are restored and
    // the server it may still be calling is stopped.
    void TearDown() override
    {
        panel.reset();
        bases.reset();
        server.reset();
        AiPanelTest::TearDown();
    }
    // Guards reply; hold it for every change made while the server is running.
    std::mutex lock;
    kobu::test::HttpReply reply;
    std::unique_ptr<kobu::test::LoopbackHttpServer> server;
    std::unique_ptr<kobu::ai::fake::ScopedServiceBases> bases;
};

TEST_F (PanelServiceTest, ARealRunTagsTheFolderAndACancelEndsASlowCall)
{
    vault["openai"] = kobu::test::kOpenAiKey;
    const auto pack = folder.getChildFile ("Pack");
    pack.createDirectory();
    // The files hold no real audio, yet the run still tags both.
    pack.getChildFile ("Kick 01.wav").replaceWithText ("x");
    pack.getChildFile ("Pad Loop.wav").replaceWithText ("x");
    reply = { 200, {}, kobu::ai::fake::successBody (kobu::ai::Provider::OpenAI,
                                                    "{\"1\":{\"g\":\"house\",\"s\":[\"warm\"]},\"2\":{\"g\":\"techno\"}}") };
    auto& p = unlockedPanel();
    p.analyzeFolder (pack.getFullPathName(), false);
    // Reports arrive as posted messages, so the test has to keep the message loop going until the
    // result ends the run.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! p.runGoingNow(); }));
    // Both files went out in a single request, and its one body answers them as "1" and "2".
    EXPECT_EQ (server->requestCount(), 1);
    EXPECT_TRUE (p.statusText().startsWith (utf8 ("PACK ANALYZED SUCCESSFULLY \xc2\xb7 2 tagged in "))) << p.statusText();
    EXPECT_EQ (library.size(), 2u);
    EXPECT_EQ (library.rows()[0].asked, 2);

    {
        std::lock_guard<std::mutex> hold (lock);
        reply = {};
        reply.silent = true;
    }
    // Sends again on purpose: both rows already have the model's answer, and without it there
    // would be nothing to send and no call to cancel.
    p.analyzeFolder (pack.getFullPathName(), true);
    // Waits until the second request has reached the server, so the cancel meets a call that is
    // truly under way and not a run still reading its folder.
    ASSERT_TRUE (server->waitForRequests (2, 10000));
    // The server never answers and the request's own time-out is minutes
    // away: only the cancel can end the run.
    p.cancelPill().onClick();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! p.runGoingNow(); }));
    EXPECT_TRUE (p.statusText().contains ("cancelled at ")) << p.statusText();
    EXPECT_TRUE (server->waitForClientsGone (1, 20000)) << "the held call left";
}
} // namespace
