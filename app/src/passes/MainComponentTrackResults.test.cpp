/*
 * Checks what MainComponent does with the track pass's answers, in two halves. The first builds
 * results and counts by hand, passes them straight to takeTrackResult and takeTrackCounts, and
 * reads back the result map, the library rows and the diagnostics log since a mark. The second
 * runs the real pass and its worker threads over generated files with fake analysis, and runs the
 * message loop until the answers land. The KOBU_TRACK_PASS variable outlives a test, so tests that
 * change it set it back to off, and those that install fake analysers take them out again.
 */
#include "shell/MainComponentTesting.h"
#include "browser/TracksPanel.h"

#include "aipanel/AiPanel.h"
#include "passes/TrackPassSeams.h"
#include "settings/SettingsWindow.h"
#include "passes/TrackPassTesting.h"

#include "kobu/AppData.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using Result = kobu::ui::TrackPass::Result;

/** The log since the mark, read as UTF-8. */
juce::String logSince (int start) { return kobu::readDiagnostics ().substring (start); }

class TrackResultsTest : public kobu::test::MainComponentFixture
{
protected:
    // A position in the log, counted in characters. What stands after it was written since the
    // test began or since restartLog.
    int mark = kobu::readDiagnostics ().length ();

    void restartLog () { mark = kobu::readDiagnostics ().length (); }
    bool logged (const char* text) const { return logSince (mark).contains (text); }

    // A song analysed just now. Its 200 s and its confidence of 0.9 are above the limits of 60 s
    // and 0.75, so it changes a row that knows nothing. The key stays empty, so no grid edit is
    // looked up unless a test sets one.
    static Result track (const std::string& path, double bpm = 120.0)
    {
        Result r;
        r.path = path;
        r.isTrack = true;
        r.seconds = 200.0;
        r.hasBpm = true;
        r.bpm = bpm;
        r.tempoConfidence = 0.9;
        r.firstDownbeatSec = 0.5;
        r.cueCount = 4;
        r.analysed = true;
        r.analysisSeconds = 1.25;
        return r;
    }
    void putRow (SampleTags row)
    {
        main->getLibrary().put (std::vector<SampleTags> { std::move (row) });
    }
    // The row must have been put before: find gives null for an unknown path, and nothing checks
    // for that here.
    const SampleTags& rowOf (const std::string& path) { return *main->getLibrary ().find (path); }
    /** Puts n rows that know nothing yet; returns them. */
    std::vector<SampleTags> putRows (int n)
    {
        std::vector<SampleTags> rows;
        for (int i = 0; i < n; ++i)
        {
            // With nothing but a path, a row takes both the length and the tempo of the first
            // result for it.
            SampleTags row;
            row.path = "/music/s" + std::to_string (i) + ".wav";
            rows.push_back (row);
        }
        main->getLibrary().put (rows);
        return rows;
    }
};

TEST_F (TrackResultsTest, TheBackgroundFeedingIsDecidedOnceAfterFourSecondsByItsSwitch)
{
    // A null value stands for the variable being unset. The last two cases show that "0" and "no"
    // do not mean off.
    struct Case
    {
        const char* value;
        bool on;
    } cases[] { { nullptr, true }, { "OFF", false }, { "off", false }, { "0", true }, { "no", true } };
    for (const auto& c : cases)
    {
        if (c.value != nullptr)
            setenv ("KOBU_TRACK_PASS", c.value, 1);
        else
            unsetenv ("KOBU_TRACK_PASS");
        // The decision is made once per component, so every case needs a new one, made after the
        // variable is set.
        MainComponent m (rig);
        // 95 calls are one short of kTrackPassDelaySteps, and the call after the loop is the 96th,
        // which decides.
        for (int i = 0; i < 95; ++i)
            m.passes().pollTrackPass ();
        EXPECT_FALSE (m.passes().trackPassIsDecided ()) << (c.value ? c.value : "-");
        m.passes().pollTrackPass ();
        EXPECT_TRUE (m.passes().trackPassIsDecided ()) << (c.value ? c.value : "-");
        EXPECT_EQ (m.passes().trackPassIsOn (), c.on) << (c.value ? c.value : "-");
        // Never decided again.
        setenv ("KOBU_TRACK_PASS", c.on ? "off" : "on", 1);
        // The variable now says the opposite, and 200 calls are more than a second delay of 96, so
        // a second decision would show here.
        for (int i = 0; i < 200; ++i)
            m.passes().pollTrackPass ();
        EXPECT_EQ (m.passes().trackPassIsOn (), c.on) << (c.value ? c.value : "-");
    }
    setenv ("KOBU_TRACK_PASS", "off", 1);
    // The mark dates from before the loop, so the lines of the components that switched on are all
    // in view. Their libraries have no folders, hence the 0.
    EXPECT_TRUE (logged ("tracks: reading 0 library folders for songs \xc2\xb7 "));
    EXPECT_TRUE (logged (" files indexed"));
}

