/*
 * Drives the engine block by block with hand-made events and checks voice slots, block parameters
 * and output samples. Most tests share a fixture that prepares the engine at 48000 Hz with the
 * wavetable banks; they change the patch or the inputs, render, then look at what the last block
 * left behind. The others build their own engines, to count heap allocations, to compare against
 * recorded samples and to measure the peak of a struck chord.
 */
#include "kobu/synth/SynthEngine.h"
#include "kobu/synth/PresetText.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <vector>

using namespace kobu::synth;
namespace p = kobu::synth::param;
using Ev = kobu::InstrumentEvent;

namespace
{
Ev on (int offset, int note, float velocity = 0.8f, bool live = false)
{
    Ev e;
    e.offset = offset;
    e.kind = Ev::NoteOn;
    e.pitch = note;
    e.velocity = velocity;
    e.live = live ? 1 : 0;
    return e;
}

// Goes through the helper above, so the event carries zero velocity and is not live; noteOff
// matches by pitch alone.
Ev off (int offset, int note)
{
    Ev e = on (offset, note, 0.0f);
    e.kind = Ev::NoteOff;
    return e;
}

struct Synth : ::testing::Test
{
    Patch patch;
    SynthEngine synth;
    SynthInputs in;
    std::vector<float> left, right;

    void SetUp() override { synth.prepare (48000.0, 512, &wavetableBanks()); }

    // Snaps after setting the target, so the value is in place for the next block even while a
    // voice sounds, where it would otherwise glide.
    void set (int id, float v)
    {
        setParamTarget (patch, id, v);
        patch.values[id].snap();
    }

    // The buffers start at 1, not 0, so a test that expects silence also proves that render clears
    // them.
    void block (int n, std::vector<Ev> events = {})
    {
        left.assign ((size_t) n, 1.0f);
        right.assign ((size_t) n, 1.0f);
        synth.render (patch, in, events.data(), (int) events.size(), left.data(), right.data(), n);
    }

    // Covers the last rendered block only. A NaN sample makes the sum NaN, which fails both the
    // greater-than and the equality checks.
    double energy() const
    {
        double e = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            e += (double) left[i] * left[i] + (double) right[i] * right[i];
        return e;
    }
};
} // namespace

TEST_F (Synth, NinthPolyNoteStealsIntoTheTailSlots)
{
    in.poly = true;
    std::vector<Ev> chord;
    for (int k = 0; k < 8; ++k)
        chord.push_back (on (0, k));
    block (256, chord);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (synth.voice (k).note, k);
    EXPECT_TRUE (synth.voice (8).isOff());

    // Three steals within 240 samples: slots 8, then 9, then the tail with
    // less of its fade left (8) is replaced.
    block (64, { on (0, 20), on (10, 21), on (20, 22) });
    // Nothing is fading or released, so each steal takes the oldest voice: slots 0, 1 and 2 in
    // turn. Their old notes 0 and 1 move to tails 8 and 9. At offset 20 those have 220 and 230
    // samples left, so note 2 replaces note 0 in slot 8.
    EXPECT_EQ (synth.voice (0).note, 20);
    EXPECT_EQ (synth.voice (1).note, 21);
    EXPECT_EQ (synth.voice (2).note, 22);
    EXPECT_EQ (synth.voice (8).note, 2);
    EXPECT_EQ (synth.voice (9).note, 1);
    // Slot 8 began its fade at offset 20 and has run 44 of the block's 64 samples; slot 9 began at
    // 10 and has run 54.
    EXPECT_EQ (synth.voice (8).fadeLeft, 240 - 44);
    EXPECT_EQ (synth.voice (9).fadeLeft, 240 - 54);
    // Exactly what slot 8 has left, 240 - 44; slot 9 needs ten fewer.
    block (196);
    EXPECT_TRUE (synth.voice (8).isOff()) << "the fade lasts exactly 240 samples";
    EXPECT_TRUE (synth.voice (9).isOff());
}

