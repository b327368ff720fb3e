/*
 * Stands in for a sound card by calling the registered callback with blocks on demand. runBlocks
 * passes each request to callBlocks, either directly on the calling thread or, when the setup asks
 * for its own thread, through Blocks, which hands the request over and waits for the answer. Two
 * events carry that exchange, and the plain fields beside them are written before a signal and
 * read after the matching wait. The expected order is open, start, runBlocks, stop, close; a
 * thread that has ended is replaced only after another open.
 */
#include "TestAudioDevice.h"

#include <algorithm>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kobu::test
{
namespace
{
/** Waits until the system has let the thread go: its task is gone. */
void waitGone (int tid)
{
    const auto task = "/proc/self/task/" + std::to_string (tid);
    // An id of 0 means no thread ever reported one, so there is nothing to wait for.
    while (tid > 0 && ::access (task.c_str(), F_OK) == 0)
        std::this_thread::yield();
}
} // namespace

/** The device's own thread: runs the blocks runBlocks asks for, one ask at a
    time, and says when they are done. */
class TestAudioDevice::Blocks : public juce::Thread
{
public:
    explicit Blocks (TestAudioDevice& d) : juce::Thread ("test-device"), device (d) {}
    ~Blocks() override
    {
        // The exit flag is set before the wake-up, so the woken thread sees it and leaves instead
        // of running another request. Without the signal it would stay in its endless wait and
        // stopThread (-1) would never return.
        signalThreadShouldExit();
        asked.signal();
        stopThread (-1);
    }

    /** Runs `count` blocks there and waits for them; false once it ended. */
    bool run (int count, int frames)
    {
        // With no thread left, nobody would signal done, and the wait below would never end.
        if (! isThreadRunning())
            return false;
        askedCount = count;
        askedFrames = frames;
        asked.signal();
        // Ended meanwhile, it signals too.
        done.wait (-1);
        // The thread is already on its way out after one block. Joining it here makes
        // isThreadRunning() false by the time the caller gets its answer, and ranLast still
        // reports that the block was run.
        if (gaveUp)
            end();
        return isThreadRunning() || ranLast;
    }

    /** Ends the thread and waits until the system has let it go. */
    void end()
    {
        askToEnd();
        stopThread (-1);
        waitGone (device.tid.load());
    }

    /** Tells the thread to end and returns at once. */
    void askToEnd()
    {
        // Set before the signal, because the thread looks at it only after waking. A request made
        // after this point is not run.
        ending = true;
        asked.signal();
    }

    void run() override
    {
        // Stored before anything else, since start() spins until the id is no longer 0.
        device.tid.store ((int) ::syscall (SYS_gettid));
        while (! threadShouldExit())
        {
            asked.wait (-1);
            if (threadShouldExit() || ending)
                break;
            // With smallestBlock 256, a request for 10 blocks of 128 frames runs one block and
            // then ends the thread.
            const bool notKept = device.setup.smallestBlock > 0 && askedFrames < device.setup.smallestBlock;
            ranLast = device.callBlocks (notKept ? 1 : askedCount, askedFrames);
            gaveUp = notKept;
            done.signal();
            if (notKept)
                return; // a stream the server cannot feed: the thread gives up
        }
        // Releases a run() that is waiting while the thread leaves without doing its request.
        done.signal();
    }

private:
    TestAudioDevice& device;
    juce::WaitableEvent asked, done;
    int askedCount = 0, askedFrames = 0;
    // Atomic because it may be set at a moment when no request is being exchanged, unlike the
    // plain fields around it.
    std::atomic<bool> ending { false };
    bool ranLast = false, gaveUp = false;
};
// The base class is initialised before the members, so s.name is read before s is moved from.
TestAudioDevice::TestAudioDevice (Setup s)
    : juce::AudioIODevice (s.name, "Test"), setup (std::move (s))
{
}

TestAudioDevice::~TestAudioDevice()
{
    // The callback hears audioDeviceStopped before the thread is taken down. No close is counted
    // on this path; only close() does that.
    stop();
    blocks.reset();
}

juce::StringArray TestAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < setup.numOutputs; ++i)
        names.add ("Out " + juce::String (i + 1));
    return names;
}

