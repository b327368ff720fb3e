/*
 * Checks how a finished master take gets its texts, its file name and format, and its final place
 * on disk. The first half calls the free functions directly on temporary files, including renames
 * on one disk and copies between two. The second half runs a whole main component on an audio
 * host: a test device feeds blocks, the take reaches the component through the message loop, and
 * scripted windows hold each callback until the test answers it. Results are read from the note,
 * the diagnostics log, the waiting list and the folder itself. Blocks must be run and messages
 * dispatched before a recorded take can be expected.
 */
#include "MasterTakes.h"

#include "ai/TempAppData.h"
#include "common/UiTestKit.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "master/Mp3Encoder.h"
#include "master/Mp3ReadBack.h"
#include "render/RenderFiles.h"
#include "shell/MainComponent.h"

#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include "FreshMusicFolder.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include <sys/stat.h>

namespace
{
using kobu::ui::takes::Discard;

/** The names in a folder, hidden files included, sorted. */
juce::StringArray namesIn (const juce::File& dir)
{
    juce::StringArray out;
    // No flag hides dot files here, so a staging file left behind by a save shows up in the
    // comparison and fails the test.
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        out.add (f.getFileName());
    // A directory scan has no promised order, so the names are sorted, with case taken into
    // account, before they are compared with a fixed list.
    out.sort (false);
    return out;
}

TEST (TakeTexts, LogLineTitleAndDefaultName)
{
    // The fields are file, seconds, dropped milliseconds and stop reason; an empty reason means
    // the take ended by a press, and then neither text mentions a stop.
    kobu::Rig::MasterTake plain { juce::File ("/t/a.wav"), 12.344, 0.0, {} };
    kobu::Rig::MasterTake stopped { juce::File ("/t/b.wav"), 4.0, 0.0, "the audio device changed" };
    kobu::Rig::MasterTake behind { juce::File ("/t/c.wav"), 4.0, 1250.0, "the audio device changed" };
    // The log line fixes two decimals for the length and one for the loss, so 12.344 reads 12.34
    // and a loss of zero is still printed as 0.0.
    EXPECT_EQ (kobu::ui::takes::takeLogLine (plain), "bounce: take 12.34 s, dropped 0.0 ms");
    EXPECT_EQ (kobu::ui::takes::takeLogLine (stopped),
        "bounce: take 4.00 s, dropped 0.0 ms, stopped: the audio device changed");
    EXPECT_EQ (kobu::ui::takes::dialogTitle (plain), "Save the recording");
    EXPECT_EQ (kobu::ui::takes::dialogTitle (stopped), "Save the recording (stopped: the audio device changed)");
    // The stop reason comes before the loss when both apply. The title leaves the loss without
    // fixed decimals, so 1250.0 reads 1250, unlike the log line.
    EXPECT_EQ (kobu::ui::takes::dialogTitle (behind),
        "Save the recording (stopped: the audio device changed) (the disk fell behind: 1250 ms missing)");

    const juce::Time at (2025, 2, 7, 21, 45, 10); // months count from 0
    // An empty File stands for having no project, which selects the fallback name; the 10 seconds
    // of the time do not appear, since the format stops at minutes.
    EXPECT_EQ (kobu::ui::takes::defaultName ({}, at, true), "Kobu Studio 2025-03-07 2145.mp3");
    EXPECT_EQ (kobu::ui::takes::defaultName (juce::File ("/songs/My Song.kobu"), at, false),
        "My Song 2025-03-07 2145.wav");
    // Only the last dot ends the name, so "v1.2 mix.kobu" keeps "v1.2 mix"; cutting at the first
    // dot would leave "v1".
    EXPECT_EQ (kobu::ui::takes::defaultName (juce::File ("/songs/v1.2 mix.kobu"), at, false),
        "v1.2 mix 2025-03-07 2145.wav");
}

// Each row drives one path through chosenFormat. For example "mix.mp3" without the encoder fails
// the first test, is not ".wav", and falls to the last branch, which also needs the encoder and so
// gives WAV.
TEST (TakeTexts, TheChosenNameGetsTheFormatItIsSavedIn)
{
    const struct
    {
        const char* typed;
        // The format the dialog was opened for, and whether the encoder is there; the first
        // matters only when the typed extension does not decide.
        bool offeredMp3, encoder;
        const char* saved;
        bool mp3;
    } cases[] = {
        { "/m/mix.flac", false, true, "/m/mix.wav", false },
        { "/m/mix.flac", true, true, "/m/mix.mp3", true },
        { "/m/mix.mp3", false, false, "/m/mix.wav", false },
        { "/m/mix.mp3", false, true, "/m/mix.mp3", true },
        { "/m/mix.MP3", false, true, "/m/mix.MP3", true },
        { "/m/mix.wav", true, true, "/m/mix.wav", false },
        { "/m/mix", true, true, "/m/mix.mp3", true },
        { "/m/mix", false, true, "/m/mix.wav", false },
        { "/m/mix", true, false, "/m/mix.wav", false },
    };
    for (const auto& c : cases)
    {
        const auto choice = kobu::ui::takes::chosenFormat (juce::File (c.typed), c.offeredMp3, c.encoder);
        // The extension is written in lower case whatever was typed, so the ".MP3" row comes back
        // as ".mp3" and matches only because case is ignored.
        EXPECT_TRUE (choice.file.getFullPathName().equalsIgnoreCase (c.saved)) << c.typed << " -> " << choice.file.getFullPathName();
        EXPECT_EQ (choice.mp3, c.mp3) << c.typed;
    }
}

using kobu::test::FreshMusicFolder;

TEST (TakeTexts, AVanishedFolderStartsInTheMusicFolderMadeWhenMissing)
{
    FreshMusicFolder fresh;
    ASSERT_FALSE (fresh.music.exists());
    // createTempFile only picks an unused name; the folder has to be made in a separate step.
    const auto dir = juce::File::createTempFile ("kobu-takes");
    ASSERT_TRUE (dir.createDirectory());
    EXPECT_EQ (kobu::ui::takes::startFolder (dir.getFullPathName()), dir);
    EXPECT_FALSE (fresh.music.exists()) << "made only when the dialog starts there";
    // From here the stored path is still absolute but names nothing, which is the state of a
    // remembered folder that was deleted between two saves.
    ASSERT_TRUE (dir.deleteRecursively());
    // Each value fails a different condition in startFolder: not empty, absolute, an existing
    // folder. The first pass makes the Music folder and the later ones find it there.
    for (const char* stored : { "", "relative/folder", dir.getFullPathName().toRawUTF8() })
    {
        EXPECT_EQ (kobu::ui::takes::startFolder (stored), fresh.music) << stored;
        EXPECT_TRUE (fresh.music.isDirectory()) << stored;
    }
}

// A scratch folder that lives as long as the test's scope, so it is removed even when an ASSERT
// leaves the test early.
struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    // Initialised before the constructor body runs, so the body can already create it.
    const juce::File dir = juce::File::createTempFile ("kobu-takes");
};

