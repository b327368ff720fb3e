#include "kobu/AudioHost.h"

#include "kobu/Diagnostics.h"
#include "kobu/PrivateFiles.h"
#include "kobu/SystemMemory.h"

#include <cstdlib>
#include <limits>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kobu
{
namespace
{
/** A host thread whose every wait is cancellable: stop() asks it to exit,
    wakes it and waits for it. Each subclass stops in its own destructor. */
class HostThread : public juce::Thread
{
public:
    using juce::Thread::Thread;

    void stop()
    {
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
    }
};

/** The threads of this process that carry the device's blocks on to a sound
    server: through ALSA's pulse plugin, the client library's own thread
    (libpulse names it "threaded-ml"). The blocks reach the server only as
    fast as it runs. */
std::vector<int> soundServerThreads()
{
    std::vector<int> found;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "threaded-ml")
            found.push_back (task.getFileName().getIntValue());
    return found;
}
} // namespace

/** Stands in for the device: renders a block every block length, on time on
    average, until told to stop. */
class AudioHost::Clock : public HostThread
{
public:
    explicit Clock (AudioHost& h) : HostThread ("kobu-clock"), host (h) {}
    ~Clock() override { stop(); }

    void run() override
    {
        // It paces the engine as the device would: its first block publishes
        // what it got for the threads that serve it.
        const RealtimeGrant grant = askForRealtime (systemScheduler(), thisThreadId(), SCHED_FIFO, kAudioPriority);
        diagLog ("audio: the internal clock runs at " + juce::String (grant.how));
        host.prepareForDevice (kClockRate, kClockBlock, 0, 0, "internal clock");
        std::vector<float> left ((size_t) kClockBlock), right ((size_t) kClockBlock);
        float* outs[2] = { left.data(), right.data() };
        const double blockMs = kClockBlock * 1000.0 / kClockRate;
        double due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            // With nothing playing or sounding no block is needed on time,
            // and what the clock renders is heard by no one: it renders a few
            // at once and sleeps as long, waking a quarter as often at rest.
            // A press or a note then lands within those few blocks.
            const int blocks = host.quiet() ? kClockRestBlocks : 1;
            for (int b = 0; b < blocks; ++b)
            {
                host.processBlock (nullptr, 0, outs, 2, kClockBlock);
                due += blockMs;
            }
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (due < now - 10 * blockMs)
                due = now; // fell far behind (machine asleep): do not race to catch up
            const int wait = (int) (due - now);
            if (wait > 0)
                juce::Thread::wait (wait);
        }
    }

private:
    AudioHost& host;
};

/** Asks real-time scheduling for a device's audio thread. The device names
    its thread only by playing on it: the ask waits until the first block
    after the start is done (the engine has published what it found then),
    asks, then publishes what the thread got for the threads that serve it.
    A device that plays nothing for a while is not waited for. */
class AudioHost::RealtimeAsk : public HostThread
{
public:
    explicit RealtimeAsk (AudioHost& h) : HostThread ("kobu-rt-ask"), host (h) {}
    ~RealtimeAsk() override { stop(); }

    /** In a device's start, before its first block; an ask still waiting
        for the last start ends first. */
    void begin()
    {
        stop();
        startThread();
    }

    void run() override
    {
        // Counted as each block begins: the second has begun once the first is done.
        const auto firstDone = [this] {
            return host.deviceBlocks.load() >= host.blocksAtStart.load() + 2 && host.deviceThreadId.load() != 0;
        };
        for (int waited = 0; ! firstDone(); waited += kPollMs)
        {
            if (threadShouldExit() || waited >= kPatienceMs)
                return;
            wait (kPollMs);
        }
        const RealtimeGrant grant
            = askForRealtime (systemScheduler(), host.deviceThreadId.load(), SCHED_FIFO, kAudioPriority);
        host.engine.audioScheduling.publish (grant.got);
        diagLog ("audio: the audio thread runs at " + juce::String (grant.how));
        // On the audio thread's own priority: one below, the ahead threads'
        // work would hold the device's blocks up.
        if (grant.got.realtime())
            for (const int thread : soundServerThreads())
                diagLog ("audio: the sound server's thread in the program runs at "
                         + juce::String (askForRealtime (systemScheduler(), thread, grant.got.policy,
                                                         grant.got.priority)
                                             .how));
    }

private:
    static constexpr int kPollMs = 5, kPatienceMs = 10000;
    AudioHost& host;
};

