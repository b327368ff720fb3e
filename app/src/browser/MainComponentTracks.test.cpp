// The tracks view on the main component: the song folders and their file,
// adding, forgetting and rescanning, opening and shutting the view, and the
// song scan with what it reads from headers and from the tracks store.

#include "passes/TrackPassTesting.h"
#include "shell/MainComponentTesting.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "passes/TrackPass.h"
#include "passes/TrackStore.h"
#include "passes/TrackUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// The separator the status and log texts are built with, so that the tests can compare whole
// phrases.
const juce::String kDot = juce::String::fromUTF8 (" \xC2\xB7 ");

// Tests fill the folder list either by writing track-folders.txt and calling buildTracksView,
// which reads it, or through addTrackFolder. A scan finishes on another thread, so its outcome is
// awaited through the log.
class TracksViewTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::TracksPanel& panel() { return main->getTracksPanel(); }

    /** A silent mono WAV of the length at 1000 Hz. */
    static juce::File song (const juce::File& file, double seconds)
    {
        // The old file goes first because a FileOutputStream opened on an existing file writes
        // after its end, which would leave the earlier header in front.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 1000.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        // The writer owns the stream only once it has been created, so the unique pointer lets go
        // after the null check and not before.
        stream.release();
        // The low rate keeps long songs cheap: 300 seconds are 300000 frames, about 600 KB. The
        // header is completed when the writer is destroyed on return.
        const int frames = (int) (seconds * 1000.0);
        juce::AudioBuffer<float> buffer (1, frames);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    static juce::String foldersText() { return kobu::ui::BrowserController::trackFoldersFile().loadFileAsString(); }

    /** Runs the message loop until a listing has been taken (the status clears). */
    bool waitForListing (const kobu::test::LogMark& mark)
    {
        // The listed line is the last thing tracksListed does, so content, chosen folder and
        // status are all in place once it shows. Take the mark before starting the scan.
        return kobu::test::dispatchUntil ([&] { return mark.has ("tracks view: listed"); });
    }

    juce::StringArray paths (const std::vector<juce::File>& files)
    {
        // Compared as texts in list order, so a failure prints the paths and a changed order is
        // caught too.
        juce::StringArray out;
        for (const auto& f : files)
            out.add (f.getFullPathName());
        return out;
    }
};

TEST_F (TracksViewTest, TheFoldersFileIsReadTrimmedAndWrittenWithCrLf)
{
    // The text mixes both line endings and holds an empty line, a padded path, a line of blanks
    // and a relative path; two of its lines are whole paths.
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText ("/music/one\r\n\n   /music/two  \r\n \t\nrelative/three\n");
    main->buildTracksView();
    EXPECT_EQ (paths (main->browser().trackFolderList()), juce::StringArray ({ "/music/one", "/music/two" }))
        << "a line that is no whole path would name a folder of wherever the program started";
    // Saving writes the list as it was taken in: trimmed, without the skipped lines, and with one
    // line ending throughout.
    main->browser().saveTrackFolders();
    EXPECT_EQ (foldersText(), "/music/one\r\n/music/two\r\n");

    // A missing file gives no folders.
    kobu::ui::BrowserController::trackFoldersFile().deleteFile();
    // The second build must replace the two folders from before, not add to them.
    main->buildTracksView();
    EXPECT_TRUE (main->browser().trackFolderList().empty());
}

TEST_F (TracksViewTest, AnyFoldersFileGivesOnlyWholePaths)
{
    // A fixed seed gives the same sixty files on every run, so a failure can be repeated.
    juce::Random random (125);
    const auto good = juce::String ("/music/one\r\n  /music/two\n").toStdString();
    for (int round = 0; round < 60; ++round)
    {
        juce::MemoryBlock bytes;
        // Even rounds cut a good file at any point, from nothing up to its full length, which the
        // + 1 makes reachable. Odd rounds write up to 399 random bytes.
        if (round % 2 == 0)
            bytes.append (good.data(), (size_t) random.nextInt ((int) good.size() + 1));
        else
            for (int i = random.nextInt (400); --i >= 0;)
            {
                const auto b = (char) random.nextInt (256);
                bytes.append (&b, 1);
            }
        kobu::ui::BrowserController::trackFoldersFile().replaceWithData (bytes.getData(), bytes.getSize());
        main->buildTracksView();
        for (const auto& f : main->browser().trackFolderList())
        {
            // A cut path such as "/music/tw" is still a whole path and may stay; what must not
            // appear is a name resolved against the working folder.
            EXPECT_TRUE (f.getFullPathName().startsWithChar ('/')) << f.getFullPathName();
        }
        // 399 bytes cannot hold more than 400 lines, so a longer list would mean that folders of
        // earlier rounds were kept.
        EXPECT_LE (main->browser().trackFolderList().size(), 400u);
    }
}