// The take and the destination share a parent folder, so this goes through the rename in saveWav,
// which replaces an existing file without a moment when neither is there.
TEST (TakeWavSave, ReplacesTheDestinationInOneStepAndLeavesNoTemporary)
{
    Folder f;
    const auto take = f.dir.getChildFile ("take.wav");
    const auto out = f.dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (take.replaceWithText ("the new take"));
    const auto destination = out.getChildFile ("mix.wav");
    ASSERT_TRUE (destination.replaceWithText ("the old mix"));
    ASSERT_EQ (kobu::ui::takes::saveWav (take, destination), "");
    EXPECT_EQ (destination.loadFileAsString(), "the new take");
    EXPECT_FALSE (take.exists());
    // Just the destination may remain in the folder; a staging file would be a second name.
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "mix.wav" }));
}

TEST (TakeWavSave, AFailedSaveKeepsTheTakeAndTheOldFile)
{
    Folder f;
    const auto take = f.dir.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("the only copy"));
    // A folder where the file should go: the replace fails, the folder stays.
    const auto taken = f.dir.getChildFile ("mix.wav");
    // The inner folder shows that the occupied place is left as it was, contents included. saveWav
    // returns at its folder check, before it changes the take's mode or tries the rename.
    ASSERT_TRUE (taken.getChildFile ("inside").createDirectory());
    EXPECT_EQ (kobu::ui::takes::saveWav (take, taken), "A folder of that name is already there.");
    EXPECT_EQ (take.loadFileAsString(), "the only copy");
    EXPECT_TRUE (taken.getChildFile ("inside").isDirectory());
    EXPECT_EQ (namesIn (f.dir), juce::StringArray ({ "mix.wav", "take.wav" }));

    // A folder that cannot be made (a path through a plain file).
    const auto plain = f.dir.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    // The parent "in" would have to be made beneath a plain file, so createDirectory fails and
    // saveWav returns before it touches the take.
    const auto why = kobu::ui::takes::saveWav (take, plain.getChildFile ("in").getChildFile ("mix.wav"));
    // Only the start is compared, because the rest of the sentence is the system's own error text.
    EXPECT_TRUE (why.startsWith ("The folder " + plain.getChildFile ("in").getFullPathName() + " could not be made"))
        << why;
    EXPECT_EQ (take.loadFileAsString(), "the only copy");
}

