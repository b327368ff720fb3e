// The reply shapes the writer document teaches, read by the readers that
// read the real replies: each example must come back as parts with notes.

#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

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

/** A bass on 1 (the bass writer's) over a two-chord progression, and on 4
    the drums writer's strip: a KIT with kick, snare and closed hat lit, or
    a snare one-shot. A song of verse, build-up and chorus. */
AiProducer::Sheet planWith (bool kitOn4)
{
    AiProducer::Sheet plan;
    plan.request.root = "C";
    plan.request.scale = "minor";
    plan.progression = { { 0, "m7", 4, -1 }, { 5, "m7", 4, -1 } };
    plan.slots[1].instrument = 11;
    plan.slots[4].instrument = kitOn4 ? 0 : 2;
    plan.writers[1] = 1;
    plan.writers[4] = 0;
    plan.roles[1] = 2;
    plan.roles[4] = kitOn4 ? 5 : 9;
    if (kitOn4)
    {
        plan.engines[4] = kobu::ui::KitEngine;
        plan.kits[4].padMask = 0b1011;
    }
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
} // namespace

TEST (ReplyShapes, TheDocumentsExamplesReadAsParts)
{
    const auto writer = shapeAfter ("SEQUENCE OR GROOVE.");
    ASSERT_TRUE (writer.isNotEmpty ());
    const auto kit = planWith (true);
    const auto section = AiProducer::parseSectionReply (0, writer, kit, nullptr);
    EXPECT_TRUE (section.error.isEmpty ()) << section.error;
    EXPECT_FALSE (section.parts[4].notes.empty ()) << writer;

    const auto arranger = shapeAfter ("THE THIRD CALL");
    ASSERT_TRUE (arranger.isNotEmpty ());
    const auto song = AiProducer::parseSongReply (0, arranger, kit);
    EXPECT_TRUE (song.error.isEmpty ()) << song.error;
    ASSERT_EQ (song.parts.size (), 3u);
    EXPECT_FALSE (song.parts[0].parts[4].notes.empty ()) << arranger;
    EXPECT_FALSE (song.variants[0].parts[4].notes.empty ()) << arranger;

    // The fills and transitions examples write a drum lane on 4 and degrees on 1.
    const auto oneShot = planWith (false);
    std::array<bool, AiProducer::kStrips> band {};
    band[1] = band[4] = true;
    const auto fillsShape = shapeAfter ("THE FOURTH CALL");
    ASSERT_TRUE (fillsShape.isNotEmpty ());
    const auto fills = AiProducer::parseFillsReply (band, fillsShape, oneShot, 3);
    EXPECT_TRUE (fills.error.isEmpty ()) << fills.error;
    ASSERT_EQ (fills.fills.size (), 1u) << fillsShape;
    EXPECT_EQ (fills.fills[0].name, "SNARE ROLL");
    EXPECT_FALSE (fills.fills[0].notes[4].empty ());
    EXPECT_FALSE (fills.fills[0].notes[1].empty ());
    EXPECT_FALSE (fills.degrees[0][1].notes.empty ());

    const auto transShape = shapeAfter ("THE FIFTH CALL");
    ASSERT_TRUE (transShape.isNotEmpty ());
    const auto transitions = AiProducer::parseTransReply (band, transShape, oneShot);
    EXPECT_TRUE (transitions.error.isEmpty ()) << transitions.error;
    ASSERT_EQ (transitions.transitions.size (), 1u) << transShape;
    EXPECT_EQ (transitions.transitions[0].section, 1);
    EXPECT_FALSE (transitions.transitions[0].notes[4].empty ());
    EXPECT_FALSE (transitions.transitions[0].notes[1].empty ());
}