TEST_F (Synth, RepeatedNoteRetriggersUnlessPhasesReset)
{
    struct Case
    {
        int o1Reset, o2Reset;
        bool sameVoice;
    };
    for (const bool poly : { true, false })
        for (const Case c : { Case { 0, 0, true }, Case { 1, 0, false }, Case { 0, 1, false } })
        {
            // Clears the voices and counters between cases but leaves the patch as it is, which is
            // why each case sets both reset switches.
            SetUp();
            in.poly = poly;
            set (p::o1Reset, (float) c.o1Reset);
            set (p::o2Reset, (float) c.o2Reset);
            block (256, { on (0, 5) });
            const float envBefore = synth.voice (0).env;
            block (256, { on (100, 5, 0.5f) });
            const auto& v = synth.voice (0);
            EXPECT_EQ (synth.voice (1).isOff(), true);
            // When a phase reset forces a new voice, the old one goes to slot 8 at offset 100. The
            // block renders 156 of its 240 fade samples, so it is still sounding here.
            EXPECT_EQ (synth.voice (8).isOff(), c.sameVoice) << poly << c.o1Reset << c.o2Reset;
            EXPECT_EQ (v.velocity, 0.5f);
            if (c.sameVoice)
            {
                EXPECT_GT (v.env, 0.5f * envBefore) << "the envelope rises from where it was";
            }
        }
}

// An overlapping mono note moves the running voice instead of starting one, and letting go of it
// moves the voice back to the note still held. Only the last note-off releases it.
TEST_F (Synth, MonoSlidesAndSlidesBack)
{
    set (p::vGlide, 50.0f);
    block (256, { on (0, 0) });
    // Copied, not referenced, because the next block acts on the same voice. A new attack would
    // raise the age through noteCounter.
    const uint64_t age = synth.voice (0).age;
    block (256, { on (0, 4) });
    const auto& v = synth.voice (0);
    EXPECT_EQ (v.pitchTarget, 4.0f);
    EXPECT_EQ (v.age, age) << "no new attack";
    EXPECT_EQ (v.state, VoiceDecay);
    EXPECT_GT (v.pitch, 0.0f);
    EXPECT_LT (v.pitch, 4.0f) << "it slides";
    // 2400 samples are the full 50 ms of glide at 48000 Hz, so the pitch should have arrived by
    // the end of the block.
    block (2400, { off (0, 4) });
    EXPECT_EQ (synth.voice (0).pitchTarget, 0.0f);
    EXPECT_NEAR (synth.voice (0).pitch, 0.0f, 0.05f);
    EXPECT_TRUE (synth.voice (0).held);
    block (64, { off (0, 0) });
    EXPECT_EQ (synth.voice (0).state, VoiceRelease);
}

TEST_F (Synth, MonoLegatoJumpsSeparateNotesAndSlidesOverlapping)
{
    set (p::vLegato, 1.0f);
    set (p::vGlide, 200.0f);
    block (256, { on (0, 0) });
    // Empties the held list, so the next note counts as separate whether or not the voice is still
    // ringing.
    block (256, { off (0, 0) });
    block (256, { on (0, 7) });
    EXPECT_EQ (synth.voice (0).pitch, 7.0f) << "a separate note jumps";
    // The 7 is still held, so this one overlaps. 200 ms are 9600 samples, and a block of 256
    // covers only the start of the slide.
    block (256, { on (0, 12) });
    EXPECT_LT (synth.voice (0).pitch, 12.0f) << "an overlapping note slides";
}

TEST_F (Synth, NoteOffBeforeNoteOnAtOneOffsetKeepsTheNote)
{
    for (const bool poly : { true, false })
    {
        SetUp();
        in.poly = poly;
        block (256, { on (0, 3) });
        const uint64_t age = synth.voice (0).age;
        // Events at one offset act in list order. The note-off releases the voice, then the
        // note-on strikes it afresh, which raises its age in poly and in mono.
        block (256, { off (50, 3), on (50, 3) });
        EXPECT_TRUE (synth.voice (0).held) << poly;
        EXPECT_GT (synth.voice (0).age, age) << poly;
        EXPECT_NE (synth.voice (0).state, VoiceRelease) << poly;
        block (256, { on (50, 3), off (50, 3) });
        EXPECT_EQ (synth.voice (0).state, VoiceRelease) << "in the other order the note ends";
    }
}

