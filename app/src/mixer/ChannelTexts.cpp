#include "ChannelTexts.h"

#include "common/SharedRoutines.h"
#include "create/SynthWords.h"

#include "kobu/PlayerState.h"
#include "kobu/synth/Params.h"
#include "kobu/synth/Patch.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
/** The synth's filter cutoff, which a SYNTH player's FILTER knob moves. */
constexpr int kSynthCutoff = 31;
constexpr float kOpenHp = 20.0f;
constexpr float kOpenLp = 20000.0f;

/** Ties to even, as the current rounding mode gives. */
int rounded (float v) { return (int) std::nearbyint (v); }

juce::String hertzText (float f)
{
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + "k";
    return juce::String (rounded (f));
}
} // namespace

juce::String panText (float pos)
{
    const int n = rounded ((pos - 0.5f) * 200.0f);
    if (n == 0)
        return "C";
    return n < 0 ? "L " + juce::String (-n) : "R " + juce::String (n);
}

juce::String pitchText (float semitones)
{
    auto text = juce::String (semitones, 2);
    if (! text.startsWithChar ('-'))
        text = "+" + text;
    return text + "st";
}

juce::String inputGainText (float pos)
{
    const float db = (juce::jlimit (0.0f, 1.0f, pos) - 0.5f) * 48.0f;
    if (db >= 0.05f)
        return "+" + juce::String (db, 1) + "dB";
    if (db <= -0.05f)
        return juce::String (db, 1) + "dB";
    return "0.0dB";
}

juce::String eqGainText (float pos)
{
    const float db = faderDb (pos);
    if (db <= -39.95f)
        return "KILL";
    return (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

float eqPosition (const PlayerState& player, int band)
{
    const auto& gain = band == 0 ? player.eqHighGainDb : (band == 1 ? player.eqMidGainDb : player.eqLowGainDb);
    const float g = gain.value.load();
    if (g < 0.0f)
        return juce::jlimit (0.0f, 0.5f, 0.5f - (g / -40.0f) * 0.5f);
    if (g > 0.0f)
        return juce::jlimit (0.5f, 1.0f, 0.5f + (g / 6.0f) * 0.5f);
    return 0.5f;
}

juce::String filterText (float pos, bool synth)
{
    if (synth)
        return kobu::synth::valueText (kSynthCutoff, kobu::synth::paramFromNorm (kSynthCutoff, pos));
    const float a = 2.0f * pos - 1.0f;
    if (std::abs (a) < 0.01f)
        return "OFF";
    const auto f = knobFilter (a, 0.0f);
    return a < 0.0f ? "LP " + hertzText (f.lpFreq) : "HP " + hertzText (f.hpFreq);
}

void setFilterFromPosition (PlayerState& player, float pos)
{
    if (player.mode.load() == ModeSynth)
    {
        kobu::synth::setParamFromUi (player.synth, kSynthCutoff, kobu::synth::paramFromNorm (kSynthCutoff, pos));
        return;
    }
    const auto f = knobFilter (2.0f * pos - 1.0f, 0.0f);
    player.eqHpFreq.value.store (f.hpFreq);
    player.eqLpFreq.value.store (f.lpFreq);
}

float filterPosition (const PlayerState& player)
{
    if (player.mode.load() == ModeSynth)
        return kobu::synth::paramToNorm (kSynthCutoff, kobu::synth::paramValue (player.synth, kSynthCutoff));
    const float lp = player.eqLpFreq.value.load(), hp = player.eqHpFreq.value.load();
    if (lp < kOpenLp)
        return 0.5f - 0.5f * kobu::logPosition (kOpenLp, 80.0f, lp);
    if (hp > kOpenHp)
        return 0.5f + 0.5f * kobu::logPosition (kOpenHp, 8000.0f, hp);
    return 0.5f;
}

juce::String percentText (float pos) { return juce::String (rounded (pos * 100.0f)) + "%"; }

juce::String levelText (float linear)
{
    if (linear <= 0.0001f)
        return "-inf";
    const float db = 20.0f * std::log10 (linear);
    return (db > 0.05f ? "+" : "") + juce::String (db, 1) + "dB";
}
} // namespace kobu::ui
