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
/** A little-endian stream of what shapes a dry sound: every number as 8
    bytes (-0 as +0; NaN patterns stay as they are), every text and list
    behind its 64-bit count. The sink takes the words and the texts. */
template <class Sink>
class Stream
{
public:
    void i32 (int32_t v) noexcept { sink ().word ((uint64_t)(int64_t)v); }
    void flag (bool v) noexcept { sink ().word (v ? 1u : 0u); }
    void f32 (float v) noexcept
    {
        if (v == 0.0f)
            v = 0.0f;
        uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        sink ().word (bits);
    }
    void f64 (double v) noexcept
    {
        if (v == 0.0)
            v = 0.0;
        uint64_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        sink ().word (bits);
    }
    void text (std::string_view t)
    {
        sink ().word ((uint64_t)t.size ());
        sink ().bytes (t);
    }

private:
    Sink& sink () noexcept { return static_cast<Sink&> (*this); }
};

/** The synth sound as the key hashes it: its preset text without the
    preset's name and category. */
std::string soundText (const synth::Preset& sound)
{
    auto preset = sound;
    preset.setName ("");
    preset.setCategory ("");
    return synth::writePresetText (preset);
}

bool noteBefore (const Note& a, const Note& b)
{
    return std::tie (a.start, a.pitch, a.length, a.velocity) < std::tie (b.start, b.pitch, b.length, b.velocity);
}

/** The key: the library's FNV-1a step over the stream. The start state is
    our own, so the keys never collide with a plain FNV of the same bytes. */
class Fnv : public Stream<Fnv>
{
public:
    void word (uint64_t v) noexcept { state = fnv1aWord (state, v); }
    void bytes (std::string_view t) noexcept { state = fnv1a (state, t); }
    /** The sound's text; `text` when the caller has written it already. */
    void sound (const synth::Preset& preset, const std::string* written)
    {
        this->text (written != nullptr ? *written : soundText (preset));
    }
    /** The same notes entered in another order play the same part. A roll
        is mostly in order already, and then it is hashed where it stands. */
    void notes (const std::vector<Note>& roll)
    {
        std::vector<Note> sorted;
        const auto* notes = &roll;
        if (!std::is_sorted (roll.begin (), roll.end (), noteBefore))
        {
            sorted = roll;
            std::sort (sorted.begin (), sorted.end (), noteBefore);
            notes = &sorted;
        }
        word ((uint64_t)notes->size ());
        for (const auto& n : *notes)
        {
            f64 (n.start);
            f64 (n.length);
            i32 (n.pitch);
            f32 (n.velocity);
        }
    }
    uint64_t value () const noexcept { return state; }

private:
    uint64_t state = 0x14650fb0739d0383ull;
};

/** The same stream as plain bytes, quick to make and to compare: the
    sound as the bits its text is written from, the notes as they stand.
    Equal bytes hash to equal keys; a few records with equal keys (notes in
    another order, a -0 in the sound) differ here, which costs one hash. */
class Bytes : public Stream<Bytes>
{
public:
    explicit Bytes (std::string& buffer) : buffer (buffer) {}
    void word (uint64_t v) noexcept
    {
        // Spelled out byte by byte, which the compiler makes one store.
        auto* b = (unsigned char*)room (8);
        b[0] = (unsigned char)v, b[1] = (unsigned char)(v >> 8), b[2] = (unsigned char)(v >> 16);
        b[3] = (unsigned char)(v >> 24), b[4] = (unsigned char)(v >> 32), b[5] = (unsigned char)(v >> 40);
        b[6] = (unsigned char)(v >> 48), b[7] = (unsigned char)(v >> 56);
    }
    void bytes (std::string_view t) noexcept { raw (t.data (), t.size ()); }
    void sound (const synth::Preset& preset, const std::string*) noexcept
    {
        raw (&preset.poly, sizeof preset.poly);
        raw (preset.params, sizeof preset.params);
        for (const auto& slot : preset.macros)
        {
            text (slot.labelText ());
            for (const auto& route : slot.routes)
            {
                raw (&route.target, sizeof route.target);
                raw (&route.lo, sizeof route.lo);
                raw (&route.hi, sizeof route.hi);
                raw (&route.exp, sizeof route.exp);
            }
        }
    }
    void notes (const std::vector<Note>& roll) noexcept
    {
        word ((uint64_t)roll.size ());
        for (const auto& n : roll)
        {
            f64 (n.start);
            f64 (n.length);
            i32 (n.pitch);
            f32 (n.velocity);
        }
    }
    std::string_view written () const noexcept { return { buffer.data (), used }; }

private:
    // Written in place: one growth now and then, no append per word.
    char* room (size_t size)
    {
        if (used + size > buffer.size ())
            buffer.resize (std::max (2 * buffer.size (), used + size + 4096));
        auto* at = buffer.data () + used;
        used += size;
        return at;
    }
    void raw (const void* data, size_t size)
    {
        if (size > 0)
            std::memcpy (room (size), data, size);
    }
    std::string& buffer;
    size_t used = 0;
};

/** The one list of what shapes a player's dry sound, in the key's order;
    `sound` is the text of the synth sound when the caller has it. */
template <class Sink>
void writeDrySound (const SessionData& session, const SessionData::Player& p, Sink& h, const std::string* sound)
{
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
        // The sound, not what the preset is called or filed under.
        h.sound (p.synth, sound);
        break;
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

    h.notes (p.notes);
}

uint64_t keyOf (const SessionData& session, const SessionData::Player& p, const std::string* sound)
{
    Fnv h;
    writeDrySound (session, p, h, sound);
    return h.value ();
}
} // namespace

uint64_t dryClipKey (const SessionData& session, int32_t player)
{
    if (player < 0 || (size_t)player >= session.players.size ())
        return 0;
    return keyOf (session, session.players[(size_t)player], nullptr);
}

namespace
{
/** Enough for every player of a share of 256 sections; past it a record
    only meets the one before it. */
constexpr size_t kMostRecords = 24 * 256;
} // namespace

uint64_t DryClipKeys::operator() (const SessionData& session, int32_t player)
{
    if (player < 0 || (size_t)player >= session.players.size ())
        return 0;
    const auto& p = session.players[(size_t)player];
    Bytes stream (scratch);
    writeDrySound (session, p, stream, nullptr);
    const auto bytes = stream.written ();

    // The same player as in the section before is the common case: one
    // compare. Otherwise any record met before, else a hash.
    auto& last = lastOf[(size_t)player % lastOf.size ()];
    if (last.key != 0 && std::string_view (last.bytes) == bytes)
        return last.key;
    uint64_t key = 0;
    if (const auto found = made.find (std::string (bytes)); found != made.end ())
        key = found->second;
    else
    {
        const std::string* text = nullptr;
        if (p.mode == ModeSynth)
        {
            std::string bits;
            Bytes sound (bits);
            sound.sound (p.synth, nullptr);
            bits.resize (sound.written ().size ());
            auto written = sounds.find (bits);
            if (written == sounds.end ())
                written = sounds.emplace (std::move (bits), soundText (p.synth)).first;
            text = &written->second;
        }
        key = keyOf (session, p, text);
        if (made.size () < kMostRecords)
            made.emplace (std::string (bytes), key);
    }
    last.bytes.assign (bytes);
    last.key = key;
    return key;
}
} // namespace kobu