TEST_F (TrackResultsTest, EachResultIsKeptAndLoggedByWhatItFound)
{
    auto noBeat = track ("/music/ambient.wav");
    noBeat.hasBpm = false;
    auto broken = track ("/music/broken.wav");
    broken.analysed = false;
    broken.notAnalysed = true;
    // 300 s is within kMaxSeconds, so the logged reason is the decoding. The mix below has 1230 s,
    // which is above it and reads as 20.5 min.
    broken.seconds = 300.0;
    auto mix = broken;
    mix.path = "/music/mix.wav";
    mix.seconds = 1230.0;
    auto kept = track ("/music/kept.wav");
    // Neither analysed nor notAnalysed is set, so takeTrackResult passes by both log branches.
    kept.analysed = false;
    kept.kept = true;
    struct Case
    {
        Result r;
        const char* line;
    } cases[] {
        { track ("/music/song.wav"),
            "track: song.wav \xc2\xb7 120.00 BPM \xc2\xb7 the 1 at 0.500 s \xc2\xb7 4 cues \xc2\xb7 analysed "
            "in 1.25 s" },
        { noBeat, "track: ambient.wav \xc2\xb7 no beat found \xc2\xb7 analysed in 1.25 s" },
        { broken, "track: broken.wav \xc2\xb7 not analysed (could not decode)" },
        { mix, "track: mix.wav \xc2\xb7 not analysed (20.5 min, a mix)" },
        { kept, nullptr },
    };
    for (const auto& c : cases)
    {
        restartLog ();
        main->passes().takeTrackResult (c.r);
        // Results that could not be analysed are stored as well.
        EXPECT_EQ (main->passes().trackResults ().count (c.r.path), 1u) << c.r.path;
        if (c.line != nullptr)
            EXPECT_TRUE (logged (c.line)) << c.r.path << "\n" << logSince (mark);
        else
            EXPECT_FALSE (logged ("track: kept.wav")) << "a stored analysis reused logs nothing";
    }
}

TEST_F (TrackResultsTest, AForcedResultNamesEveryStripThatHoldsTheSongInOrder)
{
    const auto sample = []
    {
        // Two seconds of silence at 8000 Hz. The strip is matched by its path alone, and the
        // result brings its own length.
        std::vector<float> frames (16000, 0.0f);
        return std::make_shared<const kobu::SampleData> ("s", "/music/song.wav", frames, frames, 8000.0f);
    };
    // The higher strip is loaded first, so the order in the log can only come from the loop over
    // the strips. Indices count from 0 and the log from 1: 6 and 2 become strips 7 and 3.
    main->players().loadStrip (6, "/music/song.wav", false, sample ());
    main->players().loadStrip (2, "/music/song.wav", false, sample ());
    settle (50);
    restartLog ();
    auto r = track ("/music/song.wav");
    // Without analysed the song's own line is not logged. kept stays false, which makes the grid
    // "ready", and a playAs other than 0 adds the player's word.
    r.analysed = false;
    r.forced = true;
    r.playAs = 1;
    main->passes().takeTrackResult (r);
    const auto log = logSince (mark);
    const char* third = "track: strip 3 holds song.wav \xc2\xb7 a TRACK, its grid ready (120.00 BPM) "
                        "\xc2\xb7 the player's word";
    const char* seventh = "track: strip 7 holds song.wav \xc2\xb7 a TRACK, its grid ready (120.00 BPM) "
                          "\xc2\xb7 the player's word";
    ASSERT_TRUE (log.contains (third)) << log;
    ASSERT_TRUE (log.contains (seventh)) << log;
    EXPECT_LT (log.indexOf (third), log.indexOf (seventh));

    restartLog ();
    // Both strips still hold the song, so the missing lines are due to the forced flag alone.
    r.forced = false;
    main->passes().takeTrackResult (r);
    EXPECT_FALSE (logged ("track: strip "));
}

