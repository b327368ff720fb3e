/*
 * Pins down the naming, the summary line and the card comparison by their exact results. The
 * naming tests grow one list of taken names step by step, so their later expectations depend on
 * the earlier additions. The summary test runs a table of small edits to a default player, and the
 * card test changes one field at a time on a copy.
 */
#include "WholePlayer.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::wholeplayer::freeName;
using kobu::ui::wholeplayer::Preset;
using kobu::ui::wholeplayer::summaryLine;

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

TEST (FavoriteNames, TheFirstFreeNameCountsUpFromTwo)
{
    // Names are compared in their cleaned form, so "my pad" collides with "MY PAD" although the
    // spelling differs.
    juce::StringArray taken;
    EXPECT_EQ (freeName ("my pad", taken), "MY PAD");
    taken.add ("MY PAD");
    EXPECT_EQ (freeName ("my pad", taken), "MY PAD 2");
    taken.add ("MY PAD 2");
    EXPECT_EQ (freeName ("my pad", taken), "MY PAD 3");
}

TEST (FavoriteNames, ALongBaseIsCutSoTheNumberAlwaysFits)
{
    const juce::String base ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // These are the first 24 letters of the base, which is what cleaning leaves of it, so the
    // plain name is already gone and the search has to start numbering.
    juce::StringArray taken { "ABCDEFGHIJKLMNOPQRSTUVWX" };
    EXPECT_EQ (freeName (base, taken), "ABCDEFGHIJKLMNOPQRSTU 2");

    // With the names of 2..99 taken the search ends on 100, whose number
    // still fits in 24 characters.
    for (int k = 2; k <= 99; ++k)
        taken.add ("ABCDEFGHIJKLMNOPQRSTU " + juce::String (k));
    // For 100 the suffix takes four characters, so one more letter goes: T is the last one kept,
    // where the two-digit names end in U.
    const auto name = freeName (base, taken);
    ASSERT_TRUE (name.has_value());
    EXPECT_EQ (*name, "ABCDEFGHIJKLMNOPQRST 100");
    EXPECT_FALSE (taken.contains (*name));

    // Past 999 it gives up.
    for (int k = 100; k <= 999; ++k)
        taken.add (kobu::FavoriteStore::cleanName (base.substring (0, 24 - 1 - juce::String (k).length()) + " "
                                                   + juce::String (k)));
    // The loop above built its names with the same 20 letters that freeName keeps for three-digit
    // numbers, so now each candidate up to 999 is taken.
    EXPECT_FALSE (freeName (base, taken).has_value());
}

TEST (FavoriteSummary, LinesSayWhatThePlayerPlaysItsTempoInsertsAndLength)
{
    struct Case
    {
        const char* what;
        std::function<void (kobu::SessionData::Player&)> set;
        juce::String line;
    };
    // Each row starts from a default player and sets only what it needs; the rest of the expected
    // line comes from the defaults.
    const Case cases[] = {
        { "synth in one bar",
          [] (auto& p) {
              p.mode = kobu::ModeSynth;
              p.synth.setName ("PAD");
              p.seqLengthBarsX100 = 100;
          },
          utf8 ("PAD \xc2\xb7 FX 0 \xc2\xb7 1 bar") },
        { "loop at 124.4",
          [] (auto& p) {
              p.samplePath = "/s/Chord Loop.wav";
              // Rounded to the nearest whole number, so 124.4 shows as 124.
              p.sampleBpm = 124.4f;
              // Two slots with a kind other than 0 make "FX 2"; where they sit in the chain does
              // not matter.
              p.fx[0].kind = 2;
              p.fx[3].kind = 5;
          },
          utf8 ("Chord Loop \xc2\xb7 124 BPM \xc2\xb7 FX 2") },
        { "notes to 9 beats",
          [] (auto& p) {
              p.mode = kobu::ModeKit;
              p.notes.push_back ({});
              // Start 8 plus length 1 ends at beat 9, which rounds up to 16 beats, or 4 bars.
              p.notes.back().start = 8.0;
              p.notes.back().length = 1.0;
          },
          utf8 ("NEW KIT \xc2\xb7 FX 0 \xc2\xb7 4 bars") },
        { "long name, odd loop",
          [] (auto& p) {
              // The tempo is left alone here, so the 124 BPM in the expected line is the default
              // one.
              p.samplePath = "/s/ABCDEFGHIJKLMNOPQRSTUVWXYZ1234.wav";
              p.loopLengthBarsX100 = 150;
          },
          utf8 ("ABCDEFGHIJKLMNOPQRSTU\xe2\x80\xa6 \xc2\xb7 124 BPM \xc2\xb7 FX 0 \xc2\xb7 1.50 bars") },
        { "a named kit", [] (auto& p) { p.mode = kobu::ModeKit, p.kit.name = "NEON"; },
          utf8 ("NEON \xc2\xb7 FX 0") },
    };
    for (const auto& c : cases)
    {
        Preset favourite;
        c.set (favourite.player);
        EXPECT_EQ (summaryLine (favourite), c.line) << c.what;
    }
}

TEST (FavoriteCards, EveryFieldCountsAndCrateEntriesCompareFieldByField)
{
    kobu::ui::wholeplayer::Card a;
    a.padCrates[3].push_back ({ "/s/a.wav", 0, false });
    auto b = a;
    EXPECT_TRUE (kobu::ui::wholeplayer::sameCard (a, b));
    b.padCrates[3][0].wild = true;
    EXPECT_FALSE (kobu::ui::wholeplayer::sameCard (a, b));
    // Starting again from a leaves handLoaded as the only difference, so the earlier change to
    // wild cannot hide a missing comparison.
    b = a;
    b.handLoaded = true;
    EXPECT_FALSE (kobu::ui::wholeplayer::sameCard (a, b));
}
} // namespace
