// The tracks view on the main component: the song folders and their file,
// adding, forgetting and rescanning, opening and shutting the view, and the
// song scan with what it reads from headers and from the tracks store.

#include "project/MainComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
const juce::String kDot = juce::String::fromUTF8 (" \xC2\xB7 ");

class TracksViewTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::TracksPanel& panel() { return main->getTracksPanel(); }

    /** A silent mono WAV of the length at 1000 Hz. */
    static juce::File song (const juce::File& file, double seconds)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 1000.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();
        const int frames = (int) (seconds * 1000.0);
        juce::AudioBuffer<float> buffer (1, frames);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    static juce::String foldersText() { return MainComponent::trackFoldersFile().loadFileAsString(); }

    /** Runs the message loop until a listing has been taken (the status clears). */
    bool waitForListing (const kobu::test::LogMark& mark)
    {
        return kobu::test::dispatchUntil ([&] { return mark.has ("tracks view: listed"); });
    }

    juce::StringArray paths (const std::vector<juce::File>& files)
    {
        juce::StringArray out;
        for (const auto& f : files)
            out.add (f.getFullPathName());
        return out;
    }
};

TEST_F (TracksViewTest, TheFoldersFileIsReadTrimmedAndWrittenWithCrLf)
{
    MainComponent::trackFoldersFile().replaceWithText ("/music/one\r\n\n   /music/two  \r\n \t\nrelative/three\n");
    main->buildTracksView();
    EXPECT_EQ (paths (main->trackFolderList()), juce::StringArray ({ "/music/one", "/music/two" }))
        << "a line that is no whole path would name a folder of wherever the program started";
    main->saveTrackFolders();
    EXPECT_EQ (foldersText(), "/music/one\r\n/music/two\r\n");

    // A missing file gives no folders.
    MainComponent::trackFoldersFile().deleteFile();
    main->buildTracksView();
    EXPECT_TRUE (main->trackFolderList().empty());
}

TEST_F (TracksViewTest, AnyFoldersFileGivesOnlyWholePaths)
{
    juce::Random random (125);
    const auto good = juce::String ("/music/one\r\n  /music/two\n").toStdString();
    for (int round = 0; round < 60; ++round)
    {
        juce::MemoryBlock bytes;
        if (round % 2 == 0)
            bytes.append (good.data(), (size_t) random.nextInt ((int) good.size() + 1));
        else
            for (int i = random.nextInt (400); --i >= 0;)
            {
                const auto b = (char) random.nextInt (256);
                bytes.append (&b, 1);
            }
        MainComponent::trackFoldersFile().replaceWithData (bytes.getData(), bytes.getSize());
        main->buildTracksView();
        for (const auto& f : main->trackFolderList())
        {
            EXPECT_TRUE (f.getFullPathName().startsWithChar ('/')) << f.getFullPathName();
        }
        EXPECT_LE (main->trackFolderList().size(), 400u);
    }
}

TEST_F (TracksViewTest, AddingAFolderReplacesTheFoldersInsideItAndACoveredOneIsOnlyChosen)
{
    const auto music = folder.getChildFile ("Music");
    const auto a = music.getChildFile ("A"), live = a.getChildFile ("Live"), other = folder.getChildFile ("Other");
    for (const auto& d : { live, other, folder.getChildFile ("music") })
        d.createDirectory();

    main->addTrackFolder (other);
    main->addTrackFolder (a);
    kobu::test::LogMark mark;
    main->addTrackFolder (music);
    EXPECT_EQ (paths (main->trackFolderList()), paths ({ other, music }));
    EXPECT_TRUE (mark.has ("tracks view: add folder " + music.getFullPathName()));
    EXPECT_EQ (foldersText(), other.getFullPathName() + "\r\n" + music.getFullPathName() + "\r\n");

    kobu::test::LogMark covered;
    main->addTrackFolder (live);
    EXPECT_EQ (panel().chosenFolder, live);
    EXPECT_FALSE (covered.has ("add folder"));

    // Here a name in other letters is another folder: both are listed and the new one is scanned.
    const auto lower = folder.getChildFile ("music");
    kobu::test::LogMark another;
    main->addTrackFolder (lower);
    EXPECT_EQ (paths (main->trackFolderList()), paths ({ other, music, lower }));
    EXPECT_TRUE (another.has ("tracks view: add folder " + lower.getFullPathName()));
    EXPECT_EQ (panel().status, "SCANNING music" + kDot + "listing the songs");

    // A folder that does not exist adds nothing.
    main->addTrackFolder (folder.getChildFile ("missing"));
    EXPECT_EQ (main->trackFolderList().size(), 3u);
}

TEST_F (TracksViewTest, ForgettingAFolderKeepsTheOneInOtherLetters)
{
    MainComponent::trackFoldersFile().replaceWithText ("/m/House\n/y\n/m/house\n");
    main->buildTracksView();
    kobu::test::LogMark mark;
    main->forgetTrackFolder (juce::File ("/m/house"));
    EXPECT_EQ (paths (main->trackFolderList()), juce::StringArray ({ "/m/House", "/y" }));
    EXPECT_EQ (foldersText(), "/m/House\r\n/y\r\n");
    EXPECT_TRUE (mark.has ("tracks view: forget folder /m/house"));

    kobu::test::LogMark again;
    main->forgetTrackFolder (juce::File ("/m/house"));
    EXPECT_FALSE (again.has ("forget folder"));
}