TEST_F (TrackResultsTest, AResultTeachesTheLibraryRowItsLengthWordAndTempo)
{
    // seconds, bpm and confidence go into the result, and the stored values into the row
    // beforehand. The names with a trailing underscore are the values expected afterwards, where
    // nullopt means that the row still knows nothing.
    struct Case
    {
        const char* label;
        double seconds;
        std::optional<float> storedSeconds;
        double bpm, confidence;
        kobu::library::TagValue<int> storedBpm;
        std::optional<float> seconds_;
        std::optional<int> bpm_;
        TagSource bpmSource;
    } cases[] {
        { "60 s is no song length", 60.0, std::nullopt, 120.0, 0.5, {}, std::nullopt, std::nullopt,
            TagSource::default_ },
        { "60.01 s is", 60.01, std::nullopt, 120.0, 0.5, {}, 60.01f, std::nullopt, TagSource::default_ },
        { "a length 0.004 s away stays", 90.0, 90.004f, 120.0, 0.5, {}, 90.004f, std::nullopt,
            TagSource::default_ },
        { "sure at 0.75", 90.0, 90.0f, 123.5, 0.75, {}, 90.0f, 124, TagSource::audio },
        { "not sure at 0.74", 90.0, 90.0f, 120.0, 0.74, {}, 90.0f, std::nullopt, TagSource::default_ },
        { "the user's tempo stays", 90.0, 90.0f, 128.0, 0.9, { 100, 0.2f, TagSource::user }, 90.0f, 100,
            TagSource::user },
        { "a named tempo held at 0.9 stays", 90.0, 90.0f, 128.0, 0.9, { 100, 0.9f, TagSource::filename },
            90.0f, 100, TagSource::filename },
        { "an audio 120 stays for 120.4", 90.0, 90.0f, 120.4, 0.9, { 120, 0.8f, TagSource::audio }, 90.0f,
            120, TagSource::audio },
        { "an audio 120 becomes 121 for 120.6", 90.0, 90.0f, 120.6, 0.9, { 120, 0.8f, TagSource::audio },
            90.0f, 121, TagSource::audio },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A path of its own for each case, so that no case starts from a row an earlier one has
        // taught.
        const std::string path = "/music/song-" + std::to_string (n++) + ".wav";
        SampleTags row;
        row.path = path;
        if (c.storedSeconds)
            row.seconds = { *c.storedSeconds, 1.0f, TagSource::audio };
        row.bpm = c.storedBpm;
        putRow (row);
        // lround rounds halves away from zero, so 123.5 is stored as 124. The confidence limit is
        // inclusive: 0.75 is enough and 0.74 is not.
        auto r = track (path, c.bpm);
        r.seconds = c.seconds;
        r.tempoConfidence = c.confidence;
        main->passes().takeTrackResult (r);
        // A single changed row is far from triggering a flush, so it is called for.
        main->passes().flushLibraryRows ();
        EXPECT_EQ (rowOf (path).seconds.value, c.seconds_) << c.label;
        EXPECT_EQ (rowOf (path).bpm.value, c.bpm_) << c.label;
        EXPECT_EQ (rowOf (path).bpm.source, c.bpmSource) << c.label;
    }

    SampleTags word;
    word.path = "/music/word.wav";
    putRow (word);
    auto r = track (word.path);
    // A playAs other than 0 is the user's word, so the row takes it with the user as its source
    // whatever the analysis found.
    r.playAs = 2;
    main->passes().takeTrackResult (r);
    main->passes().flushLibraryRows ();
    EXPECT_EQ (rowOf (word.path).playAs.value, 2);
    EXPECT_EQ (rowOf (word.path).playAs.source, TagSource::user);
}

