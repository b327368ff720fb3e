// Master take recording: the ring and its fades, and the host's takes
// through the test device at 48 kHz: files, stops, reasons, drops and a
// full disk.
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/MasterTakeRing.h"

#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace
{
// --- the ring and the reader ---------------------------------------------------------

TEST (MasterTakeRing, FadesInOverFiveMillisecondsAndOutToZero)
{
    // Three blocks of 1000 ones make the fade gains directly readable in the output. At 48 kHz,
    // 240 frames are 5 ms.
    kobu::MasterTakeRing ring;
    ring.state = kobu::MasterTakeRing::Recording;
    std::vector<float> ones (1000, 1.0f);
    for (int b = 0; b < 3; ++b)
        ring.write (ones.data(), ones.data(), 1000);
    EXPECT_EQ (ring.written.load(), 3000);

    kobu::MasterTakeReader reader;
    reader.fadeFrames = 240;
    std::vector<float> l (8192), r (8192), all;
    bool finished = false;
    // While the ring is still recording, the reader cannot know which frames will be the last, so
    // it holds back one fade length and returns 2760 of the 3000 frames.
    int n = reader.read (ring, l.data(), r.data(), 8192, finished);
    EXPECT_EQ (n, 3000 - 240) << "the newest 240 frames wait for a possible fade-out";
    EXPECT_FALSE (finished);
    all.assign (l.begin(), l.begin() + n);

    // Sets the final state directly, without a stop request and a confirming block. The frames
    // held back may now be faded and handed out, and finished turns true.
    ring.state = kobu::MasterTakeRing::Stopped;
    n = reader.read (ring, l.data(), r.data(), 8192, finished);
    EXPECT_EQ (n, 240);
    EXPECT_TRUE (finished);
    all.insert (all.end(), l.begin(), l.begin() + n);
    ASSERT_EQ (all.size(), 3000u);
    // The gain rises from exactly 0 at the first frame: frame 120 is at 0.5 and frame 239 at
    // 239/240.
    for (int j = 0; j < 240; ++j)
        ASSERT_FLOAT_EQ (all[(size_t) j], (float) j / 240.0f) << j;
    EXPECT_FLOAT_EQ (all[1500], 1.0f);
    // k counts back from the end, so k = 1 is the last frame with gain 0 and k = 240 is the start
    // of the fade-out with 239/240.
    for (int k = 1; k <= 240; ++k)
        ASSERT_NEAR (all[all.size() - (size_t) k], (float) (k - 1) / 240.0f, 1e-6) << k;
    EXPECT_EQ (all.back(), 0.0f);
    EXPECT_EQ (reader.framesRead, 3000);
}

TEST (MasterTakeRing, AStopRequestIsConfirmedByTheNextBlockWhichIsNotRecorded)
{
    kobu::MasterTakeRing ring;
    std::vector<float> block (512, 0.5f);
    // An idle ring ignores the block altogether. It is not counted as dropped either, as the total
    // of 512 further down comes from the null block alone.
    ring.write (block.data(), block.data(), 512);
    EXPECT_EQ (ring.written.load(), 0) << "idle: nothing";
    ring.state = kobu::MasterTakeRing::Recording;
    ring.write (block.data(), block.data(), 512);
    ring.write (nullptr, nullptr, 512);
    EXPECT_EQ (ring.written.load(), 512);
    EXPECT_EQ (ring.dropped.load(), 512) << "a block without a capture pair is dropped";

    // The stop takes two steps: one side asks, and the next write answers with Stopped without
    // storing its block. After that no more frames can be added behind the reader's back.
    ring.state = kobu::MasterTakeRing::StopRequested;
    ring.write (block.data(), block.data(), 512);
    EXPECT_EQ (ring.state.load(), kobu::MasterTakeRing::Stopped);
    EXPECT_EQ (ring.written.load(), 512);
    // Nothing has read from the ring, so the one stored block is still waiting.
    EXPECT_EQ (ring.available(), 512);
}

TEST (MasterTakeRing, AFullRingCountsTheBlockAsDropped)
{
    kobu::MasterTakeRing ring;
    ring.state = kobu::MasterTakeRing::Recording;
    std::vector<float> block (8192, 0.25f);
    // The fill is exact only while the capacity is a multiple of 8192; the check after the loop
    // relies on that.
    const int blocks = (int) (kobu::MasterTakeRing::kCapacity / 8192);
    for (int b = 0; b < blocks; ++b)
        ring.write (block.data(), block.data(), 8192);
    EXPECT_EQ (ring.available(), kobu::MasterTakeRing::kCapacity);
    // With no space left, even 100 frames are refused, and the drop counter grows by frames, not
    // by blocks.
    ring.write (block.data(), block.data(), 100);
    EXPECT_EQ (ring.dropped.load(), 100);
    EXPECT_EQ (ring.written.load(), kobu::MasterTakeRing::kCapacity);
}

// --- the host ---------------------------------------------------------------------

// A stream that can hold its writer up (the writer falls behind) or refuse
// data after a number of bytes (a full disk).
class TestStream : public juce::OutputStream
{
public:
    // Shared by the test and the thread that writes the take. Both fields are read under the mutex
    // in write, so a test changes held under the same mutex while a take is running.
    struct Control
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        int64_t room = -1; // bytes it still takes; -1 unlimited
    };

    // Owns the real stream but only refers to the control, which must outlive it.
    TestStream (std::unique_ptr<juce::OutputStream> inner, Control& c) : file (std::move (inner)), control (c) {}

    bool write (const void* data, size_t bytes) override
    {
        std::unique_lock<std::mutex> lock (control.mutex);
        // Waiting releases the mutex, so the test can still get in to clear held. The condition is
        // checked again on each wake-up, and a stream that is not held passes straight through.
        control.changed.wait (lock, [this] { return ! control.held; });
        if (control.room >= 0)
        {
            // A write that does not fit is refused whole: nothing reaches the file and room stays
            // as it was. With 100 bytes left, a write of 101 fails, but one of 100 would still
            // pass.
            if ((int64_t) bytes > control.room)
                return false;
            control.room -= (int64_t) bytes;
        }
        return file->write (data, bytes);
    }
    // Flushing and seeking skip both the hold and the limit; only write is affected.
    void flush() override { file->flush(); }
    bool setPosition (juce::int64 p) override { return file->setPosition (p); }
    juce::int64 getPosition() override { return file->getPosition(); }

private:
    std::unique_ptr<juce::OutputStream> file;
    Control& control;
};

