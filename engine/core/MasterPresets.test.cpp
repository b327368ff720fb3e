/*
 * Checks that applying a preset writes the tabled values, that the same state is then recognised,
 * and that small or large edits keep or lose that recognition. Each test works on fresh
 * MasterState objects, so no case depends on another. Values copied straight from the tables are
 * compared exactly, while converted knob positions get a small tolerance. The last test covers
 * indices that must change nothing.
 */
#include "kobu/MasterPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using kobu::MasterState;

TEST (MasterPresets, DelayPresetsWriteTheirValuesAndAreRecognised)
{
    // The expected values are written out here rather than read from the tables, so an accidental
    // table edit fails the test.
    struct Case { int index; bool sync; int feel; float knob; bool pingPong; float feedback, lpHz; };
    // The knob column holds the converted time: 110 ms on the logarithmic scale up to 4000 ms,
    // then steps 3 and 2 divided by 6.
    const Case cases[] = {
        { 0, false, 0, std::log (110.0f) / std::log (4000.0f), false, 0.12f, 6000.0f },
        { 1, true, 0, 0.5f, true, 0.38f, 8000.0f },
        { 2, true, 2, 1.0f / 3.0f, false, 0.72f, 2200.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kobu::kDelayPresets[(size_t) c.index].name);
        MasterState m;
        // Matches none of the expected feels, so the check below proves that the feel was written,
        // including the 0 of the free-time preset.
        m.delayFeel = 1;
        kobu::applyDelayPreset (m, c.index);
        EXPECT_EQ ((bool) m.delaySync, c.sync);
        EXPECT_EQ ((int) m.delayFeel, c.feel);
        EXPECT_NEAR (m.delayTimeNorm.value.load(), c.knob, 1e-5f);
        EXPECT_EQ ((bool) m.delayPingPong, c.pingPong);
        EXPECT_EQ (m.delayFeedback.value.load(), c.feedback);
        EXPECT_EQ (m.delayColour.lpHz.value.load(), c.lpHz);
        EXPECT_EQ (m.delayFeedback.follower, 0.35f) << "only the written values change; the bus glides";
        EXPECT_EQ (kobu::delayPresetIndex (m), c.index);
    }
    EXPECT_STREQ (kobu::kDelayPresets[0].name, "SLAP");
    EXPECT_STREQ (kobu::kDelayPresets[1].name, "ECHO");
    EXPECT_STREQ (kobu::kDelayPresets[2].name, "DUB");
    EXPECT_NEAR (std::log (110.0f) / std::log (4000.0f), 0.5667f, 1e-4f);
}

TEST (MasterPresets, DelayRecognitionToleranceAndSteps)
{
    MasterState m;
    kobu::applyDelayPreset (m, 1);
    // Off by 0.0005, inside the smallest tolerance of 0.001; the 0.385 further down is off by
    // 0.005.
    m.delayFeedback.value = 0.3805f;
    EXPECT_EQ (kobu::delayPresetIndex (m), 1) << "within 0.1 %";
    m.delayFeedback.value = 0.385f;
    EXPECT_EQ (kobu::delayPresetIndex (m), -1);
    m.delayFeedback.value = 0.38f;
    m.delayTimeNorm.value = 0.55f; // still rounds to 1/4
    EXPECT_EQ (kobu::delayPresetIndex (m), 1);
    // 0.6 * 6 is 3.6, which rounds to step 4 instead of 3.
    m.delayTimeNorm.value = 0.6f; // 1/2
    EXPECT_EQ (kobu::delayPresetIndex (m), -1);
    // Puts the time back on its step so that the feel is the only difference left.
    m.delayTimeNorm.value = 0.5f;
    m.delayFeel = 1;
    EXPECT_EQ (kobu::delayPresetIndex (m), -1) << "the feel must be equal";
    EXPECT_EQ (kobu::delayPresetIndex (MasterState {}), -1) << "the defaults are no preset";
}

TEST (MasterPresets, ReverbPresetsWriteTheirValuesAndAreRecognised)
{
    struct Case { int index; float decay, damp; };
    // A negative number means that the conversion is not checked for that preset. For the last
    // one, 7 s gives ln(35) / ln(40) = 0.9638.
    const Case cases[] = { { 0, 0.2742f, 0.4000f }, { 1, -1.0f, -1.0f }, { 2, 0.9638f, -1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kobu::kReverbPresets[(size_t) c.index].name);
        MasterState m;
        kobu::applyReverbPreset (m, c.index);
        if (c.decay >= 0.0f)
        {
            EXPECT_NEAR (m.reverbDecay.value.load(), c.decay, 1e-4f);
        }
        if (c.damp >= 0.0f)
        {
            EXPECT_NEAR (m.reverbDamp.value.load(), c.damp, 1e-4f);
        }
        EXPECT_EQ (m.reverbSize.value.load(), kobu::kReverbPresets[(size_t) c.index].size);
        EXPECT_EQ (kobu::reverbPresetIndex (m), c.index);
        // A single control moved by 0.01, ten times the tolerance at this size, must be enough to
        // lose the preset.
        m.reverbWidth.value = m.reverbWidth.value.load() - 0.01f;
        EXPECT_EQ (kobu::reverbPresetIndex (m), -1);
    }
    EXPECT_STREQ (kobu::kReverbPresets[0].name, "SHORT");
    EXPECT_STREQ (kobu::kReverbPresets[1].name, "MEDIUM");
    EXPECT_STREQ (kobu::kReverbPresets[2].name, "HUGE");
}

TEST (MasterPresets, IndicesOutsideTheTablesChangeNothing)
{
    // With three rows in each table, 3 is the first index past the end.
    for (int index : { 3, -1, 1000 })
    {
        SCOPED_TRACE (index);
        MasterState m;
        // These three are set to values that no preset holds in that control or that differ from
        // the defaults, so a stray write would show; the other expectations are the defaults of a
        // fresh state.
        m.delayFeel = 2;
        m.delayDrive.value = 0.77f;
        m.reverbSize.value = 0.11f;
        kobu::applyDelayPreset (m, index);
        kobu::applyReverbPreset (m, index);
        EXPECT_EQ ((int) m.delayFeel, 2);
        EXPECT_TRUE ((bool) m.delaySync);
        EXPECT_EQ (m.delayDrive.value.load(), 0.77f);
        EXPECT_EQ (m.delayTimeNorm.value.load(), 0.5f);
        EXPECT_EQ (m.reverbSize.value.load(), 0.11f);
        EXPECT_EQ (m.reverbDecay.value.load(), 0.4f);
        EXPECT_EQ (m.reverbColour.hpHz.value.load(), 20.0f);
    }
}
} // namespace