TEST_F (TrackResultsTest, ChangedRowsAreStoredTwentyFiveAtATime)
{
    const auto rows = putRows (25);
    // 24 waiting rows are not more than kTrackRowsPerFlush, so the library still shows the old
    // row. The next result makes it 25 and stores them together.
    for (int i = 0; i < 24; ++i)
        main->passes().takeTrackResult (track (rows[(size_t)i].path));
    EXPECT_FALSE (rowOf (rows[0].path).bpm.value) << "waiting, not stored";
    main->passes().takeTrackResult (track (rows[24].path));
    EXPECT_EQ (rowOf (rows[0].path).bpm.value, 120);
    EXPECT_TRUE (logged ("tracks: 25 library rows took a length, the player's word or a measured BPM"));
}

TEST_F (TrackResultsTest, TheSamplesTableShowsATempoTheTracksGaveItsRows)
{
    const auto rows = putRows (25);
    // The page is opened before any result arrives, so the tempos can only show if the flush
    // refreshes a table that is already there.
    main->openSettingsPage (kobu::ui::SettingsWindow::Samples);
    auto& table = *main->getSettingsWindow()->aiPanel;
    // Exactly 25 results, so the last one triggers the flush and the test calls none itself.
    for (const auto& r : rows)
        main->passes().takeTrackResult (track (r.path));
    const auto& shown = table.shownRowsNow();
    ASSERT_EQ (shown.size(), rows.size());
    for (const auto& row : shown)
        EXPECT_EQ (row.bpm.value, 120) << row.path;
}

