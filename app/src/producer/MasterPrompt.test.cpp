#include "ProducerBand.h"
#include "kobu/library/SampleTags.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

using kobu::library::UserVocab;
using kobu::ui::AiProducer;

namespace
{
const std::string kInstruments
    = "kick,toms,snare,claps,percussion,hihat,shakers,cymbals,top_loops,drum_loops,808,"
      "bass,keys_piano,chords,leads,vocals,ambient,fx";

std::string prompt (const UserVocab& vocab) { return AiProducer::masterSystemPrompt (vocab).toStdString (); }

UserVocab::Concept deep (std::optional<int> lo, std::optional<int> hi)
{
    UserVocab::Concept c;
    c.name = "deep";
    c.genre = "house";
    c.style = { "dark", "warm" };
    c.bpmLo = lo;
    c.bpmHi = hi;
    return c;
}
} // namespace

TEST (MasterPrompt, EmptyVocabularyFillsEveryPlaceholder)
{
    const auto text = prompt ({});
    EXPECT_NE (text.find ("THE INSTRUMENTS: [" + kInstruments + "]\n\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("THE SCALES: [minor,major,dorian,phrygian,mixolydian]"), std::string::npos);
    EXPECT_NE (text.find ("THE GENRES: [house,techno,trance,drum-and-bass,"), std::string::npos);
    EXPECT_NE (text.find ("THE STYLE WORDS: [dark,bright,warm,cold,"), std::string::npos);
    EXPECT_NE (text.find ("\"CHORDS\", \"BASS\", \"MAIN MELODY\""), std::string::npos);
    for (const auto* key : { "{instruments}", "{own_instruments}", "{genres}", "{styles}", "{own_words}",
             "{scales}", "{max_slot_style}", "{max_kit_name}", "{band_roles}" })
        EXPECT_EQ (text.find (key), std::string::npos) << key;
    EXPECT_FALSE (std::isspace ((unsigned char)text.front ()));
    EXPECT_EQ (kobu::band::rolesForPrompt (),
        "\"CHORDS\", \"BASS\", \"MAIN MELODY\", \"ARP\", \"DRUM KIT\", \"TOP LOOP\", "
        "\"AMBIENT\", \"DRUM LOOP\", \"PERC\", \"FX\"");
    EXPECT_EQ (kobu::library::promptFamilyName (12), "keys_piano");
    EXPECT_EQ (kobu::library::promptFamilyName (18), "");
    EXPECT_EQ (kobu::library::instrumentWord (12), "keys/piano");
}

TEST (MasterPrompt, OwnInstrumentsAndWords)
{
    UserVocab vocab;
    vocab.instruments = { { "rhodes", 12, {} }, { "stabs", 13, {} }, { "lo-fi-keys", 14, {} } };
    const auto text = prompt (vocab);
    EXPECT_NE (
        text.find ("THE INSTRUMENTS: [" + kInstruments + ",rhodes,stabs,lo-fi-keys]\n"), std::string::npos);
    const auto line = AiProducer::ownInstrumentsLine (vocab).toStdString ();
    EXPECT_EQ (line,
        "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name:"
        " rhodes = a kind of keys_piano (mono); stabs = a kind of chords (poly);"
        " lo-fi-keys = a kind of leads;");
    EXPECT_NE (text.find (line + "\n"), std::string::npos);

    const std::vector<std::tuple<std::optional<int>, std::optional<int>, std::string>> ranges = {
        { 120, 126, " deep = house + dark + warm, 120-126 bpm;" },
        { 120, std::nullopt, " deep = house + dark + warm, from 120 bpm;" },
        { std::nullopt, 126, " deep = house + dark + warm, up to 126 bpm;" },
    };
    for (const auto& [lo, hi, told] : ranges)
    {
        UserVocab words;
        words.concepts = { deep (lo, hi) };
        const auto own = AiProducer::ownWordsLine (words).toStdString ();
        EXPECT_EQ (own.substr (own.size () - told.size ()), told);
        EXPECT_NE (prompt (words).find (own), std::string::npos);
    }

    // A concept named after a later placeholder takes that later value.
    UserVocab odd;
    auto named = deep (std::nullopt, std::nullopt);
    named.name = "{scales}";
    odd.concepts = { named };
    EXPECT_NE (prompt (odd).find (" minor,major,dorian,phrygian,mixolydian = house + dark + warm;"),
        std::string::npos);
}