TEST_F (Synth, ReleasePartKeepsLiveNotes)
{
    in.poly = true;
    // Slot 0 gets a note that is not live and slot 1 a live one; a Release event is meant to end
    // only the first.
    block (256, { on (0, 0), on (0, 7, 0.8f, true) });
    Ev release;
    release.kind = Ev::Release;
    block (256, { release });
    EXPECT_EQ (synth.voice (0).state, VoiceRelease);
    EXPECT_TRUE (synth.voice (1).held);
}

TEST_F (Synth, SwitchingPolyAndMonoReleasesEverything)
{
    in.poly = true;
    block (256, { on (0, 0), on (0, 4), on (0, 7) });
    in.poly = false;
    // No events are needed: render compares the mode with the last block's and releases the voices
    // itself.
    block (256);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (synth.voice (k).state, VoiceRelease) << k;
    EXPECT_EQ (synth.blockParams().maxUnison, 7);

    // In mono the second note slides the voice, but both stay in the held list until a note-off.
    // The switch to poly must empty it, or the count below would remain 2.
    block (256, { on (0, 2), on (10, 5) });
    EXPECT_EQ (synth.heldNoteCount(), 2);
    in.poly = true;
    block (256);
    EXPECT_EQ (synth.heldNoteCount(), 0);
    EXPECT_FALSE (synth.voice (0).held);
    EXPECT_EQ (synth.blockParams().maxUnison, 4);
}

TEST_F (Synth, SyncedLfo2RunsOneCyclePerBeatInPhase)
{
    set (p::l2Sync, 1.0f);
    set (p::l2Div, 5.0f); // "1/4"
    in.playing = true;
    in.samplesPerBeat = 24000.0; // 120 bpm at 48 kHz
    for (int k = 0; k < 200; ++k)
    {
        // Division 5 is one beat long, so the LFO phase equals the beat itself. Each block moves
        // on by 512 / 24000, about 0.0213 of a beat.
        in.beat = 3.0 + k * 512.0 / 24000.0;
        block (512);
        const auto& b = synth.blockParams();
        ASSERT_DOUBLE_EQ (b.lfo2Phase0, in.beat) << k;
        ASSERT_DOUBLE_EQ (b.lfo2Step * 24000.0, 1.0);
    }
    // Stopped, it runs on from where the beat was at the last tempo.
    in.playing = false;
    // The last playing block left beatCounter at its own end, one block after the beat it was
    // given.
    const double expected = in.beat + 512.0 / 24000.0;
    block (512);
    EXPECT_DOUBLE_EQ (synth.blockParams().lfo2Phase0, expected);
}

TEST_F (Synth, TailsOfSilenceAllEndIn240Samples)
{
    in.poly = true;
    block (256, { on (0, 0), on (0, 5) });
    // Called between blocks, so the fades begin at the first sample of the next one and fill it
    // exactly.
    synth.silenceAll();
    block (240);
    EXPECT_FALSE (synth.anySounding());
}

TEST_F (Synth, SameEventsAfterPrepareGiveTheSameSamples)
{
    set (p::o1Unison, 5.0f);
    set (p::o1Shape, 4.0f);
    set (p::noiseLevel, 0.3f);
    set (p::fltDrive, 0.6f);
    set (p::fxChorus, 0.7f);
    set (p::l1Shape, 4.0f);
    set (p::l1Cut, 0.5f);
    in.poly = true;
    auto run = [&] {
        // Puts the note counter, LFO phase, voices and chorus lines back to their start. The patch
        // and inputs stay the same, so both runs get equal seeds and equal settings.
        synth.prepare (48000.0, 512, &wavetableBanks());
        std::vector<float> all;
        for (int k = 0; k < 40; ++k)
        {
            std::vector<Ev> events;
            // Every fifth block strikes two notes and only the first is let go three blocks later,
            // so the others pile up. Block 5 starts note 5 at sample 35 and note 9 at 300; block 8
            // releases the 5.
            if (k % 5 == 0)
                events = { on (k * 7 % 512, k % 12), on (300, (k + 4) % 12) };
            if (k % 5 == 3)
                events = { off (0, (k - 3) % 12) };
            block (512, events);
            all.insert (all.end(), left.begin(), left.end());
            all.insert (all.end(), right.begin(), right.end());
        }
        return all;
    };
    const auto a = run();
    const auto b = run();
    ASSERT_EQ (a.size(), b.size());
    // Compares bytes, so even a difference in the last bit fails. The energy check after it rules
    // out two equal runs of silence.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    double e = 0.0;
    for (float s : a)
        e += (double) s * s;
    EXPECT_GT (e, 1.0);
}