TEST_F (TracksViewTest, AddingAFolderReplacesTheFoldersInsideItAndACoveredOneIsOnlyChosen)
{
    const auto music = folder.getChildFile ("Music");
    const auto a = music.getChildFile ("A"), live = a.getChildFile ("Live"), other = folder.getChildFile ("Other");
    // Creating Live creates A and Music on the way. The lower-case music is a folder of its own,
    // so the test needs a file system that tells letter case apart.
    for (const auto& d : { live, other, folder.getChildFile ("music") })
        d.createDirectory();

    // Other and A lie side by side, so both are listed. Adding Music then removes A, which is
    // inside it, and leaves Other in first place.
    main->browser().addTrackFolder (other);
    main->browser().addTrackFolder (a);
    kobu::test::LogMark mark;
    main->browser().addTrackFolder (music);
    EXPECT_EQ (paths (main->browser().trackFolderList()), paths ({ other, music }));
    EXPECT_TRUE (mark.has ("tracks view: add folder " + music.getFullPathName()));
    EXPECT_EQ (foldersText(), other.getFullPathName() + "\r\n" + music.getFullPathName() + "\r\n");

    kobu::test::LogMark covered;
    // Live lies in Music two levels down and is covered by it: the panel chooses it, and no line
    // about an added folder is logged.
    main->browser().addTrackFolder (live);
    EXPECT_EQ (panel().chosenFolder, live);
    EXPECT_FALSE (covered.has ("add folder"));

    // Here a name in other letters is another folder: both are listed and the new one is scanned.
    const auto lower = folder.getChildFile ("music");
    kobu::test::LogMark another;
    main->browser().addTrackFolder (lower);
    EXPECT_EQ (paths (main->browser().trackFolderList()), paths ({ other, music, lower }));
    EXPECT_TRUE (another.has ("tracks view: add folder " + lower.getFullPathName()));
    // scanTracks sets the status before it posts its job, so the text can be checked without
    // running the message loop.
    EXPECT_EQ (panel().status, "SCANNING music" + kDot + "listing the songs");

    // A folder that does not exist adds nothing.
    main->browser().addTrackFolder (folder.getChildFile ("missing"));
    // The count stays at the three folders from above.
    EXPECT_EQ (main->browser().trackFolderList().size(), 3u);
}

TEST_F (TracksViewTest, ForgettingAFolderKeepsTheOneInOtherLetters)
{
    // These folders need not exist: the file's lines are checked for being whole paths, not for
    // being on the disk.
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText ("/m/House\n/y\n/m/house\n");
    main->buildTracksView();
    kobu::test::LogMark mark;
    main->browser().forgetTrackFolder (juce::File ("/m/house"));
    EXPECT_EQ (paths (main->browser().trackFolderList()), juce::StringArray ({ "/m/House", "/y" }));
    EXPECT_EQ (foldersText(), "/m/House\r\n/y\r\n");
    EXPECT_TRUE (mark.has ("tracks view: forget folder /m/house"));

    kobu::test::LogMark again;
    // Nothing is left to remove, so the call returns before it saves or logs. The new mark leaves
    // out the line of the first call.
    main->browser().forgetTrackFolder (juce::File ("/m/house"));
    EXPECT_FALSE (again.has ("forget folder"));
}