TEST_F (TracksViewTest, TheTracksPillOpensAndShutsTheView)
{
    kobu::test::LogMark mark;
    ASSERT_TRUE (main->getMasterBar().onTracks);
    main->getMasterBar().onTracks();
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (main->getMasterBar().tracksTab.isActive());
    EXPECT_TRUE (panel().status.isEmpty()) << "no song folders, no status";
    EXPECT_TRUE (mark.has ("tracks view: open" + kDot + "0 song folders"));
    ASSERT_TRUE (waitForListing (mark));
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
    song (house.getChildFile ("Artist - Long One.wav"), 300.0);
    song (house.getChildFile ("mix.wav"), 1500.0);
    song (music.getChildFile ("short.wav"), 10.0);
    music.getChildFile ("notes.txt").replaceWithText ("not audio");
    const auto second = folder.getChildFile ("Second"), third = folder.getChildFile ("Third");
    second.createDirectory();
    third.createDirectory();
    MainComponent::trackFoldersFile().replaceWithText (
        music.getFullPathName() + "\n" + second.getFullPathName() + "\n" + third.getFullPathName() + "\n");
    main->buildTracksView();

    kobu::test::LogMark mark;
    main->openTracksView();
    EXPECT_EQ (panel().status, "SCANNING 3 folders" + kDot + "listing the songs");
    ASSERT_TRUE (waitForListing (mark));
    EXPECT_TRUE (panel().status.isEmpty());
    EXPECT_TRUE (mark.has ("tracks view: listed 3 audio files" + kDot + "2 songs" + kDot + "1 not read yet" + kDot
                           + "3 headers opened" + kDot))
        << mark.lines().joinIntoString ("|");
    ASSERT_EQ (panel().songs.size(), 2u);
    for (const auto& s : panel().songs)
    {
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
    main->rescanTracks (house);
    EXPECT_EQ (panel().status, "SCANNING House" + kDot + "listing the songs");
    ASSERT_TRUE (waitForListing (rescan));
    EXPECT_EQ (panel().chosenFolder, house);
}

TEST_F (TracksViewTest, AnEarlierScansListingIsDroppedAndResultsThatCameInWin)
{
    const auto music = folder.getChildFile ("Music");
    const auto file = song (music.getChildFile ("one.wav"), 90.0);
    MainComponent::trackFoldersFile().replaceWithText (music.getFullPathName() + "\n");
    main->buildTracksView();
    kobu::ui::TrackPass::Result r;
    r.path = file.getFullPathName().toStdString();
    r.analysed = true;
    r.isTrack = true;
    r.hasBpm = true;
    r.bpm = 128.0;
    r.keyTonic = 2;
    r.keyMinor = true;
    main->trackResults()[r.path] = r;

    kobu::test::LogMark mark;
    main->scanTracks ({});
    main->scanTracks ({});
    ASSERT_TRUE (waitForListing (mark));
    settle (300);
    EXPECT_EQ (mark.lines().joinIntoString ("\n").indexOf ("tracks view: listed"),
        mark.lines().joinIntoString ("\n").lastIndexOf ("tracks view: listed"))
        << "one listing taken";
    ASSERT_EQ (panel().songs.size(), 1u);
    const auto& s = panel().songs[0];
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
    const auto packed = music.getChildFile ("Band - Packed.flac");
    packed.replaceWithText ("no audio here");

    kobu::tracks::TrackStore store (folder.getChildFile ("store"));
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
    user.playAs = 1;
    ASSERT_TRUE (store.saveUser (keepKey, user));
    user.playAs = 2;
    ASSERT_TRUE (store.saveUser (refuseKey, user));

    MainComponent::TrackScan scan;
    scan.folders = { music };
    scan.store = &store;
    const auto listing = MainComponent::readTrackHeaders (scan, {});
    ASSERT_TRUE (listing.has_value());
    EXPECT_EQ (listing->audioFiles, 3);
    EXPECT_EQ (listing->headersOpened, 2) << "a stored length spares the header of a type that carries no tags";
    juce::StringArray titles;
    for (const auto& s : listing->songs)
        titles.add (s.title + "/" + s.artist);
    titles.sort (false);
    EXPECT_EQ (titles, juce::StringArray ({ "Packed/Band", "kept short/" })) << titles.joinIntoString ("|");

    // A stop asked for before the first file posts nothing.
    EXPECT_FALSE (MainComponent::readTrackHeaders (scan, [] { return true; }).has_value());
}
// The window with the view open: the panel stands at the left of the strip
// rows, its header and status in place, the songs listed.
TEST_F (TracksViewTest, Screenshot)
{
    const auto music = folder.getChildFile ("Music");
    song (music.getChildFile ("House").getChildFile ("DJ Name - First Light.wav"), 240.0);
    song (music.getChildFile ("Second Wind.wav"), 200.0);
    MainComponent::trackFoldersFile().replaceWithText (music.getFullPathName() + "\n");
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
    if (const char* out = std::getenv ("KOBU_TRACKS_SHOT"))
    {
        juce::FileOutputStream stream { juce::File (out) };
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }
    EXPECT_EQ (panel().rows.size(), 2u);
    EXPECT_EQ (panel().summaryText(), "ALL FOLDERS" + kDot + "2 TRACKS" + kDot + "2 READING");
    // The panel is drawn in its own background, over what lay there before.
    const auto list = panel().trackListBox().getBounds() + bounds.getPosition();
    EXPECT_EQ (kobu::test::mostCommonColour (shot, list.withTrimmedTop (60)), theme::surface);
}
} // namespace
