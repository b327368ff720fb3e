#include "project/MainComponentTesting.h"

#include <cstdlib>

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
    int mark = kobu::readDiagnostics ().length ();

    void restartLog () { mark = kobu::readDiagnostics ().length (); }
    bool logged (const char* text) const { return logSince (mark).contains (text); }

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
        main->libraryForTests ().put (std::vector<SampleTags> { std::move (row) });
    }
    const SampleTags& rowOf (const std::string& path) { return *main->getLibrary ().find (path); }
    /** Puts n rows that know nothing yet; returns them. */
    std::vector<SampleTags> putRows (int n)
    {
        std::vector<SampleTags> rows;
        for (int i = 0; i < n; ++i)
        {
            SampleTags row;
            row.path = "/music/s" + std::to_string (i) + ".wav";
            rows.push_back (row);
        }
        main->libraryForTests ().put (rows);
        return rows;
    }
};

TEST_F (TrackResultsTest, TheBackgroundFeedingIsDecidedOnceAfterFourSecondsByItsSwitch)
{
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
        MainComponent m (rig);
        for (int i = 0; i < 95; ++i)
            m.pollTrackPass ();
        EXPECT_FALSE (m.trackPassIsDecided ()) << (c.value ? c.value : "-");
        m.pollTrackPass ();
        EXPECT_TRUE (m.trackPassIsDecided ()) << (c.value ? c.value : "-");
        EXPECT_EQ (m.trackPassIsOn (), c.on) << (c.value ? c.value : "-");
        // Never decided again.
        setenv ("KOBU_TRACK_PASS", c.on ? "off" : "on", 1);
        for (int i = 0; i < 200; ++i)
            m.pollTrackPass ();
        EXPECT_EQ (m.trackPassIsOn (), c.on) << (c.value ? c.value : "-");
    }
    setenv ("KOBU_TRACK_PASS", "off", 1);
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
    broken.seconds = 300.0;
    auto mix = broken;
    mix.path = "/music/mix.wav";
    mix.seconds = 1230.0;
    auto kept = track ("/music/kept.wav");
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
        main->takeTrackResult (c.r);
        EXPECT_EQ (main->trackResults ().count (c.r.path), 1u) << c.r.path;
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
        std::vector<float> frames (16000, 0.0f);
        return std::make_shared<const kobu::SampleData> ("s", "/music/song.wav", frames, frames, 8000.0f);
    };
    main->loadStrip (6, "/music/song.wav", false, sample ());
    main->loadStrip (2, "/music/song.wav", false, sample ());
    settle (50);
    restartLog ();
    auto r = track ("/music/song.wav");
    r.analysed = false;
    r.forced = true;
    r.playAs = 1;
    main->takeTrackResult (r);
    const auto log = logSince (mark);
    const char* third = "track: strip 3 holds song.wav \xc2\xb7 a TRACK, its grid ready (120.00 BPM) "
                        "\xc2\xb7 the player's word";
    const char* seventh = "track: strip 7 holds song.wav \xc2\xb7 a TRACK, its grid ready (120.00 BPM) "
                          "\xc2\xb7 the player's word";
    ASSERT_TRUE (log.contains (third)) << log;
    ASSERT_TRUE (log.contains (seventh)) << log;
    EXPECT_LT (log.indexOf (third), log.indexOf (seventh));

    restartLog ();
    r.forced = false;
    main->takeTrackResult (r);
    EXPECT_FALSE (logged ("track: strip "));
}

TEST_F (TrackResultsTest, AResultTeachesTheLibraryRowItsLengthWordAndTempo)
{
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
        const std::string path = "/music/song-" + std::to_string (n++) + ".wav";
        SampleTags row;
        row.path = path;
        if (c.storedSeconds)
            row.seconds = { *c.storedSeconds, 1.0f, TagSource::audio };
        row.bpm = c.storedBpm;
        putRow (row);
        auto r = track (path, c.bpm);
        r.seconds = c.seconds;
        r.tempoConfidence = c.confidence;
        main->takeTrackResult (r);
        main->flushLibraryRows ();
        EXPECT_EQ (rowOf (path).seconds.value, c.seconds_) << c.label;
        EXPECT_EQ (rowOf (path).bpm.value, c.bpm_) << c.label;
        EXPECT_EQ (rowOf (path).bpm.source, c.bpmSource) << c.label;
    }

    SampleTags word;
    word.path = "/music/word.wav";
    putRow (word);
    auto r = track (word.path);
    r.playAs = 2;
    main->takeTrackResult (r);
    main->flushLibraryRows ();
    EXPECT_EQ (rowOf (word.path).playAs.value, 2);
    EXPECT_EQ (rowOf (word.path).playAs.source, TagSource::user);
}

TEST_F (TrackResultsTest, ChangedRowsAreStoredTwentyFiveAtATime)
{
    const auto rows = putRows (25);
    for (int i = 0; i < 24; ++i)
        main->takeTrackResult (track (rows[(size_t)i].path));
    EXPECT_FALSE (rowOf (rows[0].path).bpm.value) << "waiting, not stored";
    main->takeTrackResult (track (rows[24].path));
    EXPECT_EQ (rowOf (rows[0].path).bpm.value, 120);
    EXPECT_TRUE (logged ("tracks: 25 library rows took a length, the player's word or a measured BPM"));
}