TEST_F (TracksViewTest, TheTracksPillOpensAndShutsTheView)
{
    kobu::test::LogMark mark;
    // Calling an empty std::function throws, so a callback that was never set ends the test here
    // with a clear message.
    ASSERT_TRUE (main->getMasterBar().onTracks);
    main->getMasterBar().onTracks();
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (main->getMasterBar().tracksTab.isActive());
    EXPECT_TRUE (panel().status.isEmpty()) << "no song folders, no status";
    EXPECT_TRUE (mark.has ("tracks view: open" + kDot + "0 song folders"));
    // A scan runs even without song folders. Its listing is awaited before the view is shut, so
    // that the counts below come from this opening.
    ASSERT_TRUE (waitForListing (mark));
    // The expected text stops before the time the scan took, which differs from run to run.
    EXPECT_TRUE (mark.has ("tracks view: listed 0 audio files" + kDot + "0 songs" + kDot + "0 not read yet" + kDot
                           + "0 headers opened" + kDot));

    main->getMasterBar().onTracks();
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (main->getMasterBar().tracksTab.isActive());
    EXPECT_TRUE (mark.has ("tracks view: shut"));

    // Escape and the close box shut it too.
    main->openTracksView();
    EXPECT_TRUE (main->handleWindowKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel().isVisible());
    main->openTracksView();
    ASSERT_TRUE (panel().onClose);
    panel().onClose();
    EXPECT_FALSE (panel().isVisible());
}

TEST_F (TracksViewTest, TheScanListsSongsAndSaysWhatItIsDoing)
{
    const auto music = folder.getChildFile ("Music");
    const auto house = music.getChildFile ("House");
    // Three lengths for three outcomes: 300 seconds is a song still to be read, 1500 seconds a
    // song past the 20 minute limit, and 10 seconds too short to be a song.
    song (house.getChildFile ("Artist - Long One.wav"), 300.0);
    song (house.getChildFile ("mix.wav"), 1500.0);
    song (music.getChildFile ("short.wav"), 10.0);
    music.getChildFile ("notes.txt").replaceWithText ("not audio");
    const auto second = folder.getChildFile ("Second"), third = folder.getChildFile ("Third");
    second.createDirectory();
    third.createDirectory();
    // Two empty folders are added so that the status has a number of folders to name.
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText (
        music.getFullPathName() + "\n" + second.getFullPathName() + "\n" + third.getFullPathName() + "\n");
    main->buildTracksView();

    kobu::test::LogMark mark;
    main->openTracksView();
    EXPECT_EQ (panel().status, "SCANNING 3 folders" + kDot + "listing the songs");
    ASSERT_TRUE (waitForListing (mark));
    EXPECT_TRUE (panel().status.isEmpty());
    // The text file is not counted as audio. The one song not read yet is the 300 second one, as
    // the mix has state 3. No lengths are stored, so all three headers are opened.
    EXPECT_TRUE (mark.has ("tracks view: listed 3 audio files" + kDot + "2 songs" + kDot + "1 not read yet" + kDot
                           + "3 headers opened" + kDot))
        << mark.lines().joinIntoString ("|");
    ASSERT_EQ (panel().songs.size(), 2u);
    for (const auto& s : panel().songs)
    {
        // A song's folder is the one it lies in directly, here House, not the listed song folder
        // Music above it.
        EXPECT_EQ (s.folder, house.getFullPathName());
        if (s.title == "Long One")
        {
            EXPECT_EQ (s.artist, "Artist");
            EXPECT_EQ (s.state, 0);
            EXPECT_NEAR (s.seconds, 300.0, 0.01);
        }
        else
        {
            EXPECT_EQ (s.title, "mix");
            EXPECT_EQ (s.state, 3) << "a mix of 25 minutes that was never analysed";
        }
    }

    // Rescanning one folder names it and chooses it when the list arrives.
    kobu::test::LogMark rescan;
    // House is not an entry of the folder list but lies inside Music, which is enough for a
    // rescan.
    main->browser().rescanTracks (house);
    EXPECT_EQ (panel().status, "SCANNING House" + kDot + "listing the songs");
    ASSERT_TRUE (waitForListing (rescan));
    EXPECT_EQ (panel().chosenFolder, house);
}

