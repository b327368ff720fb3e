/*
 * Checks the round trip between a player strip and a preset: applyPreset writes onto the strip,
 * presetFromPlayer reads back and samePreset compares.
 */
#include "kobu/SessionData.h"
#include "kobu/synth/PlayerPreset.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

using namespace kobu::synth;

TEST (PlayerPreset, LandsOnTheStripAndComesBack)
{
    kobu::PlayerState strip;
    EXPECT_TRUE (samePreset (presetFromPlayer (strip), makeInitPreset())) << "a new strip holds INIT";

    const Preset pad = readPresetText (findFactoryPreset ("PAD")->text);
    ASSERT_TRUE (pad.poly);
    applyPreset (strip, pad, true, false);
    EXPECT_FALSE (strip.poly) << "a stored player keeps its own poly flag";
    EXPECT_EQ (strip.synth.nameText(), "PAD");
    EXPECT_EQ (strip.synth.choices[param::o1Bank].load(), 2);

    // With the last flag set, the preset's poly comes through too, so the strip now reads back
    // equal to pad.
    applyPreset (strip, pad, false, true);
    EXPECT_TRUE (strip.poly);
    EXPECT_TRUE (samePreset (presetFromPlayer (strip), pad));

    // presetFromPlayer takes poly from the strip's live flag, so a change after loading shows in
    // the result.
    strip.poly = false;
    EXPECT_FALSE (presetFromPlayer (strip).poly);
}

TEST (PlayerPreset, StoredPlayersStartAsInit)
{
    const kobu::SessionData::Player player;
    EXPECT_TRUE (samePreset (player.synth, makeInitPreset()));
    EXPECT_EQ (player.synth.nameText(), "INIT");
}