TEST (TakeWavSave, AMissingFolderIsMadeForTheSave)
{
    Folder f;
    const auto take = f.dir.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("the take"));
    // "Music" is deliberately not created here: saveWav has to make the parent first, since a
    // rename into a missing folder fails.
    const auto destination = f.dir.getChildFile ("Music").getChildFile ("mix.wav");
    EXPECT_EQ (kobu::ui::takes::saveWav (take, destination), "");
    EXPECT_EQ (destination.loadFileAsString(), "the take");
    EXPECT_FALSE (take.exists());
}

/** A folder on a disk other than the temporary folder's (the shared-memory
    file system), or none when there is no such disk here. */
struct OtherDiskFolder
{
    OtherDiskFolder()
    {
        const juce::File shm ("/dev/shm");
        struct stat a {}, b {};
        // Different device numbers mean different file systems, and a rename between those fails
        // with EXDEV, the one error that makes saveWav copy instead. If either stat fails or the
        // numbers match, dir stays empty.
        if (::stat ("/dev/shm", &a) == 0 && ::stat (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                          .getFullPathName().toRawUTF8(), &b) == 0
            && a.st_dev != b.st_dev && shm.hasWriteAccess())
        {
            dir = shm.getNonexistentChildFile ("kobu-takes", "");
            // A folder that could not be made is reported as no second disk, so the test is
            // skipped rather than failed.
            if (! dir.createDirectory())
                dir = juce::File();
        }
    }
    ~OtherDiskFolder()
    {
        // An empty File means nothing was created, so there is nothing to delete.
        if (dir != juce::File())
            dir.deleteRecursively();
    }
    juce::File dir;
};

TEST (TakeWavSave, OnOneDiskTheTakeIsRenamedOntoTheDestinationAndNothingIsStaged)
{
    Folder f;
    const auto take = f.dir.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("the take"));
    // Gives the take the private mode a recorded one has, so that the change of mode at the save
    // can be seen.
    ASSERT_EQ (::chmod (take.getFullPathName().toRawUTF8(), 0600), 0);
    struct stat before {};
    ASSERT_EQ (::stat (take.getFullPathName().toRawUTF8(), &before), 0);
    const auto destination = f.dir.getChildFile ("out").getChildFile ("mix.wav");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory());
    // What an earlier save, copying from another disk, left when killed.
    ASSERT_TRUE (kobu::StagedFile::stagingFileFor (destination).replaceWithText ("half a copy"));
    ASSERT_EQ (kobu::ui::takes::saveWav (take, destination), "");
    struct stat after {};
    ASSERT_EQ (::stat (destination.getFullPathName().toRawUTF8(), &after), 0);
    // A rename keeps the inode while a copy gets a new one, so equal numbers prove that the data
    // was not copied.
    EXPECT_EQ (after.st_ino, before.st_ino) << "the take's own file, never a copy";
    // 0077 covers the group and other bits. They were all zero at 0600, so a nonzero result means
    // the mode was widened.
    EXPECT_NE (after.st_mode & 0077, 0u) << "an ordinary file of the user now";
    EXPECT_EQ (destination.loadFileAsString(), "the take");
    EXPECT_FALSE (take.exists());
    // The half copy planted above must be gone too: after a rename saveWav clears the leftover
    // staging file of that destination.
    EXPECT_EQ (namesIn (destination.getParentDirectory()), juce::StringArray ({ "mix.wav" }));
}

TEST (TakeWavSave, AcrossDisksTheCopyIsOnDiskUnderItsNameBeforeTheTakeGoes)
{
    OtherDiskFolder other;
    // An empty dir means no writable second file system was found, and then the copying branch
    // cannot be reached.
    if (other.dir == juce::File())
        GTEST_SKIP() << "no second disk here";
    Folder f;
    // The take lies on the other disk and the destination in the temporary folder, so the rename
    // in saveWav fails and the staged copy is used.
    const auto take = other.dir.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("the take, recorded on another disk"));
    const auto out = f.dir.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto destination = out.getChildFile ("mix.wav");
    ASSERT_TRUE (destination.replaceWithText ("the old mix"));
    ASSERT_TRUE (kobu::StagedFile::stagingFileFor (destination).replaceWithText ("a killed save's half copy"));
    ASSERT_EQ (kobu::ui::takes::saveWav (take, destination), "");
    EXPECT_EQ (destination.loadFileAsString(), "the take, recorded on another disk");
    EXPECT_FALSE (take.exists());
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "mix.wav" })) << "the killed save's staging file is cleared";

    // A copy that cannot be made (the destination's staging name is a
    // folder) keeps the take where it was and the old file.
    ASSERT_TRUE (take.replaceWithText ("the next take"));
    // The file was written anew after the first save took the old one away, so its private mode
    // has to be set again for the check below.
    ASSERT_EQ (::chmod (take.getFullPathName().toRawUTF8(), 0600), 0);
    // With a folder in the staging file's place the copy cannot be staged, so the save fails
    // before the destination is replaced.
    ASSERT_TRUE (kobu::StagedFile::stagingFileFor (destination).createDirectory());
    EXPECT_EQ (kobu::ui::takes::saveWav (take, destination),
        "The recording could not be copied there (is the disk full?).");
    EXPECT_EQ (take.loadFileAsString(), "the next take");
    struct stat info {};
    ASSERT_EQ (::stat (take.getFullPathName().toRawUTF8(), &info), 0);
    // saveWav widens the mode before it tries the rename, so a failed rename has to set 0600 back;
    // without that, the take would stay readable to others while it waits.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "still private where it was recorded";
    EXPECT_EQ (destination.loadFileAsString(), "the take, recorded on another disk");
}