TEST_F (TracksViewTest, AnEarlierScansListingIsDroppedAndResultsThatCameInWin)
{
    const auto music = folder.getChildFile ("Music");
    const auto file = song (music.getChildFile ("one.wav"), 90.0);
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText (music.getFullPathName() + "\n");
    main->buildTracksView();
    // The result is put straight into the map, under the path the listing looks up, so no real
    // analysis has to run.
    kobu::ui::TrackPass::Result r;
    r.path = file.getFullPathName().toStdString();
    r.analysed = true;
    r.isTrack = true;
    r.hasBpm = true;
    r.bpm = 128.0;
    r.keyTonic = 2;
    r.keyMinor = true;
    main->passes().trackResults()[r.path] = r;

    kobu::test::LogMark mark;
    // Both scans start before a message is taken, so the first listing already carries an old
    // number when it arrives, and tracksListed drops it.
    main->browser().scanTracks ({});
    main->browser().scanTracks ({});
    ASSERT_TRUE (waitForListing (mark));
    // Leaves time for a second listing to show up, which would make the check below fail.
    settle (300);
    // The first and last places of the text are the same only if it occurs once; the wait above
    // has already proved that it occurs.
    EXPECT_EQ (mark.lines().joinIntoString ("\n").indexOf ("tracks view: listed"),
        mark.lines().joinIntoString ("\n").lastIndexOf ("tracks view: listed"))
        << "one listing taken";
    ASSERT_EQ (panel().songs.size(), 1u);
    const auto& s = panel().songs[0];
    // The scan alone would have left state 0 for this 90 second file, so these values can only
    // have come from the result in the map.
    EXPECT_EQ (s.state, 1);
    EXPECT_DOUBLE_EQ (s.bpm, 128.0);
    EXPECT_EQ (s.pitchClass, 2);
    EXPECT_TRUE (s.minor);
}

