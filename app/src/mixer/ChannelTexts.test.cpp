// The words on a channel's controls, and the filter and EQ mappings to and
// from fader positions on LOOP and SYNTH players.

#include "ChannelTexts.h"

#include "create/SynthWords.h"

#include "kobu/PlayerState.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace kobu::ui;

struct TextCase
{
    const char* name;
    std::function<juce::String (float)> text;
    float value;
    const char* expected;
};

TEST (ChannelTextsTest, ValueTexts)
{
    const auto filter = [] (float p) { return filterText (p, false); };
    const TextCase cases[] = {
        { "pan", panText, 0.5f, "C" },
        { "pan", panText, 0.0f, "L 100" },
        { "pan", panText, 1.0f, "R 100" },
        { "pan", panText, 0.6f, "R 20" },
        { "pan", panText, 0.4975f, "C" }, // -0.5 rounds to even
        { "pitch", pitchText, 0.0f, "+0.00st" },
        { "pitch", pitchText, 1.5f, "+1.50st" },
        { "pitch", pitchText, -12.35f, "-12.35st" },
        { "input gain", inputGainText, 0.5f, "0.0dB" },
        { "input gain", inputGainText, -1.0f, "-24.0dB" },
        { "input gain", inputGainText, 0.0f, "-24.0dB" },
        { "input gain", inputGainText, 0.625f, "+6.0dB" },
        { "input gain", inputGainText, 0.5005f, "0.0dB" },
        { "eq gain", eqGainText, 0.0f, "KILL" },
        { "eq gain", eqGainText, 0.0002f, "KILL" },
        { "eq gain", eqGainText, 0.5f, "0.0" },
        { "eq gain", eqGainText, 1.0f, "+6.0" },
        { "eq gain", eqGainText, 0.25f, "-20.0" },
        { "filter", filter, 0.0f, "LP 80" },
        { "filter", filter, 0.5f, "OFF" },
        { "filter", filter, 0.503f, "OFF" },
        { "filter", filter, 1.0f, "HP 8.0k" },
        { "percent", percentText, 0.35f, "35%" },
        { "percent", percentText, 0.0f, "0%" },
        { "level", levelText, 0.0f, "-inf" },
        { "level", levelText, 0.0001f, "-inf" },
        { "level", levelText, 0.5f, "-6.0dB" },
        { "level", levelText, 1.0f, "0.0dB" },
        { "level", levelText, 1.5f, "+3.5dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value), c.expected) << c.name << " at " << c.value;
}

TEST (ChannelTextsTest, FilterTextOfALowPassInKilohertz)
{
    // 20000 x 0.004^|a| = 1234 Hz.
    const float a = -std::log (1234.0f / 20000.0f) / std::log (1.0f / 0.004f);
    EXPECT_EQ (filterText ((1.0f - a) / 2.0f, false), "LP 1.2k");
}

TEST (ChannelTextsTest, SynthCutoffWords)
{
    const int cutoff = kobu::synth::findParam ("flt.cutoff");
    ASSERT_EQ (cutoff, 31);
    EXPECT_EQ (kobu::synth::valueText (cutoff, 999.6f), "1000");
    EXPECT_EQ (kobu::synth::valueText (cutoff, 1000.0f), "1.0k");
    EXPECT_EQ (kobu::synth::valueText (cutoff, 440.0f), "440");
    EXPECT_EQ (filterText (1.0f, true), "20.0k");
    EXPECT_EQ (filterText (0.0f, true), "20");
}

struct EqCase
{
    float db;
    float position;
};

TEST (ChannelTextsTest, EqPositionIsTheInverseOfTheFaderLaw)
{
    auto player = std::make_unique<kobu::PlayerState>();
    const EqCase cases[] = { { -40.0f, 0.0f }, { -80.0f, 0.0f }, { 6.0f, 1.0f }, { 12.0f, 1.0f }, { 0.0f, 0.5f },
        { -20.0f, 0.25f }, { 3.0f, 0.75f } };
    for (const auto& c : cases)
        for (int band = 0; band < 3; ++band)
        {
            auto& gain = band == 0 ? player->eqHighGainDb : (band == 1 ? player->eqMidGainDb : player->eqLowGainDb);
            gain.value.store (c.db);
            EXPECT_FLOAT_EQ (eqPosition (*player, band), c.position) << c.db << " dB, band " << band;
            gain.value.store (0.0f);
            EXPECT_FLOAT_EQ (eqPosition (*player, band), 0.5f) << "other bands are not read";
        }
}

TEST (ChannelTextsTest, FilterPositionRoundTripsOnALoopPlayerWithoutTouchingResonance)
{
    auto player = std::make_unique<kobu::PlayerState>();
    player->eqHpRes.value.store (0.4f);
    player->eqLpRes.value.store (0.7f);
    for (const float x : { 0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 1.0f })
    {
        setFilterFromPosition (*player, x);
        EXPECT_NEAR (filterPosition (*player), x, 1e-4f) << x;
        EXPECT_FLOAT_EQ (player->eqHpRes.value.load(), 0.4f);
        EXPECT_FLOAT_EQ (player->eqLpRes.value.load(), 0.7f);
    }
    setFilterFromPosition (*player, 0.2f);
    EXPECT_FLOAT_EQ (player->eqHpFreq.value.load(), 20.0f) << "the other filter opens";
    setFilterFromPosition (*player, 0.8f);
    EXPECT_FLOAT_EQ (player->eqLpFreq.value.load(), 20000.0f);
}

TEST (ChannelTextsTest, ALowPassBelowOpenReadsLeftOfCentreWhateverTheHighPass)
{
    auto player = std::make_unique<kobu::PlayerState>();
    for (const float hp : { 20.0f, 500.0f, 8000.0f })
    {
        player->eqHpFreq.value.store (hp);
        player->eqLpFreq.value.store (19999.0f);
        EXPECT_LT (filterPosition (*player), 0.5f) << hp;
        player->eqLpFreq.value.store (20000.0f);
        EXPECT_EQ (filterPosition (*player) > 0.5f, hp > 20.0f) << hp;
    }
}

TEST (ChannelTextsTest, ASynthPlayerMovesItsSynthCutoffAndLeavesTheCutoffs)
{
    auto player = std::make_unique<kobu::PlayerState>();
    player->mode.store (kobu::ModeSynth);
    for (const float x : { 0.0f, 0.25f, 0.6f, 1.0f })
    {
        setFilterFromPosition (*player, x);
        EXPECT_NEAR (kobu::synth::paramValue (player->synth, 31), kobu::synth::paramFromNorm (31, x), 1e-2f) << x;
        EXPECT_NEAR (filterPosition (*player), x, 1e-4f) << x;
        EXPECT_FLOAT_EQ (player->eqHpFreq.value.load(), 20.0f);
        EXPECT_FLOAT_EQ (player->eqLpFreq.value.load(), 20000.0f);
    }
}
} // namespace
