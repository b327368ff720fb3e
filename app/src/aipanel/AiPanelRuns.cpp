// Tagging runs from the AI tab: ANALYZE and CANCEL, the rows a run hands back
// merged into the library as they come, its progress line and the report it
// leaves on the status line; and the samples page's own texts (repeats,
// status, hearing, how many samples the library holds).

#include "AiPanel.h"

#include "ai/AiClient.h"
#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/TagLibrary.h"

namespace kobu::ui
{
namespace
{
/** The text up to its first line break, trimmed. */
juce::String firstLine (const juce::String& text)
{
    // Cuts at \n first and then at \r, so "a\r\nb" gives "a" with no stray \r; text without a
    // break comes back whole, only trimmed.
    return text.upToFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\r", false, false).trim();
}

// Rounds to the nearest whole percent in integer arithmetic by adding half the divisor first: 2 of
// 3 gives (1 + 200) / 3 = 67, and 1 of 3 gives (1 + 100) / 3 = 33. The product is formed as long
// long so that a large count times 100 cannot overflow an int.
juce::String percentOf (int part, int whole)
{
    // A run without rows has no share to speak of, and the division below must not see a zero.
    if (whole <= 0)
        return "0%";
    return juce::String ((whole / 2 + 100 * (long long) part) / whole) + "%";
}

/** Three batches failing one after the other end a run. */
constexpr int kFailuresInARow = 3;
} // namespace

juce::String AiPanel::runProgressText (const AiTagger::Progress& p)
{
    juce::String text = "model: " + juce::String (p.answered) + " of " + juce::String (p.toSend);
    if (p.kept > 0)
        text << " (" << p.kept << " already answered, kept)";
    text << dotSeparator() << p.inFlight << " in flight";
    // An estimate needs a finished batch to measure by, a batch still to come and some elapsed
    // time; with batches finished but one of the others lacking, the line ends after the in-flight
    // count.
    if (p.batchesDone > 0 && p.batchesDone < p.batches && p.seconds > 0)
    {
        // The average time of a finished batch times the batches left: 2 of 10 done in 30 s gives
        // 8 * 30 / 2 = 120 s. The double operand keeps the division from truncating.
        const double t = (p.batches - p.batchesDone) * p.seconds / p.batchesDone;
        // Minutes start at 90 s, which rounds to 2, so "1 min left" never appears; 89 s still
        // reads as seconds.
        text << dotSeparator() << "~" << (t < 90 ? juce::String ((int) (t + 0.5)) + " s left" : juce::String ((int) (t / 60 + 0.5)) + " min left");
    }
    else if (p.batches > 0 && p.batchesDone == 0)
        text << dotSeparator() << "first batch out";
    return text;
}

// Picks the report by the first case that fits: no key, nothing sent, refused before any answer,
// an incomplete run, a complete one. The order matters, since a run without a key or with nothing
// sent also has answered == 0 and would otherwise be reported as incomplete.
AiPanel::StatusLine AiPanel::runReport (const AiTagger::Result& r)
{
    const int n = (int) r.rows.size();
    const juce::String tagged = juce::String (n) + " tagged";
    int genres = 0, styles = 0;
    for (const auto& row : r.rows)
    {
        // A genre that is present but empty counts as none. Genre and style are counted
        // separately, so one row can add to both shares.
        genres += row.genre.value && ! row.genre.value->empty() ? 1 : 0;
        styles += row.styleWords().empty() ? 0 : 1;
    }
    // The shares are taken over every row of the run, not just the rows the model answered.
    const auto shares = dotSeparator() + "genre " + percentOf (genres, n) + dotSeparator() + "style " + percentOf (styles, n);
    // Without a model the names still give many rows a genre and a style: say how many.
    if (! r.hadKey)
        return { tagged + dotSeparator() + "no key: from the names and the sound alone" + shares, theme::amber };
    if (r.sent == 0)
        return { tagged + dotSeparator() + "every row already has the model's word" + dotSeparator()
                     + "hold Alt and press ANALYZE to send them again",
                 theme::mint };
    // Only the first line fits the status line; a message can carry more below it, such as the
    // HTTP status.
    const auto line = firstLine (r.message);
    if (r.refused && r.answered == 0)
        return { line, theme::red };
    // Zero answers is enough to land here even when nothing is marked failed, so such a run is
    // never reported as a success.
    if (r.failed > 0 || r.cancelled || r.gaveUp || r.answered == 0)
    {
        auto text = "answered " + juce::String (r.answered) + " of " + juce::String (r.sent) + " by the model";
        if (r.failed > 0)
            text << dotSeparator() << r.failed << (r.failed == 1 ? " batch failed: " : " batches failed: ") << line;
        if (r.cancelled)
            text << dotSeparator() << "cancelled at " << r.stoppedAt << dotSeparator() << "press ANALYZE to continue with the rest";
        else if (r.gaveUp)
            text << dotSeparator() << "gave up at " << r.stoppedAt << " after " << kFailuresInARow << " failures in a row";
        // Some answers make it amber and none make it red, so a run cancelled before its first
        // answer is red as well.
        return { text, r.answered > 0 ? theme::amber : theme::red };
    }
    // Seconds are rounded to the nearest: 12.5 becomes 13.
    auto text = "PACK ANALYZED SUCCESSFULLY" + dotSeparator() + juce::String (n) + " tagged in "
              + juce::String ((int) (r.seconds + 0.5)) + " s" + shares;
    if (r.answered < r.sent)
        text << dotSeparator() << (r.sent - r.answered) << " needed nothing";
    if (r.kept > 0)
        text << dotSeparator() << r.kept << " kept from before";
    return { text, theme::mint };
}

// Checks the path before taking it over, so a bad one leaves the folder chosen earlier in place.
void AiPanel::analyzeFolder (const juce::String& path, bool resend)
{
    if (! isFolderHere (path))
    {
        setStatus ("not a folder: " + path, theme::red, false);
        return;
    }
    folder = path;
    showRunState();
    startRun (resend);
}

// Starts a run on the current folder, or returns without one: quietly while a run is going or the
// folder is not there, and after asking for the unlock when the tab is locked. It checks the
// folder itself and so does not rely on analyzeFolder having done so.
void AiPanel::startRun (bool resend)
{
    if (runGoing || ! isFolderHere (folder))
        return;
    if (! unlocked)
    {
        requestUnlock();
        return;
    }
    if (keyShown)
        switchProvider();
    commitModel (Job::Tagging);
    commitModel (Job::Producing);
    // The counters start from zero for each run; batchCount decides when runBatch writes the tags,
    // so a leftover count would shift those writes.
    progressDone = progressTotal = batchCount = 0;
    runTagsFailed = false;
    runRowsShown = false;
    runMessage.clear();
    // The key is noted now because runFinished hides it in the final message, and the current
    // provider may be another one by then.
    runKey = settings.keyFor (settings.currentProvider());
    setStatus (utf8 ("reading the folder\xe2\x80\xa6"), theme::accent, false);

    // Every report is posted to the message thread; one that arrives after
    // the panel went finds nothing to tell.
    juce::Component::SafePointer<AiPanel> self (this);
    // A copy, because the folder member can change while the run goes on; late rows still list and
    // select the folder they belong to.
    const auto runFolder = folder;
    AiTagger::RowsFn names = [self, runFolder] (std::vector<kobu::library::SampleTags> rows, AiTagger::Progress p) {
        if (self != nullptr)
            self->runNames (std::move (rows), p, runFolder);
    };
    AiTagger::RowsFn read = [self, runFolder] (std::vector<kobu::library::SampleTags> rows, AiTagger::Progress p) {
        if (self != nullptr)
            self->runRead (std::move (rows), p, runFolder);
    };
    AiTagger::RowsFn batch = [self] (std::vector<kobu::library::SampleTags> rows, AiTagger::Progress p) {
        if (self != nullptr)
            self->runBatch (std::move (rows), p);
    };
    AiTagger::ProgressFn progress = [self] (AiTagger::Progress p) {
        if (self != nullptr)
            self->runProgress (p);
    };
    AiTagger::DoneFn done = [self] (AiTagger::Result r) {
        if (self != nullptr)
            self->runFinished (std::move (r));
    };
    const juce::File where (folder);
    // The read callback goes last, after done, although it is the second one built above. It has
    // the same type as names and batch, so swapping them would still compile.
    const bool started = startRunForTests
                             ? startRunForTests (where, resend, std::move (names), std::move (batch),
                                                 std::move (progress), std::move (done), std::move (read))
                             : tagger.start (where, settings, library.vocabulary, library, resend, std::move (names),
                                             std::move (batch), std::move (progress), std::move (done),
                                             std::move (read));
    // On a refusal runGoing stays false, so a later press can try again.
    if (! started)
    {
        setStatus ("a run is already going", theme::amber, false);
        return;
    }
    runGoing = true;
    showRunState();
}

// Only asks the run to stop. runGoing stays true until runFinished gets the result, which keeps
// startRun from beginning another run in between.
void AiPanel::cancelRun()
{
    if (cancelRunForTests)
        cancelRunForTests();
    else
        tagger.cancel();
}

// One failed write marks the whole run: a later write that succeeds does not clear the flag, only
// the next startRun does. runFinished adds the failure to its report.
void AiPanel::saveRunTags()
{
    if (! library.saveTags())
        runTagsFailed = true;
}

// Merges the rows found while the folder is still being read, so the table fills early. Nothing is
// written here: the first write waits for runNames. An empty batch of rows only moves the count on
// the status line.
void AiPanel::runRead (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& p,
                       const juce::String& runFolder)
{
    if (! rows.empty())
    {
        library.put (std::move (rows));
        // The first rows bring the folder's chip, so the table shows them as they come.
        if (! runRowsShown)
        {
            // Listing the folder and selecting its chip happen once per run here; later rows just
            // reload the table.
            runRowsShown = true;
            library.addFolder (runFolder.toStdString());
            rebuildChips();
            selectFolder (runFolder);
        }
        else
            reloadRows();
    }
    setStatus (utf8 ("reading the folder\xe2\x80\xa6 ") + juce::String (p.read) + " of " + juce::String (p.files),
               theme::accent, false);
}

// Takes the full set of rows once every name is read, writes them and selects the folder. With
// runRead before it, this is the second addFolder for the same folder in the run.
void AiPanel::runNames (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& p,
                        const juce::String& runFolder)
{
    library.put (std::move (rows));
    saveRunTags();
    library.addFolder (runFolder.toStdString());
    rebuildChips();
    selectFolder (runFolder);
    progressDone = p.answered;
    progressTotal = p.toSend;
    // With nothing to send, the line about reading the folder stays until runFinished replaces it.
    if (p.toSend > 0)
        setStatus (runProgressText (p), theme::accent, false);
}

void AiPanel::runBatch (std::vector<kobu::library::SampleTags> rows, const AiTagger::Progress& p)
{
    library.put (std::move (rows));
    // Writes after batches 4, 8, 12 and so on, to avoid rewriting the table for each one. Up to
    // three batches wait in memory, and runFinished writes whatever is left.
    if (++batchCount % 4 == 0)
        saveRunTags();
    progressDone = p.answered;
    progressTotal = p.toSend;
    reloadRows();
    setStatus (runProgressText (p), theme::accent, false);
}

// A count without rows, so the table is left alone.
void AiPanel::runProgress (const AiTagger::Progress& p)
{
    progressDone = p.answered;
    progressTotal = p.toSend;
    setStatus (runProgressText (p), theme::accent, false);
}

void AiPanel::runFinished (AiTagger::Result result)
{
    // A service may echo what it was sent: the key never reaches the status
    // line or the log.
    result.message = kobu::ai::hideKey (result.message, runKey);
    // Built before the rows are moved into the library below, because the report counts them and
    // their genres and styles.
    auto report = runReport (result);
    // Without an answer from the model the rows are the names' rows, already
    // merged: merging them again would only write the same table once more.
    if (result.answered > 0)
        library.put (std::move (result.rows));
    // Comes before the check of runTagsFailed, so a failure of this last write is reported too.
    saveRunTags();
    reloadRows();
    if (runTagsFailed)
        report = { report.text + dotSeparator() + TagLibrary::kTagsNotWritten, theme::red };
    kobu::diagLog ("ai panel: run finished" + dotSeparator() + report.text);
    // Cleared before showRunState and onRunFinished, so both find the run over and the listener
    // may start new work. The report is kept in runMessage and runColour for showRunState to use.
    runGoing = false;
    runMessage = report.text;
    runColour = report.colour;
    showRunState();
    if (onRunFinished)
        onRunFinished();
}

// The button's click flips the setting, so it is pressed only when the state differs; asking for
// the state already shown writes nothing.
void AiPanel::setAvoidRepeats (bool on)
{
    if (avoidRepeatsButton != nullptr && avoidRepeatsButton->isActive() != on && avoidRepeatsButton->onClick)
        avoidRepeatsButton->onClick();
}

// Empty while the bar is shown, without a source of progress, or once nothing is left to hear.
// With 3 of 10 done it reads "HEARING 3 / 10".
juce::String AiPanel::hearingText() const
{
    if (barShown() || ! hearingProgress)
        return {};
    const auto [done, total] = hearingProgress();
    if (total <= 0 || done >= total)
        return {};
    return "HEARING " + juce::String (done) + " / " + juce::String (total);
}

void AiPanel::paintSamplesPage (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setColour (theme::textDim);
    g.setFont (theme::mono (kTextHeight, juce::Font::bold));
    g.drawText ("REPEATS", repeatsLabel, juce::Justification::centredLeft, true);
    g.drawText ("LIBRARY", libraryLabel, juce::Justification::centredLeft, true);
    for (const auto& [label, band] : { std::pair { "INSTRUMENT", 0 }, { "GENRE", 1 }, { "STYLE", 2 } })
        g.drawText (label, bands[(size_t) band].labelArea, juce::Justification::centredLeft, true);

    g.setColour (theme::text);
    g.setFont (theme::mono (kTextHeight));
    g.drawText (repeatsLine (settings.avoidRepeats, (int) library.served.size()), repeatsArea,
                juce::Justification::centredLeft, true);

    g.setFont (theme::mono (kTextHeight));
    // Keeps 220 pixels at the right for the sample count drawn last; the min stops a narrower page
    // from giving a negative width.
    const auto statusRect = pageLine.withTrimmedRight (std::min (pageLine.getWidth(), 220));
    // A status meant for the AI tab alone is not repeated on this page.
    if (! statusAiTabOnly)
    {
        g.setColour (theme::adapt (statusColour));
        g.drawText (status, statusRect, juce::Justification::centredLeft, true);
    }
    if (const auto hearing = hearingText(); hearing.isNotEmpty())
    {
        g.setColour (theme::text);
        g.drawText (hearing, statusRect, juce::Justification::centredRight, true);
    }
    const auto indexed = indexedLine (library.size());
    g.setColour (indexed.colour);
    g.drawText (indexed.text, pageLine, juce::Justification::centredRight, true);
}

// The remembered count is shown in both states, so switching repeats off does not hide it.
juce::String AiPanel::repeatsLine (bool avoidRepeats, int remembered)
{
    return (avoidRepeats ? utf8 ("the last samples a build served rank lower \xe2\x80\x94 remembering ")
                         : utf8 ("off: every build ranks the same way \xe2\x80\x94 remembering "))
         + juce::String (remembered);
}

AiPanel::StatusLine AiPanel::indexedLine (std::size_t rows)
{
    if (rows == 0)
        return { "no samples indexed", theme::amber };
    return { juce::String ((juce::int64) rows) + " samples indexed", theme::mint };
}
} // namespace kobu::ui
