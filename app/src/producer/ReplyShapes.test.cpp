// The reply shapes the writer document teaches, read by the readers that
// read the real replies, over one plan that every shape stands in for: a
// bass on strip 1 and a KIT on strip 4. Each field a shape shows must reach
// what its reader gives, and the kit must play from its lanes. The
// producer's reply object is read by the plan reader: a model copying it
// must answer a progression and a preset its prompt offers.

#include "kobu/harmony/GenreWords.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/Sheets.h"
#include "kobu/synth/PresetText.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <set>

using kobu::ui::AiProducer;

namespace
{
/** The JSON object the document shows after a lead phrase. */
juce::String shapeAfter (const std::string& lead)
{
    const auto body = kobu::library::promptBody (kobu::library::embeddedDoc ("prompts/writer.md"));
    const auto from = body.find (lead);
    const auto reply = body.find ("Reply with ONLY this JSON object:", from == std::string::npos ? 0 : from);
    const auto open = body.find ('{', reply == std::string::npos ? body.size () : reply);
    const auto end = body.find ("\n]}", open == std::string::npos ? body.size () : open);
    if (from == std::string::npos || reply == std::string::npos || open == std::string::npos
        || end == std::string::npos)
        return {};
    return juce::String::fromUTF8 (body.data () + open, (int)(end + 3 - open));
}

/** C minor over two chords; the bass writer's bass on 1, the drums writer's
    KIT on 4 with kick, snare and closed hat lit; a song of verse, build-up
    and chorus, the chorus its anchor. */
AiProducer::Sheet plan ()
{
    AiProducer::Sheet plan;
    plan.request.root = "C";
    plan.request.scale = "minor";
    plan.progression = { { 0, "m7", 4, -1 }, { 5, "m7", 4, -1 } };
    plan.slots[1].instrument = 11;
    plan.slots[4].instrument = 0;
    plan.writers[1] = 1;
    plan.writers[4] = 0;
    plan.roles[1] = 2;
    plan.roles[4] = 5;
    plan.engines[4] = kobu::ui::KitEngine;
    plan.kits[4].padMask = 0b1011;
    for (const auto& [type, name] : { std::pair { 1, "verse" }, { 2, "build-up" }, { 3, "chorus" } })
    {
        kobu::library::SongSection section;
        section.type = type;
        section.name = name;
        section.plays.fill (true);
        plan.song.sections.push_back (section);
    }
    plan.song.anchor = 2;
    plan.song.order = { 0, 1, 2 };
    return plan;
}

std::set<int> padsOf (const std::vector<kobu::Note>& notes)
{
    std::set<int> pads;
    for (const auto& n : notes)
        pads.insert (n.pitch);
    return pads;
}

const std::array<bool, AiProducer::kStrips> kBand = { false, true, false, false, true, false, false, false };
} // namespace

TEST (ReplyShapes, TheWritersShapeGivesEachStripWhatItShows)
{
    const auto shape = shapeAfter ("SEQUENCE OR GROOVE.");
    ASSERT_TRUE (shape.isNotEmpty ());
    const auto sheet = plan ();

    const auto bass = AiProducer::parseSectionReply (1, shape, sheet, nullptr);
    EXPECT_TRUE (bass.error.isEmpty ()) << bass.error;
    const auto& line = bass.parts[1];
    EXPECT_FALSE (line.notes.empty ()) << shape;
    EXPECT_FALSE (line.degrees.notes.empty ()) << "the grid is read as degrees";
    EXPECT_DOUBLE_EQ (line.lengthBeats, 8.0) << "two bars";
    EXPECT_FALSE (line.strum);
    EXPECT_EQ (bass.styles[1], (std::vector<std::string> { "deep", "warm" }));

    const auto drums = AiProducer::parseSectionReply (0, shape, sheet, nullptr);
    EXPECT_TRUE (drums.error.isEmpty ()) << drums.error;
    EXPECT_EQ (padsOf (drums.parts[4].notes), (std::set<int> { 0, 1, 3 })) << "kick, snare and closed hat";
    EXPECT_DOUBLE_EQ (drums.parts[4].lengthBeats, 4.0);
}

