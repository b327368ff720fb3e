#include "kobu/HostDevices.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kobu
{
// --- the device thread ---------------------------------------------------------------

struct DeviceCalls::Queue
{
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool running = false; ///< a call is being run
    bool ending = false;
    bool ended = false;

    void run()
    {
        juce::Thread::setCurrentThreadName ("kobu-dev-calls");
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return ending || ! calls.empty(); });
            if (calls.empty())
                break;
            auto call = std::move (calls.front());
            calls.pop_front();
            running = true;
            lock.unlock();
            call();
            call = nullptr; // what it held goes here, off the caller's thread
            lock.lock();
            running = false;
            changed.notify_all();
        }
        ended = true;
        changed.notify_all();
    }
};

DeviceCalls::DeviceCalls() : queue (std::make_shared<Queue>())
{
    thread = std::thread ([q = queue] { q->run(); });
}

DeviceCalls::~DeviceCalls()
{
    std::unique_lock<std::mutex> lock (queue->mutex);
    queue->ending = true;
    queue->changed.notify_all();
    const bool ended = queue->changed.wait_for (lock, std::chrono::milliseconds (kShutdownWaitMs),
                                                [this] { return queue->ended; });
    lock.unlock();
    // A call still hanging keeps the queue it shares with the thread alive.
    if (ended)
        thread.join();
    else
        thread.detach();
}

void DeviceCalls::post (std::function<void()> call)
{
    const std::lock_guard<std::mutex> lock (queue->mutex);
    queue->calls.push_back (std::move (call));
    queue->changed.notify_all();
}

bool DeviceCalls::idle() const
{
    const std::lock_guard<std::mutex> lock (queue->mutex);
    return queue->calls.empty() && ! queue->running;
}

bool DeviceCalls::waitIdle (int ms) const
{
    std::unique_lock<std::mutex> lock (queue->mutex);
    return queue->changed.wait_for (lock, std::chrono::milliseconds (ms),
                                    [this] { return queue->calls.empty() && ! queue->running; });
}

// --- the hosted device ---------------------------------------------------------------

namespace
{
HostedDevice::Shown showOf (juce::AudioIODevice& d, const juce::String& error)
{
    HostedDevice::Shown s;
    s.outputNames = d.getOutputChannelNames();
    s.inputNames = d.getInputChannelNames();
    s.rates = d.getAvailableSampleRates();
    s.bufferSizes = d.getAvailableBufferSizes();
    s.defaultBufferSize = d.getDefaultBufferSize();
    s.bufferSize = d.getCurrentBufferSizeSamples();
    s.bitDepth = d.getCurrentBitDepth();
    s.outputLatency = d.getOutputLatencyInSamples();
    s.inputLatency = d.getInputLatencyInSamples();
    s.rate = d.getCurrentSampleRate();
    s.activeOutputs = d.getActiveOutputChannels();
    s.activeInputs = d.getActiveInputChannels();
    s.open = d.isOpen() && error.isEmpty();
    s.error = error;
    return s;
}
} // namespace

/** What the hosted device shares with the calls it posts: the device inside,
    and the callback the device calls, which passes blocks on to the one
    asked for until it is let go. Outlives the HostedDevice while calls hold it. */
struct HostedDevice::Core : juce::AudioIODeviceCallback
{
    Core() { ++liveCores(); }
    ~Core() override { --liveCores(); }
    static std::atomic<int>& liveCores()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    std::unique_ptr<juce::AudioIODevice> inner;
    HostedDevice* owner = nullptr; ///< message thread only; null once the device is gone
    std::atomic<juce::AudioIODeviceCallback*> target { nullptr };
    std::atomic<bool> busy { false };
    std::mutex mutex;
    Shown done;               ///< what the last finished open showed
    uint64_t doneSerial = 0;  ///< which open it was
    std::atomic<int> threadId { 0 };    ///< the system's id of the thread that calls them
    /** That thread, when it is one of the framework's: told to end once its
        stuck write returns, so that it writes no more into a stream the
        server gave up on (the server's library crashes on such a write). */
    std::atomic<juce::Thread*> deviceThread { nullptr };

    bool stuck = false; ///< its thread hangs in the sound server; set on the message thread before the close
    bool closedAside = false; ///< device thread: the close went to a thread of its own

    /** Blocks any hosted device has called for: one that renders says the
        sound server answers again. */
    static std::atomic<uint64_t>& anyBlocks()
    {
        static std::atomic<uint64_t> count { 0 };
        return count;
    }

