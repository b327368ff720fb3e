// Every built-in synth sound, at the common rates and block sizes, played
// through the whole engine: the output stays finite and bounded and the
// sound is heard.
#include "kobu/Engine.h"
#include "kobu/Transport.h"
#include "kobu/synth/PlayerPreset.h"
#include "kobu/synth/PresetText.h"
#include "kobu/synth/Wavetables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST (EveryPreset, PlaysFiniteBoundedAndAudibleAtEveryRate)
{
    struct Setup { double rate; int block; };
    for (const auto setup : { Setup { 44100, 64 }, Setup { 48000, 512 }, Setup { 96000, 1024 } })
        for (const auto& factory : kobu::synth::factoryPresets())
        {
            SCOPED_TRACE (std::string (factory.name) + " at " + std::to_string ((int) setup.rate));
            bool ok = false;
            const auto preset = kobu::synth::readPresetText (factory.text, &ok);
            ASSERT_TRUE (ok);

            kobu::Transport transport;
            kobu::Engine engine;
            transport.prepare (setup.rate);
            engine.prepare (setup.rate, setup.block);
            auto& ps = engine.strip (0);
            ps.mode = kobu::ModeSynth;
            kobu::synth::applyPreset (ps, preset, true, true);

            std::vector<float> l ((size_t) setup.block), r ((size_t) setup.block);
            float peak = 0.0f;
            const int blocks = (int) (setup.rate * 1.5) / setup.block;
            for (int b = 0; b < blocks; ++b)
            {
                if (b % 40 == 0)
                {
                    kobu::StripCommand c;
                    c.kind = (b / 40) % 2 == 0 ? kobu::StripCommand::NoteOn : kobu::StripCommand::NoteOff;
                    c.pitch = (float) ((b / 80) % 3) * 5.0f - 12.0f;
                    c.velocity = 1.0f;
                    ps.commands.tryPush (c);
                }
                engine.render (transport, l.data(), r.data(), setup.block, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
                for (int i = 0; i < setup.block; ++i)
                {
                    ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << "block " << b;
                    peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
                }
            }
            EXPECT_LE (peak, 1.0f);
            EXPECT_GT (peak, 1e-3f) << "the sound is heard";
        }
}

// The live engine prepares without waiting for the synth's banks; once they
// are built its synth strips play them, whether they were ready at prepare
// or came later to the audio thread.
TEST (EveryPreset, AnEngineThatTakesTheBanksWhenBuiltPlaysOnceTheyAre)
{
    bool ok = false;
    const auto preset = kobu::synth::readPresetText (kobu::synth::factoryPresets().front().text, &ok);
    ASSERT_TRUE (ok);
    kobu::Transport transport;
    kobu::Engine engine;
    engine.takeWavetablesWhenBuilt();
    transport.prepare (48000.0);
    engine.prepare (48000.0, 512);
    auto& ps = engine.strip (0);
    ps.mode = kobu::ModeSynth;
    kobu::synth::applyPreset (ps, preset, true, true);
    kobu::synth::wavetableBanks(); // waits here, never in the engine
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::NoteOn;
    c.velocity = 1.0f;
    ps.commands.tryPush (c);
    std::vector<float> l (512), r (512);
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        engine.render (transport, l.data(), r.data(), 512, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (float s : l)
            peak = std::max (peak, std::abs (s));
    }
    EXPECT_GT (peak, 1e-3f);
}
} // namespace