// The name tags.csv is written through is taken by a folder: the 25th changed
// row logs the failure, not the stored line; tags.csv keeps its bytes; the
// next flush after the way is clear stores every row.
TEST_F (TrackResultsTest, AFailedFlushSaysSoAndTheRowsGoOutWithTheNextOne)
{
    // 25 rows for the flush that fails and one more for the flush after it.
    const auto rows = putRows (26);
    // Writes a first tags.csv, so that there are old bytes to compare with after the failure.
    ASSERT_TRUE (main->getLibrary().saveTags ());
    const juce::File tags (juce::String::fromUTF8 (main->getLibrary ().tagsFile ().c_str ()));
    juce::MemoryBlock before;
    ASSERT_TRUE (tags.loadFileAsData (before));
    const auto blocker = tags.getSiblingFile ("tags.csv.writing");
    ASSERT_TRUE (blocker.createDirectory ());

    restartLog ();
    for (int i = 0; i < 25; ++i)
        main->passes().takeTrackResult (track (rows[(size_t)i].path));
    EXPECT_TRUE (logged ("tracks: could not write tags.csv"));
    EXPECT_FALSE (logged ("library rows took a length"));
    juce::MemoryBlock after;
    ASSERT_TRUE (tags.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "tags.csv keeps its old bytes";
    // The flush changes the library in memory even when the file cannot be written, so the rows
    // are not lost.
    EXPECT_EQ (rowOf (rows[0].path).bpm.value, 120) << "put into the library all the same";

    ASSERT_TRUE (blocker.deleteRecursively ());
    restartLog ();
    main->passes().takeTrackResult (track (rows[25].path));
    main->passes().flushLibraryRows ();
    // The count is 1 because the other 25 left the waiting list at the failed flush. They reach
    // the file all the same, since saving writes the rows the library holds and not just the new
    // one.
    EXPECT_TRUE (logged ("tracks: 1 library rows took a length, the player's word or a measured BPM"));
    // A second library loaded from the folder shows what is in the file, not what the component
    // has in memory.
    kobu::ui::TagLibrary again (tags.getParentDirectory ().getFullPathName ().toStdString (), "");
    again.load ();
    for (const auto& r : rows)
    {
        ASSERT_NE (again.find (r.path), nullptr) << r.path;
        EXPECT_EQ (again.find (r.path)->bpm.value, 120) << r.path << " went out with the next save";
    }
}

/** A host that keeps the audio inputs to itself until told otherwise. */
class InputsRig : public kobu::test::QuietRig
{
public:
    bool hostOwnsInputs () const override { return owned; }
    // True from the start, so the component is made while the host has the inputs. The test clears
    // it to let go.
    bool owned = true;
};

TEST_F (TrackResultsTest, WhileTheHostOwnsTheInputsThePassWaitsAndStartsOnceItLetsGo)
{
    unsetenv ("KOBU_TRACK_PASS");
    InputsRig host;
    MainComponent m (host);
    restartLog ();
    // 300 calls are well past the delay of 96, so the host's hold on the inputs is what keeps the
    // decision open.
    for (int i = 0; i < 300; ++i)
        m.passes().pollTrackPass ();
    EXPECT_FALSE (m.passes().trackPassIsDecided ());
    EXPECT_FALSE (m.passes().trackPassIsOn ());
    EXPECT_FALSE (logged ("tracks: reading"));
    // force overrides the check for folders already queued, not the switch: queueTrackFolder
    // returns first while the pass is not on.
    m.passes().queueTrackFolder (folder, true);
    EXPECT_FALSE (logged ("tracks: reading")) << "nothing is fed while the pass is off";

    host.owned = false;
    // One call is enough, because the ticks were counted during the wait and the limit was passed
    // long ago.
    m.passes().pollTrackPass ();
    EXPECT_TRUE (m.passes().trackPassIsDecided ());
    EXPECT_TRUE (m.passes().trackPassIsOn ());
    EXPECT_TRUE (logged ("tracks: reading "));
    setenv ("KOBU_TRACK_PASS", "off", 1);
}

TEST_F (TrackResultsTest, AnAnswerToAnOlderGridEditKeepsTheStoredGrid)
{
    // Ties the results to the grid edit below. With an empty key the two would never be compared.
    const std::string key = "00000000000000aa-100";
    // A reference to the component's own entry, so the two assignments below are the musician's
    // edit as takeTrackResult will find it.
    auto& user = main->decks().trackUserFor (key);
    user.bpm = 125.0;
    user.firstDownbeatSec = 0.25;

    // Its user part carries no grid and so differs from the edit, but no earlier result exists for
    // this path to take a grid from.
    auto fresh = track ("/music/fresh.wav", 99.0);
    fresh.key = key;
    main->passes().takeTrackResult (fresh);
    EXPECT_EQ (main->passes().trackResults ().at (fresh.path).bpm, 99.0) << "nothing stored: taken whole";

    auto stored = track ("/music/song.wav", 125.0);
    stored.key = key;
    // Carries the same edit as the component's entry, so the grids agree and the result is stored
    // whole.
    stored.user = user;
    main->passes().takeTrackResult (stored);
    // Its user part is left unset, and unset against 125.0 counts as a different edit.
    auto older = track ("/music/song.wav", 110.0);
    older.key = key;
    older.seconds = 222.0;
    restartLog ();
    main->passes().takeTrackResult (older);
    const auto& kept = main->passes().trackResults ().at (older.path);
    EXPECT_EQ (kept.bpm, 125.0);
    EXPECT_EQ (kept.seconds, 222.0);
    EXPECT_TRUE (logged ("track: an answer for an older GRID edit, its grid not taken"));
    // The early return comes before the song's own log line, so that line must be missing.
    EXPECT_FALSE (logged ("track: song.wav"));
}

TEST_F (TrackResultsTest, TheTotalsAreLoggedWithTheirOptionalParts)
{
    // With no song analysed and no key added, the average and the part about old keys must both be
    // left out.
    kobu::ui::TrackPass::Counts none;
    none.lookedAt = 3;
    none.tracks = 1;
    none.notAnalysed = 1;
    main->passes().takeTrackCounts (none);
    EXPECT_TRUE (
        logged ("tracks: looked at 3 files \xc2\xb7 1 tracks \xc2\xb7 0 analysed \xc2\xb7 0 kept \xc2\xb7 1 "
                "not analysed \xc2\xb7 "));
    EXPECT_FALSE (logged (" s each)"));
    EXPECT_FALSE (logged ("old keys heard"));

    // Starts from the counts above, so the 1 not analysed carries over. 3.0 s over 2 songs reads
    // as 1.50 s each.
    kobu::ui::TrackPass::Counts some = none;
    some.analysed = 2;
    some.analysisSeconds = 3.0;
    some.keysAdded = 1;
    restartLog ();
    main->passes().takeTrackCounts (some);
    EXPECT_TRUE (logged ("2 analysed (1.50 s each) \xc2\xb7 0 kept \xc2\xb7 1 not analysed \xc2\xb7 1 old "
                         "keys heard \xc2\xb7 "));
    // The number in front depends on the clock, so only the words after it are checked.
    EXPECT_TRUE (logged (" s since the start \xc2\xb7 "));
}
} // namespace