/** What a test answers to the take's windows, and what they asked. */
struct TakeScript
{
    // One opening of the save dialog, kept in order so that tests can count the dialogs and look
    // at what each one offered.
    struct Asked
    {
        juce::String title;
        juce::File initial;
        juce::String pattern;
    };
    std::vector<Asked> chooses;
    // The answer the open dialog is waiting for. There is one slot, so a second dialog opened
    // before the first is answered would replace it.
    std::function<void (const juce::File&)> pendingChoice;
    int discardQuestions = 0;
    std::function<void (int)> pendingDiscard;
    std::vector<std::pair<juce::String, juce::String>> warnings;
    std::function<void()> pendingWarning;

    // The returned functions capture this script by pointer, so it must stay in place and outlive
    // the component that calls them.
    kobu::ui::takes::Seams seams()
    {
        kobu::ui::takes::Seams s;
        s.chooseFile = [this] (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                           std::function<void (const juce::File&)> chosen) {
            chooses.push_back ({ title, initial, pattern });
            pendingChoice = std::move (chosen);
        };
        s.askDiscard = [this] (std::function<void (int)> answer) {
            ++discardQuestions;
            pendingDiscard = std::move (answer);
        };
        s.warn = [this] (const juce::String& title, const juce::String& message, std::function<void()> closed) {
            warnings.emplace_back (title, message);
            pendingWarning = std::move (closed);
        };
        return s;
    }
    void choose (const juce::File& f)
    {
        // The callback is taken out before it runs, because answering one dialog can open the
        // next, which stores a new callback here. Clearing the slot after the call would lose that
        // one.
        auto call = std::move (pendingChoice);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly; a
        // second answer without a new dialog then fails the assertion below.
        pendingChoice = nullptr;
        ASSERT_TRUE (call);
        call (f);
    }
    /** The warning read and closed. */
    void closeWarning()
    {
        // Unlike the other two answers, this one accepts that no callback is waiting, since a
        // warning may come without one.
        auto call = std::move (pendingWarning);
        pendingWarning = nullptr;
        if (call)
            call();
    }
    void answerDiscard (int result)
    {
        // Taken out first for the same reason as in choose: the answer may reopen the dialog or
        // bring up the next question.
        auto call = std::move (pendingDiscard);
        pendingDiscard = nullptr;
        ASSERT_TRUE (call);
        call (result);
    }
};

