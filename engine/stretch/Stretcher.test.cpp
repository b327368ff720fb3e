/*
 * Checks how stretch requests become stretchers, and how those behave once primed. The factory
 * tests hold makeStretcher and makeStretchFormat to the same choice of engine, block, interval and
 * channel count, because a built stretcher is matched to later requests by its format. The
 * settings tests cover the speed calculation and field-by-field equality. The last two tests run
 * real stretchers: one feeds a mono and a stereo instance in lockstep and compares their output
 * bits, the other looks at the buffered input and latency after priming.
 */
#include "kobu/IStretcher.h"
#include "kobu/ResampleStretcher.h"
#include "kobu/PhaseStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
TEST (StretcherFactory, EngineChoicesNamesAndFormats)
{
    struct Case
    {
        int engine;
        const char* name;
        bool resampler;
        kobu::StretchFormat built; ///< the stretcher's own format
        kobu::StretchFormat wanted; ///< what makeStretchFormat reports for the request
    };
    // Each format lists five values and leaves channels at its default. Engines 2, 3, 7 and -1 all
    // expect engine 0 in the format, while Pitch expects -1 for block and interval because the
    // resampler's format carries neither.
    for (const auto& c :
         { Case { 0, "Spectral", false, { 44100, 0, 2048, 512, -1 }, { 44100, 0, 2048, 512, -1 } },
           Case { 1, "Pitch", true, { 44100, 1, -1, -1, -1 }, { 44100, 1, -1, -1, -1 } },
           Case { 2, "Bungee", false, { 44100, 0, 2048, 512, -1 }, { 44100, 0, 2048, 512, -1 } },
           Case { 3, "RubberBand", false, { 44100, 0, 2048, 512, -1 }, { 44100, 0, 2048, 512, -1 } },
           Case { 7, "?", false, { 44100, 0, 2048, 512, -1 }, { 44100, 0, 2048, 512, -1 } },
           Case { -1, "?", false, { 44100, 0, 2048, 512, -1 }, { 44100, 0, 2048, 512, -1 } } })
    {
        kobu::StretchSettings s;
        s.engine = c.engine;
        s.sigBlock = 2048;
        s.sigInterval = 512;
        EXPECT_STREQ (kobu::stretchEngineName (c.engine), c.name);

        const auto stretcher = kobu::makeStretcher (44100, s);
        ASSERT_NE (stretcher, nullptr);
        // Together the two casts pin the concrete type: a row must match one class and fail the
        // other.
        EXPECT_EQ (dynamic_cast<kobu::ResampleStretcher*> (stretcher.get()) != nullptr, c.resampler)
            << c.engine;
        EXPECT_EQ (dynamic_cast<kobu::SpectralStretcher*> (stretcher.get()) != nullptr, ! c.resampler)
            << c.engine;
        EXPECT_EQ (stretcher->format(), c.built) << c.engine;
        EXPECT_EQ (stretcher->sampleRate(), 44100);
        EXPECT_EQ (kobu::makeStretchFormat (44100, s), c.wanted) << c.engine;
        EXPECT_EQ (stretcher->format(), kobu::makeStretchFormat (44100, s))
            << "a stretcher built for a request can serve it again";
    }
}

// Changes one field at a time from a common base, so a field left out of the format's comparison
// shows up as an unexpected match. Seven rounds cover six fields, as reserved is tried with two
// values.
TEST (StretcherFactory, FormatsDifferInEveryField)
{
    const kobu::StretchFormat base { 48000, 0, 4096, 1024, -1 };
    auto f = base;
    EXPECT_EQ (f, base);
    for (int field = 0; field < 7; ++field)
    {
        // Starting again from base keeps an earlier round's change from hiding a field that is not
        // compared.
        f = base;
        switch (field)
        {
        case 0:
            f.sampleRate = 44100;
            break;
        case 1:
            f.engine = 1;
            break;
        case 2:
            f.block = 2048;
            break;
        case 3:
            f.interval = 512;
            break;
        case 4:
            f.reserved = 0;
            break;
        case 5:
            f.channels = 1;
            break;
        default:
            // As a 64-bit value, -1 has every bit set and this one only the low 32, so a
            // comparison cut down to 32 bits would take them for equal.
            f.reserved = (int64_t) 0xFFFFFFFF;
            break; // the high half differs
        }
        EXPECT_NE (f, base) << field;
    }
}