// Replaces just the opening of the take's stream. The rest of the host runs as it is, so the tests
// cover its real writer with a disk they can stall or fill.
class TestHost : public kobu::AudioHost
{
public:
    TestStream::Control control;

protected:
    std::unique_ptr<juce::OutputStream> openTakeStream (const juce::File& f) override
    {
        auto inner = AudioHost::openTakeStream (f);
        // A failed open is passed on as null instead of being wrapped, so the host sees the same
        // result as without the test stream.
        if (inner == nullptr)
            return nullptr;
        return std::make_unique<TestStream> (std::move (inner), control);
    }
};

// Gives each test its own temporary folder, a host and a playing test device with blocks of 512
// frames. Tests drive the audio by calling runBlocks and collect finished takes through
// waitForTakes.
class MasterTakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kobu-master");
        // Redirected before the host is built, so app data used from its construction onwards
        // lands in the temporary folder.
        kobu::setAppDataFolderOverride (folder);
        host = std::make_unique<TestHost>();
        host->masterTakeFolder = folder.getChildFile ("takes");
        // Finished takes are gathered here in the order in which they are reported.
        host->onMasterTake = [this] (kobu::Rig::MasterTake t) { takes.push_back (t); };
        kobu::test::TestAudioDevice::Setup setup;
        setup.blockSize = 512;
        device = std::make_unique<kobu::test::TestAudioDevice> (setup);
        device->start (host.get());
    }

    void TearDown() override
    {
        // The order matters: the device was given a raw pointer to the host, so it stops and goes
        // first. The host follows before its folder is deleted.
        device->stop();
        device.reset();
        host.reset();
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }

    /** Runs the message loop until `count` takes have arrived; false after 6 s. */
    bool waitForTakes (size_t count)
    {
        // 600 rounds of 10 ms make the 6 s. Running the loop here is what lets messages posted to
        // this thread be delivered while the test waits.
        for (int i = 0; i < 600 && takes.size() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return takes.size() >= count;
    }

    // frames starts at -1 so that an unreadable file cannot be mistaken for a valid one without
    // frames.
    struct Wav
    {
        double rate = 0;
        int bits = 0, channels = 0;
        juce::int64 frames = -1;
    };

    static Wav readWav (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; the true argument has the stream deleted if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        return { reader->sampleRate, (int) reader->bitsPerSample, (int) reader->numChannels, reader->lengthInSamples };
    }

    // Declared first, so JUCE is initialised before the other members exist and shut down after
    // they are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<kobu::test::TestAudioDevice> device;
    std::vector<kobu::Rig::MasterTake> takes;
};