/** A main component on a real audio host driven by the test device. */
class MasterTakesFlow : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The switch is static and shared by all tests in the process, so each one starts with it
        // off.
        kobu::Mp3Encoder::setMissingForTests (false);
        host.masterTakeFolder = folder.getChildFile ("takes");
        // The seams are filled before the component is built, because the component is given a
        // pointer to asks.
        asks.takes = script.seams();
        main = std::make_unique<MainComponent> (host, MainComponent::Seams { &asks });
        saves = folder.getChildFile ("saves");
        saves.createDirectory();
    }

    void TearDown() override
    {
        // The device stops first, so no audio callback runs while the component is being taken
        // down. Tests that never started it skip this.
        if (deviceRunning)
            device.stop();
        // Reset here rather than left to the destructor, so the component is gone before the
        // encoder switch and the base class are put back.
        main.reset();
        kobu::Mp3Encoder::setMissingForTests (false);
        UiTest::TearDown();
    }

    void startDevice()
    {
        device.start (&host);
        deviceRunning = true;
    }

    /** Records `blocks` blocks through the record button and waits for the take to arrive. */
    void record (int blocks)
    {
        if (! deviceRunning)
            startDevice();
        auto& fx = main->getMasterFxBar();
        // Counted before the first press, so the wait at the end can be satisfied only by a take
        // that arrived after it, not by an earlier one in the log.
        const auto before = arrivals();
        fx.onRecord();
        pump (blocks);
        fx.onRecord();
        // The host is still driven for two blocks after the stop press, before the take is waited
        // for.
        device.runBlocks (2);
        // The take is handed over through the message loop, so the loop has to run until the log
        // shows it. A failure here leaves only this helper, not the calling test.
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return arrivals() > before; }));
    }

    /** Runs blocks at a pace the take's writer keeps up with. */
    void pump (int blocks)
    {
        for (int done = 0; done < blocks; done += 8)
        {
            // The last round takes what is left: 20 blocks run as 8, 8 and 4.
            device.runBlocks (std::min (8, blocks - done));
            // Eight blocks of 512 frames are about 85 ms of sound at 48 kHz, handed over roughly
            // every 15 ms. Without the pause the writer could fall behind and the take would lose
            // sound.
            juce::Thread::sleep (15);
        }
    }

    /** Takes that reached the main component so far (the log says each). */
    static int arrivals() { return countOf ("bounce: take ") + countOf ("bounce: nothing was recorded"); }
    static int countOf (const juce::String& text)
    {
        const auto log = kobu::readDiagnostics();
        int n = 0;
        // The search goes on one character after each hit, so the same hit is not found twice.
        for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + 1, text))
            ++n;
        return n;
    }

    juce::String note() { return main->getMasterBar().noteText(); }
    juce::Colour noteColour() { return main->getMasterBar().shownNoteColour(); }

    // Declared before the component, as are the script and asks, so they are destroyed after it:
    // members go in reverse order and the component refers to all three.
    kobu::AudioHost host;
    // The lambda is called on the spot to build the setup, since only the block size differs from
    // the defaults. The length checks below rely on these 512 frames.
    kobu::test::TestAudioDevice device { [] {
        kobu::test::TestAudioDevice::Setup s;
        s.blockSize = 512;
        return s;
    }() };
    bool deviceRunning = false;
    TakeScript script;
    kobu::ui::Asks asks;
    std::unique_ptr<MainComponent> main;
    juce::File saves;
};

// The device is deliberately never started. The refusal must reach the note, the log and the
// button, which may not look as if it were recording.
TEST_F (MasterTakesFlow, ARefusedStartIsSaidInAmberAndTheButtonStaysOff)
{
    // No device runs: the host cannot record.
    main->getMasterFxBar().onRecord();
    EXPECT_EQ (note(), "could not start recording: no audio device running, or no room for the file");
    EXPECT_EQ (noteColour(), theme::amber);
    EXPECT_FALSE (main->getMasterFxBar().isRecording());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: start refused"));
}

TEST_F (MasterTakesFlow, ARecordedTakeAsksForItsNameAndSavesAsWav)
{
    startDevice();
    auto& fx = main->getMasterFxBar();
    fx.onRecord();
    EXPECT_TRUE (fx.isRecording());
    EXPECT_EQ (note(), "recording the master");
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: recording"));
    pump (40);
    // The same button action starts and stops, so this second press ends the recording.
    fx.onRecord();
    EXPECT_FALSE (fx.isRecording()) << "off at the press, before the take arrives";
    device.runBlocks (2);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! script.chooses.empty(); }));

    ASSERT_EQ (main->takes().takesWaiting().size(), 1u);
    // Copied out now, because the take leaves the waiting list once it is saved and its path is
    // still needed to check that the file is gone.
    const auto temporary = main->takes().takesWaiting()[0].file;
    EXPECT_EQ (script.chooses[0].title, "Save the recording");
    EXPECT_EQ (script.chooses[0].pattern, "*.wav");
    EXPECT_EQ (script.chooses[0].initial.getParentDirectory(), kobu::musicFolder());
    EXPECT_TRUE (script.chooses[0].initial.getFileName().startsWith ("Kobu Studio "));
    // 40 blocks of 512 frames at 48 kHz are about 0.427 s. The tolerance of 0.02 s is 960 frames,
    // a little under two blocks.
    EXPECT_NEAR (main->takes().takesWaiting()[0].seconds, 40 * 512 / 48000.0, 0.02);
    EXPECT_TRUE (kobu::readDiagnostics().contains (
        kobu::ui::takes::takeLogLine (main->takes().takesWaiting()[0])));

    script.choose (saves.getChildFile ("mix.wav"));
    // A WAV is saved before choose returns, so the note can be read without running the message
    // loop.
    EXPECT_EQ (note(), "saved mix.wav");
    EXPECT_EQ (noteColour(), theme::mint);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: saved mix.wav"));
    EXPECT_EQ (namesIn (saves), juce::StringArray ({ "mix.wav" }));
    EXPECT_FALSE (temporary.exists());
    EXPECT_TRUE (main->takes().takesWaiting().empty());
    EXPECT_EQ (kobu::ui::uiState().bounceFolder, saves.getFullPathName());
    // The folder must also be in the state file on disk, not just in memory, to be offered after a
    // restart.
    EXPECT_TRUE (kobu::ui::UiState::file().loadFileAsString().contains ("bounceFolder"));

    // The next dialog starts in the folder saved to.
    record (10);
    ASSERT_EQ (script.chooses.size(), 2u);
    EXPECT_EQ (script.chooses[1].initial.getParentDirectory(), saves);
}

