#include "kobu/ui/MidiRouter.h"

#include "kobu/Engine.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"

namespace kobu::ui
{
MidiRouter::MidiRouter (Transport& t, Engine& e, NoteRecorder& r) noexcept
    : transport (t), engine (e), recorder (r)
{
}

MidiRouter::~MidiRouter() = default;

bool MidiRouter::kitPadForNote (int strip, int& offset) const noexcept
{
    if (engine.strip (strip).mode != ModeKit)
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

namespace
{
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
} // namespace

void MidiRouter::noteOn (int strip, int offset, float velocity) noexcept
{
    if (strip < 0 || strip >= Engine::kStrips || ! kitPadForNote (strip, offset))
        return;
    auto& ps = engine.strip (strip);
    if (recorder.strip == strip)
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

void MidiRouter::noteOff (int strip, int offset) noexcept
{
    if (strip < 0 || strip >= Engine::kStrips || ! kitPadForNote (strip, offset))
        return;
    auto& ps = engine.strip (strip);
    if (recorder.strip == strip)
        recorder.noteOff (transport, offset);

    setHeld (ps, offset, false);
    StripCommand c;
    c.kind = StripCommand::NoteOff;
    c.pitch = (float) offset;
    c.velocity = 1.0f;
    ps.commands.tryPush (c);
}

void MidiRouter::scheduleClockOut (int64_t, int, double) noexcept
{
    // Sending MIDI clock needs an open MIDI output, which arrives with the
    // MIDI settings; until then nothing is scheduled.
}

void MidiRouter::setFollowClock (bool follow) noexcept
{
    followClock.store (follow);
    transport.clockSource.store (follow ? 2 : 0);
}
} // namespace kobu::ui