TEST_F (Synth, NonFiniteBlockIsSilencedAndTheSynthRecovers)
{
    block (256, { on (0, 0) });
    EXPECT_GT (energy(), 0.0);
    patch.values[p::vLevel].value = std::numeric_limits<float>::quiet_NaN(); // past the clamp on purpose
    block (256);
    EXPECT_EQ (energy(), 0.0);
    EXPECT_FALSE (synth.anySounding());
    // Restored before the next block. With every voice reset, that block starts its ramps from the
    // present values, so the NaN kept from the last one is not used.
    patch.values[p::vLevel].value = 0.8f;
    block (256, { on (0, 0) });
    EXPECT_GT (energy(), 0.0);
    for (float s : left)
        ASSERT_TRUE (std::isfinite (s));
}

TEST_F (Synth, WithoutBanksOrOutsideTheRangeNothingSounds)
{
    // One step outside each end of the accepted range, which runs from -72 to 72 inclusive.
    block (256, { on (0, 73), on (0, -73) });
    EXPECT_FALSE (synth.anySounding());
    EXPECT_EQ (energy(), 0.0);
    synth.prepare (48000.0, 512, nullptr);
    block (256, { on (0, 0) });
    EXPECT_EQ (energy(), 0.0);
}

// A synth prepared before the banks were built is silent and sounds from the
// block after they are handed to it, without touching the heap.
TEST_F (Synth, BanksHandedOverLaterSoundFromTheNextBlock)
{
    synth.prepare (48000.0, 512, nullptr);
    block (256, { on (0, 0) });
    EXPECT_EQ (energy(), 0.0);
    {
        kobu::test::ScopedAllocationCounter allocations;
        synth.useStore (&wavetableBanks());
        EXPECT_EQ (allocations.count(), 0u);
    }
    // Struck again because render returned before handling events while the store was null, so the
    // first note was dropped.
    block (256, { on (0, 0) });
    EXPECT_GT (energy(), 1.0);
}

TEST_F (Synth, MacroRouteDrivesItsTargetAndOverridesTheKnob)
{
    // Row 1 belongs to the second macro. Its middle setting of 0.5 gives 1000, the geometric
    // middle of 100 and 10000, where a linear mapping would give 5050.
    patch.routes[1][0].store ({ (int16_t) p::fltCutoff, 100.0f, 10000.0f, true });
    set (p::macro2, 0.5f);
    set (p::fltCutoff, 20000.0f);
    block (64);
    EXPECT_NEAR (synth.blockParams().now[p::fltCutoff], 1000.0f, 0.1f);
}