TEST (ReplyShapes, TheArrangersShapeGivesEachSectionItsPartAndVariant)
{
    const auto shape = shapeAfter ("THE THIRD CALL");
    ASSERT_TRUE (shape.isNotEmpty ());
    const auto sheet = plan ();

    const auto bass = AiProducer::parseSongReply (1, shape, sheet);
    EXPECT_TRUE (bass.error.isEmpty ()) << bass.error;
    ASSERT_EQ (bass.parts.size (), 3u);
    const auto& verse = bass.parts[0].parts[1];
    const auto& again = bass.variants[0].parts[1];
    EXPECT_FALSE (verse.notes.empty ()) << shape;
    EXPECT_DOUBLE_EQ (verse.lengthBeats, 8.0);
    EXPECT_FALSE (again.notes.empty ());
    EXPECT_NE (again.notes.size (), verse.notes.size ()) << "the variant is its own part";
    // The anchor's element holds only its variant: its part is the one already playing.
    EXPECT_FALSE (bass.parts[2].written[1]);
    EXPECT_TRUE (bass.variants[2].written[1]) << shape;
    EXPECT_DOUBLE_EQ (bass.variants[2].parts[1].lengthBeats, 8.0);

    const auto drums = AiProducer::parseSongReply (0, shape, sheet);
    EXPECT_TRUE (drums.error.isEmpty ()) << drums.error;
    ASSERT_EQ (drums.parts.size (), 3u);
    EXPECT_EQ (padsOf (drums.parts[0].parts[4].notes), (std::set<int> { 0, 3 }));
    EXPECT_GT (drums.variants[0].parts[4].notes.size (), drums.parts[0].parts[4].notes.size ());
    EXPECT_FALSE (drums.parts[2].written[4]);
    EXPECT_TRUE (drums.variants[2].written[4]);
    EXPECT_EQ (padsOf (drums.variants[2].parts[4].notes), (std::set<int> { 0, 3 }));
}

TEST (ReplyShapes, TheFillsShapeNamesItsFillAndPlaysTheKitFromItsLanes)
{
    const auto shape = shapeAfter ("THE FOURTH CALL");
    ASSERT_TRUE (shape.isNotEmpty ());
    const auto fills = AiProducer::parseFillsReply (kBand, shape, plan (), 3);
    EXPECT_TRUE (fills.error.isEmpty ()) << fills.error;
    ASSERT_EQ (fills.fills.size (), 1u) << shape;
    EXPECT_EQ (fills.fills[0].name, "SNARE ROLL");
    EXPECT_EQ (padsOf (fills.fills[0].notes[4]), (std::set<int> { 0, 1 }));
    EXPECT_FALSE (fills.fills[0].notes[1].empty ());
    EXPECT_FALSE (fills.degrees[0][1].notes.empty ());
}

TEST (ReplyShapes, TheTransitionsShapeNamesItsSectionAndItsBarAndPlaysTheKitFromItsLanes)
{
    const auto shape = shapeAfter ("THE FIFTH CALL");
    ASSERT_TRUE (shape.isNotEmpty ());
    const auto transitions = AiProducer::parseTransReply (kBand, shape, plan ());
    EXPECT_TRUE (transitions.error.isEmpty ()) << transitions.error;
    ASSERT_EQ (transitions.transitions.size (), 1u) << shape;
    const auto& bar = transitions.transitions[0];
    EXPECT_EQ (bar.section, 1);
    EXPECT_EQ (bar.name, "LIFT");
    EXPECT_EQ (padsOf (bar.notes[4]), (std::set<int> { 0, 1 }));
    EXPECT_FALSE (bar.notes[1].empty ());
    EXPECT_FALSE (bar.degrees[1].notes.empty ());
}

TEST (ReplyShapes, TheProducersObjectPlansAProgressionAndAPresetItsPromptOffers)
{
    const auto body = kobu::library::promptBody (kobu::library::embeddedDoc ("prompts/producer.md"));
    const auto reply = body.find ("Reply with ONLY this JSON object:\n{");
    ASSERT_NE (reply, std::string::npos);
    const auto open = body.find ('{', reply);
    const auto end = body.find ("\n}\n", open);
    ASSERT_NE (end, std::string::npos);
    const auto object = juce::String::fromUTF8 (body.data () + open, (int)(end + 2 - open));

    // The brief the document's example answers: a deep house track.
    const juce::String brief ("deep house around my favourite Rhodes loop");
    kobu::library::SampleRequest request;
    request.genre = "house";
    const auto plan = AiProducer::parseMasterReply (
        object, request, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, brief, nullptr);
    ASSERT_TRUE (plan.fromModel) << object;
    EXPECT_EQ (plan.genreSheet, "house");

    // THE PROGRESSIONS as the build writes them for that brief, whatever its seed.
    ASSERT_FALSE (plan.progressionId.empty ());
    for (std::uint64_t seed = 0; seed < 16; ++seed)
    {
        kobu::harmony::ProgressionQuery query;
        query.seed = seed;
        query.genre = kobu::library::genreIndex ("house");
        query.moods = AiProducer::briefMoods (brief, request);
        const auto offered = AiProducer::progressionsText (
            kobu::harmony::progressionCandidates (query, std::nullopt), std::nullopt);
        EXPECT_NE (offered.find ("- " + plan.progressionId + ": "), std::string::npos)
            << plan.progressionId << " is not offered with seed " << seed << ":\n"
            << offered;
    }

    // THE SYNTH PRESETS name the ARP's preset, and the strip plays it.
    EXPECT_EQ (plan.engines[3], kobu::ui::SynthEngine);
    ASSERT_FALSE (plan.presets[3].empty ()) << "the reader kept no preset";
    EXPECT_NE (kobu::synth::presetDigest ().find ("\n  " + plan.presets[3] + " ("), std::string::npos)
        << plan.presets[3];
}