TEST_F (MasterTakesFlow, ASavedTakeHasTheModeOfAnyFileOfTheUserInEitherFormat)
{
    // The take is recorded into a folder of this user only; saved, it is an
    // ordinary file, as the umask says (002 here: group-writable too).
    using kobu::ai::fake::modeOf;
    ASSERT_NE (kobu::Mp3Encoder::instance(), nullptr) << "libmp3lame0 is missing: run scripts/setup";
    // An ordinary file is created as 0666 less the umask, so 002 gives the 0664 expected below.
    // The guard puts the old umask back at the end of the test.
    const kobu::ai::fake::ScopedUmask umask (002);
    for (const bool mp3 : { false, true })
    {
        kobu::ui::uiState().bounceMp3 = mp3;
        record (20);
        ASSERT_FALSE (main->takes().takesWaiting().empty());
        const auto temporary = main->takes().takesWaiting()[0].file;
        EXPECT_EQ (modeOf (temporary), 0600) << "the raw take stays private";
        const auto name = mp3 ? juce::String ("mix.mp3") : juce::String ("mix.wav");
        script.choose (saves.getChildFile (name));
        // The WAV note is there at once, but the MP3 note comes from a thread through the message
        // loop, so both formats use the waiting form.
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return note() == "saved " + name; })) << note();
        EXPECT_EQ (modeOf (saves.getChildFile (name)), 0664) << name;
        EXPECT_FALSE (temporary.exists());
    }
}

TEST_F (MasterTakesFlow, AnEmptyTakeIsSaidAndItsFileDeleted)
{
    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.replaceWithText (""));
    // Handed straight to the component, without host or device, as a take of zero seconds. It must
    // be deleted without any dialog being opened.
    main->takes().takeFinished ({ empty, 0.0, 0.0, {} });
    EXPECT_EQ (note(), "nothing was recorded");
    EXPECT_EQ (noteColour(), theme::amber);
    EXPECT_FALSE (empty.exists());
    EXPECT_TRUE (script.chooses.empty());
}

TEST_F (MasterTakesFlow, TakesWaitInTurnAndOnlyAnExplicitDiscardDeletesOne)
{
    record (10);
    record (10);
    record (10);
    ASSERT_EQ (main->takes().takesWaiting().size(), 3u);
    // Later takes queue behind the first one, so each dialog belongs to the take at the front of
    // the list.
    ASSERT_EQ (script.chooses.size(), 1u) << "one dialog at a time";
    const auto first = main->takes().takesWaiting()[0].file, second = main->takes().takesWaiting()[1].file;

    // Cancelled, then the question dismissed: the dialog comes back, the take stays.
    script.choose ({});
    EXPECT_EQ (script.discardQuestions, 1);
    // Dismissing the question counts as no decision. Only the explicit discard answer may delete
    // the file, because it is the only copy of the recording.
    script.answerDiscard (Discard::dismissed);
    EXPECT_EQ (script.chooses.size(), 2u);
    EXPECT_TRUE (first.existsAsFile());

    // Cancelled, then "Save...": the same take's dialog again.
    script.choose ({});
    script.answerDiscard (Discard::saveAgain);
    EXPECT_EQ (script.chooses.size(), 3u);
    EXPECT_EQ (main->takes().takesWaiting()[0].file, first);

    // Cancelled, then "Discard": gone, and the next take's dialog opens.
    script.choose ({});
    script.answerDiscard (Discard::discard);
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (note(), "recording discarded");
    ASSERT_EQ (main->takes().takesWaiting().size(), 2u);
    EXPECT_EQ (main->takes().takesWaiting()[0].file, second);
    EXPECT_EQ (script.chooses.size(), 4u);

    script.choose (saves.getChildFile ("one.wav"));
    // Saving the front take opens the dialog of the next one at once, inside the same call.
    EXPECT_EQ (script.chooses.size(), 5u) << "the third take's dialog follows the save";
    script.choose (saves.getChildFile ("two.wav"));
    EXPECT_EQ (namesIn (saves), juce::StringArray ({ "one.wav", "two.wav" }));
    // Still five: with the list empty, no further dialog opens.
    EXPECT_EQ (script.chooses.size(), 5u);
}