// The name tags.csv is written through is taken by a folder: the 25th changed
// row logs the failure, not the stored line; tags.csv keeps its bytes; the
// next flush after the way is clear stores every row.
TEST_F (TrackResultsTest, AFailedFlushSaysSoAndTheRowsGoOutWithTheNextOne)
{
    const auto rows = putRows (26);
    ASSERT_TRUE (main->libraryForTests ().saveTags ());
    const juce::File tags (juce::String::fromUTF8 (main->getLibrary ().tagsFile ().c_str ()));
    juce::MemoryBlock before;
    ASSERT_TRUE (tags.loadFileAsData (before));
    const auto blocker = tags.getSiblingFile ("tags.csv.writing");
    ASSERT_TRUE (blocker.createDirectory ());

    restartLog ();
    for (int i = 0; i < 25; ++i)
        main->takeTrackResult (track (rows[(size_t)i].path));
    EXPECT_TRUE (logged ("tracks: could not write tags.csv"));
    EXPECT_FALSE (logged ("library rows took a length"));
    juce::MemoryBlock after;
    ASSERT_TRUE (tags.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "tags.csv keeps its old bytes";
    EXPECT_EQ (rowOf (rows[0].path).bpm.value, 120) << "put into the library all the same";

    ASSERT_TRUE (blocker.deleteRecursively ());
    restartLog ();
    main->takeTrackResult (track (rows[25].path));
    main->flushLibraryRows ();
    EXPECT_TRUE (logged ("tracks: 1 library rows took a length, the player's word or a measured BPM"));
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
    bool owned = true;
};

TEST_F (TrackResultsTest, WhileTheHostOwnsTheInputsThePassWaitsAndStartsOnceItLetsGo)
{
    unsetenv ("KOBU_TRACK_PASS");
    InputsRig host;
    MainComponent m (host);
    restartLog ();
    for (int i = 0; i < 300; ++i)
        m.pollTrackPass ();
    EXPECT_FALSE (m.trackPassIsDecided ());
    EXPECT_FALSE (m.trackPassIsOn ());
    EXPECT_FALSE (logged ("tracks: reading"));
    m.queueTrackFolder (folder, true);
    EXPECT_FALSE (logged ("tracks: reading")) << "nothing is fed while the pass is off";

    host.owned = false;
    m.pollTrackPass ();
    EXPECT_TRUE (m.trackPassIsDecided ());
    EXPECT_TRUE (m.trackPassIsOn ());
    EXPECT_TRUE (logged ("tracks: reading "));
    setenv ("KOBU_TRACK_PASS", "off", 1);
}

TEST_F (TrackResultsTest, AnAnswerToAnOlderGridEditKeepsTheStoredGrid)
{
    const std::string key = "00000000000000aa-100";
    auto& user = main->trackUserFor (key);
    user.bpm = 125.0;
    user.firstDownbeatSec = 0.25;

    auto fresh = track ("/music/fresh.wav", 99.0);
    fresh.key = key;
    main->takeTrackResult (fresh);
    EXPECT_EQ (main->trackResults ().at (fresh.path).bpm, 99.0) << "nothing stored: taken whole";

    auto stored = track ("/music/song.wav", 125.0);
    stored.key = key;
    stored.user = user;
    main->takeTrackResult (stored);
    auto older = track ("/music/song.wav", 110.0);
    older.key = key;
    older.seconds = 222.0;
    restartLog ();
    main->takeTrackResult (older);
    const auto& kept = main->trackResults ().at (older.path);
    EXPECT_EQ (kept.bpm, 125.0);
    EXPECT_EQ (kept.seconds, 222.0);
    EXPECT_TRUE (logged ("track: an answer for an older GRID edit, its grid not taken"));
    EXPECT_FALSE (logged ("track: song.wav"));
}

TEST_F (TrackResultsTest, TheTotalsAreLoggedWithTheirOptionalParts)
{
    kobu::ui::TrackPass::Counts none;
    none.lookedAt = 3;
    none.tracks = 1;
    none.notAnalysed = 1;
    main->takeTrackCounts (none);
    EXPECT_TRUE (
        logged ("tracks: looked at 3 files \xc2\xb7 1 tracks \xc2\xb7 0 analysed \xc2\xb7 0 kept \xc2\xb7 1 "
                "not analysed \xc2\xb7 "));
    EXPECT_FALSE (logged (" s each)"));
    EXPECT_FALSE (logged ("old keys heard"));

    kobu::ui::TrackPass::Counts some = none;
    some.analysed = 2;
    some.analysisSeconds = 3.0;
    some.keysAdded = 1;
    restartLog ();
    main->takeTrackCounts (some);
    EXPECT_TRUE (logged ("2 analysed (1.50 s each) \xc2\xb7 0 kept \xc2\xb7 1 not analysed \xc2\xb7 1 old "
                         "keys heard \xc2\xb7 "));
    EXPECT_TRUE (logged (" s since the start \xc2\xb7 "));
}
} // namespace
