#pragma once

#include "kobu/ui/MidiMap.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kobu
{
class Engine;
class NoteRecorder;
class Transport;
struct MidiRouting;
} // namespace kobu

namespace kobu::ui
{
/** The MIDI inputs and the one MIDI output as the router opens them: the
    system's (JUCE's ALSA backend) or a test's fakes. */
class MidiDevices
{
public:
    /** An opened input; it delivers messages only between start and stop. */
    struct Input
    {
        virtual ~Input() = default;
        /** The JUCE input that calls back with messages of this one (null for a fake). */
        virtual const juce::MidiInput* source() const noexcept = 0;
        virtual void start() = 0;
        /** Returns once no message of this input is being delivered any more. */
        virtual void stop() = 0;
    };

    /** An opened output. Any thread may send; the router never sends through
        an output it is closing. */
    struct Output
    {
        virtual ~Output() = default;
        virtual void sendNow (const juce::MidiMessage& message) = 0;
        /** Sends the buffer from its own thread, sample 0 at the millisecond time. */
        virtual void sendAt (const juce::MidiBuffer& buffer, double millisecond, double sampleRate) = 0;
    };

    virtual ~MidiDevices() = default;
    virtual juce::StringArray inputNames() = 0;
    virtual juce::StringArray outputNames() = 0;
    /** Opens (not yet starts) the input of exactly this name; null when none or it fails. */
    virtual std::unique_ptr<Input> openInput (const juce::String& name, juce::MidiInputCallback& callback) = 0;
    /** Opens the output of exactly this name, ready to send; null when none or it fails. */
    virtual std::unique_ptr<Output> openOutput (const juce::String& name) = 0;
};

/** The system's MIDI devices through JUCE. */
std::unique_ptr<MidiDevices> systemMidiDevices();

/** The one place where MIDI enters and leaves the program, inside the Rig.

    MIDI input thread: follows an external clock (FOLLOW CLOCK), hands control
    messages (and notes a binding takes, or every note while a learn waits)
    to the map through a 256-slot ring, plays notes on the linked players and
    the keyboard player, echoes played notes (ECHO NOTES) and turns CC 120
    and 123 into an all-notes-off. Message thread: opens devices, offers the
    computer keyboard's note entry points and, in a 16 ms timer while an
    output is open, sends Start, Stop, all-notes-off and the clock ticks the
    audio thread scheduled (SEND CLOCK).

        // message thread, at start
        router.setMatrix (&rig.midiRouting);
        router.openInputs (names);
        router.setMap (&rig.midiMap);
        // message thread, every main-timer tick
        MidiMap::Event e;
        while (router.popMapEvent (e))
            applyMapEvent (e);

    The MIDI thread takes no lock (only the note recorder's, for its strip)
    and allocates nothing. Calls for different inputs are assumed not to
    overlap (JUCE's ALSA backend delivers every input on one thread). */
class MidiRouter : public juce::MidiInputCallback, private juce::Timer
{
public:
    static constexpr int kMaxInputs = 8;
    static constexpr int kMapRingSize = 256;
    static constexpr int kClockRingSize = 64;
    static constexpr int kTimerMs = 16;

    MidiRouter (Transport& transport, Engine& engine, NoteRecorder& recorder) noexcept;
    ~MidiRouter() override;

    // --- wiring and devices (message thread) ------------------------------------

    /** The MIDI input routing table; may be null. */
    void setMatrix (MidiRouting* matrix) noexcept;
    /** The MIDI map; may be null. Its deviceNames become the open inputs' names. */
    void setMap (MidiMap* map);
    /** Replaces the device layer (tests hand in fakes); before anything is open. */
    void useDevices (std::unique_ptr<MidiDevices> devices);
    /** Replaces the millisecond clock (JUCE's high-resolution counter) for
        clock following and sending; before anything runs. */
    void useClock (double (*millisecondNow)()) noexcept { clockNow = millisecondNow; }

    juce::StringArray inputNames();
    juce::StringArray outputNames();
    /** Closes every input, then opens at most 8 of the names in order,
        skipping names no device has. Hands the opened names to the routing
        table and the map. Returns "MIDI in: " and the opened names (or
        "none"), and " (not found: " with the missing names ")". */
    juce::String openInputs (const juce::StringArray& names);
    /** Closes the output, then opens the one of exactly this name (none for
        an empty or unknown name) and runs the timer while it is open. Safe
        while other threads send. */
    void openOutput (const juce::String& name);
    const juce::StringArray& openInputNames() const noexcept { return openNames; }
    const juce::String& openOutputName() const noexcept { return outputName; }
    bool isOutputOpen() const noexcept { return outputOpen; }
    bool isTimerRunningForTests() const noexcept { return isTimerRunning(); }

    // --- switches (message thread) ----------------------------------------------

    void setFollowClock (bool follow) noexcept;
    /** SEND CLOCK; switching it off while Start was sent sends Stop at once. */
    void setClockOut (bool send);
    void setEchoNotes (bool echo) noexcept { echoNotes.store (echo); }
    bool isFollowingClock() const noexcept { return followClock.load(); }
    bool isSendingClock() const noexcept { return sendClock.load(); }
    bool isEchoingNotes() const noexcept { return echoNotes.load(); }

    // --- notes (MIDI thread and message thread) -----------------------------------

    /** Players 0..23 only; a KIT player takes pads, other notes are dropped. */
    void noteOn (int player, int offset, float velocity) noexcept;
    void noteOff (int player, int offset) noexcept;
    /** On a KIT player turns the note (offset from middle C) into a pad 0..7;
        false when the note is no pad. Other players pass unchanged. */
    bool kitPadForNote (int player, int& offset) const noexcept;