// ---- the real pass on fake analysis ---------------------------------------------------------

namespace
{
/** Analysis that answers at once (or after waitMs, stopping when asked):
    120 BPM, the 1 at half a second, four cues, A minor. */
kobu::ui::TrackPass::Analysers fakeAnalysers (std::atomic<int>& analysed, int waitMs = 0)
{
    // The functions run on the pass's worker threads and hold the counter by reference. It is
    // atomic for that reason, and must outlive any component whose pass uses them.
    kobu::ui::TrackPass::Analysers fake;
    fake.analyse = [&analysed, waitMs] (const kobu::SampleData& data, const std::atomic<bool>* stop) {
        // Sleeping in steps of 2 ms lets a stop be noticed quickly. A null stop means that the
        // wait runs its full time.
        for (int waited = 0; waited < waitMs && ! (stop != nullptr && stop->load()); waited += 2)
            juce::Thread::sleep (2);
        // Counted even when the wait was cut short by a stop, so the number can rise a little
        // while a pass is ending.
        ++analysed;
        kobu::TrackAnalysis a;
        a.seconds = (double) data.left.size() / data.sampleRate;
        a.sampleRate = data.sampleRate;
        a.bpm = 120.0;
        a.tempoConfidence = 0.9;
        a.firstDownbeatSec = 0.5;
        // At 120 BPM eight bars of four beats last 16 s, so the cues fall at 0.5, 16.5, 32.5 and
        // 48.5 s, inside even the shortest generated song of 61 s.
        for (int c = 0; c < 4; ++c)
            a.cues.push_back ({ c * 8, 0.5 + c * 16.0, 8, c, -1, 0.5f });
        a.key = { 9, true, 0.8f };
        return a;
    };
    fake.regrid = [] (const kobu::SampleData&, const kobu::TrackAnalysis& a, double, double, const std::atomic<bool>*) {
        return a;
    };
    fake.key = [] (const std::vector<float>&, const std::vector<float>&, double, const std::atomic<bool>*) {
        return kobu::TrackKey { 9, true, 0.8f };
    };
    return fake;
}

/** Runs the message loop until the condition holds, or the time runs out. */
bool waitUntil (const std::function<bool ()>& done, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // timeout.
    while (!done ())
    {
        if (juce::Time::getMillisecondCounter () > until)
            return false;
        // Answers reach the component through the message loop, so a plain sleep would wait in
        // vain.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    }
    return true;
}

/** How often the text stands in the log since the mark. */
int timesLogged (int mark, const juce::String& text)
{
    const auto log = logSince (mark);
    int n = 0;
    // The search goes on behind the last hit, so hits never overlap. An empty text would never
    // move on and must not be passed.
    for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + text.length (), text))
        ++n;
    return n;
}

/** 2,000 files: 900 short samples and 80 songs in each of two library
    folders, 40 songs in a folder of songs; the library knows the samples
    and songs of its folders. */
struct GeneratedLibrary
{
    // songs lists the paths of all 200 songs. rows holds the 1,960 files of the two library
    // folders and leaves out the 40 in the folder of songs.
    juce::File root, songsFolder;
    std::vector<std::string> songs;
    std::vector<SampleTags> rows;