TEST (StretchSettings, SpeedRatio)
{
    struct Case
    {
        int engine;
        double timeRatio, pitchFactor, speed;
    };
    // A time ratio of 0 or 1e-10 lies under the 1e-9 threshold and is read as 1, so engine 1
    // returns its bare pitch factor, 1.5. Engine 7 is unknown and takes the plain reciprocal, 1 /
    // 0.5 = 2, with its pitch factor of 3 ignored.
    for (const auto& c :
         { Case { 3, 0.0, 1.5, 1.0 }, Case { 1, 0.0, 1.5, 1.5 }, Case { 0, 2.0, 1.5, 0.5 },
           Case { 1, 2.0, 1.5, 0.75 }, Case { 2, 1e-10, 3.0, 1.0 }, Case { 7, 0.5, 3.0, 2.0 } })
    {
        kobu::StretchSettings s;
        s.engine = c.engine;
        s.timeRatio = c.timeRatio;
        s.pitchFactor = c.pitchFactor;
        EXPECT_DOUBLE_EQ (s.speedRatio(), c.speed) << c.engine << " " << c.timeRatio;
    }
}

TEST (StretchSettings, EqualityLooksAtEveryField)
{
    const kobu::StretchSettings a;
    // One entry per field compared by operator==, each setting a value that must differ from the
    // field's default, or the check below fails. A field added to the settings needs an entry here
    // as well as a term in the operator; the list does not grow by itself.
    std::vector<void (*) (kobu::StretchSettings&)> changes = {
        [] (kobu::StretchSettings& s) { s.engine = 0; },
        [] (kobu::StretchSettings& s) { s.timeRatio = 2; },
        [] (kobu::StretchSettings& s) { s.pitchFactor = 2; },
        [] (kobu::StretchSettings& s) { s.rateRatio = 2; },
        [] (kobu::StretchSettings& s) { s.sigBlock = 1; },
        [] (kobu::StretchSettings& s) { s.sigInterval = 1; },
        [] (kobu::StretchSettings& s) { s.sigTonality = 1; },
        [] (kobu::StretchSettings& s) { s.sigFormant = 1; },
        [] (kobu::StretchSettings& s) { s.sigFormantComp = true; },
        [] (kobu::StretchSettings& s) { s.sigFormantBase = 1; },
        [] (kobu::StretchSettings& s) { s.playerIndex = 1; },
        [] (kobu::StretchSettings& s) { s.bungeeHop = 1; },
        [] (kobu::StretchSettings& s) { s.rbEngine = 0; },
        [] (kobu::StretchSettings& s) { s.rbWindow = 0; },
        [] (kobu::StretchSettings& s) { s.rbSmoothing = true; },
        [] (kobu::StretchSettings& s) { s.rbStereoTog = false; },
        [] (kobu::StretchSettings& s) { s.rbTransients = 1; },
        [] (kobu::StretchSettings& s) { s.rbDetector = 1; },
        [] (kobu::StretchSettings& s) { s.rbPhase = 1; },
        [] (kobu::StretchSettings& s) { s.rbPitchQuality = 0; },
        [] (kobu::StretchSettings& s) { s.rbFormantOn = true; },
        [] (kobu::StretchSettings& s) { s.rbFormantScale = 1; },
        [] (kobu::StretchSettings& s) { s.channels = 1; },
    };
    EXPECT_EQ (a, kobu::StretchSettings {});
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // A fresh copy each time, so that b differs from a in a single field.
        auto b = a;
        changes[i](b);
        EXPECT_NE (a, b) << "field " << i;
    }
}

// A mono sample's request builds a spectral stretcher of one channel, a
// format of its own; the resampler ignores the count.
TEST (StretcherFactory, OneChannelIsAFormatOfTheSpectralStretcherAlone)
{
    struct Case
    {
        int engine, channels, formatChannels;
    };
    // The row with 0 channels shows that anything but exactly 1 means two. The row with engine 1
    // asks for one channel and still gets a format of two.
    for (const auto& c : { Case { 3, 1, 1 }, Case { 0, 1, 1 }, Case { 3, 2, 2 }, Case { 1, 1, 2 }, Case { 3, 0, 2 } })
    {
        kobu::StretchSettings s;
        s.engine = c.engine;
        s.channels = c.channels;
        const auto stretcher = kobu::makeStretcher (48000, s);
        EXPECT_EQ (kobu::makeStretchFormat (48000, s).channels, c.formatChannels) << c.engine << " " << c.channels;
        EXPECT_EQ (stretcher->format(), kobu::makeStretchFormat (48000, s)) << c.engine << " " << c.channels;
        // Null for the resampler, so its row is checked through the format alone.
        if (const auto* spectral = dynamic_cast<const kobu::SpectralStretcher*> (stretcher.get()))
        {
            EXPECT_EQ (spectral->channelCount(), c.formatChannels);
        }
    }
}