TEST (SynthAllocations, TwentyFourPolyStripsRenderWithoutTheHeap)
{
    struct Strip
    {
        Patch patch;
        SynthEngine synth;
    };
    std::vector<std::unique_ptr<Strip>> strips;
    for (int i = 0; i < 24; ++i)
    {
        strips.push_back (std::make_unique<Strip>());
        strips.back()->synth.prepare (48000.0, 256, &wavetableBanks());
        setParamTarget (strips.back()->patch, p::o1Unison, 4.0f);
        setParamTarget (strips.back()->patch, p::fxChorus, 0.5f);
    }
    std::vector<float> l (256), r (256);
    SynthInputs in;
    in.poly = true;
    in.playing = true;
    Ev events[8];
    // Starts counting once the strips, buffers and engines exist, so only rendering and the event
    // helpers fall under it.
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 1000; ++b)
    {
        in.beat = b * 256.0 / 24000.0;
        int count = 0;
        // Each round of 50 blocks strikes eight different notes and lets the same eight go 40
        // blocks later, as b / 50 is equal for both. Round 0 plays 0, 5, 10, 15, 20, 1, 6 and 11,
        // which fills all playable slots.
        if (b % 50 == 0)
            for (int k = 0; k < 8; ++k)
                events[count++] = on (k * 3, (b / 50 + k * 5) % 24);
        else if (b % 50 == 40)
            for (int k = 0; k < 8; ++k)
                events[count++] = off (0, (b / 50 + k * 5) % 24);
        for (auto& s : strips)
            s->synth.render (s->patch, in, events, count, l.data(), r.data(), 256);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

// The engine's output for a few patches that reach every oscillator, voice
// and engine path (unison, pulse, wavetable morph, sub, noise, drive, both
// slopes, a filter-type and a slope change, glides, a unison change, a
// voice steal, note-offs), held against what it rendered once: rendering is
// allowed to get faster, not to sound different.
TEST (SynthRecorded, PatchesRenderTheSamplesTheyAlwaysDid)
{
    struct Recorded
    {
        const char* name;
        double energy;
        float samples[6];
    };
    const Recorded recorded[] = {
        { "unison chords", 2721.0026592102017,
          { -0.450072944f, -0.323620856f, -0.546438932f, -0.0223911107f, 0.211102784f, -0.126311511f } },
        { "mono pulse glide", 779.45604048528548,
          { -0.243970111f, -0.416095734f, -0.228602409f, -0.0395985432f, -0.0206397809f, 0.0138617214f } },
        { "wavetable drive", 4368.4544268304817,
          { 0.0297213569f, -0.184844449f, -0.138271302f, 0.518928885f, -0.162728429f, 0.404344141f } },
        { "sine saw vibrato", 4903.6156457723773,
          { 0.0f, -0.429373145f, 0.64351815f, -0.8700701f, 0.335577905f, -0.216454789f } },
    };
    constexpr int kBlock = 256, kBlocks = 40;
    // Frame numbers within the 10240 rendered, each paired with a recorded value above. Frame 9999
    // falls in the last block, at its sample 15.
    const int at[6] = { 100, 1111, 2500, 4097, 6001, 9999 };
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (recorded[c].name);
        // A new patch and engine for each case, so no setting or voice carries over.
        Patch patch;
        SynthEngine synth;
        SynthInputs in;
        synth.prepare (48000.0, kBlock, &wavetableBanks());
        auto set = [&] (int id, float v) {
            setParamTarget (patch, id, v);
            patch.values[id].snap();
        };
        std::vector<std::vector<Ev>> events (kBlocks);
        // Changes part-way through glide from one block to the next.
        std::vector<std::pair<int, std::pair<int, float>>> changes;
        switch (c)
        {
            case 0:
                in.poly = true;
                set (p::o1Unison, 4.0f);
                set (p::o1Detune, 0.4f);
                set (p::o1Spread, 0.8f);
                set (p::o2Level, 0.5f);
                set (p::o2Shape, 1.0f);
                set (p::subLevel, 0.3f);
                set (p::fltCutoff, 3000.0f);
                set (p::fxChorus, 0.4f);
                for (int k = 0; k < 9; ++k) // nine notes: the ninth steals a voice
                    events[0].push_back (on (k * 20, k * 3 - 12, 0.5f + 0.05f * k));
                // Note -12 was the oldest and lost its slot to the ninth note, so its note-off
                // finds no playable voice. Only -9 is released here.
                events[20] = { off (10, -12), off (30, -9) };
                changes = { { 12, { p::o1Unison, 2.0f } }, { 25, { p::fltCutoff, 800.0f } } };
                break;
            case 1:
                set (p::o1Shape, 1.0f);
                set (p::o1Pw, 0.2f);
                set (p::o1Unison, 7.0f);
                set (p::o1Detune, 1.0f);
                set (p::vGlide, 60.0f);
                set (p::fltSlope, 0.0f);
                set (p::fltReso, 0.7f);
                set (p::fltEnv, 0.5f);
                events[0] = { on (0, 0, 0.95f) };
                events[8] = { on (40, 7) };
                // Note -5 takes over first; the note-off then just drops 7 from the held list,
                // leaving 0 and -5.
                events[16] = { on (3, -5), off (3, 7) };
                // Note 0 is still held from the first block, so the voice slides back to it and
                // sounds to the end.
                events[30] = { off (0, -5) };
                changes = { { 4, { p::o1Pw, 0.8f } }, { 18, { p::fltType, 1.0f } }, { 22, { p::fltSlope, 1.0f } } };
                break;
            case 2:
                in.poly = true;
                set (p::o1Shape, 4.0f);
                set (p::o1Bank, 2.0f);
                set (p::o1Pos, 0.37f);
                set (p::o1Unison, 3.0f);
                set (p::e2Wt, 0.4f);
                set (p::fltDrive, 0.6f);
                set (p::noiseLevel, 0.2f);
                set (p::noiseColor, 0.5f);
                set (p::ampRel, 80.0f);
                events[0] = { on (5, 2), on (5, 9) };
                events[10] = { off (100, 2) };
                events[14] = { on (0, 14, 0.3f) };
                changes = { { 6, { p::o1Unison, 5.0f } }, { 9, { p::o1Pos, 0.9f } }, { 15, { p::o1Bank, 4.0f } } };
                break;
            default:
                set (p::o1Shape, 3.0f);
                set (p::o2Shape, 0.0f);
                set (p::o2Level, 0.4f);
                set (p::o2Oct, 1.0f);
                set (p::o2Unison, 2.0f);
                set (p::subShape, 1.0f);
                set (p::subLevel, 0.5f);
                set (p::l1Pitch, 0.5f);
                set (p::l1Rate, 5.0f);
                set (p::l2Cut, 0.3f);
                set (p::peAmt, 12.0f);
                set (p::peDec, 50.0f);
                // The note begins at frame 333, which is why the recorded sample at frame 100 is
                // exactly zero.
                events[1] = { on (77, -24) };
                events[26] = { off (0, -24), on (0, 24, 1.0f) };
                break;
        }
        std::vector<float> all, l (kBlock), r (kBlock);
        for (int b = 0; b < kBlocks; ++b)
        {
            // Sets the target without snapping, just before the block it belongs to, so a
            // continuous value ramps while the voices sound.
            for (const auto& [block, change] : changes)
                if (block == b)
                    setParamTarget (patch, change.first, change.second);
            synth.render (patch, in, events[(size_t) b].data(), (int) events[(size_t) b].size(), l.data(), r.data(),
                          kBlock);
            for (int i = 0; i < kBlock; ++i)
            {
                all.push_back (l[(size_t) i]);
                all.push_back (r[(size_t) i]);
            }
        }
        double energy = 0.0;
        for (float s : all)
            energy += (double) s * s;
        // The tolerance scales with the energy: about 0.027 on 2721. On failure, 17 digits print
        // the double in full, enough to read back the exact value.
        EXPECT_NEAR (energy, recorded[c].energy, 1e-5 * recorded[c].energy) << std::setprecision (17) << energy;
        // Left and right alternate in the list, so twice the frame number picks the left sample.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR (all[(size_t) at[k] * 2], recorded[c].samples[k], 1e-5f)
                << std::setprecision (9) << all[(size_t) at[k] * 2];
    }
}