TEST_F (MasterTakesFlow, AnAdjustedNameThatExistsIsAskedForAgain)
{
    // Without the encoder every name is saved as WAV, which is what turns the chosen ".mp3" into a
    // name the user never saw.
    kobu::Mp3Encoder::setMissingForTests (true);
    const auto old = saves.getChildFile ("mix.wav");
    ASSERT_TRUE (old.replaceWithText ("the old mix"));
    record (10);
    ASSERT_EQ (script.chooses.size(), 1u);
    // Confirmed "mix.mp3", which would be written as "mix.wav": not confirmed.
    script.choose (saves.getChildFile ("mix.mp3"));
    // The system dialog asked about overwriting "mix.mp3" at most. Writing "mix.wav" would replace
    // the old mix unasked, so the dialog opens again on the adjusted name.
    ASSERT_EQ (script.chooses.size(), 2u);
    EXPECT_EQ (script.chooses[1].initial, old);
    EXPECT_EQ (old.loadFileAsString(), "the old mix");
    ASSERT_EQ (main->takes().takesWaiting().size(), 1u);

    // Now confirmed under its own name.
    script.choose (old);
    EXPECT_NE (old.loadFileAsString(), "the old mix");
    EXPECT_EQ (namesIn (saves), juce::StringArray ({ "mix.wav" }));
}

TEST_F (MasterTakesFlow, AWavThatCannotBeWrittenSaysWhyAndTheTakeWaitsForAnotherSave)
{
    record (10);
    const auto temporary = main->takes().takesWaiting()[0].file;
    const auto plain = saves.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("a file, not a folder"));
    const auto destination = plain.getChildFile ("mix.wav");
    script.choose (destination);
    ASSERT_EQ (script.warnings.size(), 1u);
    EXPECT_EQ (script.warnings[0].first, "Could not save the recording");
    // The call is repeated to get the expected sentence, since part of it is the system's error
    // text. It fails at the missing folder, so the take stays untouched.
    const auto why = kobu::ui::takes::saveWav (temporary, destination);
    EXPECT_TRUE (why.isNotEmpty());
    EXPECT_EQ (script.warnings[0].second, "Could not write " + destination.getFullPathName() + "\n\n" + why
                                              + "\n\nThe recording is still at " + temporary.getFullPathName());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: could not save mix.wav: " + why));
    EXPECT_TRUE (temporary.existsAsFile());
    ASSERT_EQ (main->takes().takesWaiting().size(), 1u) << "the take still waits";
    // The next dialog waits for the warning to be closed, so that the two windows do not lie over
    // each other.
    EXPECT_EQ (script.chooses.size(), 1u) << "no dialog over the warning";

    // A take that arrives meanwhile waits behind it.
    record (10);
    EXPECT_EQ (script.chooses.size(), 1u);
    script.closeWarning();
    ASSERT_EQ (script.chooses.size(), 2u) << "its dialog again, for another place";
    // The failed take keeps its place at the front; the one that arrived during the warning does
    // not overtake it.
    EXPECT_EQ (main->takes().takesWaiting()[0].file, temporary);
    script.choose (saves.getChildFile ("mix.wav"));
    EXPECT_EQ (note(), "saved mix.wav");
    EXPECT_FALSE (temporary.exists());
    EXPECT_EQ (script.chooses.size(), 3u) << "then the take that waited behind it";
}

TEST_F (MasterTakesFlow, OnAFreshHomeTheDefaultPlaceIsMadeAndTheTakeSaves)
{
    FreshMusicFolder fresh;
    record (10);
    ASSERT_EQ (script.chooses.size(), 1u);
    const auto offered = script.chooses[0].initial;
    EXPECT_EQ (offered.getParentDirectory(), fresh.music);
    EXPECT_TRUE (fresh.music.isDirectory()) << "made before the dialog opened";
    // The offered path is used unchanged, so the save succeeds only if the default folder really
    // exists or can be made.
    script.choose (offered); // Save pressed on what was offered
    EXPECT_TRUE (offered.existsAsFile());
    EXPECT_EQ (note(), "saved " + offered.getFileName());
    EXPECT_TRUE (script.warnings.empty());
}