    /** Waits while the sound server the device's thread hangs in does not
        answer: until the thread ends, or kStuckWaitMs. A framework thread
        was told to end, so it ends once its stuck write returns; a thread
        that is not the framework's never ends, and for it another device
        rendering (the server answers again, and the stuck write returns a
        moment later) is the sign. Closing the stream while the write is
        still inside the server's library (a busy machine can hold it there
        well after the server answers) frees the stream under it, which
        crashes the library, as does leaving the framework to kill the
        thread there. */
    void waitWhileStuck() const
    {
        const int id = threadId.load();
        const auto task = "/proc/self/task/" + std::to_string (id);
        const auto elsewhere = anyBlocks().load();
        const bool toldToEnd = deviceThread.load() != nullptr;
        for (int waited = 0; id > 0 && waited < kStuckWaitMs; waited += 5)
        {
            if (::access (task.c_str(), F_OK) != 0)
                return;
            if (! toldToEnd && anyBlocks().load() != elsewhere)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (kAnsweredGraceMs));
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
    static constexpr int kStuckWaitMs = 600000, kAnsweredGraceMs = 500;

    /** Message thread: no block reaches the callback after this returns. A
        block in flight is the program's own render, which never waits. */
    juce::AudioIODeviceCallback* letGo()
    {
        auto* was = target.exchange (nullptr);
        while (busy.load())
            std::this_thread::yield();
        return was;
    }

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int frames, const juce::AudioIODeviceCallbackContext& context) override
    {
        if (threadId.load (std::memory_order_relaxed) == 0)
        {
            // Once per start: the framework's own threads are known to it.
            deviceThread.store (juce::Thread::getCurrentThread(), std::memory_order_relaxed);
            threadId.store ((int) ::syscall (SYS_gettid), std::memory_order_relaxed);
        }
        if (target.load (std::memory_order_relaxed) != nullptr)
            anyBlocks().fetch_add (1, std::memory_order_relaxed);
        busy.store (true);
        if (auto* t = target.load())
            t->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, frames, context);
        else
            for (int c = 0; c < numOuts; ++c)
                if (outs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outs[c], frames);
        busy.store (false);
    }

    // The start is passed on by startInner itself, with the hosted device.
    // A reopened stream (a block-size change) runs on a thread of its own:
    // the next block says which, so a stuck close never waits on the old one.
    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        deviceThread.store (nullptr);
        threadId.store (0);
    }
    // The stop is passed on by the hosted device's own stop.
    void audioDeviceStopped() override {}

    void audioDeviceError (const juce::String& message) override
    {
        busy.store (true);
        if (auto* t = target.load())
            t->audioDeviceError (message);
        busy.store (false);
    }
};

HostedDevice::HostedDevice (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<DeviceCalls> c)
    : juce::AudioIODevice (device->getName(), device->getTypeName()), core (std::make_shared<Core>()),
      calls (std::move (c))
{
    shown = showOf (*device, {});
    core->inner = std::move (device);
    core->owner = this;
}

HostedDevice::~HostedDevice()
{
    close();
    core->owner = nullptr;
    // The device goes on the device thread: deleting it closes it.
    calls->post ([core = core] {
        if (! core->closedAside)
            core->inner.reset();
    });
}

juce::StringArray HostedDevice::getOutputChannelNames() { return shown.outputNames; }
juce::StringArray HostedDevice::getInputChannelNames() { return shown.inputNames; }
juce::Array<double> HostedDevice::getAvailableSampleRates() { return shown.rates; }
juce::Array<int> HostedDevice::getAvailableBufferSizes() { return shown.bufferSizes; }
int HostedDevice::getDefaultBufferSize() { return shown.defaultBufferSize; }
bool HostedDevice::isOpen() { return shown.open; }
bool HostedDevice::isPlaying() { return started && shown.error.isEmpty(); }
juce::String HostedDevice::getLastError() { return shown.error; }
int HostedDevice::getCurrentBufferSizeSamples() { return shown.bufferSize; }
double HostedDevice::getCurrentSampleRate() { return shown.rate; }
int HostedDevice::getCurrentBitDepth() { return shown.bitDepth; }
juce::BigInteger HostedDevice::getActiveOutputChannels() const { return shown.activeOutputs; }
juce::BigInteger HostedDevice::getActiveInputChannels() const { return shown.activeInputs; }
int HostedDevice::getOutputLatencyInSamples() { return shown.outputLatency; }
int HostedDevice::getInputLatencyInSamples() { return shown.inputLatency; }
int HostedDevice::getXRunCount() const noexcept { return 0; }
juce::AudioIODevice* HostedDevice::inner() const noexcept { return core->inner.get(); }
int HostedDevice::alive() noexcept { return Core::liveCores().load(); }
void HostedDevice::markStuck() noexcept { core->stuck = true; }