/** Runs the device watch on the message thread. */
class AudioHost::Watch : public juce::Timer
{
public:
    explicit Watch (AudioHost& h) : host (h) {}
    ~Watch() override { stopTimer(); }
    void timerCallback() override { host.watchDevice(); }

private:
    AudioHost& host;
};

/** Scans the system's devices afresh off the message thread, and makes the
    device that will be asked for: opening every device to list it can take
    a while, and a sound server that hangs can hold an open for as long as it
    hangs. One scan at a time; the message thread takes the result. */
class AudioHost::Probe : public HostThread
{
public:
    Probe() : HostThread ("kobu-device-try") {}
    ~Probe() override { stop(); }

    struct Found
    {
        std::unique_ptr<juce::AudioIODeviceType> type;
        /** The names the device is made for: the chosen ones, or the
            fresh list's defaults. */
        juce::String outputName, inputName;
        std::unique_ptr<juce::AudioIODevice> device;
    };

    /** Message thread: starts a scan of the type; nothing while one runs.
        Empty names: the defaults (the input only when inputs are wanted). */
    void start (const RescanningDeviceType& t, const juce::String& out, const juce::String& in, bool inputs)
    {
        if (isThreadRunning())
            return;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            RescanningDeviceType::retire (std::move (result.type));
            result = {};
            finished = false;
        }
        type = &t;
        outputName = out;
        inputName = in;
        wantInputs = inputs;
        startThread();
    }

    /** Message thread: the finished scan, once; a null type before. */
    Found take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = false;
        return std::move (result);
    }

    /** A scan has finished and was not taken yet. */
    bool hasFinished()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return finished;
    }

    void run() override
    {
        Found found;
        found.type = type->makeScanned();
        if (found.type != nullptr)
        {
            found.outputName = outputName;
            found.inputName = inputName;
            if (outputName.isEmpty() && inputName.isEmpty())
            {
                const auto defaultOf = [&found] (bool input) {
                    return found.type->getDeviceNames (input)[found.type->getDefaultDeviceIndex (input)];
                };
                found.outputName = defaultOf (false);
                found.inputName = wantInputs ? defaultOf (true) : juce::String();
            }
            if (found.outputName.isNotEmpty() || found.inputName.isNotEmpty())
                found.device.reset (found.type->createDevice (found.outputName, found.inputName));
        }
        const std::lock_guard<std::mutex> lock (mutex);
        result = std::move (found);
        finished = true;
    }

private:
    const RescanningDeviceType* type = nullptr;
    juce::String outputName, inputName;
    bool wantInputs = false;
    std::mutex mutex;
    Found result;
    bool finished = false;
};

/** Wakes every 20 ms (or when notified) while a take is open and services
    it; with none it sleeps until a take starts or a stop is asked. */
class AudioHost::MasterWriter : public HostThread
{
public:
    // Linux thread names hold 15 bytes.
    explicit MasterWriter (AudioHost& h) : HostThread ("kobu-master-rec"), host (h) {}
    ~MasterWriter() override { stop(); }

    void run() override
    {
        while (! threadShouldExit())
        {
            // A take is started and stopped with a notify, which a wait
            // begun after it still sees.
            wait (host.takeRing.state.load() == MasterTakeRing::Idle ? -1 : 20);
            const std::lock_guard<std::mutex> lock (host.takeMutex);
            host.serviceTakeLocked();
        }
    }

private:
    AudioHost& host;
};

std::string AudioHost::defaultStemModelPath()
{
    // Beside the program itself, never relative to the working directory.
    const auto exe = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto model = exe.getSiblingFile ("htdemucs.ort");
    return model.existsAsFile() ? model.getFullPathName().toStdString() : std::string();
}