TEST_F (TracksViewTest, TheStoreDecidesLengthsAndWhatIsASong)
{
    const auto music = folder.getChildFile ("Music");
    const auto keep = song (music.getChildFile ("kept short.wav"), 20.0);
    const auto refuse = song (music.getChildFile ("refused long.wav"), 90.0);
    // The content is no FLAC at all. The song can still be listed because its stored length makes
    // opening the header needless.
    const auto packed = music.getChildFile ("Band - Packed.flac");
    packed.replaceWithText ("no audio here");

    kobu::tracks::TrackStore store (folder.getChildFile ("store"));
    // Stores a row with the file's real size and time, but with a length and key of the test's
    // choosing.
    const auto row = [&] (const juce::File& f, double seconds, const std::string& key) {
        kobu::tracks::TrackIndexRow index;
        index.path = f.getFullPathName().toStdString();
        index.size = (uint64_t) f.getSize();
        index.modifiedMs = f.getLastModificationTime().toMilliseconds();
        index.seconds = seconds;
        index.key = key;
        store.upsertRow (index);
    };
    const std::string keepKey = "0000000000000001-1", refuseKey = "0000000000000002-2", packedKey = "0000000000000003-3";
    row (keep, 20.0, keepKey);
    row (refuse, 90.0, refuseKey);
    row (packed, 200.0, packedKey);
    kobu::tracks::TrackUser user;
    // Each choice works against the length: 1 keeps the 20 second file, 2 refuses the 90 second
    // one.
    user.playAs = 1;
    ASSERT_TRUE (store.saveUser (keepKey, user));
    user.playAs = 2;
    ASSERT_TRUE (store.saveUser (refuseKey, user));

    // Called directly, without the pool: no owner is set, and the empty function given as the stop
    // question lets the scan run to its end.
    kobu::ui::BrowserController::TrackScan scan;
    scan.folders = { music };
    scan.store = &store;
    const auto listing = kobu::ui::BrowserController::readTrackHeaders (scan, {});
    ASSERT_TRUE (listing.has_value());
    EXPECT_EQ (listing->audioFiles, 3);
    // The two WAVs are opened for their tags although their lengths are known; the FLAC is not.
    EXPECT_EQ (listing->headersOpened, 2) << "a stored length spares the header of a type that carries no tags";
    juce::StringArray titles;
    for (const auto& s : listing->songs)
        titles.add (s.title + "/" + s.artist);
    titles.sort (false);
    // Packed is a song by its stored 200 seconds. "kept short" has no artist in tags or name, so
    // nothing follows the slash.
    EXPECT_EQ (titles, juce::StringArray ({ "Packed/Band", "kept short/" })) << titles.joinIntoString ("|");

    // A stop asked for before the first file posts nothing.
    EXPECT_FALSE (kobu::ui::BrowserController::readTrackHeaders (scan, [] { return true; }).has_value());
}
// Writes a mono 16-bit file of the format its extension names, 1000 Hz.
juce::MemoryBlock encoded (const juce::File& scratch, const juce::String& ext, const juce::StringPairArray& tags = {})
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = scratch.getChildFile ("encoded." + ext);
    file.deleteFile();
    auto* format = formats.findFormatForFileExtension (ext);
    EXPECT_NE (format, nullptr) << ext;
    if (format == nullptr)
        return {};
    {
        // The block ends the writer, which completes the header and closes the file, before the
        // bytes are read back below.
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        const double rate = ext == "ogg" ? 8000.0 : 1000.0; // the smallest rate each encoder takes
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 1, 16, tags, 0));
        EXPECT_NE (writer, nullptr) << ext;
        if (writer == nullptr)
            return {};
        stream.release();
        // 3000 frames of a sine at 0.3 of full scale, so the encoders get a real signal and not
        // silence.
        juce::AudioBuffer<float> buffer (1, 3000);
        for (int i = 0; i < 3000; ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (i * 0.2));
        writer->writeFromAudioSampleBuffer (buffer, 0, 3000);
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Fifty damaged headers of each of four formats, every one a song by its
// stored length: the scan ends, quickly, and each keeps that length, its name
// as its title and no artist.
TEST_F (TracksViewTest, DamagedHeadersKeepTheirStoredLengthAndGiveNoTags)
{
    const auto music = folder.getChildFile ("Damaged");
    music.createDirectory();
    kobu::tracks::TrackStore store (folder.getChildFile ("store"));
    // A fixed seed makes the same damage on every run.
    std::mt19937 random (183);
    int made = 0;
    for (const char* ext : { "wav", "aiff", "flac", "ogg" })
    {
        // The scratch file is written beside the scanned folder, not inside it, so it does not
        // count among the 200.
        const auto good = encoded (folder, ext);
        // The damage below writes at fixed places within the first 64 bytes, so the good file has
        // to be longer than that.
        ASSERT_GT (good.getSize(), 64u) << ext;
        for (int i = 0; i < 50; ++i)
        {
            juce::MemoryBlock bytes = good;
            auto* b = static_cast<uint8_t*> (bytes.getData());
            const auto put32 = [&] (size_t at, uint32_t v, bool big) {
                // Writes the highest byte first for big and the lowest first otherwise: for k = 0
                // the shift is 24 or 0.
                for (int k = 0; k < 4; ++k)
                    b[at + (size_t) k] = (uint8_t) (v >> (big ? 24 - 8 * k : 8 * k));
            };
            const bool wav = std::string (ext) == "wav", aiff = std::string (ext) == "aiff";
            // Five kinds of damage over fifty files give ten files of each kind in each format.
            switch (i % 5)
            {
            // Leaves 12 to 71 bytes. Resizing may move the block, so the pointer b must not be
            // used after this.
            case 0: bytes.setSize (12 + (size_t) random() % 60); break; // cut inside the header
            case 1: // a rate of zero
                if (wav)
                    put32 (24, 0, false);
                else if (aiff)
                    b[28] = b[29] = 0;
                else
                    b[18 + (size_t) random() % 8] = 0;
                break;
            case 2: // a huge length
                if (wav)
                    put32 (40, 0xfffffff0u, false);
                else if (aiff)
                    put32 (22, 0x7ffffff0u, true);
                else
                    b[21 + (size_t) random() % 5] = 0xff;
                break;
            case 3: put32 (16, 0x7ffffff0u, ! wav); break; // the first chunk runs past the end
            default:
                // Overwrites one to six bytes at random places among the first 64, possibly the
                // same place twice.
                for (int flips = 1 + (int) (random() % 6); flips > 0; --flips)
                    b[(size_t) random() % 64] = (uint8_t) random();
            }
            // The counter runs on across the formats, which keeps both the names and the keys
            // unique.
            const auto file = music.getChildFile ("damaged " + juce::String (made) + "." + ext);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            kobu::tracks::TrackIndexRow index;
            index.path = file.getFullPathName().toStdString();
            index.size = (uint64_t) file.getSize();
            index.modifiedMs = file.getLastModificationTime().toMilliseconds();
            // 200 seconds is long enough for a song, whatever the damaged header claims.
            index.seconds = 200.0;
            // The number in hexadecimal, padded to 16 digits: the first file gets
            // "0000000000000001-1" and the last, number 200, "00000000000000c8-1".
            index.key = juce::String::toHexString ((juce::int64) made + 1).paddedLeft ('0', 16).toStdString() + "-1";
            store.upsertRow (index);
            ++made;
        }
    }

    // The wav, aiff and ogg files are still opened for their tags, so the scan really meets the
    // damage; the flac files are passed over because their length is stored.
    kobu::ui::BrowserController::TrackScan scan;
    scan.folders = { music };
    scan.store = &store;
    const auto listing = kobu::ui::BrowserController::readTrackHeaders (scan, {});
    ASSERT_TRUE (listing.has_value());
    EXPECT_EQ (listing->audioFiles, 200);
    ASSERT_EQ ((int) listing->songs.size(), 200);
    for (const auto& s : listing->songs)
    {
        // Compared exactly, because the stored length is copied and never worked out again from
        // the header.
        EXPECT_EQ (s.seconds, 200.0) << s.path;
        EXPECT_EQ (s.artist, "") << s.path;
        // The names hold no artist part, so the whole name without its extension has to come back
        // as the title.
        EXPECT_EQ (s.title, juce::File (s.path).getFileNameWithoutExtension()) << s.path;
    }
}