// Stretched as one channel, a signal whose channels are the same comes out
// of both channels bit for bit as the two-channel stretch gives it: at
// tempo changes, with a pitch shift (chunked input) and with formants moved.
TEST (StretcherChannels, OneChannelGivesTheTwoChannelFramesExactly)
{
    struct Case
    {
        double timeRatio, pitchFactor;
        float formant;
    };
    std::vector<float> x (96000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // A steady 220 Hz tone with a decaying 70 Hz burst that restarts every 12000 samples, a
        // quarter of a second at 48 kHz, so the stretchers meet both sustained sound and sharp
        // onsets.
        const double t = (double) i / 48000.0;
        x[i] = (float) (0.3 * std::sin (2 * M_PI * 220.0 * t) + 0.2 * std::exp (-(double) (i % 12000) / 900.0)
                                                                    * std::sin (2 * M_PI * 70.0 * t));
    }
    for (const auto& c : { Case { 0.8333, 1.0, 0.0f }, Case { 1.25, 1.0, 0.0f }, Case { 0.9, 1.189207, 0.0f },
                           Case { 1.0, 0.8, 3.0f } })
    {
        SCOPED_TRACE (c.timeRatio);
        kobu::StretchSettings s;
        s.timeRatio = c.timeRatio;
        s.pitchFactor = c.pitchFactor;
        s.sigFormant = c.formant;
        s.playerIndex = 3;
        auto stereo = kobu::makeStretcher (48000, s);
        // The channel count is the only setting that differs between the two stretchers.
        s.channels = 1;
        auto mono = kobu::makeStretcher (48000, s);
        std::vector<float> a (4096), b (4096);
        kobu::primeStretcher (*stereo, a.data(), b.data(), 4096);
        kobu::primeStretcher (*mono, a.data(), b.data(), 4096);

        std::vector<float> sl (4096), sr (4096), ml (4096), mr (4096);
        int64_t compared = 0, differing = 0;
        size_t at = 0;
        // The bound on at leaves room for the largest push: n is at most 4096, so the read stays
        // inside x.
        for (int round = 0; round < 400 && at + 4096 < x.size(); ++round)
        {
            // Both fed the same way, as a voice feeds them.
            const int n = std::clamp (stereo->inputWanted(), 1, 4096);
            // n is clamped but the mono side's wish is not, so a wish of 0 or of more than 4096
            // frames fails here too.
            ASSERT_EQ (mono->inputWanted(), n) << round;
            ASSERT_EQ (stereo->pushInput (x.data() + at, x.data() + at, n), n);
            ASSERT_EQ (mono->pushInput (x.data() + at, x.data() + at, n), n);
            at += (size_t) n;
            ASSERT_EQ (mono->outputAvailable(), stereo->outputAvailable()) << round;
            // The count comes from the stereo side and serves both pulls, which the assertion just
            // above makes valid. It is capped at the size of the output buffers.
            const int m = std::min (stereo->outputAvailable(), 4096);
            stereo->pullOutput (sl.data(), sr.data(), m);
            mono->pullOutput (ml.data(), mr.data(), m);
            for (int i = 0; i < m; ++i)
            {
                // Compares bits, not values: == would accept 0.0 against -0.0 and reject a NaN
                // against an identical one. A frame counts once even if both its channels differ.
                differing += std::memcmp (&sl[(size_t) i], &ml[(size_t) i], sizeof (float)) != 0
                                     || std::memcmp (&sr[(size_t) i], &mr[(size_t) i], sizeof (float)) != 0
                                 ? 1
                                 : 0;
                // Counts only frames louder than 1e-3 on the left, while differing takes in the
                // quiet ones as well.
                compared += std::fabs (sl[(size_t) i]) > 1e-3f ? 1 : 0;
            }
        }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (compared, 40000) << "the comparison is of sound, not of silence";
    }
}

TEST (StretcherPriming, SpectralStretcherHoldsItsLatencyInSilence)
{
    auto s = kobu::makeStretcher (48000, kobu::StretchSettings {});
    std::vector<float> l (4096, 1.0f), r (4096, 1.0f);
    kobu::primeStretcher (*s, l.data(), r.data(), 4096);
    // This is the condition that ends primeStretcher's loop normally; leaving early, through a
    // refused push or the round limit, could fall short of it. More than the need is allowed,
    // since the loop only tops up what prime left.
    EXPECT_GE (s->bufferedInput(), s->inputForOutput (s->latency()));
    EXPECT_EQ (s->outputAvailable(), 0);
    // Latency is counted in output frames, so the input side's share is converted through
    // outputForInput before the output side's is added.
    EXPECT_EQ (s->latency(), s->outputForInput (s->inputLatency()) + s->outputLatency());
    EXPECT_GT (s->latency(), 0);
}
} // namespace