AudioHost::AudioHost()
    : aliveToken (std::make_shared<int> (0)),
      stemFactory (stems::makeOnnxStemFactory (defaultStemModelPath(), 4)),
      stemWorker (std::make_unique<stems::StemWorker> (stemFactory)),
      stems (std::make_unique<stems::StemRouter> (stemWorker.get(), stemRouterBudget (physicalMemoryBytes())))
{
    if (const char* v = std::getenv ("KOBU_STRETCH_RENDER"); v != nullptr && v[0] == '0')
        for (int i = 0; i < Engine::kStrips; ++i)
            engine.strip (i).preRenderAllowed = false;
    masterTakeFolder = defaultMasterTakeFolder();
    readL.resize (8192);
    readR.resize (8192);
    masterWriter = std::make_unique<MasterWriter> (*this);
    masterWriter->startThread();
}

AudioHost::~AudioHost()
{
    closing = true;
    watch.reset();
    probe.reset();
    realtimeAsk.reset();
    audioDevices.removeChangeListener (this);
    if (callbackRegistered)
        audioDevices.removeAudioCallback (this);
    stopClock();
    aliveToken.reset();
    // No block runs any more: the writer stops, and a take still open is
    // finished here; with the token gone it is not delivered.
    masterWriter.reset();
    {
        const std::lock_guard<std::mutex> lock (takeMutex);
        if (takeWriter != nullptr)
        {
            takeRing.state.store (MasterTakeRing::Stopped);
            serviceTakeLocked();
        }
    }
    // The router only drops its references; the worker then cancels what is
    // still queued and returns after the segment it is running.
    stems.reset();
    stemWorker.reset();
    audioDevices.closeAudioDevice();
}

juce::String AudioHost::openDefaultDevice()
{
    const bool noInputs = std::getenv ("KOBU_NO_INPUT") != nullptr;

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = 256;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;

    // A hosted type's devices are found off this thread (the probe): the
    // manager is readied naming none, so that it makes none here, not even
    // to compare the defaults' rates.
    audioDevices.getAvailableDeviceTypes();
    if (auto* type = hostedType())
    {
        juce::XmlElement none ("DEVICESETUP");
        none.setAttribute ("deviceType", type->getTypeName());
        return audioDevices.initialise (noInputs ? 0 : 64, 2, &none, false, {}, &preferred);
    }
    return audioDevices.initialise (noInputs ? 0 : 64, 2, nullptr, true, {}, &preferred);
}

juce::String AudioHost::openDevice()
{
    // Without a hosted type this opens the default device here; with one it
    // returns at once and the probe finds and opens the device.
    lastError = openDefaultDevice();
    audioDevices.addAudioCallback (this);
    callbackRegistered = true;
    audioDevices.addChangeListener (this);

    if (audioDevices.getCurrentAudioDevice() == nullptr)
    {
        // A sound server that starts later is found by the retries.
        startClock();
        retrying = true;
        lastTryMs = changedMs = watchNow();
        // The system's devices are looked for now, off this thread; the
        // device this first look opens is no return to tell of.
        if (hostedType() != nullptr)
        {
            firstLook = true;
            retryDevice();
        }
    }
    if (watch == nullptr)
    {
        watch = std::make_unique<Watch> (*this);
        watch->startTimer (kWatchTickMs);
    }
    return lastError;
}

juce::String AudioHost::troubleText()
{
    return juce::String::fromUTF8 ("the sound card stopped answering \xe2\x80\x94 trying again");
}

juce::String AudioHost::openingText (const juce::String& deviceName)
{
    return juce::String::fromUTF8 ("opening ") + deviceName + juce::String::fromUTF8 ("\xe2\x80\xa6 (internal clock meanwhile)");
}

double AudioHost::silenceLimitMs (double rate, int blockSize) noexcept
{
    const double block = rate > 0.0 ? std::max (1, blockSize) * 1000.0 / rate : 0.0;
    return std::max (kSilentMinMs, kSilentBlocks * block);
}

double AudioHost::watchNow() const
{
    return watchNowMs ? watchNowMs() : juce::Time::getMillisecondCounterHiRes();
}

double AudioHost::renderNow() const { return watchNow(); }

RescanningDeviceType* AudioHost::hostedType() const
{
    return dynamic_cast<RescanningDeviceType*> (audioDevices.getCurrentDeviceTypeObject());
}