TEST (HeldNotesPeak, GrowsWithTheNotesStruckAndTheirVelocityAndIsSilentForNone)
{
    const auto* pad = findFactoryPreset ("PAD");
    // Stops the test here if the preset is missing, since the next line reads through the pointer.
    ASSERT_NE (pad, nullptr);
    auto preset = readPresetText (pad->text);
    preset.poly = true;
    const std::vector<HeldNote> one { { 0, 0.5f, 0 } };
    const std::vector<HeldNote> chord { { 0, 1.0f, 0 }, { 3, 1.0f, 0 }, { 7, 1.0f, 0 }, { 10, 1.0f, 0 } };
    const float soft = heldNotesPeak (preset, one, 1.0);
    const float loud = heldNotesPeak (preset, chord, 1.0);
    EXPECT_GT (soft, 0.0f);
    EXPECT_GT (loud, soft * 1.5f) << "four loud notes peak above one soft note";
    // Each call builds its own patch and engine, so the result can be compared exactly.
    EXPECT_EQ (heldNotesPeak (preset, chord, 1.0), loud) << "the same render each time";
    EXPECT_EQ (heldNotesPeak (preset, {}, 1.0), 0.0f);
    EXPECT_EQ (heldNotesPeak (preset, chord, 0.0), 0.0f);

    // A mono patch strikes one note of the chord.
    preset.poly = false;
    // Only the first note, 0 at full velocity, is struck; the other three are left out of the
    // strike list.
    EXPECT_LT (heldNotesPeak (preset, chord, 1.0), loud);
}
