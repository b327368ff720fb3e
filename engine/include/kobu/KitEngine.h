#pragma once

#include "kobu/KitSet.h"
#include "kobu/PlayerState.h"
#include "kobu/StripCommand.h"

#include <cstdint>
#include <memory>

namespace kobu
{
class Transport;

/** The eight-pad engine of KIT strips: turns a block's pad hits into voices
    (three per pad), plays them by resampling, shapes each pad with a drive,
    and mixes the pads into the strip's main pair, an aux pair for pads kept
    out of sidechain ducking, and the key bus fed by the kick.

    Audio thread only, apart from `prepare`, which runs while no block does.
    Samples and kits are only ever copied (a reference count) or moved into
    the PlayerState's return rings: nothing is allocated or freed here.

        kit.adoptKits (ps);                     // every block, every strip
        kit.updatePadMask (ps, running, toBar, n);
        // ... the note scheduler reads padMaskAt ...
        kit.render (ps, transport, rate, events, count, l, r, keyL, keyR, n, auxL, auxR, nullptr);
*/
class KitEngine
{
public:
    using SamplePtr = std::shared_ptr<const SampleData>;
    using KitPtr = std::shared_ptr<const KitSet>;

    static constexpr int kPads = 8;
    static constexpr int kVoicesPerPad = 3;
    static constexpr int kMaxReleased = 64;
    static constexpr int kFadeFrames = 240;
    static constexpr int kFadeInFrames = 24;
    static constexpr int kChunk = 64;

    struct Voice
    {
        SamplePtr sample;          ///< null: free voice
        double position = 0.0;     ///< read position in sample frames
        double step = 1.0;         ///< input frames per output frame
        float velocity = 1.0f;     ///< 0..1
        int32_t fadeInLeft = 0;    ///< 24 at a hit, counts down
        float gain = 1.0f;         ///< falls to 0 during a fade-out
        float gainStep = 0.0f;     ///< gain removed per frame while fading out
        int32_t fadeOutLeft = 0;   ///< frames left in the fade-out; 0: none
        uint8_t latched = 0;       ///< a Release leaves the voice alone
        uint8_t finished = 0;      ///< ended, but its sample could not be parked yet
        uint64_t stamp = 0;        ///< (block counter << 16) | offset of the hit
        uint8_t toMain = 0;        ///< the pad went to the main pair at the hit
    };

    /** One anti-aliased tanh saturator (first-order antiderivative method)
        for one stereo group of one pad. */
    struct DriveState
    {
        float prevInL = 0.0f, prevShapeL = 0.0f, prevInR = 0.0f, prevShapeR = 0.0f;
        bool primed = false;
        float rawL = 0.0f, rawR = 0.0f;
        float driveSet = -1.0f;
        float preGain = 1.0f, norm = 1.0f, wet = 0.0f;

        /** Pre-gain 9d + 1, normalised so full scale stays at full scale, and
            blended in over the first 0.05 of the drive range. */
        void setDrive (float d) noexcept;

        /** Shapes n frames in place with drive d[i] per frame; frames with a
            drive of 0 or less pass unchanged. */
        void process (float* L, float* R, const float* d, int n) noexcept;

        /** Un-primes and forgets the remembered input. */
        void clear() noexcept;
    };

    /** Frees every voice and clears all state but the kit; 48000 Hz when the
        rate is not above 0. Not while a block renders. */
    void prepare (double deviceRate) noexcept;

    /** Some voice has a sample and has not finished. */
    bool isSounding() const noexcept;

    /** Fades every sounding voice out over 240 frames (leaving KIT mode). */
    void releaseAll() noexcept;

    /** Once per block for every strip, before rendering: hands freed samples
        and the previous kit back, and takes a kit from the kit ring. */
    void adoptKits (PlayerState& ps) noexcept;

    /** The launch path's kit. False when it could not be installed because
        the previous kit is still waiting for room in the return ring. */
    bool queueKit (PlayerState& ps, const KitPtr& kit) noexcept;

    /** Once per block, after adoptKits and before the note scheduler: which
        pads are on in this block. A change made while the transport runs
        lands one frame before the next bar start; while stopped, or with the
        snap bit of `padPlaying`, at once. framesToNextBar is at most n + 1. */
    void updatePadMask (PlayerState& ps, bool transportRunning, int framesToNextBar, int frames) noexcept;

    /** The pad-on bits in force at a frame of the current block. */
    uint8_t padMaskAt (int offset) const noexcept { return offset < maskSwitchAt ? maskBefore : maskAfter; }

    /** Renders one block: clears the pairs it is given, then plays the events
        (Release 1, Stop 2, NoteOn 3 with pad = pitch) at their offsets. The
        key pair and keyWeight, and the aux pair, may be null; the aux pair
        counts only when both buffers are given. */
    void render (PlayerState& ps, const Transport& transport, double deviceRate, const InstrumentEvent* events,
                 int count, float* mainL, float* mainR, float* keyL, float* keyR, int frames, float* auxL,
                 float* auxR, float* keyWeight) noexcept;

    /** Starts a voice on a pad. Ignored for pads outside 0..7, a missing kit,
        a muted pad or a missing or empty pad sample. */
    void hit (PlayerState& ps, int pad, float velocity, bool latched, uint64_t stamp) noexcept;

    /** Read step of a sample of rate s for this strip: in KIT mode the pitch
        factor x s / deviceRate, limited to 1/64..64. */
    static double readStep (const PlayerState& ps, const Transport& transport, double deviceRate,
                            double sampleRate) noexcept;

    /** A pad's routing class: 0 kick (never main), 1 snare and clap (main
        with their duck flag), 2 the rest (always main). */
    static int routingClass (int pad) noexcept;

    double deviceRate = 48000.0;
    KitPtr kitSet;
    KitPtr retiringKit;
    Voice voices[kPads][kVoicesPerPad];
    double padStep[kPads] {};
    bool padActive[kPads] {};
    bool padMutedNow[kPads] {};
    uint8_t maskBefore = 0xFF, maskAfter = 0xFF;
    int32_t maskSwitchAt = 0;
    DriveState drive[kPads][2]; ///< per pad: the aux group (0) and the main group (1)
    bool driveActive[kPads] {};
    SamplePtr releasedSamples[kMaxReleased];
    int32_t releasedCount = 0;
    bool padToMain[kPads] {};
    uint64_t blockCounter = 0;
    bool kickSounded = false;
    bool auxSounded = false;
    int32_t seenAllNotesOff = 0;
    bool seenValid = false;

private:
    struct Outputs
    {
        float* mainL;
        float* mainR;
        float* keyL;
        float* keyR;
        float* auxL;
        float* auxR;
        float* keyWeight;
    };

    void startFade (Voice& v, int frames) noexcept;
    void fadeAll (bool includeLatched) noexcept;
    bool freeVoice (Voice& v) noexcept;
    void returnReleasedSamples (PlayerState& ps) noexcept;
    void renderSpan (PlayerState& ps, const Outputs& out, int from, int to) noexcept;
    void renderVoice (Voice& v, float* L, float* R, int n) noexcept;
};
} // namespace kobu