    explicit GeneratedLibrary (const juce::File& under)
        : root (under.getChildFile ("generated")), songsFolder (root.getChildFile ("Songs"))
    {
        for (int f = 0; f < 2; ++f)
        {
            const auto folder = root.getChildFile (f == 0 ? "Library A" : "Library B");
            for (int i = 0; i < 900; ++i)
                add (folder.getChildFile ("Hits/Hit " + juce::String (i) + ".wav"), false);
            for (int i = 0; i < 80; ++i)
                add (folder.getChildFile ("Albums/Song " + juce::String (f * 80 + i) + ".wav"), true);
        }
        for (int i = 0; i < 40; ++i)
        {
            // The numbers go on from the library folders, which use 0 to 79 and 80 to 159. The log
            // shows file names without folders, so a repeated name would spoil the count of lines
            // per song.
            const auto file = songsFolder.getChildFile ("Song " + juce::String (160 + i) + ".wav");
            kobu::test::writeSong (file, 61.0 + i % 20, 200);
            songs.push_back (file.getFullPathName ().toStdString ());
        }
    }

    void add (const juce::File& file, bool song)
    {
        if (song)
        {
            // Lengths run from 61 to 80 s, all above the 60 s from which a row takes a song's
            // length.
            kobu::test::writeSong (file, 61.0 + songs.size () % 20, 200);
            songs.push_back (file.getFullPathName ().toStdString ());
        }
        else
            kobu::test::writeBytes (file, kobu::test::wavBytes (400, 1, 8, std::vector<float> (300, 0.1f)));
        SampleTags row;
        // Neither length nor tempo is set, so a song's row has both to learn from its result.
        row.path = file.getFullPathName ().toStdString ();
        row.kind = { song ? 0 : 1, 1.0f, TagSource::user };
        rows.push_back (row);
    }
};
} // namespace

TEST_F (TrackResultsTest, TheRealPassOnTwoThousandFilesTakesEachSongOnceAndStoresRowsInBatches)
{
    unsetenv ("KOBU_TRACK_PASS");
    // Declared outside the block that holds the component, so it is still there while the workers
    // are stopped.
    std::atomic<int> analysed { 0 };
    // Installed before the polls start the workers, so that no file meets the real analysis.
    kobu::ui::setTrackAnalysersForTests (fakeAnalysers (analysed));
    GeneratedLibrary generated (folder);
    ASSERT_EQ (generated.rows.size () + 40, 2000u);
    {
        MainComponent m (rig);
        m.getLibrary().put (generated.rows);
        for (const auto* name : { "Library A", "Library B" })
            m.getLibrary().folders.push_back (generated.root.getChildFile (name).getFullPathName ().toStdString ());
        restartLog ();
        // The 96th call decides and, in the same call, queues the library's two folders.
        for (int i = 0; i < 96; ++i)
            m.passes().pollTrackPass ();
        ASSERT_TRUE (m.passes().trackPassIsOn ());
        // Marks how much was logged before the folder was added, so a count line from an earlier
        // run dry is not taken for the one awaited below.
        const int folderAdded = logSince (mark).length ();
        m.browser().addTrackFolder (generated.songsFolder);
        // Every song answered, then the pass runs dry and posts its counts.
        const auto allSongs = [&] {
            return std::all_of (generated.songs.begin (), generated.songs.end (),
                [&] (const std::string& song) { return m.passes().trackResults ().count (song) == 1; });
        };
        ASSERT_TRUE (waitUntil (allSongs, 120000)) << logSince (mark).getLastCharacters (2000);
        // The pass posts its counts from its own thread, so they can land
        // before the last song's result: any count line since the folder came counts.
        ASSERT_TRUE (waitUntil ([&] { return logSince (mark + folderAdded).contains ("tracks: looked at "); }, 60000));

        // Twice 80 library songs and 40 from the folder of songs, each analysed once and none of
        // the 1,800 short samples.
        EXPECT_EQ (analysed.load (), 200);
        // The folder of songs lists each of its songs once, with its tempo.
        const auto& listed = m.getTracksPanel ().songs;
        EXPECT_TRUE (waitUntil ([&] {
            return listed.size () == 40
                && std::all_of (listed.begin (), listed.end (), [] (const auto& s) { return s.bpm == 120.0; });
        }, 30000)) << listed.size ();
        for (const auto& song : generated.songs)
        {
            const auto name = juce::File (juce::String::fromUTF8 (song.c_str ())).getFileName ();
            // The prefix and the file ending keep Song 1.wav from matching the line of Song
            // 11.wav.
            EXPECT_EQ (timesLogged (mark, "track: " + name + juce::String::fromUTF8 (" \xc2\xb7 120.00 BPM")), 1) << name;
            const auto found = m.passes().trackResults ().find (song);
            ASSERT_NE (found, m.passes().trackResults ().end ()) << song;
            EXPECT_TRUE (found->second.isTrack);
        }
        // The 160 library songs learn their length and tempo: six stores of
        // 25 while the pass runs and the last ten when it runs dry.
        EXPECT_EQ (timesLogged (mark, "tracks: 25 library rows took a length"), 6) << logSince (mark).getLastCharacters (3000);
        // 160 rows make six stores of 25 and leave ten, too few to trigger a flush, which
        // takeTrackCounts stores.
        EXPECT_EQ (timesLogged (mark, "tracks: 10 library rows took a length"), 1);
        // A store for each run dry that left rows waiting, never one per result.
        EXPECT_LE (timesLogged (mark, " library rows took a length"), 6 + timesLogged (mark, "tracks: looked at "));
        // Read from disk while the component is still alive, so the rows were saved by the flushes
        // and not on its way out.
        kobu::ui::TagLibrary saved (kobu::appDataFolder ().getFullPathName ().toStdString (), "");
        saved.load ();
        // The 40 songs from the folder of songs have no library row, so find gives null for them
        // and they are passed over.
        for (const auto& song : generated.songs)
            if (const auto* row = saved.find (song))
            {
                EXPECT_EQ (row->bpm.value, 120) << song;
            }
    }
    kobu::ui::setTrackAnalysersForTests (std::nullopt);
    setenv ("KOBU_TRACK_PASS", "off", 1);
}