bool AudioHost::deviceThreadEnded() const
{
    const int id = deviceThreadId.load();
    if (id <= 0)
        return false;
    // A thread that has ended is gone from the process's task list.
    const auto task = "/proc/self/task/" + std::to_string (id);
    return ::access (task.c_str(), F_OK) != 0;
}

void AudioHost::watchDevice()
{
    lookAtDevice();
    const int wanted = audioDevices.getCurrentAudioDevice() != nullptr ? kWatchTickMs : kWatchWithoutDeviceMs;
    if (watch != nullptr && watch->isTimerRunning() && watch->getTimerInterval() != wanted)
        watch->startTimer (wanted);
}

void AudioHost::lookAtDevice()
{
    const double now = watchNow();
    const bool lateLook = lastLookMs >= 0.0 && now - lastLookMs > kLateLookMs;
    lastLookMs = now;
    auto* device = audioDevices.getCurrentAudioDevice();
    // An open that finished is taken here too, should its message be late.
    if (auto* hosted = dynamic_cast<HostedDevice*> (device))
        hosted->takeOpen();

    if (errorPending.exchange (false) && device != nullptr)
    {
        juce::String why;
        {
            const std::lock_guard<std::mutex> lock (errorMutex);
            why = errorText;
        }
        if (device != runningDevice.load())
        {
            // An open that failed (a retry while the server is away) was no
            // playing device: it goes quietly and the retries go on.
            lastError = why;
            firstLook = false;
            audioDevices.closeAudioDevice();
            if (! retrying)
            {
                retrying = true;
                lastTryMs = changedMs = now;
            }
            return;
        }
        failDevice (why);
        return;
    }

    if (device != nullptr && device == runningDevice.load())
    {
        const auto blocks = deviceBlocks.load (std::memory_order_relaxed);
        const auto starts = deviceStarts.load();
        if (device != watchedDevice || starts != watchedStart)
        {
            // Its silence counts from the first look after its start; blocks
            // since its start count as its first. A restart of the same
            // device (a new block size) is a start too.
            watchedDevice = device;
            watchedStart = starts;
            seenBlocks = blocksAtStart.load();
            lastBlockMs = startedMs = now;
        }
        else if (lateLook)
        {
            seenBlocks = blocks;
            lastBlockMs = now;
            return;
        }
        if (blocks != seenBlocks)
        {
            seenBlocks = blocks;
            lastBlockMs = now;
            if (std::exchange (firstLook, false) && ! news.failed)
            {
                retrying = false;
                lastError = {};
            }
            else if (retrying || news.failed)
            {
                retrying = false;
                lastError = {};
                auto text = "audio: back on " + device->getName();
                if (blockNotKept > 0)
                {
                    text << juce::String::fromUTF8 (" \xc2\xb7 it cannot keep ") << blockNotKept
                         << "-frame blocks: it plays " << device->getCurrentBufferSizeSamples() << "-frame blocks";
                    blockNotKept = 0;
                }
                news = { news.serial + 1, text, false };
                diagLog (news.text);
            }
            return;
        }
        // Dead at once: a thread that ended renders nothing ever again.
        if (deviceThreadEnded())
        {
            failDevice ("its thread ended");
            return;
        }
        const double silent = now - lastBlockMs;
        // Alive and silent is late, not dead, for a while: a busy machine or
        // a sound server holding its stream. A device just started has
        // longer still (a new stream getting going).
        const double limit = silenceLimitMs (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
        if (silent > (now - startedMs < kStartGraceMs ? std::max (limit, kStartGraceMs) : limit))
        {
            if (auto* hosted = dynamic_cast<HostedDevice*> (device))
                hosted->markStuck();
            failDevice ("it rendered nothing for " + juce::String (juce::roundToInt (silent)) + " ms");
        }
        return;
    }

    watchedDevice = nullptr;
    if (device != nullptr || ! retrying)
        return;
    takeProbe();
    if (audioDevices.getCurrentAudioDevice() == nullptr && now - lastTryMs >= kRetryMs)
    {
        lastTryMs = now;
        retryDevice();
    }
}

void AudioHost::failDevice (const juce::String& why)
{
    auto* device = audioDevices.getCurrentAudioDevice();
    const auto name = device != nullptr ? device->getName() : juce::String();
    audioDevices.getAudioDeviceSetup (chosenSetup);
    stopMasterTakeWith ("the audio device failed: " + why);
    diagLog ("audio: " + name + " failed: " + why + juce::String::fromUTF8 (" \xc2\xb7 ") + troubleText());
    // A device that fails right after its start at a small block cannot keep
    // that block (a sound server that cannot feed it): it is tried again at
    // twice the block, never again at this one, rather than failing and
    // returning over and over.
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    if (device != nullptr && watchedDevice == device && block > 0 && block < kKeptBlockFloor
        && watchNow() - startedMs < kKeepTrialMs)
    {
        int next = block * 2;
        for (const int size : device->getAvailableBufferSizes())
            if (size >= block * 2)
            {
                next = size;
                break;
            }
        if (blockNotKept == 0)
            blockNotKept = block;
        blockTried = chosenSetup.bufferSize = next;
        diagLog ("audio: " + name + " cannot keep " + juce::String (block) + "-frame blocks: trying "
                 + juce::String (next));
    }
    watchedDevice = nullptr;
    // Closing never waits on the device: a hosted device closes on its own
    // thread, and the framework's ALSA close cuts a stuck write short.
    audioDevices.closeAudioDevice();
    startClock();
    retrying = true;
    lastTryMs = changedMs = watchNow();
    news = { news.serial + 1, troubleText(), true };
}

void AudioHost::retryDevice()
{
    // The system's list is scanned again first, off this thread: the device
    // (or a sound server) that went away is missing from the list the
    // framework made while it was gone.
    if (auto* type = hostedType())
    {
        // Long after the loss, with nothing changed on the system, a scan
        // would only open every device again to find what the last one found.
        const double now = watchNow();
        if (soundSystemLookNow)
        {
            auto look = soundSystemLookNow();
            if (look != scannedLook)
            {
                scannedLook = std::move (look);
                changedMs = now;
            }
            else if (now - changedMs >= kQuietScanMs && now - lastScanMs < kQuietScanMs)
                return;
        }
        lastScanMs = now;
        if (probe == nullptr)
            probe = std::make_unique<Probe>();
        probe->start (*type, chosenSetup.outputDeviceName, chosenSetup.inputDeviceName,
                      std::getenv ("KOBU_NO_INPUT") == nullptr);
        return;
    }
    reopenDevice();
}

bool AudioHost::scanRunning() const
{
    return probe != nullptr && probe->isThreadRunning();
}

void AudioHost::takeProbe()
{
    if (probe == nullptr || ! probe->hasFinished())
        return;
    auto found = probe->take();
    auto* type = hostedType();
    if (found.type == nullptr || type == nullptr)
        return;
    const auto& setup = chosenSetup;
    const auto listed = [] (const juce::StringArray& names, const juce::String& name) {
        for (const auto& n : names)
            if (n.trim().equalsIgnoreCase (name.trim()))
                return true;
        return false;
    };
    const auto outputs = found.type->getDeviceNames (false);
    const bool chosen = setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty();
    const bool there = chosen ? (setup.outputDeviceName.isEmpty() || listed (outputs, setup.outputDeviceName))
                                    && (setup.inputDeviceName.isEmpty()
                                        || listed (found.type->getDeviceNames (true), setup.inputDeviceName))
                              : ! outputs.isEmpty();
    if (! there || found.device == nullptr)
    {
        firstLook = false; // a device found later comes back
        found.device.reset();
        RescanningDeviceType::retire (std::move (found.type)); // the next retry scans again
        return;
    }
    type->replaceInner (std::move (found.type));
    type->park (found.outputName, found.inputName, std::move (found.device));
    if (! chosen)
    {
        // The defaults as the scan found them, so the manager asks for the
        // device made ahead and makes no other to compare.
        chosenSetup.outputDeviceName = found.outputName;
        chosenSetup.inputDeviceName = found.inputName;
        chosenSetup.bufferSize = 256;
        chosenSetup.useDefaultInputChannels = chosenSetup.useDefaultOutputChannels = true;
    }
    reopenDevice();
}

void AudioHost::reopenDevice()
{
    // The device that failed, as it was set (rate, block, channels); the
    // default one when none was ever open. (A failed open clears the
    // manager's own names, so the failed device's setup is kept here.)
    if (chosenSetup.outputDeviceName.isNotEmpty() || chosenSetup.inputDeviceName.isNotEmpty())
        audioDevices.setAudioDeviceSetup (chosenSetup, false);
    else
        openDefaultDevice();
    // It counts as back once it renders (watchDevice); one that opens but
    // renders nothing fails again.
}

juce::String AudioHost::statusText() const
{
    auto* device = audioDevices.getCurrentAudioDevice();
    if (news.failed && (device == nullptr || device != runningDevice.load()))
        return troubleText();
    if (device != nullptr && device != runningDevice.load() && device->getCurrentBufferSizeSamples() > 0
        && ! device->isPlaying())
        return openingText (device->getName());
    if (device != nullptr)
    {
        const juce::String sep = juce::String::fromUTF8 ("  \xc2\xb7  ");
        return device->getName() + sep + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz"
             + sep + juce::String (device->getCurrentBufferSizeSamples()) + " fr";
    }
    return lastError.isNotEmpty() ? "no audio device: " + lastError : juce::String ("no audio device");
}

int AudioHost::activeInputChannels() const
{
    if (auto* device = audioDevices.getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits();
    return 0;
}

bool AudioHost::clockRunning() const { return manualClock || (clock != nullptr && clock->isThreadRunning()); }

void AudioHost::startClock()
{
    if (clockRunning())
        return;
    // Its first block starts where the device would be by then.
    handOver.store (true);
    if (! clockOnOwnThread)
    {
        manualClock = true;
        prepareForDevice (kClockRate, kClockBlock, 0, 0, "internal clock");
        return;
    }
    clock = std::make_unique<Clock> (*this);
    clock->startThread (juce::Thread::Priority::high);
}

void AudioHost::stopClock()
{
    manualClock = false;
    if (clock != nullptr)
        clock->stop();
    clock.reset();
}

void AudioHost::runClockBlocks (int count)
{
    if (! manualClock)
        return;
    std::vector<float> left ((size_t) kClockBlock), right ((size_t) kClockBlock);
    float* outs[2] = { left.data(), right.data() };
    for (int i = 0; i < count; ++i)
        processBlock (nullptr, 0, outs, 2, kClockBlock);
}

void AudioHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A device that went away leaves the engine to the clock again; one that
    // started has already stopped the clock in audioDeviceAboutToStart.
    if (audioDevices.getCurrentAudioDevice() == nullptr && ! closing)
        startClock();
}

void AudioHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    stopMasterTakeWith ("the audio device changed");
    errorPending.store (false); // an error of the run before is not this one's
    blocksAtStart.store (deviceBlocks.load());
    deviceThreadId.store (0);
    deviceStarts.fetch_add (1);
    runningDevice = device;
    // Never let the clock and a device render at the same time.
    stopClock();
    prepareForDevice (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                      device->getOutputLatencyInSamples(), device->getInputLatencyInSamples(), device->getName());
    // Its first block starts where the clock would be by then.
    handOver.store (true);
    if (realtimeAsk == nullptr)
        realtimeAsk = std::make_unique<RealtimeAsk> (*this);
    realtimeAsk->begin();
}