TEST_F (TracksViewTest, AWavsInfoChunkGivesTitleAndArtistOverTheFileName)
{
    const auto music = folder.getChildFile ("Tagged");
    music.createDirectory();
    juce::StringPairArray tags;
    // These two names are the first that the scan looks for when it reads title and artist.
    tags.set ("INAM", "Night Drive");
    tags.set ("IART", "The Kobu Band");
    const auto bytes = encoded (folder, "wav", tags);
    const auto tagged = music.getChildFile ("Someone Else - 07 Untitled.wav");
    ASSERT_TRUE (tagged.replaceWithData (bytes.getData(), bytes.getSize()));
    // The second file has the same sound but no tags, which shows that the file name is used when
    // the header gives nothing.
    const auto plain = encoded (folder, "wav");
    const auto untagged = music.getChildFile ("Someone Else - Named By File.wav");
    ASSERT_TRUE (untagged.replaceWithData (plain.getData(), plain.getSize()));

    kobu::tracks::TrackStore store (folder.getChildFile ("store"));
    for (const auto& f : { tagged, untagged })
    {
        kobu::tracks::TrackIndexRow index;
        index.path = f.getFullPathName().toStdString();
        index.size = (uint64_t) f.getSize();
        index.modifiedMs = f.getLastModificationTime().toMilliseconds();
        // The files last only 3 seconds; the stored 240 seconds is what makes them songs.
        index.seconds = 240.0;
        index.key = f == tagged ? "00000000000000a1-1" : "00000000000000a2-2";
        store.upsertRow (index);
    }
    kobu::ui::BrowserController::TrackScan scan;
    scan.folders = { music };
    scan.store = &store;
    const auto listing = kobu::ui::BrowserController::readTrackHeaders (scan, {});
    ASSERT_TRUE (listing.has_value());
    juce::StringArray songs;
    for (const auto& s : listing->songs)
        songs.add (s.title + "/" + s.artist);
    // Sorted, because the order in which a directory is walked is not fixed.
    songs.sort (false);
    EXPECT_EQ (songs, juce::StringArray ({ "Named By File/Someone Else", "Night Drive/The Kobu Band" }))
        << songs.joinIntoString ("|");
}

// Five thousand small WAVs of one song folder, written as bytes (fast).
juce::File manySongs (const juce::File& folder, int count)
{
    folder.createDirectory();
    // 64 frames at 1000 Hz are 0.064 seconds, so making thousands of files stays quick.
    const std::vector<float> samples (64, 0.1f);
    for (int i = 0; i < count; ++i)
        kobu::test::writeBytes (folder.getChildFile ("song " + juce::String (i) + ".wav"),
                                kobu::test::wavBytes (1000, 1, 16, samples));
    return folder;
}

