#pragma once

#include "kobu/SampleData.h"
#include "kobu/SpscRing.h"

#include <atomic>
#include <memory>

namespace kobu
{
class Transport;

/** The library preview voice, mixed into the monitor pair: one sample at a
    time, as it is or moved by whole semitones (played faster or slower, so a
    moved copy is also shorter or longer). The message thread asks; the audio
    thread takes each request through a ring and hands every sample it lets go
    back through another, so it never frees one. */
class AuditionPlayer
{
public:
    // ---- message thread ----------------------------------------------------------
    /** Plays the sample from its start at the gain; replaces what plays. A
        synced loop starts at once too: this voice knows no bar lines. False
        when the request ring is full (the request is dropped). */
    bool play (std::shared_ptr<const SampleData> sample, float gainDb, bool synced);
    /** The same, moved by the semitones (clamped to ±12). */
    bool playMoved (std::shared_ptr<const SampleData> sample, float gainDb, int semitones);
    /** Silences the voice. */
    void stop ();
    /** Seconds into the sample the voice plays; negative while nothing sounds. */
    float position () const noexcept { return published.load (std::memory_order_relaxed); }
    /** Frees the samples the audio thread let go of. */
    void collectGarbage ();

    // ---- audio thread ----------------------------------------------------------------
    void prepare (double sampleRate) noexcept { deviceRate = sampleRate > 0.0 ? sampleRate : 48000.0; }
    /** Nothing plays and no request waits. */
    bool isIdle () noexcept;
    void setTempo (double t) noexcept { tempo = t; }
    /** Adds the voice into the pair; true when it sounded. */
    bool render (Transport& transport, float* left, float* right, int frames) noexcept;

private:
    struct Request
    {
        std::shared_ptr<const SampleData> sample; ///< null: stop
        float gain = 1.0f;
        double rate = 1.0; ///< playback speed against the sample's own
    };
    bool push (Request request);
    bool retire () noexcept;

    SpscRing<Request, 8> requests;
    SpscRing<std::shared_ptr<const SampleData>, 32> retired;
    std::atomic<float> published { -1.0f };

    // Audio thread only.
    std::shared_ptr<const SampleData> current;
    double readPos = 0.0;
    double speed = 1.0;
    float gain = 1.0f;
    double deviceRate = 48000.0;
    double tempo = 124.0;
};
} // namespace kobu
