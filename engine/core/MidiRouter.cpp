/*
 * Routes notes, controllers and clock between MIDI devices, the engine's players, the recorder and
 * the transport. An incoming message is first tried as clock, then offered to the map through a
 * lock-free ring that popMapEvent drains, and finally played on the players the matrix or the
 * keyboard choice selects. Notes reach a player as queued strip commands plus a bit mask of held
 * notes. Outgoing messages pass through one guarded output handle, so a sender on another thread
 * cannot use a port that is being closed. Clock ticks are timed in scheduleClockOut, stored in a
 * second ring and sent by the timer.
 */
#include "kobu/ui/MidiRouter.h"

#include "kobu/Diagnostics.h"
#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"

#include <cmath>
#include <thread>

namespace kobu::ui
{
namespace
{
// Owns an opened juce input. The device must not be null, since start and stop dereference it
// unchecked; openInput tests for that before it builds one.
class SystemInput final : public MidiDevices::Input
{
public:
    explicit SystemInput (std::unique_ptr<juce::MidiInput> in) : device (std::move (in)) {}
    const juce::MidiInput* source() const noexcept override { return device.get(); }
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class SystemOutput final : public MidiDevices::Output
{
public:
    explicit SystemOutput (std::unique_ptr<juce::MidiOutput> out) : device (std::move (out))
    {
        // sendBlockOfMessages hands its events to this thread, so it has to run before the first
        // sendAt.
        device->startBackgroundThread();
    }
    void sendNow (const juce::MidiMessage& m) override { device->sendMessageNow (m); }
    void sendAt (const juce::MidiBuffer& b, double ms, double rate) override
    {
        device->sendBlockOfMessages (b, ms, rate);
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

// Device lists are matched by exact name, and the first match wins when two devices share one. An
// empty identifier means the name was not found, which both open methods turn into a null result.
template <typename Info>
juce::String identifierOf (const juce::Array<Info>& all, const juce::String& name)
{
    for (const auto& info : all)
        if (info.name == name)
            return info.identifier;
    return {};
}

class SystemDevices final : public MidiDevices
{
public:
    juce::StringArray inputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }
    juce::StringArray outputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<Input> openInput (const juce::String& name, juce::MidiInputCallback& callback) override
    {
        const auto id = identifierOf (juce::MidiInput::getAvailableDevices(), name);
        if (id.isEmpty())
            return nullptr;
        auto device = juce::MidiInput::openDevice (id, &callback);
        return device != nullptr ? std::make_unique<SystemInput> (std::move (device)) : nullptr;
    }

    std::unique_ptr<Output> openOutput (const juce::String& name) override
    {
        const auto id = identifierOf (juce::MidiOutput::getAvailableDevices(), name);
        if (id.isEmpty())
            return nullptr;
        auto device = juce::MidiOutput::openDevice (id);
        return device != nullptr ? std::make_unique<SystemOutput> (std::move (device)) : nullptr;
    }

private:
    static juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& all)
    {
        juce::StringArray names;
        for (const auto& info : all)
            names.add (info.name);
        return names;
    }
};

// Keeps a bit for each offset from -36 to 36, which makes 73 bits over two words. Offset -36 is
// bit 0 of word 0, offset 0 is bit 36, and offset 36 is bit 72, so bit 8 of word 1. Offsets
// outside that range are ignored here, though the note itself may still sound.
void setHeld (PlayerState& ps, int offset, bool held) noexcept
{
    if (offset < -36 || offset > 36)
        return;
    const int bit = offset + 36;
    auto& word = ps.heldNotes[bit / 64];
    const uint64_t mask = uint64_t { 1 } << (bit % 64);
    if (held)
        word.fetch_or (mask, std::memory_order_acq_rel);
    else
        word.fetch_and (~mask, std::memory_order_acq_rel);
}

uint8_t velocityByte (float velocity) noexcept
{
    const float v = velocity * 127.0f;
    // Written as a negated comparison so that NaN also gives 0.
    if (! (v > 0.0f))
        return 0;
    // The float is capped before the cast because converting a value too large for int is
    // undefined. For example, 0.5 gives 63.5 and then 63, while 3.0 gives 381, is capped to 255
    // and ends as 127.
    return (uint8_t) std::min (127, (int) std::min (v, 255.0f));
}

bool isPlayer (int player) noexcept { return player >= 0 && player < Engine::kStrips; }
} // namespace

std::unique_ptr<MidiDevices> systemMidiDevices() { return std::make_unique<SystemDevices>(); }

MidiRouter::MidiRouter (Transport& t, Engine& e, NoteRecorder& r) noexcept
    : transport (t), engine (e), recorder (r)
{
}

MidiRouter::~MidiRouter()
{
    // The timer and the inputs can both send, so they are stopped before the output is released.
    stopTimer();
    closeInputs();
    openOutput ({});
}

// -----------------------------------------------------------------------------
// Wiring and devices

void MidiRouter::setMatrix (MidiRouting* m) noexcept { matrix.store (m); }

void MidiRouter::setMap (MidiMap* m)
{
    map.store (m);
    if (m != nullptr)
    {
        // The map refers to inputs by name, so a map set after the inputs were opened needs the
        // current list before its note mask is rebuilt.
        m->deviceNames.clear();
        for (const auto& name : openNames)
            m->deviceNames.push_back (name.toStdString());
        m->rebuildNoteMask();
    }
}

// Replaces the device provider. The system one is created lazily only while none is set, so a
// substitute has to be installed before names are listed or ports opened to be the one they use.
void MidiRouter::useDevices (std::unique_ptr<MidiDevices> d) { devices = std::move (d); }

juce::StringArray MidiRouter::inputNames()
{
    if (devices == nullptr)
        devices = systemMidiDevices();
    return devices->inputNames();
}

juce::StringArray MidiRouter::outputNames()
{
    if (devices == nullptr)
        devices = systemMidiDevices();
    return devices->outputNames();
}

void MidiRouter::closeInputs()
{
    // Inputs are stopped before their entries are cleared and the objects destroyed, because the
    // MIDI callback compares its source against those entries.
    for (auto& in : inputs)
        in->stop();
    inputCount.store (0);
    for (auto& s : inputSources)
        s.store (nullptr);
    inputs.clear();
    openNames.clear();
}

// Replaces the whole set of open inputs and returns a status line for display. A name that cannot
// be opened is reported and takes no index: asking for A, B and C with B absent gives A index 0
// and C index 1. The matrix and the map receive the names in that same order, so their device
// indices agree with inputSources.
juce::String MidiRouter::openInputs (const juce::StringArray& names)
{
    closeInputs();
    // Keys held on the old inputs can no longer send their release, so the held state is cleared
    // here.
    allNotesOff();

    juce::StringArray missing;
    if (! names.isEmpty())
    {
        // This call also creates the provider when there is none, which the use of devices below
        // relies on.
        const auto available = inputNames();
        for (const auto& name : names)
        {
            // Names past the limit are neither opened nor listed as missing.
            if ((int) inputs.size() >= kMaxInputs)
                break;
            std::unique_ptr<MidiDevices::Input> in;
            if (available.contains (name, false))
                in = devices->openInput (name, *this);
            if (in == nullptr)
            {
                missing.add (name);
                continue;
            }
            // Known to the MIDI thread before it can deliver anything.
            const int index = (int) inputs.size();
            inputSources[(size_t) index].store (in->source());
            inputCount.store (index + 1);
            in->start();
            inputs.push_back (std::move (in));
            openNames.add (name);
        }
    }

    std::vector<std::string> opened;
    for (const auto& name : openNames)
        opened.push_back (name.toStdString());
    // An empty request closes everything: the table and the map then know
    // that nothing is open, instead of naming inputs that are gone.
    if (auto* m = matrix.load())
        m->setOpenDevices (opened);
    if (auto* m = map.load())
    {
        m->deviceNames = opened;
        m->rebuildNoteMask();
    }

    juce::String status = "MIDI in: " + (openNames.isEmpty() ? juce::String ("none") : openNames.joinIntoString (", "));
    if (! missing.isEmpty())
        status << " (not found: " << missing.joinIntoString (", ") << ")";
    return status;
}

// Runs sendThrough on the current output, or does nothing when none is open. The count must rise
// before the pointer is read: the other way round, openOutput could see zero users and destroy the
// port between the read and the call. sendThrough must not call openOutput, which would wait
// forever for its own caller to leave.
template <typename Send>
void MidiRouter::withOutput (Send&& sendThrough) noexcept
{
    outputUsers.fetch_add (1);
    if (auto* out = output.load())
        sendThrough (*out);
    outputUsers.fetch_sub (1);
}

void MidiRouter::send (const juce::MidiMessage& message) noexcept
{
    withOutput ([&] (MidiDevices::Output& out) { out.sendNow (message); });
}

// Closes the current output and opens the named one. An empty, unknown or unopenable name leaves
// the router with no output, an empty outputName and the timer stopped.
void MidiRouter::openOutput (const juce::String& name)
{
    outputOpen = false;
    // The timer is the reader of the clock ring and also uses startSent, so it is stopped before
    // either is changed below.
    stopTimer();
    // No sender can reach the old output once the handle is empty and every
    // sender that took it before has left.
    output.store (nullptr);
    while (outputUsers.load() != 0)
        std::this_thread::yield();
    ownedOutput.reset();
    outputName.clear();
    // A pending all-notes-off and the Start already sent belonged to the old port. The new one
    // gets its own Start from the timer if the transport is playing.
    allOffPending.store (false);
    startSent = false;

    if (name.isEmpty())
        return;
    if (devices == nullptr)
        devices = systemMidiDevices();
    if (! devices->outputNames().contains (name, false))
        return;
    ownedOutput = devices->openOutput (name);
    if (ownedOutput == nullptr)
        return;
    // Ticks scheduled while no output was open are stale: they would all go
    // out at once.
    clockRead.store (clockWrite.load (std::memory_order_acquire), std::memory_order_release);
    output.store (ownedOutput.get());
    outputName = name;
    startTimer (kTimerMs);
    outputOpen = true;
}

// -----------------------------------------------------------------------------
// Switches

void MidiRouter::setFollowClock (bool follow) noexcept
{
    // The tick filter's state is used by the thread that handles the clock, so it isn't reset from
    // here. Raising the generation makes handleClock clear it on its next message.
    followGeneration.fetch_add (1);
    followClock.store (follow);
    transport.clockSource.store (follow ? 2 : 0);
}

void MidiRouter::setClockOut (bool on)
{
    sendClock.store (on);
    // Stop goes out at once instead of on the next timer run, and clearing startSent keeps the
    // timer from sending a second one.
    if (! on && outputOpen && startSent)
    {
        send (juce::MidiMessage::midiStop());
        startSent = false;
    }
}

// -----------------------------------------------------------------------------
// Notes

bool MidiRouter::kitPadForNote (int player, int& offset) const noexcept
{
    if (engine.strip (player).mode != ModeKit)
        return true;
    const int note = offset + 60;
    int pad = -1;
    if (note >= 60 && note <= 67)
        pad = note - 60;
    else
        switch (note)
        {
            case 35: case 36: pad = 0; break;
            case 37: case 38: case 40: pad = 1; break;
            case 39: pad = 2; break;
            case 42: case 44: pad = 3; break;
            case 46: pad = 4; break;
            case 75: pad = 5; break;
            case 41: case 43: case 45: case 47: case 48: case 50: pad = 6; break;
            case 49: case 51: case 52: case 53: case 55: case 57: case 59: pad = 7; break;
            default: break;
        }
    if (pad < 0)
        return false;
    offset = pad;
    return true;
}

// Records the note if this player is the recorder's strip, queues it for the player and marks it
// held. The recorder, the command and the held mask get the offset after pad mapping, so noteOff
// has to map in the same way to match them.
void MidiRouter::noteOn (int player, int offset, float velocity) noexcept
{
    if (! isPlayer (player) || ! kitPadForNote (player, offset))
        return;
    auto& ps = engine.strip (player);
    if (recorder.strip == player)
        recorder.noteOn (transport, offset, velocity);

    StripCommand c;
    c.kind = StripCommand::NoteOn;
    c.pitch = (float) offset;
    c.velocity = velocity;
    c.startFraction = ps.markerS.value;
    c.noteSlot = 1;
    ps.commands.tryPush (c); // a full queue drops the note: nothing else can be done from here
    setHeld (ps, offset, true);
}

void MidiRouter::noteOff (int player, int offset) noexcept
{
    if (! isPlayer (player) || ! kitPadForNote (player, offset))
        return;
    auto& ps = engine.strip (player);
    // The release is recorded and the held bit cleared even when the command queue turns out to be
    // full.
    if (recorder.strip == player)
        recorder.noteOff (transport, offset);

    setHeld (ps, offset, false);
    StripCommand c;
    c.kind = StripCommand::NoteOff;
    c.pitch = (float) offset;
    c.velocity = 1.0f;
    ps.commands.tryPush (c);
}

// Remembers keys played through keyNoteOn, one bit per MIDI key, so that releaseHeldNotes can end
// them on the player that got them. Key 60 is bit 60 of word 0, and key 64 is bit 0 of word 1.
void MidiRouter::setHeldKey (int offset, bool down) noexcept
{
    const int key = offset + 60;
    if (key < 0 || key > 127)
        return;
    const uint64_t bit = uint64_t { 1 } << (key % 64);
    if (down)
        heldKeys[key / 64].fetch_or (bit);
    else
        heldKeys[key / 64].fetch_and (~bit);
}

void MidiRouter::keyNoteOn (int offset, float velocity) noexcept
{
    noteOn (keyboardPlayer.load(), offset, velocity);
    setHeldKey (offset, true);
    const int key = offset + 60;
    if (echoNotes.load() && key >= 0 && key <= 127)
        send (juce::MidiMessage (0x90, key, velocityByte (velocity)));
}

void MidiRouter::keyNoteOff (int offset) noexcept
{
    noteOff (keyboardPlayer.load(), offset);
    setHeldKey (offset, false);
    const int key = offset + 60;
    if (echoNotes.load() && key >= 0 && key <= 127)
        send (juce::MidiMessage (0x80, key, 0));
}

void MidiRouter::releaseHeldNotes (int player) noexcept
{
    // Each word is read and emptied in one step, so a key set in it is released by one caller
    // only, even if two threads get here together.
    const uint64_t words[2] = { heldKeys[0].exchange (0), heldKeys[1].exchange (0) };
    const bool echo = echoNotes.load();
    for (int key = 0; key < 128; ++key)
    {
        if (((words[key / 64] >> (key % 64)) & 1u) == 0)
            continue;
        noteOff (player, key - 60);
        if (echo)
            send (juce::MidiMessage (0x80, key, 0));
    }
}

void MidiRouter::setKeyboardPlayer (int player) noexcept
{
    // The exchange gives the old player, which is where the held keys were started and must be
    // released. Selecting the same player again leaves its notes sounding.
    const int previous = keyboardPlayer.exchange (player);
    if (previous != player)
        releaseHeldNotes (previous);
}

// Forgets which players hold which keys, empties the held masks and raises each strip's version to
// mark the change. The message for the output port is only flagged, and the timer sends it on its
// next run.
void MidiRouter::allNotesOff() noexcept
{
    for (auto& k : keyPlayers)
        k.store (0);
    heldKeys[0].store (0);
    heldKeys[1].store (0);
    for (int i = 0; i < Engine::kStrips; ++i)
    {
        auto& ps = engine.strip (i);
        ps.heldNotes[0].store (0);
        ps.heldNotes[1].store (0);
        ps.heldNotesVersion.fetch_add (1);
    }
    allOffPending.store (true);
}

void MidiRouter::sendNote (int channel, int note, int velocity) noexcept
{
    if (note < 0 || note > 127)
        return;
    // Channels count from 1 here but from 0 in the status byte: channel 10 gives 0x99 for a
    // note-on. Values outside 1 to 16 are clamped, so they cannot spill into the status bits.
    const int ch = std::clamp (channel, 1, 16);
    if (velocity > 0)
        send (juce::MidiMessage (0x90 + ch - 1, note, std::min (velocity, 127)));
    else
        send (juce::MidiMessage (0x80 + ch - 1, note, 0));
}

// -----------------------------------------------------------------------------
// Map hand-over

bool MidiRouter::makeMapEvent (const juce::MidiMessage& m, int deviceIndex, MidiMap::Event& e) noexcept
{
    const auto* data = m.getRawData();
    if (m.getRawDataSize() < 2)
        return false;
    const int status = data[0] & 0xF0;
    e.device = deviceIndex;
    e.channel = (data[0] & 0x0F) + 1;
    e.release = false;
    switch (status)
    {
        case 0xB0:
            if (m.getRawDataSize() < 3)
                return false;
            e.type = MidiMap::Type::cc;
            e.number = data[1];
            e.value = data[2];
            return true;
        case 0x80:
        case 0x90:
            if (m.getRawDataSize() < 3)
                return false;
            e.type = MidiMap::Type::note;
            e.number = data[1];
            e.value = data[2];
            // By MIDI convention a note-on with velocity 0 is a release.
            e.release = status == 0x80 || data[2] == 0;
            return true;
        case 0xE0:
            if (m.getRawDataSize() < 3)
                return false;
            e.type = MidiMap::Type::bend;
            e.number = 0;
            // The two 7-bit halves arrive low byte first. The centre position, bytes 0 and 64,
            // gives 8192, and the maximum is 127 * 128 + 127 = 16383.
            e.value = data[2] * 128 + data[1];
            return true;
        case 0xD0:
            e.type = MidiMap::Type::pressure;
            e.number = 0;
            e.value = data[1];
            return true;
        default:
            return false;
    }
}

// Adds an event without blocking. The relaxed read of mapWrite requires a single producer at a
// time. Each slot carries a sequence number tied to the event index: odd while it is written, even
// when complete. Event 5 stores 11, then its fields, then 12, so a reader can recognise both a
// half-written slot and one reused for a later event.
void MidiRouter::pushMapEvent (const MidiMap::Event& e) noexcept
{
    const uint64_t w = mapWrite.load (std::memory_order_relaxed);
    // A full ring drops its oldest event. The consumer may take that one at
    // the same moment; whichever compare-and-swap wins moves the index.
    uint64_t r = mapRead.load (std::memory_order_acquire);
    while (w - r >= (uint64_t) kMapRingSize - 1)
        if (mapRead.compare_exchange_weak (r, r + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            break;

    auto& slot = mapSlots[w % kMapRingSize];
    slot.sequence.store (2 * w + 1, std::memory_order_relaxed);
    // Keeps the field writes from becoming visible ahead of the odd sequence number. Without it a
    // reader could copy new fields while both of its checks still see the old number.
    std::atomic_thread_fence (std::memory_order_release);
    slot.device.store (e.device, std::memory_order_relaxed);
    slot.channel.store (e.channel, std::memory_order_relaxed);
    slot.type.store ((uint8_t) e.type, std::memory_order_relaxed);
    slot.number.store (e.number, std::memory_order_relaxed);
    slot.value.store (e.value, std::memory_order_relaxed);
    slot.release.store (e.release, std::memory_order_relaxed);
    slot.sequence.store (2 * w + 2, std::memory_order_release);
    mapWrite.store (w + 1, std::memory_order_release);
}

// Takes the oldest event, or returns false when the ring is empty. The fields are copied first and
// count only if the sequence was right before and after the copy and the index then still pointed
// at this event. Until that succeeds e is left untouched.
bool MidiRouter::popMapEvent (MidiMap::Event& e) noexcept
{
    uint64_t r = mapRead.load (std::memory_order_acquire);
    for (;;)
    {
        if (r == mapWrite.load (std::memory_order_acquire))
            return false;
        const auto& slot = mapSlots[r % kMapRingSize];
        const uint64_t before = slot.sequence.load (std::memory_order_acquire);
        MidiMap::Event copy;
        copy.device = slot.device.load (std::memory_order_relaxed);
        copy.channel = slot.channel.load (std::memory_order_relaxed);
        copy.type = (MidiMap::Type) slot.type.load (std::memory_order_relaxed);
        copy.number = slot.number.load (std::memory_order_relaxed);
        copy.value = slot.value.load (std::memory_order_relaxed);
        copy.release = slot.release.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        const uint64_t after = slot.sequence.load (std::memory_order_relaxed);
        if (before != 2 * r + 2 || after != before)
        {
            // The producer dropped this event and is writing a newer one
            // into its slot: start again from where the index is now.
            r = mapRead.load (std::memory_order_acquire);
            continue;
        }
        // Failure means the producer dropped this event after it was copied. The exchange has then
        // loaded the current index into r, and the loop tries again from there.
        if (mapRead.compare_exchange_strong (r, r + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            e = copy;
            return true;
        }
    }
}

// Tells whether device d feeds the keyboard player. Without a matrix that is the first opened
// input, and an unmatched source, index -1, is refused.
bool MidiRouter::acceptsDevice (int d) const noexcept
{
    if (d < 0 || d >= inputCount.load())
        return false;
    const auto* m = matrix.load();
    return d == (m != nullptr ? m->keyboardDevice.load() : 0);
}

// -----------------------------------------------------------------------------
// MIDI thread

void MidiRouter::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    int index = -1;
    const int n = inputCount.load();
    for (int i = 0; i < n && index < 0; ++i)
        if (inputSources[(size_t) i].load() == source)
            index = i;
    handleFromDevice (index, message);
}

// Follows an external clock of 24 ticks per beat: ticks steer tempo and position, while Start,
// Continue and Stop drive the transport. The timing fields are used without locks, so calls must
// not overlap.
void MidiRouter::handleClock (const juce::MidiMessage& m) noexcept
{
    if (const auto g = followGeneration.load(); g != followSeen)
    {
        followSeen = g;
        lastTickMs = 0.0;
        smoothedTickMs = 0.0;
        ticksSinceStart = 0;
        tickCount = 0;
        haveTick = false;
    }

    const auto status = m.getRawData()[0];
    if (status == 0xF8)
    {
        const double t = clockNow();
        // The first tick only sets the time reference, since there is no earlier one to measure an
        // interval from.
        if (! haveTick)
        {
            haveTick = true;
            ticksSinceStart = 0;
            tickCount = 0;
            lastTickMs = t;
            return;
        }
        ++ticksSinceStart;
        double dt = t - lastTickMs;
        lastTickMs = t;
        // Intervals outside this range, such as a pause in the clock, still count as ticks but
        // stay out of the tempo estimate.
        if (dt > 0.5 && dt < 200.0)
        {
            // Each interval moves the average by 8 percent of the difference, which evens out
            // jitter: an average of 20 ms and a new 25 ms give 20.4 ms.
            if (smoothedTickMs > 0.0)
                dt = smoothedTickMs + 0.08 * (dt - smoothedTickMs);
            smoothedTickMs = dt;
            if (++tickCount >= 24)
            {
                tickCount = 0;
                // An average of 20.8333 ms over 24 ticks makes a 500 ms beat, so 120 bpm. Changes
                // of 0.05 bpm or less are not passed on, so remaining jitter does not keep
                // altering the tempo.
                const double bpm = 60000.0 / (dt * 24.0);
                if (bpm > 20.0 && bpm < 400.0 && std::abs (bpm - transport.tempo()) > 0.05)
                    transport.setTempo (bpm);
            }
        }
        // In steady running tickCount returns to 0 once per beat, so the position is compared
        // then. After 48 ticks beat 2.0 is expected: a transport at 2.2 is left alone, one at 2.3
        // is moved. The tolerance avoids a jump for every small drift.
        if (tickCount == 0 && transport.isPlaying())
        {
            const double expected = (double) ticksSinceStart / 24.0;
            if (std::abs (transport.beatAt (transport.getPosition()) - expected) > 0.25)
                transport.setPosition (transport.sampleAtBeat (expected));
        }
    }
    else if (status == 0xFA)
    {
        ticksSinceStart = 0;
        tickCount = 0;
        haveTick = true;
        transport.setPlaying (true);
        transport.setPosition (0);
    }
    else if (status == 0xFB)
    {
        // Continue resumes where the transport stands, so the tick count is derived from its
        // position: beat 3.5 becomes 84. Keeping the old count could make the position check jump.
        ticksSinceStart = std::llround (transport.beatAt (transport.getPosition()) * 24.0);
        tickCount = 0;
        haveTick = true;
        transport.setPlaying (true);
    }
    else if (status == 0xFC)
    {
        if (transport.setPlaying (false))
            juce::MessageManager::callAsync ([] { diagLog ("transport: stopped by MIDI clock Stop"); });
    }
}

void MidiRouter::handleFromDevice (int deviceIndex, const juce::MidiMessage& message) noexcept
{
    if (message.getRawDataSize() < 1)
        return;
    const auto* data = message.getRawData();
    const int status = data[0];

    // Clock messages are handled ahead of the map and the notes. When the clock is not followed
    // they fall through and match nothing below.
    if (followClock.load() && (status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC))
    {
        handleClock (message);
        return;
    }

    const int channel = status < 0xF0 ? (status & 0x0F) + 1 : 0;
    const int kind = status & 0xF0;
    const bool isNote = (kind == 0x80 || kind == 0x90) && message.getRawDataSize() >= 3;
    const int key = isNote ? data[1] : -1;
    const bool noteOnMessage = isNote && kind == 0x90 && data[2] > 0;

    if (auto* m = map.load())
    {
        MidiMap::Event e;
        // While a learn is pending, any message that converts to an event is taken, notes
        // included. Otherwise a note is taken only if it is mapped for this device, and the rest
        // go on to the players.
        if (makeMapEvent (message, deviceIndex, e)
            && (m->learnPending.load() || e.type != MidiMap::Type::note || m->isNoteMapped (deviceIndex, e.number)))
        {
            pushMapEvent (e);
            // A key whose note-on reached players still releases them, so a
            // learn or a binding made while it was held leaves nothing stuck.
            if (! (isNote && ! noteOnMessage && keyPlayers[(size_t) key].load() != 0))
                return;
        }
    }

    if (kind == 0xB0 && message.getRawDataSize() >= 3 && (data[1] == 123 || data[1] == 120))
    {
        allNotesOff();
        return;
    }
    if (! isNote)
        return;
    if (noteOnMessage)
        playNoteOn (deviceIndex, channel, key, message.getFloatVelocity());
    else
        playNoteOff (key);
}

// Plays a key on each player the matrix routes this device and channel to, then on the keyboard
// player if this is its device. The players are collected as bits, so players 0 and 2 give 5, and
// playNoteOff releases exactly those even if the routing has changed in the meantime.
void MidiRouter::playNoteOn (int deviceIndex, int channel, int key, float velocity) noexcept
{
    const int offset = key - 60;
    uint32_t bits = 0;
    auto* m = matrix.load();
    if (m != nullptr && deviceIndex >= 0)
        for (int i = 0; i < Engine::kStrips; ++i)
            if (m->routes (i, deviceIndex, channel))
            {
                noteOn (i, offset, velocity);
                m->flashLamp (i);
                bits |= 1u << i;
            }
    const int k = keyboardPlayer.load();
    // The bit test keeps a keyboard player that the matrix already reached from being triggered
    // twice.
    if (isPlayer (k) && acceptsDevice (deviceIndex) && (bits & (1u << k)) == 0)
    {
        noteOn (k, offset, velocity);
        bits |= 1u << k;
    }
    // Bits are added, not replaced, so a second note-on for a held key does not lose the players
    // of the first.
    keyPlayers[(size_t) key].fetch_or (bits);
    if (bits != 0 && echoNotes.load())
        send (juce::MidiMessage (0x90, key, velocityByte (velocity)));
}

void MidiRouter::playNoteOff (int key) noexcept
{
    // The exchange empties the entry, so a repeated release finds no players and echoes nothing.
    const uint32_t m = keyPlayers[(size_t) key].exchange (0);
    for (int i = 0; i < Engine::kStrips; ++i)
        if ((m >> i) & 1u)
            noteOff (i, key - 60);
    if (m != 0 && echoNotes.load())
        send (juce::MidiMessage (0x80, key, 0));
}

// -----------------------------------------------------------------------------
// Clock out

void MidiRouter::scheduleClockOut (int64_t blockStart, int frames, double rate) noexcept
{
    if (! sendClock.load() || ! (rate > 0.0))
        return;
    if (! transport.isPlaying())
    {
        nextClockTick = 0;
        return;
    }
    // The loop below ends because later ticks lie at later samples. A beat length near zero would
    // leave it with no progress, so it is refused.
    if (transport.samplesPerBeat() <= 1.0)
        return;

    const double f = transport.beatAt (blockStart) * 24.0;
    const auto whole = (int64_t) std::trunc (f);
    // A jump of the transport shows as a counter far from the block's position. At beat 2.5 the
    // position is tick 60, so a counter from 59 to 84 is kept and any other restarts at the first
    // tick not yet passed.
    if (nextClockTick < whole - 1 || nextClockTick > whole + 24)
        nextClockTick = (int64_t) std::ceil (f);

    const double now = clockNow();
    int32_t w = clockWrite.load (std::memory_order_relaxed);
    for (int64_t d = transport.sampleAtBeat ((double) nextClockTick / 24.0) - blockStart; d < frames;
         d = transport.sampleAtBeat ((double) nextClockTick / 24.0) - blockStart)
    {
        // A tick that lies before the block is counted but not sent.
        if (d >= 0)
        {
            const int32_t next = (w + 1) % kClockRingSize;
            if (next != clockRead.load (std::memory_order_acquire)) // a full ring drops the tick
            {
                // The offset in samples becomes milliseconds after now: 480 samples at 48000 Hz
                // are 10 ms.
                clockTimes[w] = now + (double) d * 1000.0 / rate;
                w = next;
                clockWrite.store (w, std::memory_order_release);
            }
        }
        ++nextClockTick;
    }
}

// Sends what other threads left behind: the all-notes-off flag, Start or Stop when the playing
// state or the switch changed, and queued ticks. Start is sent before the ticks are handed over,
// so a receiver is running when they arrive.
void MidiRouter::timerCallback()
{
    if (! outputOpen)
        return;
    if (allOffPending.exchange (false))
        send (juce::MidiMessage (0xB0, 0x7B, 0x00));

    const bool playing = transport.isPlaying();
    if (sendClock.load() && playing && ! startSent)
    {
        send (juce::MidiMessage::midiStart());
        startSent = true;
    }
    else if (startSent && (! sendClock.load() || ! playing))
    {
        send (juce::MidiMessage::midiStop());
        startSent = false;
    }

    int32_t r = clockRead.load (std::memory_order_relaxed);
    const int32_t w = clockWrite.load (std::memory_order_acquire);
    if (r == w)
        return;
    const double rate = transport.getSampleRate();
    withOutput ([&] (MidiDevices::Output& out) {
        for (; r != w; r = (r + 1) % kClockRingSize)
        {
            juce::MidiBuffer tick;
            // Each tick gets its own buffer at sample 0, so its time comes from clockTimes alone
            // and the rate adds no offset. The timer may therefore run unevenly as long as it
            // hands ticks over before they are due.
            tick.addEvent (juce::MidiMessage::midiClock(), 0);
            out.sendAt (tick, clockTimes[r], rate);
        }
    });
    // The slots are given back only after their times were read; releasing them earlier would let
    // the writer overwrite them.
    clockRead.store (w, std::memory_order_release);
}
} // namespace kobu::ui