TEST_F (TracksViewTest, DestroyedDuringAScanOfFiveThousandFilesTheJobEndsAndPostsNothing)
{
    const auto music = manySongs (folder.getChildFile ("Many"), 5000);
    kobu::ui::BrowserController::TrackScan whole;
    whole.folders = { music };

    // The scan asks whether to stop before each file, and stops at the first yes.
    int asked = 0;
    // The count is never below zero, so this question counts without ever asking for a stop.
    ASSERT_TRUE (kobu::ui::BrowserController::readTrackHeaders (whole, [&] { return ++asked < 0; }).has_value());
    EXPECT_GE (asked, 5000) << "a question per file";
    for (const int stopAt : { 1, 2, 1000 })
    {
        // With stopAt at 2, the first file is read and the second question ends the scan, so the
        // count must be exactly 2 and no listing comes back.
        asked = 0;
        EXPECT_FALSE (kobu::ui::BrowserController::readTrackHeaders (whole, [&] { return ++asked >= stopAt; }).has_value());
        EXPECT_EQ (asked, stopAt) << "nothing read after the stop";
    }

    // The window's job is asked by its pool, which the window's end stops.
    kobu::test::LogMark mark;
    // Adding the folder starts the component's own scan on its pool thread.
    main->browser().addTrackFolder (music);
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // inside the scan
    main.reset();
    // Runs the message loop after the end of the component, so that a wrongly posted listing would
    // still be delivered and logged.
    settle (200);
    EXPECT_FALSE (mark.has ("tracks view: listed")) << "nothing was posted to a component that is gone";
}

TEST_F (TracksViewTest, AListingThatArrivesAfterTheComponentIsGoneIsDropped)
{
    const auto music = manySongs (folder.getChildFile ("Few"), 5);
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText (music.getFullPathName() + "\n");
    main->buildTracksView();
    kobu::test::LogMark mark;
    main->browser().scanTracks ({});
    // The job finishes and posts while no message is taken.
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    // The component goes while that message is still waiting. When settle delivers it, the safe
    // pointer is null and the listing is dropped.
    main.reset();
    settle (200);
    EXPECT_FALSE (mark.has ("tracks view: listed"));
}

// The window with the view open: the panel stands at the left of the strip
// rows, its header and status in place, the songs listed.
TEST_F (TracksViewTest, Screenshot)
{
    const auto music = folder.getChildFile ("Music");
    song (music.getChildFile ("House").getChildFile ("DJ Name - First Light.wav"), 240.0);
    song (music.getChildFile ("Second Wind.wav"), 200.0);
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText (music.getFullPathName() + "\n");
    main->buildTracksView();
    main->setSize (1420, 900);
    kobu::test::LogMark mark;
    main->openTracksView();
    ASSERT_TRUE (waitForListing (mark));
    const auto bounds = panel().getBounds();
    EXPECT_EQ (bounds.getWidth(), 600);
    EXPECT_EQ (bounds.getX(), kobu::ui::SamplesTab::kWidth);
    EXPECT_EQ (bounds.getY(), main->getMasterBar().getBottom());
    auto shot = kobu::test::snapshot (*main);
    // The picture is written only when the variable names a file; the checks run either way. An
    // existing file is emptied first, as the stream would otherwise write after its old content.
    if (const char* out = std::getenv ("KOBU_TRACKS_SHOT"))
    {
        juce::FileOutputStream stream { juce::File (out) };
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }
    EXPECT_EQ (panel().rows.size(), 2u);
    // Both songs are unanalysed and shorter than 20 minutes, so both still count as being read.
    EXPECT_EQ (panel().summaryText(), "ALL FOLDERS" + kDot + "2 TRACKS" + kDot + "2 READING");
    // The panel is drawn in its own background, over what lay there before.
    const auto list = panel().trackListBox().getBounds() + bounds.getPosition();
    // Two rows fill little of the list, so the colour seen most often there has to be the panel's
    // background.
    EXPECT_EQ (kobu::test::mostCommonColour (shot, list.withTrimmedTop (60)), theme::surface);
}
} // namespace

TEST_F (TracksViewTest, AddFolderOpensInTheLastFolderAddedElseTheHomeFolder)
{
    // With no song folder added yet there is no last path, and the chooser falls back to the home
    // folder.
    main->browser().chooseTrackFolder();
    EXPECT_EQ (kobu::test::openChooserFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory))
        << "never the folder the program was started from";
    const auto songs = folder.getChildFile ("Songs");
    ASSERT_TRUE (songs.createDirectory());
    main->browser().addTrackFolder (songs);
    // The second chooser replaces the first, which was never answered and so has added nothing.
    main->browser().chooseTrackFolder();
    EXPECT_EQ (kobu::test::openChooserFolder(), songs);
    EXPECT_EQ (main->browser().trackFolderList().size(), 1u) << "cancelled: nothing added";
}
