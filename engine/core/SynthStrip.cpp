// The synth engine lives in its own library, which never links the engine
// core; this is where a strip's live state and the transport become the
// plain values it plays from.
#include "kobu/PlayerState.h"
#include "kobu/Transport.h"
#include "kobu/synth/SynthEngine.h"

namespace kobu::synth
{
void SynthEngine::render (PlayerState& player, Transport& transport, const SynthEvent* events, int count,
                          float* left, float* right, int frames) noexcept
{
    SynthInputs in;
    in.poly = player.poly;
    in.pitchOffset = player.pitchSemitones.value.load() + player.detuneCents.value.load() / 100.0f;
    in.voiceResetCount = player.heldNotesVersion.load (std::memory_order_relaxed);
    in.playing = transport.isPlaying();
    in.beat = in.playing ? transport.beatAt (transport.getPosition()) : 0.0;
    in.samplesPerBeat = transport.samplesPerBeat();
    render (player.synth, in, events, count, left, right, frames);
}
} // namespace kobu::synth