    /** The computer keyboard: plays the keyboard player, keeps the held keys, echoes. */
    void keyNoteOn (int offset, float velocity) noexcept;
    void keyNoteOff (int offset) noexcept;
    /** Sets or clears key offset + 60 among the held keys (0..127 only). */
    void setHeldKey (int offset, bool down) noexcept;
    /** Takes the held keys and releases each on the player, in key order. */
    void releaseHeldNotes (int player) noexcept;
    /** The player 0..23 the keyboard (and the default device) plays, -1 none;
        a change releases the held keys on the previous one. */
    void setKeyboardPlayer (int player) noexcept;
    int keyboardPlayerIndex() const noexcept { return keyboardPlayer.load(); }
    /** Forgets every sounding key, clears every player's held notes, counts
        an all-notes-off on each and has the timer send CC 123. */
    void allNotesOff() noexcept;
    /** Sends a note-on (velocity above 0, capped at 127) or note-off to the output. */
    void sendNote (int channel, int note, int velocity) noexcept;

    // --- map hand-over ----------------------------------------------------------

    /** Message thread: the oldest waiting event; false when none. */
    bool popMapEvent (MidiMap::Event& event) noexcept;
    /** MIDI thread: queues the event; a full ring drops its oldest event. */
    void pushMapEvent (const MidiMap::Event& event) noexcept;
    /** The map event of a cc, note, bend or pressure message; false for others. */
    static bool makeMapEvent (const juce::MidiMessage& message, int deviceIndex, MidiMap::Event& event) noexcept;
    /** The device feeds the keyboard player: the default device, or input 0
        while there is no routing table or no default. */
    bool acceptsDevice (int deviceIndex) const noexcept;

    // --- MIDI thread --------------------------------------------------------------

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    /** Everything a message from the open input at this index does. */
    void handleFromDevice (int deviceIndex, const juce::MidiMessage& message) noexcept;

    // --- audio thread ---------------------------------------------------------------

    /** Once per block after the engine render: the MIDI clock ticks that fall
        into the block, for the timer to send by time stamp. Nothing while
        SEND CLOCK is off. */
    void scheduleClockOut (int64_t blockStart, int frames, double deviceRate) noexcept;

    /** The timer's work, callable by tests. */
    void timerCallback() override;

private:
    struct MapSlot
    {
        std::atomic<uint64_t> sequence { 0 }; ///< 2 x index + 2 once the event of that index is in
        std::atomic<int32_t> device { -1 };
        std::atomic<int32_t> channel { 1 };
        std::atomic<uint8_t> type { 0 };
        std::atomic<int32_t> number { 0 };
        std::atomic<int32_t> value { 0 };
        std::atomic<bool> release { false };
    };

    template <typename Send>
    void withOutput (Send&& send) noexcept;
    void send (const juce::MidiMessage& message) noexcept;
    void handleClock (const juce::MidiMessage& message) noexcept;
    void playNoteOn (int deviceIndex, int channel, int key, float velocity) noexcept;
    void playNoteOff (int key) noexcept;
    void closeInputs();

    Transport& transport;
    Engine& engine;
    NoteRecorder& recorder;
    std::unique_ptr<MidiDevices> devices;
    double (*clockNow)() = &juce::Time::getMillisecondCounterHiRes;

    // Inputs: owned and changed on the message thread; the MIDI thread finds
    // a message's input among the sources.
    std::vector<std::unique_ptr<MidiDevices::Input>> inputs;
    juce::StringArray openNames;
    std::array<std::atomic<const juce::MidiInput*>, kMaxInputs> inputSources {};
    std::atomic<int32_t> inputCount { 0 };

    // The output: one guarded handle. A sender counts itself in, then uses
    // the pointer; openOutput swaps the pointer and waits for the count to
    // reach zero before it closes the old output.
    std::unique_ptr<MidiDevices::Output> ownedOutput;
    std::atomic<MidiDevices::Output*> output { nullptr };
    std::atomic<int32_t> outputUsers { 0 };
    juce::String outputName;
    bool outputOpen = false;

    std::array<std::atomic<uint32_t>, 128> keyPlayers {};
    std::atomic<uint64_t> heldKeys[2] {};
    std::atomic<bool> allOffPending { false };
    std::atomic<MidiRouting*> matrix { nullptr };
    std::atomic<MidiMap*> map { nullptr };

    MapSlot mapSlots[kMapRingSize];
    std::atomic<uint64_t> mapWrite { 0 }; ///< events ever pushed; only the MIDI thread moves it
    std::atomic<uint64_t> mapRead { 0 };  ///< both threads move it, by compare-and-swap

    std::atomic<int32_t> keyboardPlayer { -1 };
    std::atomic<bool> echoNotes { false };
    std::atomic<bool> sendClock { false };
    std::atomic<bool> followClock { false };

    // Audio thread.
    int64_t nextClockTick = 0;
    // Message thread (timer).
    bool startSent = false;
    double clockTimes[kClockRingSize] {};
    std::atomic<int32_t> clockWrite { 0 };
    std::atomic<int32_t> clockRead { 0 };

    // MIDI thread: clock following. setFollowClock asks for a fresh start by
    // bumping the generation; the MIDI thread resets its own state.
    std::atomic<uint32_t> followGeneration { 0 };
    uint32_t followSeen = 0;
    double lastTickMs = 0.0;
    double smoothedTickMs = 0.0;
    int64_t ticksSinceStart = 0;
    int32_t tickCount = 0;
    bool haveTick = false;
};
} // namespace kobu::ui