juce::String HostedDevice::open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int block)
{
    stop();
    const auto serial = ++openSerial;
    pendingOpen = true;
    // Until the open has finished the device shows what was asked of it.
    shown.open = true;
    shown.error = {};
    if (rate > 0.0)
        shown.rate = rate;
    if (block > 0)
        shown.bufferSize = block;
    shown.activeInputs = ins;
    shown.activeOutputs = outs;
    post (serial, [ins, outs, rate, block] (juce::AudioIODevice& d) { return d.open (ins, outs, rate, block); });
    return {};
}

void HostedDevice::post (uint64_t serial, std::function<juce::String (juce::AudioIODevice&)> call)
{
    calls->post ([core = core, call = std::move (call), serial] {
        // A device closed aside (stuck) belongs to the thread closing it.
        if (core->closedAside)
        {
            const std::lock_guard<std::mutex> lock (core->mutex);
            core->done.open = false;
            core->done.error = "the sound card is not answering";
            core->doneSerial = serial;
        }
        else
        {
            const auto error = call (*core->inner);
            const std::lock_guard<std::mutex> lock (core->mutex);
            core->done = showOf (*core->inner, error);
            core->doneSerial = serial;
        }
        juce::MessageManager::callAsync ([weak = std::weak_ptr<Core> (core)] {
            if (auto c = weak.lock())
                if (c->owner != nullptr)
                    c->owner->takeOpen();
        });
    });
}

void HostedDevice::takeOpen()
{
    {
        const std::lock_guard<std::mutex> lock (core->mutex);
        if (! pendingOpen || core->doneSerial != openSerial)
            return; // another open was asked for since
        shown = core->done;
    }
    pendingOpen = false;
    if (shown.error.isNotEmpty())
    {
        if (wanted != nullptr)
            wanted->audioDeviceError (shown.error);
        return;
    }
    if (wanted != nullptr && ! started)
        startInner();
}

void HostedDevice::startInner()
{
    // No call for this device runs on its thread now: the last was the open
    // just taken, and nothing was posted after it. Starting only hands the
    // device its callback. The callback is readied before the first block.
    started = true;
    wanted->audioDeviceAboutToStart (this);
    core->target.store (wanted);
    core->inner->start (core.get());
}

void HostedDevice::start (juce::AudioIODeviceCallback* callback)
{
    stop();
    wanted = callback;
    if (wanted == nullptr || ! shown.open || pendingOpen)
        return; // the open under way starts it
    // A start again after a stop: the stop may still run on the device
    // thread, so the start waits its turn there.
    pendingOpen = true;
    post (++openSerial, [] (juce::AudioIODevice& d) { return d.getLastError(); });
}

void HostedDevice::stop()
{
    wanted = nullptr;
    if (! started)
        return;
    started = false;
    auto* was = core->letGo();
    calls->post ([core = core] { core->inner->stop(); });
    if (was != nullptr)
        was->audioDeviceStopped();
}

void HostedDevice::close()
{
    stop();
    ++openSerial; // an open still running is not taken
    pendingOpen = false;
    shown.open = false;
    calls->post ([core = core, stuck = core->stuck] {
        if (core->closedAside)
            return;
        if (! stuck)
        {
            core->inner->close();
            return;
        }
        // Closed and deleted beside the device thread, which goes on with
        // the next device meanwhile.
        core->closedAside = true;
        if (auto* thread = core->deviceThread.load())
            thread->signalThreadShouldExit();
        std::thread ([core] {
            juce::Thread::setCurrentThreadName ("kobu-dev-close");
            core->waitWhileStuck();
            core->inner->close();
            core->inner.reset();
        }).detach();
    });
}

// --- the type ------------------------------------------------------------------------

RescanningDeviceType::RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> first, Maker m)
    : juce::AudioIODeviceType (first->getTypeName()), inner (std::move (first)), maker (std::move (m))
{
}

std::unique_ptr<juce::AudioIODeviceType> RescanningDeviceType::makeScanned() const
{
    auto fresh = maker ? maker() : nullptr;
    if (fresh != nullptr)
        fresh->scanForDevices();
    return fresh;
}

void RescanningDeviceType::replaceInner (std::unique_ptr<juce::AudioIODeviceType> scanned)
{
    if (scanned == nullptr)
        return;
    const bool changed = scanned->getDeviceNames (false) != inner->getDeviceNames (false)
                      || scanned->getDeviceNames (true) != inner->getDeviceNames (true);
    retire (std::move (inner));
    inner = std::move (scanned);
    if (changed)
        callDeviceChangeListeners();
}

