/*
 * Checks that stored sessions reach the live state within their limits, that a capture gives back
 * what was applied, and that full rings and bad strips refuse work instead of losing it. Most
 * tests run no audio: they pop the rings and take the pending tempo themselves, where playback
 * would do so. The last one renders real blocks to see a queued change arrive.
 */
#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Stored values are set outside their ranges on purpose, above or below, and each must come out at
// the nearest limit.
TEST (SettingsPush, StoredValuesAreClampedOnTheWayIn)
{
    kobu::PlayerState ps;
    kobu::SessionData::Player p;
    p.kit.volumes[0] = 2.0f;
    p.kit.drives[1] = -0.2f;
    p.kit.keySource = 7;
    p.stems = 0x1F;
    p.pan = 3.0f;
    ps.applyPlayer (p, true, true);
    // applyPlayer does not touch the pan, so this second call is what brings the 3.0 in and limits
    // it to 1.
    ps.applyMixAndPan (p, true);
    EXPECT_EQ (ps.kit.padVolume[0].value.load(), 1.5f);
    EXPECT_EQ (ps.kit.padVolume[0].current, 1.5f) << "snapped";
    EXPECT_EQ (ps.kit.padDrive[1].value.load(), 0.0f);
    EXPECT_EQ (ps.kit.keySource.load(), 2);
    EXPECT_EQ (ps.stemMask.load(), 15);
    EXPECT_EQ (ps.pan.value.load(), 1.0f);
    EXPECT_EQ (ps.kit.padPlaying.load(), 0x1FF) << "all pads on, plus the snap request";
}

TEST (SettingsPush, LimiterGainInAndOut)
{
    struct Case { float storedDb; float linear; };
    // The cases are above the range (20 dB is held to 12), below it (-3 dB becomes 0 dB, a factor
    // of 1) and inside it (6 dB, about 1.995).
    for (const auto c : { Case { 20.0f, std::pow (10.0f, 12.0f / 20.0f) }, Case { -3.0f, 1.0f }, Case { 6.0f, std::pow (10.0f, 0.3f) } })
    {
        kobu::SessionData d;
        d.limitGainDb = c.storedDb;
        kobu::MasterState m;
        kobu::Engine::applyMasterSettings (d, m, false);
        EXPECT_FLOAT_EQ (m.limitGain.value.load(), c.linear) << c.storedDb;
    }
    kobu::Engine e;
    kobu::Transport t;
    // A new engine has a limiter gain of 1, which reads as 0 dB.
    EXPECT_FLOAT_EQ (e.captureSession (t).limitGainDb, 0.0f);
    // A gain of zero has no logarithm; the floor in captureSession turns it into -120 dB.
    e.master.limitGain.value = 0.0f;
    EXPECT_FLOAT_EQ (e.captureSession (t).limitGainDb, -120.0f);
}

TEST (SettingsPush, SlotsLandInChainOrderAndTheOrderResets)
{
    kobu::fx::Rack rack;
    // An octal literal, so each digit is one position's unit, with position 0 in the lowest digit.
    rack.order = 0012345; // rearranged: position i runs unit 5 - i
    std::array<kobu::SessionData::Player::InsertSlot, 6> slots {};
    for (int i = 0; i < 6; ++i)
    {
        // Every slot gets its own kind and value, so an effect that landed in the wrong unit would
        // show.
        slots[(size_t) i].kind = i + 1;
        slots[(size_t) i].p[0] = (float) (10 * i);
    }
    rack.loadSlots (slots);
    EXPECT_EQ (rack.order.load(), kobu::fx::Rack::kIdentityOrder);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (rack.slots[rack.unitAt (i)].kind.load(), i + 1);
        EXPECT_EQ (rack.slots[rack.unitAt (i)].params[0].value.load(), (float) (10 * i));
    }
}

TEST (SettingsPush, ACaptureRightAfterAnOpenRecordsTheOpenedTempoNotTheOneBefore)
{
    // The opened tempo lands at the next audio block; a save (or an
    // autosave) can come first.
    kobu::Engine e;
    kobu::Transport t;
    t.prepare (48000.0);
    ASSERT_DOUBLE_EQ (t.tempo(), 124.0);
    kobu::SessionData d;
    d.bpm = 97.0;
    d.players.resize (24);
    e.applySession (d, t);
    // The transport still runs at the old tempo here, so 97 can only come from the pending one.
    EXPECT_DOUBLE_EQ (e.captureSession (t).bpm, 97.0);
    // Takes the tempo as an audio block would. The next capture then reads it from tempo() and
    // must give the same answer.
    t.takePendingTempo();
    EXPECT_DOUBLE_EQ (e.captureSession (t).bpm, 97.0);
}