TEST_F (MasterTakeTest, ATakeIsATwentyFourBitStereoWavOfTheBlocksBeforeTheStop)
{
    ASSERT_TRUE (host->canRecordMaster());
    ASSERT_TRUE (host->startMasterTake());
    EXPECT_TRUE (host->isMasterRecording());
    // 100 blocks of 512 are 51,200 frames, or 1.0667 s at 48 kHz, which the log line further down
    // shows as 1.07 s.
    device->runBlocks (100);
    host->stopMasterTake();
    EXPECT_FALSE (host->isMasterRecording());
    device->runBlocks (5); // the first confirms the stop; none is recorded
    ASSERT_TRUE (waitForTakes (1));

    const auto& take = takes[0];
    ASSERT_TRUE (take.file.existsAsFile());
    EXPECT_TRUE (take.stopReason.isEmpty());
    EXPECT_DOUBLE_EQ (take.seconds, 100 * 512 / 48000.0);
    EXPECT_DOUBLE_EQ (take.droppedMs, 0.0);
    EXPECT_DOUBLE_EQ (host->masterTakeSeconds(), 100 * 512 / 48000.0) << "kept after the take";
    const auto wav = readWav (take.file);
    EXPECT_EQ (wav.rate, 48000.0);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.frames, 100 * 512);
    EXPECT_TRUE (take.file.getFileName().startsWith ("Kobu Studio master "));

    // Only this user can reach the take.
    struct stat info {};
    ASSERT_EQ (::stat (host->masterTakeFolder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (take.file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask picks the group and other bits, so the owner's own bits are left open here, while
    // the folder must be exactly 0700.
    EXPECT_EQ (info.st_mode & 0077, 0u);

    const auto log = kobu::readDiagnostics();
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_TRUE (log.contains ("master record: started" + dot + "48000 Hz" + dot + take.file.getFullPathName()))
        << log;
    EXPECT_TRUE (log.contains ("master record: 1.07 s" + dot + "dropped 0.0 ms" + dot + take.file.getFullPathName()))
        << log;
}

TEST_F (MasterTakeTest, WithoutBlocksTheWriterConfirmsTheStopAfterTwoSeconds)
{
    ASSERT_TRUE (host->startMasterTake());
    device->runBlocks (10);
    // With no further block, the ring never gets the write that would confirm the stop. The writer
    // has to end the take by itself, or it would wait forever.
    host->stopMasterTake();
    const auto asked = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (waitForTakes (1));
    // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps. The
    // wait of 2 s fits well within the 6 s limit of waitForTakes.
    EXPECT_GE (juce::Time::getMillisecondCounter() - asked, 2000u);
    EXPECT_DOUBLE_EQ (takes[0].seconds, 10 * 512 / 48000.0);
}

TEST_F (MasterTakeTest, AStartRightAfterAStopFinishesTheOldTakeFirst)
{
    ASSERT_TRUE (host->startMasterTake());
    device->runBlocks (20);
    host->stopMasterTake();
    // This one block confirms the stop, but the message loop has not run yet, so the second start
    // comes before the first take was delivered to the test.
    device->runBlocks (1);
    ASSERT_TRUE (host->startMasterTake());
    device->runBlocks (30);
    host->stopMasterTake();
    device->runBlocks (1);
    ASSERT_TRUE (waitForTakes (2));
    // Different lengths, 20 and 30 blocks, show that no frames moved from one take to the other
    // and that they arrive in order.
    EXPECT_DOUBLE_EQ (takes[0].seconds, 20 * 512 / 48000.0);
    EXPECT_DOUBLE_EQ (takes[1].seconds, 30 * 512 / 48000.0);
    EXPECT_NE (takes[0].file, takes[1].file);
    EXPECT_EQ (readWav (takes[0].file).frames, 20 * 512);
}

TEST_F (MasterTakeTest, ATakeOfTheSameSecondGetsANumberedName)
{
    // Both seconds the start may fall in are taken already.
    ASSERT_TRUE (host->masterTakeFolder.createDirectory());
    const auto now = juce::Time::getCurrentTime();
    // The clock may tick between reading it here and starting the take, so the names for this
    // second and the next are both occupied.
    for (const auto& t : { now, now + juce::RelativeTime::seconds (1.0) })
        ASSERT_TRUE (host->masterTakeFolder
                         .getChildFile ("Kobu Studio master " + t.formatted ("%Y-%m-%d %H-%M-%S") + ".wav")
                         .create());
    ASSERT_TRUE (host->startMasterTake());
    device->runBlocks (3);
    host->stopMasterTake();
    device->runBlocks (1);
    ASSERT_TRUE (waitForTakes (1));
    EXPECT_TRUE (takes[0].file.getFileName().endsWith (" 2.wav")) << takes[0].file.getFileName();
}

TEST_F (MasterTakeTest, TheDeviceSideEndsATakeWithItsReason)
{
    struct Case
    {
        const char* reason;
        bool fail;
    };
    // The failure text given to the device becomes the end of the first reason. A plain stop of
    // the device gives the second.
    for (const auto c : { Case { "the audio device failed: gone", true }, Case { "the audio device changed", false } })
    {
        SCOPED_TRACE (c.reason);
        takes.clear();
        // The previous case left the device stopped or failed, and a take can only start while one
        // plays.
        if (! device->isPlaying())
            device->start (host.get());
        ASSERT_TRUE (host->startMasterTake());
        device->runBlocks (4);
        if (c.fail)
            device->fail ("gone");
        else
            device->stop();
        // stopMasterTake is not called in this test: the device ending must finish the take, and
        // the 4 blocks before it must be kept.
        ASSERT_TRUE (waitForTakes (1));
        EXPECT_EQ (takes[0].stopReason, juce::String (c.reason));
        EXPECT_DOUBLE_EQ (takes[0].seconds, 4 * 512 / 48000.0);
        EXPECT_TRUE (kobu::readDiagnostics().contains (c.reason));
    }
    EXPECT_FALSE (host->startMasterTake()) << "no device plays now";
}

TEST_F (MasterTakeTest, ATakeWithoutFramesLeavesNoFile)
{
    ASSERT_TRUE (host->startMasterTake());
    host->stopMasterTake();
    // The only block arrives after the stop request, so it confirms the stop and is not recorded.
    device->runBlocks (1);
    ASSERT_TRUE (waitForTakes (1));
    // The take is still reported, but with an empty File, and the folder holds no leftover file.
    EXPECT_EQ (takes[0].file, juce::File());
    EXPECT_EQ (host->masterTakeFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (MasterTakeTest, AStalledWriterCountsDroppedFramesAndTheTakeGoesOn)
{
    ASSERT_TRUE (host->startMasterTake());
    device->runBlocks (2);
    {
        // Set under the mutex so the writer sees the change at its next write; it then blocks
        // there while the ring fills up.
        const std::lock_guard<std::mutex> lock (host->control.mutex);
        host->control.held = true;
    }
    device->runBlocks (700); // 358,400 frames: more than the ring holds
    // Overflow alone must not end a take; frames are dropped until the writer catches up.
    EXPECT_TRUE (host->isMasterRecording());
    {
        const std::lock_guard<std::mutex> lock (host->control.mutex);
        host->control.held = false;
    }
    // Changing the flag does not wake a waiting writer, so it has to be notified as well.
    host->control.changed.notify_all();
    device->runBlocks (2);
    host->stopMasterTake();
    device->runBlocks (1);
    ASSERT_TRUE (waitForTakes (1));
    EXPECT_GT (takes[0].droppedMs, 0.0);
    const double recorded = takes[0].seconds * 48000.0;
    // 2 + 700 + 2 blocks ran while recording, which makes 704; the one after the stop belongs to
    // neither count. One millisecond is 48 frames, and the tolerance of one frame absorbs
    // rounding.
    EXPECT_NEAR (recorded + takes[0].droppedMs * 48.0, 704 * 512, 1.0) << "every block is either written or dropped";
    EXPECT_EQ (readWav (takes[0].file).frames, (juce::int64) std::lround (recorded));
}

TEST_F (MasterTakeTest, AFullDiskEndsTheTakeWithItsReasonAndKeepsWhatWasWritten)
{
    // Set before the start, so the limit already applies when the take's stream is opened.
    host->control.room = 200000; // the header and a little over 66,000 frames
    ASSERT_TRUE (host->startMasterTake());
    // Ends as soon as the host gives up the take. The bound of 400 blocks is 204,800 frames, over
    // 1.2 million bytes at 6 bytes per 24-bit stereo frame, so the limit is certain to be
    // exceeded.
    for (int b = 0; b < 400 && host->isMasterRecording(); ++b)
    {
        device->runBlocks (1);
        if (b % 20 == 0)
            juce::Thread::sleep (5); // let the writer run into the limit while blocks come
    }
    // No stop was requested; the failed write alone must end the take and have it reported.
    ASSERT_TRUE (waitForTakes (1));
    EXPECT_TRUE (takes[0].stopReason.startsWith ("could not write the take: ")) << takes[0].stopReason;
    ASSERT_TRUE (takes[0].file.existsAsFile());
    // Some audio was kept, yet less than the loop could have supplied, so the take really ended
    // early.
    EXPECT_GT (takes[0].seconds, 0.0);
    EXPECT_LT (takes[0].seconds, 400 * 512 / 48000.0);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("could not write the take: "));
    EXPECT_FALSE (host->isMasterRecording());
}

TEST (MasterTakeHost, APlainRigAndAHostWithoutADeviceCannotStart)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::AudioHost host;
    // createTempFile only picks an unused path and creates nothing, so the folder would exist
    // afterwards only if the refused start had made it.
    host.masterTakeFolder = juce::File::createTempFile ("kobu-no-device");
    EXPECT_FALSE (host.startMasterTake());
    EXPECT_FALSE (host.masterTakeFolder.exists()) << "nothing made";
}
} // namespace