void AudioHost::audioDeviceStopped()
{
    runningDevice = nullptr;
    deviceThreadId.store (0);
    stopMasterTakeWith ("the audio device changed");
    // Between a stop and the next start (a new block size, a new device,
    // one that opens slowly) the clock keeps the transport going.
    if (! closing)
        startClock();
}

void AudioHost::audioDeviceError (const juce::String& message)
{
    stopMasterTakeWith ("the audio device failed: " + message);
    // The device is closed from the message thread: the framework calls this
    // from the device's own thread, which cannot stop itself.
    {
        const std::lock_guard<std::mutex> lock (errorMutex);
        errorText = message;
    }
    errorPending.store (true);
}

void AudioHost::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                  int numOutputs, int frames,
                                                  const juce::AudioIODeviceCallbackContext&)
{
    // The watch's sign of life: the device's blocks, not the clock's, and
    // the thread they come from, whose end the watch takes for the device's.
    deviceBlocks.fetch_add (1, std::memory_order_relaxed);
    if (deviceThreadId.load (std::memory_order_relaxed) == 0)
        deviceThreadId.store (thisThreadId(), std::memory_order_relaxed);
    processBlock (inputs, numInputs, outputs, numOutputs, frames);
}

void AudioHost::processBlock (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                              int frames) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    keepPlace (frames);

    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], frames);

    const bool recording = takeRing.state.load (std::memory_order_acquire) == MasterTakeRing::Recording;
    const bool capture = recording && numOutputs >= 2 && frames <= (int) takeL.size();
    if (numOutputs >= 2 && outputs[0] != nullptr && outputs[1] != nullptr)
        render (inputs, numInputs, outputs[0], outputs[1], frames, capture ? takeL.data() : nullptr,
                capture ? takeR.data() : nullptr);
    takeRing.write (capture ? takeL.data() : nullptr, capture ? takeR.data() : nullptr, recording ? frames : 0);
    transport.advance (frames);
}

