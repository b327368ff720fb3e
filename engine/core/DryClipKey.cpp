#include "kobu/DryClipKey.h"

#include "kobu/PlayerState.h"
#include "kobu/library/FileKey.h"
#include "kobu/synth/PresetText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>
#include <vector>

namespace kobu
{
namespace
{
/** The library's FNV-1a step over a little-endian stream: every number as 8
    bytes, every text and list behind its 64-bit count. The start state is our
    own, so the keys never collide with a plain FNV of the same bytes. */
class Fnv
{
public:
    void word (uint64_t v) noexcept
    {
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = (char)(uint8_t)(v >> (8 * i));
        state = fnv1a (state, std::string_view (bytes, 8));
    }
    void i32 (int32_t v) noexcept { word ((uint64_t)(int64_t)v); }
    void flag (bool v) noexcept { word (v ? 1u : 0u); }
    void f32 (float v) noexcept
    {
        if (v == 0.0f)
            v = 0.0f; // -0 hashes as +0; NaN patterns stay as they are
        uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        word (bits);
    }
    void f64 (double v) noexcept
    {
        if (v == 0.0)
            v = 0.0;
        uint64_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        word (bits);
    }
    void text (std::string_view t) noexcept
    {
        word ((uint64_t)t.size ());
        state = fnv1a (state, t);
    }
    uint64_t value () const noexcept { return state; }

private:
    uint64_t state = 0x14650fb0739d0383ull;
};
} // namespace

uint64_t dryClipKey (const SessionData& session, int32_t player)
{
    if (player < 0 || (size_t)player >= session.players.size ())
        return 0;
    const auto& p = session.players[(size_t)player];
    Fnv h;
    h.text ("kobu-dry-clip 2");

    h.f64 (session.bpm);
    h.i32 (session.root);
    h.i32 (session.writtenRoot);
    h.flag (session.minor);
    h.i32 (session.mode);

    h.i32 (p.mode);
    h.text (p.samplePath);

    h.f32 (p.markerL);
    h.f32 (p.markerS);
    h.f32 (p.markerE);
    h.flag (p.linkSL);
    h.f32 (p.markerLS);
    h.f32 (p.markerLE);
    h.flag (p.sustainLoop);
    h.f32 (p.loopXfadeMs);

    h.i32 (p.loopLengthBarsX100);
    h.i32 (p.seqLengthBarsX100);
    h.i32 (p.loopStartBarsX100);
    h.flag (p.loopFollowsRoll);
    h.f32 (p.sampleBpm);
    h.flag (p.bpmManual);
    h.f32 (p.pitchSemitones);
    h.f32 (p.detuneCents);
    h.f32 (p.fadeInMs);
    h.f32 (p.fadeOutMs);
    h.flag (p.gateOn);
    h.f32 (p.gateReleaseMs);

    h.i32 (p.engine);
    h.flag (p.pitchMode);
    h.flag (p.poly);
    h.i32 (p.sigBlock);
    h.i32 (p.sigInterval);
    h.f32 (p.sigTonality);
    h.f32 (p.sigFormant);
    h.flag (p.sigFormantComp);
    h.f32 (p.sigFormantBase);
    h.i32 (p.bungeeHop);
    h.i32 (p.rbEngine);
    h.i32 (p.rbWindow);
    h.i32 (p.rbTransients);
    h.i32 (p.rbDetector);
    h.i32 (p.rbPhase);
    h.i32 (p.rbPitchQuality);
    h.flag (p.rbSmoothing);
    h.flag (p.rbStereoTog);
    h.flag (p.rbFormantOn);
    h.f32 (p.rbFormantScale);

    switch (p.mode)
    {
    case ModeSlice:
        h.i32 (p.sliceType);
        h.i32 (p.sliceGridDiv32);
        h.f32 (p.transientAmount);
        h.word ((uint64_t)p.sliceManual.size ());
        for (const float x : p.sliceManual)
            h.f32 (x);
        break;
    case ModeSynth:
    {
        // The sound, not what the preset is called or filed under.
        auto preset = p.synth;
        preset.setName ("");
        preset.setCategory ("");
        h.text (synth::writePresetText (preset));
        break;
    }
    case ModeKit:
        for (size_t i = 0; i < 8; ++i)
        {
            h.text (p.kit.paths[i]);
            h.f32 (p.kit.volumes[i]);
            h.f32 (p.kit.drives[i]);
            h.flag (p.kit.muted[i]);
            h.flag (p.kit.playing[i]);
        }
        break;
    default:
        break;
    }

    // The same notes entered in another order play the same part.
    auto notes = p.notes;
    std::sort (notes.begin (), notes.end (), [] (const Note& a, const Note& b)
    { return std::tie (a.start, a.pitch, a.length, a.velocity) < std::tie (b.start, b.pitch, b.length, b.velocity); });
    h.word ((uint64_t)notes.size ());
    for (const auto& n : notes)
    {
        h.f64 (n.start);
        h.f64 (n.length);
        h.i32 (n.pitch);
        h.f32 (n.velocity);
    }
    return h.value ();
}
} // namespace kobu