TEST_F (MasterTakesFlow, AnMp3SaveEncodesOnItsOwnThreadAndSaysWhenDone)
{
    ASSERT_NE (kobu::Mp3Encoder::instance(), nullptr) << "libmp3lame0 is missing: run scripts/setup";
    kobu::ui::uiState().bounceMp3 = true;
    // 200 blocks make about 2.13 s of sound, which the decoded length at the end is compared with.
    record (200);
    ASSERT_EQ (script.chooses.size(), 1u);
    EXPECT_EQ (script.chooses[0].pattern, "*.mp3");
    EXPECT_TRUE (script.chooses[0].initial.hasFileExtension ("mp3"));
    const auto temporary = main->takes().takesWaiting()[0].file;
    // A name without an extension takes the offered format, here MP3, so it is saved as "mix.mp3".
    script.choose (saves.getChildFile ("mix"));
    EXPECT_EQ (note(), "saving mix.mp3 ...");
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return note() == "saved mix.mp3"; }));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: saved mix.mp3"));
    EXPECT_FALSE (temporary.exists());
    EXPECT_TRUE (kobu::ui::uiState().bounceMp3) << "the pill alone changes the format";
    const auto d = kobu::test::decodeMp3 (saves.getChildFile ("mix.mp3"));
    EXPECT_EQ (d.channels, 2);
    EXPECT_EQ (d.rate, 48000);
    // MP3 holds whole frames of 1152 samples, 24 ms at 48 kHz, so the length cannot match exactly;
    // 0.06 s allows two and a half frames.
    EXPECT_NEAR (d.seconds, 200 * 512 / 48000.0, 0.06);
}

TEST_F (MasterTakesFlow, AFailedMp3IsLoggedAndShownWithWhereTheTakeIs)
{
    // No such file is written: the failure path is given a made-up take, and only its path and its
    // place in the list are checked.
    const kobu::Rig::MasterTake take { folder.getChildFile ("take.wav"), 1.0, 0.0, {} };
    // Called directly with an error sentence, as if an encode had failed, so the test needs
    // neither the encoder nor a thread.
    main->takes().mp3Saved ("The MP3 encoder failed (-3).", take, saves.getChildFile ("mix.mp3"));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: mp3 failed: The MP3 encoder failed (-3)."));
    ASSERT_EQ (script.warnings.size(), 1u);
    EXPECT_EQ (script.warnings[0].first, "Could not save the MP3");
    EXPECT_EQ (script.warnings[0].second,
        "The MP3 encoder failed (-3).\n\nThe recording is still at " + take.file.getFullPathName());
    ASSERT_EQ (main->takes().takesWaiting().size(), 1u) << "the take waits to be saved again";
    EXPECT_EQ (main->takes().takesWaiting()[0].file, take.file);
    script.closeWarning();
    EXPECT_EQ (script.chooses.size(), 1u) << "its dialog opens again";

    // Failing while another take's dialog is open: it waits next in line.
    const kobu::Rig::MasterTake other { folder.getChildFile ("other.wav"), 1.0, 0.0, {} };
    main->takes().mp3Saved ("The MP3 encoder failed (-3).", other, saves.getChildFile ("other.mp3"));
    ASSERT_EQ (main->takes().takesWaiting().size(), 2u);
    EXPECT_EQ (main->takes().takesWaiting()[0].file, take.file);
    // The failed take goes behind the front one, whose dialog is still open; putting it first
    // would give that dialog's answer to the wrong take.
    EXPECT_EQ (main->takes().takesWaiting()[1].file, other.file);
    script.closeWarning();
    EXPECT_EQ (script.chooses.size(), 1u) << "the open dialog is not opened twice";
}

TEST_F (MasterTakesFlow, ClosingDuringAnMp3SaveWaitsForItAndDropsWaitingTakes)
{
    ASSERT_NE (kobu::Mp3Encoder::instance(), nullptr);
    kobu::ui::uiState().bounceMp3 = true;
    // A long take, so the encode is still running when the component goes.
    const auto longTake = folder.getChildFile ("long.wav");
    ASSERT_TRUE (kobu::test::writeSineWav (longTake, 48000.0, 2, 30.0, 440.0, 0.3f));
    // Delivered first, so its dialog is the open one and the answer below goes to it, while the
    // short take stays waiting.
    main->takes().takeFinished ({ longTake, 30.0, 0.0, {} });
    const auto waiting = folder.getChildFile ("waiting.wav");
    ASSERT_TRUE (kobu::test::writeSineWav (waiting, 48000.0, 2, 0.5, 440.0, 0.3f));
    main->takes().takeFinished ({ waiting, 0.5, 0.0, {} });
    script.choose (saves.getChildFile ("long.mp3"));
    // The job counts as running from its launch until its function has returned, so this is read
    // right after the choice, while 30 seconds of sound are being encoded.
    EXPECT_EQ (main->takes().takeJobsRunning(), 1);

    main.reset(); // waits for the encode
    EXPECT_TRUE (kobu::readDiagnostics().contains ("bounce: a take was never saved, it stays at "
                                                   + waiting.getFullPathName()));
    // Closing must not delete a take that nobody decided on; the file stays and the log says where
    // it is.
    EXPECT_TRUE (waiting.existsAsFile());
    EXPECT_FALSE (longTake.exists()) << "the encode finished";
    EXPECT_GT (kobu::test::decodeMp3 (saves.getChildFile ("long.mp3")).seconds, 29.9);
    // Its result finds no component: nothing lands.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace
