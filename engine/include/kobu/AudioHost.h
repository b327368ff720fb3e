#pragma once

#include "kobu/HostDevices.h"
#include "kobu/MasterTakeRing.h"
#include "kobu/Rig.h"
#include "kobu/StemRouter.h"
#include "kobu/StemWorker.h"
#include "kobu/listening/StemModel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <mutex>

namespace kobu
{
/** The Rig plus the operating system's audio device. When no device opens
    (no sound card, or the open fails) the host keeps the engine running from
    a clock thread of its own at the block rate, so the program behaves the
    same without a sound card.

    The system's devices are found, made, opened, closed and reopened off the
    message thread (HostedDevice): through a sound server that hangs those
    calls hang with it, and the window must go on. A start runs on the clock
    from the first moment and takes the device when it has opened.

    The device is watched from the message thread. A dead device fails at
    once: its thread ended, or it reported an error. A device whose thread
    lives but renders nothing is only late (a busy machine, a server that
    holds its stream a while) and fails after kSilentMinMs. The host then
    closes it, its clock takes over at once (the transport goes on from where
    the device would be by now, silent), a master take ends with the reason,
    and every 2 s it tries the chosen device again, which also finds a sound
    server that starts after the program; the device line says so meanwhile.
    The device that returns starts where the clock would be by then. */
class AudioHost : public Rig,
                  public juce::AudioIODeviceCallback,
                  private juce::ChangeListener
{
public:
    /** Rate, block size and name the host's own clock runs at. */
    static constexpr double kClockRate = 48000.0;
    static constexpr int kClockBlock = 512;
    /** Blocks the clock renders at one wake while nothing plays or sounds. */
    static constexpr int kClockRestBlocks = 4;

    /** A device whose thread lives but renders no block for this many of its
        block lengths, and at least kSilentMinMs, has failed. Two seconds: the
        system's device thread itself waits up to 2 s for its stream before
        it gives up on a block, so a thread silent for longer is stuck in the
        sound server, while a machine at a load of 50 delays a thread by tens
        or hundreds of milliseconds, not seconds. */
    static constexpr int kSilentBlocks = 20;
    static constexpr double kSilentMinMs = 2000.0;
    /** A look this long after the last cannot tell a silent device from a
        watch that did not look (the machine slept, the window was held up). */
    static constexpr double kLateLookMs = 500.0;
    /** A device that fails this soon after it started, at a block under
        kKeptBlockFloor frames, cannot keep that block: it is tried again at
        twice the block, and the musician is told once. */
    static constexpr double kKeepTrialMs = 5000.0;
    static constexpr int kKeptBlockFloor = 256;
    /** For this long after it starts, a device may stay silent this long:
        a sound server can take seconds to get a new stream going. */
    static constexpr double kStartGraceMs = 3000.0;
    /** How often the chosen device is tried again while the clock runs. */
    static constexpr double kRetryMs = 2000.0;
    /** While retrying, and neither the device's loss nor a change of what
        the system shows of its sound devices (soundSystemLook) lies this
        close, the system's devices are scanned only this often: a scan opens
        every device, and at rest with no card it is most of the program's
        work. */
    static constexpr double kQuietScanMs = 10000.0;
    /** How often the host's own timer runs the watch. */
    static constexpr int kWatchTickMs = 50;
    /** The watch's look while there is no device: only a finished scan and
        the retries wait for it. Under kSilentMinMs, so a device that comes
        back is watched from its first look. */
    static constexpr int kWatchWithoutDeviceMs = 200;

    /** What the device line and the I/O page say while the host tries a
        failed device again. */
    static juce::String troubleText();

    /** The silence after which a device of this rate and block has failed. */
    static double silenceLimitMs (double rate, int blockSize) noexcept;

    /** What the device line says while a device opens. */
    static juce::String openingText (const juce::String& deviceName);

    AudioHost();
    ~AudioHost() override;

    /** Message thread, right after construction: opens the default device
        with two outputs and 64 inputs (none when KOBU_NO_INPUT exists).
        Returns the error text, empty on success; without a device the host's
        own clock drives the engine. The system's devices (the framework's
        ALSA) are looked for and opened off this thread: it returns at once
        with the clock running, and the device takes over once it has opened
        (found by the watch). */
    juce::String openDevice();

    juce::AudioDeviceManager* deviceManager() override { return &audioDevices; }
    juce::String statusText() const override;
    int activeInputChannels() const override;

    /** True while the host's own clock, not a device, drives the engine. */
    bool clockRunning() const;

    /** Message thread: one look at the device, as the host's timer takes
        every 50 ms once openDevice has run (every 200 ms while there is no
        device). A device that reported an error or whose thread ended is
        closed at once, one whose thread lives but rendered no block for
        silenceLimitMs too, and the clock takes over; while the clock runs
        after a failure, or after a start without a device, the chosen device
        is tried again every kRetryMs (the system's device list is scanned
        again off this thread first). A look that comes long after the last
        (the machine slept, the window was busy) fails nothing: it starts the
        count again. */
    void watchDevice();

    DeviceNews deviceNews() const override { return news; }

    // --- test seams ------------------------------------------------------------------

    /** The watch's time in milliseconds, which also places the transport
        when the clock and a device hand over; empty: the system's own
        counter. Called from the device and clock threads too. */
    std::function<double()> watchNowMs;
    /** What the system shows of its sound devices, as the retries compare it;
        empty: every retry scans. */
    std::function<std::string()> soundSystemLookNow = soundSystemLook;
    /** False: the clock renders only when the test calls runClockBlocks,
        on the test's thread, instead of on a thread of its own. */
    bool clockOnOwnThread = true;
    /** Renders blocks as the clock would, while it runs without a thread of
        its own (nothing otherwise). */
    void runClockBlocks (int count);
    /** True while a scan a retry started runs on its own thread. */
    bool scanRunning() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int frames,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    /** The last device error text; empty after a successful open. */
    juce::String getLastError() const { return lastError; }

    /** Makes the stem separation model, or null when its file is missing or
        unusable. Built once; the stem worker calls it on its own thread. */
    const stems::StemModelFactory& stemModelFactory() const noexcept { return stemFactory; }

    // --- master take -----------------------------------------------------------------

    /** Message thread: opens a 24-bit stereo WAV of the master output in the
        take folder and starts recording. False when no device is playing,
        the file cannot be made, or a stopping take did not finish in time. */
    bool canRecordMaster() const override { return true; }
    bool startMasterTake() override;
    /** Message thread: the audio thread's next block confirms the stop; the
        writer then finishes the file and hands the take to onMasterTake. */
    void stopMasterTake() override;
    bool isMasterRecording() const override;
    /** The running take's length, or the last one's until the next starts. */
    double masterTakeSeconds() const override;

    /** Device callbacks: ends the take at once with the reason. */
    void stopMasterTakeWith (const juce::String& reason);

    /** Writer thread (and the start and shut-down paths), takeMutex held:
        drains the ring into the file and finishes a stopped take. */
    void serviceTakeLocked();

    /** Where takes are written until the user saves them: a folder of this
        user only (0700) in the system's temporary folder. Tests point it
        elsewhere before the first take. */
    juce::File masterTakeFolder;

    /** The folder a host starts with. */
    static juce::File defaultMasterTakeFolder();

    /** The stem model file beside the program, or an empty path when absent. */
    static std::string defaultStemModelPath();

    /** The strips' stem sets, on the host's stem worker. */
    stems::StemRouter* stemRouter() override { return stems.get(); }

protected:
    /** The stream a take is written through; a test seam (a full disk). */
    virtual std::unique_ptr<juce::OutputStream> openTakeStream (const juce::File& file);

private:
    class Clock;
    class MasterWriter;
    class Watch;
    class Probe;
    class RealtimeAsk;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void startClock();
    void stopClock();
    double watchNow() const;
    /** One look of the watch: a failure reported, a device gone silent,
        a device back, a retry due. */
    void lookAtDevice();
    /** Closes the failed device and hands the engine to the clock. */
    void failDevice (const juce::String& why);
    /** Tries the chosen device again (or asks for a fresh scan first). */
    void retryDevice();
    /** Takes a finished scan: the device is tried when it is listed now. */
    void takeProbe();
    /** Opens the chosen device, or the default one when none was chosen. */
    void reopenDevice();
    /** The type whose devices are hosted off the message thread, when the
        manager's current type is one. */
    RescanningDeviceType* hostedType() const;
    /** The device's thread ended (known once it rendered a block). */
    bool deviceThreadEnded() const;
    juce::String openDefaultDevice();
    /** One block as a device would deliver it; shared by device and clock. */
    void processBlock (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                       int frames) noexcept;
    /** Before each block: moves the transport on by the time no one rendered
        when renderers hand over, and notes when this block's audio ends. */
    void keepPlace (int frames) noexcept;

    mutable HostDeviceManager audioDevices;
    juce::String lastError;
    std::shared_ptr<int> aliveToken;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<RealtimeAsk> realtimeAsk;
    stems::StemModelFactory stemFactory;
    std::unique_ptr<stems::StemWorker> stemWorker;
    std::unique_ptr<stems::StemRouter> stems;
    bool callbackRegistered = false;
    bool closing = false; ///< the host is being destroyed: no clock starts again
    std::atomic<juce::AudioIODevice*> runningDevice { nullptr };
    /** The system's id of the thread that calls the device's blocks, taken at
        its first block after a start; 0 before. */
    std::atomic<int> deviceThreadId { 0 };
    // Where the transport stands in time: when the audio of the last block
    // rendered ends, by the watch's time, and whether the next block hands
    // over from another renderer (clock or device) and catches up first.
    std::atomic<double> renderedUntilMs { -1.0 };
    std::atomic<bool> handOver { false };
    double renderNow() const;

    // The watch (message thread), fed by the device thread's block count and
    // error flag.
    std::atomic<uint64_t> deviceBlocks { 0 };
    std::atomic<uint64_t> blocksAtStart { 0 }; ///< deviceBlocks when the device last started
    std::atomic<uint64_t> deviceStarts { 0 };  ///< starts of any device so far
    uint64_t watchedStart = 0;                 ///< the start the watch counts from
    std::atomic<bool> errorPending { false };
    std::mutex errorMutex;
    juce::String errorText;
    std::unique_ptr<Watch> watch;
    std::unique_ptr<Probe> probe;
    juce::AudioIODevice* watchedDevice = nullptr;
    uint64_t seenBlocks = 0;
    double lastBlockMs = 0.0, lastLookMs = -1.0, lastTryMs = 0.0, startedMs = 0.0;
    // The retries' scans: when the last ran, what the system showed then, and
    // when the device went or that changed last.
    double lastScanMs = 0.0, changedMs = 0.0;
    std::string scannedLook;
    bool retrying = false;    ///< the clock runs for want of the chosen device
    bool firstLook = false;   ///< the start's own look for a device is under way
    /** The block a device could not keep, and the one it was tried at
        instead; said once the device plays again. */
    int blockNotKept = 0, blockTried = 0;
    /** The setup of the device that failed, tried again; empty names: the
        default device is looked for (none opened at start). */
    juce::AudioDeviceManager::AudioDeviceSetup chosenSetup;
    bool manualClock = false; ///< the clock runs on the test's calls
    DeviceNews news;

    // The master take (see MasterTakeRing for who moves what).
    MasterTakeRing takeRing;
    mutable std::mutex takeMutex;
    std::unique_ptr<juce::AudioFormatWriter> takeWriter;
    juce::File takeFile;
    MasterTakeReader takeReader;
    juce::String stopReason;
    std::vector<float> readL, readR;
    juce::uint32 stopRequestMs = 0;
    int64_t stopBlock = 0;
    std::atomic<double> takeRate { 0.0 };
    int64_t framesWritten = 0;
    std::unique_ptr<MasterWriter> masterWriter;
};
} // namespace kobu
