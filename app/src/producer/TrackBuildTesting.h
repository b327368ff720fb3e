#pragma once

// For the track building tests only: the example plan of one track and a
// plan with a song, as the producer hands them to the build.

#include "producer/AiProducer.h"

#include "kobu/harmony/Chord.h"

#include <cstddef>
#include <cstdint>

namespace kobu::test
{
/** A chord of four beats on `root` (semitones above C). */
inline harmony::Chord chord (int root, const char* quality)
{
    harmony::Chord c;
    c.root = root;
    c.quality = quality;
    c.beats = 4;
    return c;
}

/** 122 BPM in A minor over Am F C G, swing 56, energy 4, strip 3 leads:
    a kit, a bass, a synth pad named Warm Pad and a lead on the first four. */
inline ui::AiProducer::Sheet examplePlan ()
{
    ui::AiProducer::Sheet plan;
    plan.request.bpm = 122;
    plan.request.root = "A";
    plan.request.scale = "minor";
    plan.progression = { chord (0, "m"), chord (8, ""), chord (3, ""), chord (10, "") };
    plan.swing = 56;
    plan.energy = 4;
    plan.master = 2;
    const int instruments[] = { 0, 11, 12, 14 };
    const uint8_t roles[] = { 5, 2, 1, 3 };
    for (size_t s = 0; s < 4; ++s)
    {
        plan.slots[s].instrument = instruments[s];
        plan.roles[s] = roles[s];
    }
    plan.engines[0] = ui::KitEngine;
    plan.engines[2] = ui::SynthEngine;
    plan.presets[2] = "Warm Pad";
    return plan;
}

/** Drums (slot 1), bass (2), chords (3) and an FX strip (4); a verse of
    four bars that the drums and bass play, a chorus of eight that all
    four play and the anchor; verse, chorus, verse, chorus. */
inline ui::AiProducer::Sheet songPlan ()
{
    ui::AiProducer::Sheet plan;
    plan.fromModel = true;
    const int writers[] = { 0, 1, 2, 4 };
    const uint8_t roles[] = { 8, 2, 1, 10 };
    for (size_t s = 0; s < 4; ++s)
    {
        plan.slots[s].instrument = 11;
        plan.writers[s] = writers[s];
        plan.roles[s] = roles[s];
    }
    library::SongSection verse, chorus;
    verse.name = "verse";
    verse.type = 3;
    verse.bars = 4;
    verse.plays[0] = verse.plays[1] = true;
    chorus.name = "chorus";
    chorus.type = 4;
    chorus.bars = 8;
    chorus.plays = { true, true, true, true, false, false, false, false };
    plan.song.sections = { verse, chorus };
    plan.song.anchor = 1;
    plan.song.order = { 0, 1, 0, 1 };
    return plan;
}
} // namespace kobu::test
