/*
 * Checks the arpeggiator settings and the written part against values worked out by hand. planOf
 * and melodyOf build the smallest inputs, and each table of cases compares AiProducer with a
 * direct call into harmony using the arguments it is expected to choose. heard turns a part into
 * text, so two parts are compared by seat and steps. Each of the two tables is followed by
 * inequality checks, which prove that a wrong genre or centre would change the result.
 */
#include "producer/AiProducer.h"

#include "kobu/harmony/GenreWords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using kobu::ui::AiProducer;
namespace harmony = kobu::harmony;

namespace
{
AiProducer::Sheet planOf (std::optional<std::string> genre, std::optional<std::string> root = std::nullopt)
{
    AiProducer::Sheet plan;
    plan.request.genre = std::move (genre);
    plan.request.root = std::move (root);
    return plan;
}

std::vector<kobu::Note> melodyOf (const std::vector<int>& pitches)
{
    std::vector<kobu::Note> out;
    // Each note starts where the one before it ends, in the order given, so the list need not be
    // sorted by pitch: { 4, 0, 2 } still has the median 2.
    for (size_t i = 0; i < pitches.size(); ++i)
        out.push_back ({ 0.25 * (double) i, 0.25, pitches[i], 0.8f });
    return out;
}

// A part as the strip would hear it: its seat and its steps.
std::string heard (const harmony::DegreePart& part)
{
    // A part without an anchor prints -99, so a missing seat shows as a difference from a seated
    // part instead of being skipped.
    return std::to_string (part.anchor.value_or (-99)) + " " + harmony::degreeGridText (part);
}

TEST (ArpSettingsFor, SeedIsTheBuildSeedTimes256PlusTheSlotWithoutOverflow)
{
    const auto plan = planOf ("house");
    struct Case
    {
        uint32_t buildSeed;
        int slot;
        uint64_t seed;
    };
    // The third case needs the 64-bit product: 4294967295 * 256 + 3 is 1099511627523, while 32-bit
    // arithmetic would wrap to 4294967043. The last one shows that a build seed of 0 leaves the
    // slot alone.
    for (const auto& c : std::vector<Case> {
             { 2, 7, 519 },
             { 5, 3, 1283 },
             { 4294967295u, 3, 1099511627523ull },
             { 0, 9, 9 },
         })
        EXPECT_EQ (AiProducer::arpSettingsFor (plan, c.slot, false, c.buildSeed).seed, c.seed)
            << c.buildSeed << " on slot " << c.slot;

    // Neighbouring slots land on neighbouring seeds, here 1283 and 1284.
    EXPECT_NE (AiProducer::arpSettingsFor (plan, 3, false, 5).seed, AiProducer::arpSettingsFor (plan, 4, false, 5).seed)
        << "two ARP strips of one build differ";
}

TEST (ArpSettingsFor, TheGenreAndWhatTheStripPlaysPickThePreset)
{
    using kobu::library::genreIndex;
    struct Case
    {
        const char* what;
        std::optional<std::string> genre;
        int slot;
        int32_t engine;
        int instrument;
        bool guitar;
        // The two arguments arpSettingsFor is expected to pass to arpSettingsForGenre, with -1 for
        // a genre it cannot place or a slot it cannot look up.
        int genreAsked, kindAsked;
    };
    // Each case is chosen so that the wrong genre or kind would give other
    // settings: house lets a plain strip play a synth arp, rock a broken chord.
    const std::vector<Case> cases = {
        { "a synth strip, even flagged as a guitar", "rock", 2, kobu::ui::SynthEngine, 5, true, genreIndex ("rock"), -3 },
        { "a guitar on a sample strip", "house", 2, kobu::ui::SampleEngine, 5, true, genreIndex ("house"), -2 },
        { "keys/piano on a sample strip", "house", 4, kobu::ui::SampleEngine, 12, false, genreIndex ("house"), 12 },
        { "leads on a sample strip", "rock", 4, kobu::ui::SampleEngine, 14, false, genreIndex ("rock"), 14 },
        { "another instrument lets the genre decide", "rock", 0, kobu::ui::SampleEngine, 5, false, genreIndex ("rock"), 5 },
        { "a slot outside the strips", "rock", 9, kobu::ui::SynthEngine, 14, true, genreIndex ("rock"), -1 },
        { "a genre word in another case", "House", 1, kobu::ui::SampleEngine, 5, false, -1, 5 },
        { "no genre", std::nullopt, 1, kobu::ui::SampleEngine, 5, false, -1, 5 },
    };
    for (const auto& c : cases)
    {
        auto plan = planOf (c.genre);
        // Slot 9 has no entry in the arrays, so its engine and instrument are not stored; its case
        // expects the kind -1 although it is also flagged as a guitar.
        if (c.slot >= 0 && c.slot < AiProducer::kStrips)
        {
            plan.engines[(size_t) c.slot] = c.engine;
            plan.slots[(size_t) c.slot].instrument = c.instrument;
        }
        auto expected = harmony::arpSettingsForGenre (c.genreAsked, c.kindAsked);
        // The seed takes part in the comparison, so it is worked out here as well: slot 9 gives 7
        // * 256 + 9 = 1801.
        expected.seed = 7ull * 256 + ((unsigned) c.slot & 255u);
        EXPECT_EQ (AiProducer::arpSettingsFor (plan, c.slot, c.guitar, 7), expected) << c.what;
    }

    // The cases above would not tell a lost genre from the default preset.
    auto house = planOf ("house");
    // Both plans get the same instrument, slot and build seed, which leaves the spelling of the
    // genre as the only difference.
    house.slots[1].instrument = 5;
    auto capital = planOf ("House");
    capital.slots[1].instrument = 5;
    EXPECT_FALSE (AiProducer::arpSettingsFor (house, 1, false, 0) == AiProducer::arpSettingsFor (capital, 1, false, 0));
}

TEST (WriteArp, SeatedAgainstTheMainMelodyOverTheFoldedRoot)
{
    auto broken = harmony::arpSettingsForGenre (kobu::library::genreIndex ("rock"), -2);
    broken.seed = 11;
    const auto synth = harmony::synthArpSettings (kobu::library::genreIndex ("house"));
    const auto main = melodyOf ({ 60, 62, 64, 67 });
    // Unsorted on purpose of the median: it is 2, so A gives 2 + 3 = 5, F# gives 2 - 6 = -4 and G
    // gives 2 + 5 = 7.
    const auto low = melodyOf ({ 4, 0, 2 });
    const std::vector<kobu::Note> none;

    struct Case
    {
        const char* what;
        harmony::ArpSettings settings;
        std::optional<std::string> root;
        const std::vector<kobu::Note>* melody;
        std::optional<int32_t> centre;
    };
    const std::vector<Case> cases = {
        { "no main melody", synth, "A", nullptr, std::nullopt },
        { "a main melody without notes", synth, "A", &none, std::nullopt },
        { "the lower median 62 in A (root 9 folds to -3)", synth, "A", &main, 65 },
        { "a low melody in A", broken, "A", &low, 5 },
        { "a low melody in F# (6 stays)", broken, "F#", &low, -4 },
        { "a low melody in G (7 folds to -5)", broken, "G", &low, 7 },
        { "no root counts 0", broken, std::nullopt, &low, 2 },
        { "a root that does not read counts 0", broken, "H", &low, 2 },
    };
    // The expected side hands the centre from the table straight to harmony::arp, so only the
    // choice of the centre is under test, not the arpeggiator.
    for (const auto& c : cases)
        EXPECT_EQ (heard (AiProducer::writeArp (c.settings, planOf ("rock", c.root), c.melody)),
                   heard (harmony::arp (c.settings, c.centre)))
            << c.what;

    // The seat moves with the centre, so the cases above tell a folded root
    // from an unfolded one.
    EXPECT_NE (heard (harmony::arp (broken, 5)), heard (harmony::arp (broken, 2 - 9)));
    // The same proof for the synth settings: a centre of 65 must sound unlike no centre, or the
    // first three cases could not tell them apart.
    EXPECT_NE (heard (harmony::arp (synth, 65)), heard (harmony::arp (synth, std::nullopt)));
}
} // namespace