juce::StringArray TestAudioDevice::getInputChannelNames()
{
    juce::StringArray names;
    // With three inputs and the single name "Mic" this gives "Mic", "In 2", "In 3".
    for (int i = 0; i < setup.numInputs; ++i)
        names.add (i < setup.inputNames.size() ? setup.inputNames[i] : "In " + juce::String (i + 1));
    return names;
}

juce::Array<double> TestAudioDevice::getAvailableSampleRates() { return { setup.sampleRate }; }
juce::Array<int> TestAudioDevice::getAvailableBufferSizes()
{
    return setup.blockSizes.isEmpty() ? juce::Array<int> { setup.blockSize } : setup.blockSizes;
}
int TestAudioDevice::getDefaultBufferSize() { return setup.blockSize; }

juce::String TestAudioDevice::open (const juce::BigInteger&, const juce::BigInteger&, double, int bufferSize)
{
    lastError = setup.openError;
    if (setup.server != nullptr)
    {
        // Counted before the wait below, so a test can see an open that is still hanging. `down`
        // is read after the wait, so a server taken down meanwhile refuses this open, and its
        // message replaces openError.
        ++setup.server->opens;
        while (setup.server->hung.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        if (setup.server->down)
            lastError = "Connection refused: no sound server";
    }
    // A new stream gets a new thread, as the system's does.
    blocks.reset();
    // Back to 0, so that the next start() waits for the new thread's id and not the old one.
    tid.store (0);
    opened = lastError.isEmpty();
    // With sizes 128 and 256 on offer, asking for 128 switches to it, while asking for 64 leaves
    // the current size. The channels and the rate asked for are ignored.
    if (opened && setup.blockSizes.contains (bufferSize))
        setup.blockSize = bufferSize;
    return lastError;
}

void TestAudioDevice::close()
{
    stop();
    // The thread ends before the pointer to it goes: a test that let the
    // thread end (letThreadEnd) read the pointer before it did.
    if (blocks != nullptr)
        blocks->end();
    blocks.reset();
    // A second close() finds `opened` false and is not counted.
    if (opened && setup.server != nullptr)
        ++setup.server->closes;
    opened = false;
}

bool TestAudioDevice::isOpen() { return opened; }

void TestAudioDevice::start (juce::AudioIODeviceCallback* cb)
{
    // A callback still registered is told it has stopped before the new one takes over.
    stop();
    if (cb == nullptr)
        return;
    // Room for four blocks (1024 frames at a size of 256), so moderately larger requests need no
    // reallocation in callBlocks.
    const auto frames = (size_t) std::max (1, setup.blockSize) * 4;
    outs.assign ((size_t) setup.numOutputs, std::vector<float> (frames, 0.0f));
    // Resized rather than assigned: samples a test has already put into inputs() survive a
    // restart, whereas the outputs start from zero.
    ins.resize ((size_t) setup.numInputs);
    for (auto& in : ins)
        in.resize (frames, 0.0f);
    callback = cb;
    callback->audioDeviceAboutToStart (this);
    // The thread outlives stop() and is reused by the next start(). One that was ended also keeps
    // its Blocks object, so restarting alone does not revive it.
    if (setup.ownThread && blocks == nullptr)
    {
        blocks = std::make_unique<Blocks> (*this);
        blocks->startThread();
        // Waits until threadId() is valid; the second condition keeps this from spinning forever
        // if the thread is not running.
        while (tid.load() == 0 && blocks->isThreadRunning())
            std::this_thread::yield();
    }
}

void TestAudioDevice::endThread()
{
    // The object stays after its thread is gone, so a later runBlocks gets false from it.
    if (blocks != nullptr)
        blocks->end();
}

void TestAudioDevice::letThreadEnd()
{
    if (blocks != nullptr)
        blocks->askToEnd();
}

void TestAudioDevice::stop()
{
    // Cleared before the call, so isPlaying() is already false inside audioDeviceStopped, and a
    // repeated stop() tells nobody twice.
    if (auto* cb = std::exchange (callback, nullptr))
        cb->audioDeviceStopped();
}

bool TestAudioDevice::isPlaying() { return callback != nullptr; }
juce::String TestAudioDevice::getLastError() { return lastError; }
int TestAudioDevice::getCurrentBufferSizeSamples() { return setup.blockSize; }
double TestAudioDevice::getCurrentSampleRate() { return setup.sampleRate; }
int TestAudioDevice::getCurrentBitDepth() { return 32; }

juce::BigInteger TestAudioDevice::getActiveOutputChannels() const
{
    juce::BigInteger b;
    b.setRange (0, setup.numOutputs, true);
    return b;
}

juce::BigInteger TestAudioDevice::getActiveInputChannels() const
{
    juce::BigInteger b;
    b.setRange (0, setup.numInputs, true);
    return b;
}

int TestAudioDevice::getOutputLatencyInSamples() { return setup.outputLatency; }
int TestAudioDevice::getInputLatencyInSamples() { return setup.inputLatency; }

bool TestAudioDevice::runBlocks (int count, int frames)
{
    if (callback == nullptr || silent)
        return false;
    if (frames <= 0)
        frames = setup.blockSize;
    if (setup.ownThread)
        return blocks != nullptr && blocks->run (count, frames);
    return callBlocks (count, frames);
}

bool TestAudioDevice::callBlocks (int count, int frames)
{
    for (auto& o : outs)
        if ((int) o.size() < frames)
            o.resize ((size_t) frames);
    for (auto& in : ins)
        if ((int) in.size() < frames)
            in.resize ((size_t) frames, 0.0f);

    // Rebuilt on every request, because a resize here or in start() may have moved the sample
    // storage.
    outPointers.clear();
    for (auto& o : outs)
        outPointers.push_back (o.data());
    inPointers.clear();
    for (auto& in : ins)
        inPointers.push_back (in.data());

    const juce::AudioIODeviceCallbackContext context {};
    for (int i = 0; i < count; ++i)
    {
        for (auto& o : outs)
            std::fill_n (o.begin(), frames, 12345.0f); // the callback must overwrite it
        // With no inputs the callback gets a null array and a count of 0.
        callback->audioDeviceIOCallbackWithContext (inPointers.empty() ? nullptr : inPointers.data(),
                                                    (int) inPointers.size(),
                                                    outPointers.data(),
                                                    (int) outPointers.size(),
                                                    frames,
                                                    context);
    }
    return true;
}

void TestAudioDevice::fail (const juce::String& message)
{
    if (callback != nullptr)
        callback->audioDeviceError (message);
}
TestAudioDeviceType::TestAudioDeviceType (TestAudioDevice::Setup s)
    : juce::AudioIODeviceType ("Test"), setup (std::move (s))
{
}

juce::AudioIODevice* TestAudioDeviceType::createDevice (const juce::String&, const juce::String&)
{
    // The caller owns the device. Each device has its own copy of the setup, but the copies share
    // one Server through its shared_ptr.
    return new TestAudioDevice (setup);
}

juce::String openTestDevice (juce::AudioDeviceManager& manager, const TestAudioDevice::Setup& setup)
{
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> (setup));
    // Must match the type name given in the TestAudioDeviceType constructor.
    manager.setCurrentAudioDeviceType ("Test", true);
    juce::AudioDeviceManager::AudioDeviceSetup config;
    config.outputDeviceName = config.inputDeviceName = setup.name;
    config.useDefaultInputChannels = config.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (config, true);
}
} // namespace kobu::test
