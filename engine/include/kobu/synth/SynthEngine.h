#pragma once

#include "kobu/StripCommand.h"
#include "kobu/synth/Patch.h"
#include "kobu/synth/SynthVoice.h"
#include "kobu/synth/Wavetables.h"

#include <cstdint>
#include <vector>

namespace kobu
{
struct PlayerState;
class Transport;
} // namespace kobu

namespace kobu::synth
{
/** The synth reads the engine's instrument events as they are: offset, kind
    (0 NoteOff, 1 release the part's notes, 2 silence, 3 NoteOn), pitch in
    semitones from middle C, velocity and the live flag. */
using SynthEvent = InstrumentEvent;

/** One note of the mono note memory. */
struct HeldNote
{
    int32_t note = 0;
    float velocity = 0.0f;
    int32_t live = 0;
};

/** What the synth reads of its strip and of the play clock for one block,
    as plain values. */
struct SynthInputs
{
    bool poly = false;
    float pitchOffset = 0.0f;        ///< the strip's semitones + cents / 100
    int32_t voiceResetCount = 0;     ///< a change releases every voice
    bool playing = false;
    double beat = 0.0;               ///< the transport's beat at its play position
    double samplesPerBeat = 24000.0; ///< at the current tempo
};

/** The sound engine of one SYNTH strip: ten voices (eight playable and two
    tail slots where stolen voices fade out), poly or mono note handling with
    glide and slides, per-block parameter smoothing and macros, the strip-wide
    LFO2, a stereo chorus and a guard against non-finite output.

    Audio thread only, except prepare, which runs while no block renders (it
    sizes the chorus lines). render never allocates.

        synth.prepare (48000.0, 512, &wavetableBanks());
        synth.render (player, transport, events, count, left, right, n); */
class SynthEngine
{
public:
    static constexpr int kVoices = 10;
    static constexpr int kPlayable = 8;
    static constexpr int kHeld = 16;
    static constexpr int kFadeSamples = 240;

    /** Resets every voice and the note memory and sizes the chorus lines.
        The store may be null: the synth is then silent. */
    void prepare (double sampleRate, int blockSize, const WavetableStore* store);

    /** Overwrites left and right with one block of the strip's synth: the
        events (sorted by offset, then kind) act at their offsets, the voices
        render in between. Defined beside the engine, which owns the strip
        and the transport: it gathers SynthInputs and calls the overload
        below. */
    void render (PlayerState& player, Transport& transport, const SynthEvent* events, int count, float* left,
                 float* right, int frames) noexcept;

    /** One block played with the patch and the strip's values given. The
        patch's smoothing fields advance; nothing else of it is written. */
    void render (Patch& patch, const SynthInputs& in, const SynthEvent* events, int count, float* left,
                 float* right, int frames) noexcept;

    /** The store the synth plays from, handed over on the audio thread once
        it is built when prepare had none (nothing allocates). */
    void useStore (const WavetableStore* wavetables) noexcept { store = wavetables; }

    /** True while any of the ten voices sounds. */
    bool anySounding() const noexcept;

    /** Every voice fades out over 240 samples; the note memory is cleared.
        Used when the strip leaves SYNTH mode while voices sound. */
    void silenceAll() noexcept;

    /** Set when a transposition lands: the next render takes the strip's
        new pitch at once instead of gliding to it across the block. */
    bool transposeNow = false;

    /** Read-only views for tests and meters. */
    const SynthVoice& voice (int slot) const noexcept { return voices[slot]; }
    const BlockParams& blockParams() const noexcept { return block; }
    int heldNoteCount() const noexcept { return heldCount; }

private:
    void updateParams (Patch& patch, const SynthInputs& in, int n, bool silent) noexcept;
    void handleEvent (const SynthEvent& e, bool poly) noexcept;
    void noteOnPoly (const SynthEvent& e) noexcept;
    void noteOnMono (const SynthEvent& e) noexcept;
    void startVoice (int slot, const SynthEvent& e, bool glide, float from, float glideMs) noexcept;
    void moveToTail (int slot) noexcept;
    void releaseAll() noexcept;
    void releasePart (bool poly) noexcept;
    void noteOff (const SynthEvent& e, bool poly) noexcept;
    void removeHeld (int32_t note) noexcept;
    void renderVoices (float* left, float* right, int from, int to) noexcept;
    void applyChorus (float* left, float* right, int n) noexcept;
    void clearAfterFault (float* left, float* right, int n) noexcept;

    const WavetableStore* store = nullptr;
    double sampleRate = 48000.0;
    SynthVoice voices[kVoices];
    HeldNote held[kHeld];
    int32_t heldCount = 0;
    BlockParams block;
    float saved[kParamCount] {};
    bool primed = false;
    bool lastPoly = false;
    int32_t lastResetCount = 0;
    bool resetCountSeen = false;
    float lastNote = 0.0f;
    bool notePlayed = false;
    uint64_t noteCounter = 0;
    double lfo2FreePhase = 0.0;
    double beatCounter = 0.0;
    std::vector<float> chorusLeft, chorusRight;
    int32_t chorusMask = 0;
    int32_t chorusWrite = 0;
    double chorusPhase = 0.0;
};
/** The loudest sample (the larger of both channels' magnitudes) of the
    preset playing the notes, each {pitch in semitones from middle C,
    velocity 0..1}, struck together and held for `seconds`: a render of a
    synth of its own, nothing shared with a strip. Notes beyond the eight
    playable voices are not struck. Message thread; allocates. */
float heldNotesPeak (const Preset& preset, const std::vector<HeldNote>& notes, double seconds,
                     double sampleRate = 48000.0);
} // namespace kobu::synth