void AudioHost::keepPlace (int frames) noexcept
{
    // Before the block: the audio of a block lasts from when it is rendered
    // (or from the end of the block before, rendered ahead) for its length. When the clock
    // takes over from a device or a device from the clock, the time between
    // the last block's end and this one's is time an unbroken clock would
    // have played through: the transport is moved on by it (at the rate of
    // what renders now), so the loop, the launches and the song row stay
    // where they would be.
    const double now = renderNow();
    const double rate = transport.getSampleRate();
    const double until = renderedUntilMs.load (std::memory_order_relaxed);
    if (handOver.exchange (false) && until >= 0.0 && rate > 0.0)
    {
        const auto missed = std::llround ((now - until) * rate / 1000.0);
        if (missed > 0)
            transport.advance ((int) std::min<long long> (missed, std::numeric_limits<int>::max()));
    }
    renderedUntilMs.store (std::max (now, until) + (rate > 0.0 ? frames * 1000.0 / rate : 0.0),
                           std::memory_order_relaxed);
}

// --- master take ---------------------------------------------------------------------

juce::File AudioHost::defaultMasterTakeFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Kobu Studio takes " + juce::String ((int) ::geteuid()));
}

std::unique_ptr<juce::OutputStream> AudioHost::openTakeStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

bool AudioHost::startMasterTake()
{
    auto* device = runningDevice.load();
    if (device == nullptr || ! device->isPlaying())
        return false;

    const std::lock_guard<std::mutex> lock (takeMutex);
    for (int round = 0; round < 50 && takeRing.state.load() != MasterTakeRing::Idle; ++round)
    {
        if (takeRing.state.load() == MasterTakeRing::Stopped)
            serviceTakeLocked();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    if (takeRing.state.load() != MasterTakeRing::Idle)
        return false;

    const double rate = device->getCurrentSampleRate();
    if (! (rate > 0.0) || ! makePrivateFolder (masterTakeFolder))
        return false;

    // A new name of this user's own folder, made here and nowhere else: the
    // first free one, numbered when a take of the same second exists.
    const auto stem = "Kobu Studio master " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    juce::File file;
    for (int n = 1; n <= 100 && file == juce::File(); ++n)
    {
        const auto candidate = masterTakeFolder.getChildFile (stem + (n == 1 ? juce::String() : " " + juce::String (n))
                                                              + ".wav");
        if (candidate.getFullPathName().length() <= 2048 && createFilePrivately (candidate, nullptr, 0))
            file = candidate;
    }
    if (file == juce::File())
        return false;

    auto stream = openTakeStream (file);
    if (stream == nullptr)
    {
        file.deleteFile();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        stream.reset(); // still ours: the writer takes the stream only when it is made
        file.deleteFile();
        return false;
    }
    stream.release();

    takeWriter = std::move (writer);
    takeFile = file;
    stopReason = {};
    takeReader.fadeFrames = std::max (1, (int) std::lround (rate * 0.005));
    takeReader.framesRead = 0;
    framesWritten = 0;
    takeRate = rate;
    if (takeRing.frames.empty() || takeRing.state.load() != MasterTakeRing::Idle)
    {
        takeWriter.reset();
        takeFile.deleteFile();
        takeFile = juce::File();
        return false;
    }
    takeRing.readIndex.store (takeRing.writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    takeRing.written = 0;
    takeRing.dropped = 0;
    takeRing.state.store (MasterTakeRing::Recording, std::memory_order_release);
    if (masterWriter != nullptr)
        masterWriter->notify();
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    diagLog ("master record: started" + dot + juce::String (juce::roundToInt (rate)) + " Hz" + dot
             + file.getFullPathName());
    return true;
}

void AudioHost::stopMasterTake()
{
    const std::lock_guard<std::mutex> lock (takeMutex);
    stopRequestMs = juce::Time::getMillisecondCounter();
    stopBlock = blockCounter.load();
    int32_t expected = MasterTakeRing::Recording;
    takeRing.state.compare_exchange_strong (expected, MasterTakeRing::StopRequested);
    if (masterWriter != nullptr)
        masterWriter->notify();
}

void AudioHost::stopMasterTakeWith (const juce::String& reason)
{
    const std::lock_guard<std::mutex> lock (takeMutex);
    const int32_t s = takeRing.state.load();
    if (s != MasterTakeRing::Recording && s != MasterTakeRing::StopRequested)
        return;
    takeRing.state.store (MasterTakeRing::Stopped);
    if (s == MasterTakeRing::Recording)
        stopReason = reason;
    if (masterWriter != nullptr)
        masterWriter->notify();
}

bool AudioHost::isMasterRecording() const { return takeRing.state.load() == MasterTakeRing::Recording; }

double AudioHost::masterTakeSeconds() const
{
    const double rate = takeRate.load();
    if (! (rate > 0.0))
        return 0.0;
    return (double) (takeRing.written.load() + takeRing.dropped.load()) / rate;
}

void AudioHost::serviceTakeLocked()
{
    if (takeWriter == nullptr)
        return;
    // The counter wraps after 49 days: elapsed time is an unsigned difference.
    if (takeRing.state.load() == MasterTakeRing::StopRequested
        && juce::Time::getMillisecondCounter() - stopRequestMs > 2000u && blockCounter.load() == stopBlock)
        takeRing.state.store (MasterTakeRing::Stopped);

    for (;;)
    {
        bool finished = false;
        const int n = takeReader.read (takeRing, readL.data(), readR.data(), (int) readL.size(), finished);
        if (n > 0)
        {
            const float* channels[2] = { readL.data(), readR.data() };
            if (takeWriter->writeFromFloatArrays (channels, 2, n))
            {
                framesWritten += n;
            }
            else
            {
                // A full disk or a failing drive: the take ends here with what
                // was written, and says why.
                stopReason = "could not write the take: the file took no more data (is the disk full?)";
                takeRing.state.store (MasterTakeRing::Stopped);
                takeRing.readIndex.store (takeRing.writeIndex.load (std::memory_order_acquire));
                break;
            }
        }
        if (finished)
            break;
        if (n < (int) readL.size())
            return;
    }

    const double rate = takeRate.load();
    Rig::MasterTake take;
    take.seconds = rate > 0.0 ? (double) framesWritten / rate : 0.0;
    take.droppedMs = rate > 0.0 ? (double) takeRing.dropped.load() * 1000.0 / rate : 0.0;
    take.stopReason = stopReason;
    takeWriter.reset(); // completes and closes the file
    if (framesWritten > 0)
        take.file = takeFile;
    else
        takeFile.deleteFile();

    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    diagLog ("master record: " + juce::String (take.seconds, 2) + " s" + dot + "dropped "
             + juce::String (take.droppedMs, 1) + " ms" + (take.stopReason.isNotEmpty() ? dot + take.stopReason : juce::String())
             + dot + takeFile.getFullPathName());
    takeFile = juce::File();
    stopReason = {};
    takeRing.state.store (MasterTakeRing::Idle);

    juce::MessageManager::callAsync ([alive = std::weak_ptr<int> (aliveToken), this, take] {
        if (alive.lock() != nullptr && onMasterTake)
            onMasterTake (take);
    });
}
} // namespace kobu
