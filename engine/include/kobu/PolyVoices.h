#pragma once

#include "kobu/SampleVoice.h"
#include "kobu/SpscRing.h"
#include "kobu/StemSet.h"

#include <cstdint>
#include <memory>

namespace kobu
{
struct PlayerState;
struct SampleData;

/** The eight extra voices of a POLY sample strip. The strip's sample voice
    plays one note; every further note of the part in the same block and
    every held key other than the main voice's own starts one of these, which
    plays the strip's play region transposed by its key (on a SLICE strip the
    slice the key selects) with an attack, an optional release and the
    strip's sustain loop, and mixes the stems of the strip's stem set.

    Audio thread only. Nothing here allocates or frees: a stopped voice's
    sample waits in `retired` until the engine moves it into the strip's
    return ring. The engine sets the public settings before each render. */
class PolyVoices
{
public:
    static constexpr int kVoices = 8;
    static constexpr int kRetired = 16;
    static constexpr int kLowestKey = -36;
    static constexpr int kHighestKey = 36;
    static constexpr int kAttackFrames = 24;
    static constexpr int kFadeFrames = 240;

    struct Voice
    {
        std::shared_ptr<const SampleData> sample; ///< null for a free voice
        double position = 0.0;                    ///< read position in frames
        double rate = 1.0;                        ///< frames advanced per output frame
        int32_t start = 0, end = 0;               ///< the region played, end exclusive
        bool loop = false;                        ///< loop the region while the key is held
        int32_t key = 0;                          ///< -36..36: MIDI note minus 36, or a slice index
        bool sliced = false;                      ///< a slice: never transposed, edge fades, no sustain loop
        bool held = false;
        float gain = 0.0f;
        float target = 0.0f;                      ///< the velocity while playing, 0 while releasing
        float step = 0.0f;                        ///< gain change per frame, 0 when settled
        uint64_t serial = 0;                      ///< the pool's start count when it started
        bool inSustainCrossfade = false;
        int32_t delay = 0;                        ///< silent frames before it starts in the next block
        bool dead = false;                        ///< stopped while `retired` was full; silent until retired
    };

    using SampleReturnRing = SpscRing<std::shared_ptr<const SampleData>, 64>;

    /** Starts a voice on the region [start, end) of the sample; nothing
        unless the sample exists, start < end <= its frames and the key lies
        in -36..36. A voice taken from another note is retired first; when
        that finds `retired` full, the note is dropped. */
    void startNote (const std::shared_ptr<const SampleData>& sample, int key, int start, int end, bool loop,
                    float velocity, bool sliced, int delay) noexcept;

    /** Every active, held voice of the key: released over `releaseFrames`
        with `gate`, else it only stops being held and plays to its end. */
    void noteOff (int key) noexcept;

    /** Starts and stops voices for the keys that changed in the player's
        held notes since the last call; `skipKey` (with `skip`) is the key
        the strip's sample voice plays itself. With slices, key k plays slice
        k of the region that starts at `start` and ends at `end`. */
    void applyHeldNotes (const PlayerState& player, const std::shared_ptr<const SampleData>& sample, int start,
                         int end, bool loop, float velocity, int skipKey, bool skip, const SliceSet* slices) noexcept;

    /** Frames advanced per output frame at key 0; moves the active voices.
        Ignored unless above 0 and changed. */
    void setBaseRatio (double ratio) noexcept;

    /** Adds the active voices into the two buffers. */
    void render (float* outL, float* outR, int frames) noexcept;

    /** Releases every voice over 240 frames, for a strip that leaves the
        sample engines: the engine renders the rest as a tail. */
    void fadeOutAll() noexcept;

    /** Retires every voice's sample; the voices that let go of theirs start
        over. */
    void reset() noexcept;

    /** Some voice is active: it has a sample and is not dead. */
    bool isActive() const noexcept;

    /** Moves the voice's sample into `retired`, or marks it dead when that is full. */
    void retireVoice (Voice& v) noexcept;

    /** The samples of stopped voices into the strip's return ring, in order
        while it has room; then the dead voices are retired again. */
    void returnRetired (SampleReturnRing& ring) noexcept;

    /** clamp (2^(key / 12) x baseRatio, 1/64, 64). */
    double pitchRatio (int key) const noexcept;

    Voice voices[kVoices];
    uint64_t heldApplied[2] {};
    uint64_t serial = 0;
    double baseRatio = 1.0;
    bool gate = false;
    int32_t releaseFrames = 1;
    int32_t sustainStart = -1, sustainEnd = -1;
    int32_t sustainCrossfade = 0;
    const stems::StemSet* stemSet = nullptr; ///< the sample voice's, not owned
    int32_t stemMask = 0;
    int32_t stemCrossfadeFrames = 240;
    StemGainFade stemFade;
    float fadeInMs = 0.0f, fadeOutMs = 0.0f;
    std::shared_ptr<const SampleData> retired[kRetired];
    int32_t retiredCount = 0;
    bool wasActive = false;

private:
    static bool voiceActive (const Voice& v) noexcept { return v.sample != nullptr && ! v.dead; }
    Voice& allocate (int key) noexcept;
    void release (Voice& v, int frames) noexcept;
    void renderVoice (Voice& v, float* outL, float* outR, int n, const StemGainFade* fade) noexcept;
};
} // namespace kobu