TEST (SettingsPush, ASessionRoundTripsAndTakesOnlyTwentyFourPlayers)
{
    kobu::Engine e;
    kobu::Transport t;
    kobu::SessionData d;
    d.bpm = 98.0;
    d.masterVolume = 0.4f;
    // Six more than there are strips; the extra ones must be ignored without harm.
    d.players.resize (30);
    for (size_t i = 0; i < 30; ++i)
    {
        d.players[i].volume = 0.01f * (float) i;
        d.players[i].mode = (int) i % 5;
        // The pitch equals the player's index, so a popped pattern shows whose it is.
        d.players[i].notes = { { 0.0, 1.0, (int) i, 0.9f } };
    }
    d.players[3].fill = { { 0.0, 0.5, 1, 1.0f } };
    e.applySession (d, t);
    t.takePendingTempo();

    const auto back = e.captureSession (t);
    EXPECT_DOUBLE_EQ (back.bpm, 98.0);
    EXPECT_FLOAT_EQ (back.masterVolume, 0.4f);
    ASSERT_EQ (back.players.size(), 24u);
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_FLOAT_EQ (back.players[i].volume, 0.01f * (float) i);
        EXPECT_EQ (back.players[i].mode, (int) i % 5);
    }
    kobu::PatternPtr part;
    ASSERT_TRUE (e.strip (5).partRing.pop (part));
    EXPECT_EQ (part->notes[0].pitch, 5);
    EXPECT_DOUBLE_EQ (part->lengthBeats, 4.0);
    kobu::PatternPtr fill;
    ASSERT_TRUE (e.strip (3).fillRing.pop (fill));
    EXPECT_DOUBLE_EQ (fill->lengthBeats, 4.0);

    // A full part ring: the part waits with the caller until there is room.
    for (int k = 0; k < 3; ++k)
        e.strip (0).partRing.push (kobu::makePartPattern ({}, 0));
    d.players[0].notes = { { 0.0, 1.0, 77, 1.0f } };
    auto waiting = e.applySession (d, t);
    // The other strips have room for a second part, so only strip 0's comes back.
    ASSERT_EQ (waiting.size(), 1u);
    EXPECT_EQ (waiting[0].strip, 0);
    EXPECT_FALSE (e.retryPending (waiting).done);
    kobu::PatternPtr p;
    // Frees one place, which is all the waiting part needs.
    e.strip (0).partRing.pop (p);
    EXPECT_TRUE (e.retryPending (waiting).done);
    // The two older parts come out first and the one that waited comes last, so waiting did not
    // change the order.
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_TRUE (e.strip (0).partRing.pop (p));
        if (k == 2)
        {
            EXPECT_EQ (p->notes[0].pitch, 77);
        }
    }
}

TEST (Schedules, FullRingsAndBadStripsRefuseChanges)
{
    kobu::Engine e;
    float semis[24] {};
    for (int k = 0; k < 8; ++k)
    {
        semis[0] = (float) k;
        // The ring holds seven entries, and nothing takes them out because the engine is not
        // rendered.
        EXPECT_EQ (e.scheduleTranspose (10 + k, semis), k < 7) << "the eighth is refused, not lost: " << k;
    }
    EXPECT_EQ (e.transposeRing.size(), 7);
    // 24 is one past the last strip. Bad strips are turned away before the ring, which therefore
    // stays empty.
    EXPECT_FALSE (e.schedulePitchMode (24, 3, true));
    EXPECT_FALSE (e.schedulePitchMode (-1, 3, true));
    EXPECT_EQ (e.pitchModeRing.size(), 0);
    EXPECT_TRUE (e.schedulePitchMode (23, 3, true));
    EXPECT_EQ (e.pitchModeRing.size(), 1);
}

// At 120 BPM and 48000 Hz a beat is 24000 samples and a bar of four beats 96000, so bar 11 starts
// at 1056000. Both changes are queued before playback, and the one for bar 10 must never be heard.
TEST (Schedules, OnlyTheNewestQueuedTranspositionLandsAtItsBar)
{
    kobu::Engine e;
    kobu::Transport t;
    t.prepare (48000.0);
    t.setTempo (120.0);
    t.setPlaying (true);
    // Puts the 120 BPM in force before the first block, so the bar positions below hold from the
    // start.
    t.takePendingTempo();
    e.prepare (48000.0, 512);
    float a[24] {}, b[24] {};
    a[2] = 3.0f;
    b[2] = 5.0f;
    e.scheduleTranspose (10, a);
    e.scheduleTranspose (11, b);
    std::vector<float> l (512), r (512);
    while (t.getPosition() < 11 * 96000 + 512)
    {
        e.render (t, l.data(), r.data(), 512, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // True only for blocks that end at or before bar 11. They include all of bar 10, where a
        // value of 3 would mean that the older entry had been applied.
        if (t.getPosition() + 512 <= 11 * 96000)
        {
            ASSERT_EQ (e.strip (2).pitchSemitones.value.load(), 0.0f) << t.getPosition();
        }
        t.advance (512);
    }
    EXPECT_EQ (e.strip (2).pitchSemitones.value.load(), 5.0f);
}
} // namespace