TEST_F (TrackResultsTest, DestroyedMidPassNoResultOrCountReachesTheMainComponent)
{
    unsetenv ("KOBU_TRACK_PASS");
    std::atomic<int> analysed { 0 };
    // The first few songs are answered; the rest wait until the pass stops,
    // so the destruction finds it mid-way however long a busy machine keeps
    // the message thread from the first answer.
    auto fake = fakeAnalysers (analysed);
    // The capture copies the first function before the assignment replaces it. Reaching it through
    // fake instead would make the new function call itself.
    fake.analyse = [answer = fake.analyse, &analysed] (const kobu::SampleData& data, const std::atomic<bool>* stop) {
        // Workers that pass the test together may take the count slightly above 8. The limit of
        // 120000 ms ends the wait even if no stop ever comes.
        for (int waited = 0; analysed.load() >= 8 && ! (stop != nullptr && stop->load()) && waited < 120000; waited += 2)
            juce::Thread::sleep (2);
        return answer (data, stop);
    };
    kobu::ui::setTrackAnalysersForTests (fake);
    GeneratedLibrary generated (folder);
    {
        // Held by pointer so that the test chooses the moment of destruction.
        auto m = std::make_unique<MainComponent> (rig);
        m->getLibrary().put (generated.rows);
        // Only Library A is handed over, so the pass has 80 songs to work on.
        m->getLibrary().folders.push_back (generated.root.getChildFile ("Library A").getFullPathName ().toStdString ());
        restartLog ();
        for (int i = 0; i < 96; ++i)
            m->passes().pollTrackPass ();
        // One answered song proves that the pass is under way and that its results reach the
        // component.
        ASSERT_TRUE (waitUntil ([&] { return logged (" \xc2\xb7 120.00 BPM"); }, 60000));
        m.reset ();
    }
    // The mark is set after the destruction, so the lines logged while the component lived do not
    // count.
    restartLog ();
    // Whatever the workers had posted or were still doing lands nowhere.
    for (int i = 0; i < 50; ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    EXPECT_FALSE (logged ("track: ")) << logSince (mark);
    EXPECT_FALSE (logged ("tracks: ")) << logSince (mark);
    // Workers released by the stop still count the song they held, so the number is not exactly 8,
    // but it must stay below the folder's 80.
    EXPECT_LT (analysed.load (), 80);
    // Takes the fakes out while the counter they refer to still exists.
    kobu::ui::setTrackAnalysersForTests (std::nullopt);
    setenv ("KOBU_TRACK_PASS", "off", 1);
}