void RescanningDeviceType::retire (std::shared_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return;
    // The framework's ALSA type frees the library's whole configuration as
    // it goes, under any stream still open: a device closed aside, waiting
    // for its sound server, would crash in its next write. A type that goes
    // while a hosted device lives is kept (they are few and small) instead.
    if (HostedDevice::alive() == 0)
        return;
    static std::mutex keptMutex;
    static auto* kept = new std::vector<std::shared_ptr<juce::AudioIODeviceType>>();
    const std::lock_guard<std::mutex> lock (keptMutex);
    kept->push_back (std::move (type));
}

void RescanningDeviceType::park (const juce::String& outputName, const juce::String& inputName,
                                 std::unique_ptr<juce::AudioIODevice> device)
{
    const std::lock_guard<std::mutex> lock (parked->mutex);
    parked->outputName = outputName;
    parked->inputName = inputName;
    parked->device = std::move (device);
}

// The lists come from makeScanned, off this thread: a scan opens every device.
void RescanningDeviceType::scanForDevices() {}
juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}
int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const { return inner->getDefaultDeviceIndex (forInput); }
int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return inner->getIndexOfDevice (device, asInput);
}
bool RescanningDeviceType::hasSeparateInputsAndOutputs() const { return inner->hasSeparateInputsAndOutputs(); }
juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> made;
    {
        const std::lock_guard<std::mutex> lock (parked->mutex);
        if (parked->device != nullptr && parked->outputName == outputDeviceName && parked->inputName == inputDeviceName)
            made = std::move (parked->device);
    }
    if (made == nullptr)
    {
        // Made on the device thread: making one opens it to learn what it
        // can do. One made too late for this ask waits for the next.
        struct Making
        {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false, abandoned = false;
            std::unique_ptr<juce::AudioIODevice> device;
        };
        auto making = std::make_shared<Making>();
        calls->post ([making, type = inner, park = parked, outputDeviceName, inputDeviceName] {
            std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputDeviceName, inputDeviceName));
            const std::lock_guard<std::mutex> lock (making->mutex);
            making->finished = true;
            if (making->abandoned)
            {
                const std::lock_guard<std::mutex> parkLock (park->mutex);
                park->outputName = outputDeviceName;
                park->inputName = inputDeviceName;
                park->device = std::move (device);
                return;
            }
            making->device = std::move (device);
            making->done.notify_all();
        });
        std::unique_lock<std::mutex> lock (making->mutex);
        making->done.wait_for (lock, std::chrono::milliseconds (kMakeWaitMs), [&making] { return making->finished; });
        if (! making->finished)
        {
            making->abandoned = true;
            return nullptr;
        }
        made = std::move (making->device);
    }
    return made != nullptr ? new HostedDevice (std::move (made), calls) : nullptr;
}

namespace
{
void addEntry (std::string& look, const std::string& path)
{
    struct stat st {};
    look += path;
    if (::stat (path.c_str(), &st) == 0)
        look += ":" + std::to_string ((unsigned long long) st.st_ino) + ":" + std::to_string ((long long) st.st_ctim.tv_sec)
              + "." + std::to_string ((long) st.st_ctim.tv_nsec);
    look += "\n";
}

std::string environment (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? std::string (v) : std::string();
}
} // namespace

std::string soundSystemLook()
{
    std::string look;
    addEntry (look, "/dev/snd");
    if (DIR* dir = ::opendir ("/dev/snd"))
    {
        while (const dirent* e = ::readdir (dir))
            if (e->d_name[0] != '.')
                addEntry (look, std::string ("/dev/snd/") + e->d_name);
        ::closedir (dir);
    }
    // PULSE_SERVER lists servers by spaces; a local one is "unix:PATH" or a bare path.
    const auto servers = environment ("PULSE_SERVER");
    for (size_t at = 0; at < servers.size();)
    {
        const size_t end = std::min (servers.find (' ', at), servers.size());
        auto one = servers.substr (at, end - at);
        if (one.rfind ("unix:", 0) == 0)
            one = one.substr (5);
        if (! one.empty() && one[0] == '/')
            addEntry (look, one);
        at = end + 1;
    }
    if (const auto pulse = environment ("PULSE_RUNTIME_PATH"); ! pulse.empty())
        addEntry (look, pulse + "/native");
    if (const auto runtime = environment ("XDG_RUNTIME_DIR"); ! runtime.empty())
    {
        addEntry (look, runtime + "/pulse/native");
        addEntry (look, runtime + "/pipewire-0");
    }
    return look;
}

void HostDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
    {
        if (types.getUnchecked (i)->getTypeName() != "ALSA")
            continue;
        std::unique_ptr<juce::AudioIODeviceType> alsa (types.getUnchecked (i));
        types.set (i, new RescanningDeviceType (std::move (alsa), [] {
            return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        }), false);
    }
}
} // namespace kobu
