/*
 * Exercises the strip rules through AiProducer::parseMasterReply instead of calling them directly.
 * Build turns a short JSON reply and some optional inputs into a Sheet, and the tests compare its
 * engines, instruments, writers, leads and notes with fixed values. The expected instruments are
 * plain indexes: snare is 2, bass 11 and leads 14. Because the whole reply is parsed, a result can
 * also depend on the parser and the band check, not on one rule alone.
 */
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

using kobu::library::Anchor;
using kobu::ui::AiProducer;
using kobu::ui::CreateSettings;

namespace
{
// An optional left empty is passed as a null pointer, which switches off the rules that need it.
// read changes nothing, so one Build can be copied or read again.
struct Build
{
    kobu::library::SampleRequest request;
    std::optional<CreateSettings> create;
    std::optional<std::array<int, 8>> pads;
    std::optional<std::array<AiProducer::HeardLoopCount, 18>> heard;
    std::optional<kobu::band::StockTable> stock;
    juce::String brief;

    Build () { request.genre = "house"; }

    // slots is a whole JSON array, members the text of further top-level members without braces.
    // The comma goes in only when there are members, so that the default still gives valid JSON.
    AiProducer::Sheet read (const std::string& slots, const std::string& members = "") const
    {
        const auto reply = "{" + members + (members.empty () ? "" : ",") + "\"slots\":" + slots + "}";
        return AiProducer::parseMasterReply (juce::String::fromUTF8 (reply.data (), (int)reply.size ()),
            request, create ? &*create : nullptr, nullptr, nullptr, nullptr, pads ? &*pads : nullptr,
            heard ? &*heard : nullptr, brief, stock ? &*stock : nullptr);
    }
};
} // namespace

// Each case touches strip 0 only. Strip 1 has default settings and must keep its leads, which
// shows that the hold does not spread.
TEST (StripRules, RowsThatKeepTheirStrip)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set) (CreateSettings&);
    } table[] = {
        { "switched off", [] (CreateSettings& c) { c.rows[0].on = false; } },
        { "KEEP", [] (CreateSettings& c) { c.rows[0].mode = 2; } },
        { "NOTES ONLY on an empty strip", [] (CreateSettings& c) { c.rows[0].mode = 1; } },
        { "in SLICE",
            [] (CreateSettings& c)
            {
                // The row keeps its default mode, so the SLICE flag alone must hold the strip.
                c.stripInSlice[0] = true;
                c.stripInstrument[0] = 9;
            } },
    };
    for (const auto& row : table)
    {
        Build b;
        b.create.emplace ();
        row.set (*b.create);
        // Strip 0 gets both an instrument and a role from the reply, so the -1 and the role 0
        // below prove that they were taken out.
        const auto plan = b.read (R"([{"instrument":"bass","role":"BASS"},{"instrument":"leads"}])");
        EXPECT_TRUE (plan.keep[0]) << row.what;
        EXPECT_EQ (plan.slots[0].instrument, -1) << row.what;
        EXPECT_EQ (plan.writers[0], -1) << row.what;
        EXPECT_EQ (plan.roles[0], 0) << row.what;
        EXPECT_EQ (plan.slots[1].instrument, 14) << row.what;
        EXPECT_TRUE (plan.fromModel) << row.what;
    }
}

// Six rows, each with another demand, share one plan. Only strip 1 ends as a kit, so the one-kit
// rule does not disturb the others.
TEST (StripRules, RowsThatSettleWhatAStripPlays)
{
    Build b;
    b.create.emplace ();
    auto& c = *b.create;
    // NOTES ONLY on the synth playing PAD.
    c.rows[0].mode = 1;
    // Engine 1 is the synth and 2, used further down, the kit.
    c.stripEngine[0] = 1;
    c.stripPreset[0] = "PAD";
    // MUST BE a KIT where the reply planned a bass.
    c.rows[1].kit = true;
    // MUST BE leads on the reply's synth on leads, and with an own instrument.
    c.rows[2].instrument = 14;
    c.rows[3].instrument = 14;
    // The only difference from strip 2: the own instrument forces strip 3 off the synth.
    c.rows[3].ownInstrument = "guitar";
    // MUST BE the Harmony family where the reply gave vocals.
    c.rows[4].shelf = 5;
    // NOTES ONLY on a sample keeps the sample's instrument.
    c.rows[5].mode = 1;
    // The reply says leads (14) for this strip, so an 11 in the plan can only come from here.
    c.stripInstrument[5] = 11;
    const auto plan
        = b.read (R"([{"instrument":"bass"},{"instrument":"bass","style":"dark"},)"
                  R"({"engine":"synth","preset":"SQUARE LEAD"},{"engine":"synth","preset":"SQUARE LEAD"},)"
                  R"({"instrument":"vocals"},{"instrument":"leads"}])");
    EXPECT_EQ (plan.engines[0], kobu::ui::SynthEngine);
    EXPECT_EQ (plan.presets[0], "PAD");
    // 16 follows from the PAD preset; the reply's bass would have been 11.
    EXPECT_EQ (plan.slots[0].instrument, 16);
    EXPECT_TRUE (plan.notesOnly[0]);

    EXPECT_EQ (plan.engines[1], kobu::ui::KitEngine);
    // The reply planned no kit here, so no pad choice exists and all eight are lit. No stock is
    // given and no sample strip plays a pad's instrument, so the mask stays whole.
    EXPECT_EQ (plan.kits[1].padMask, 0xFF);
    EXPECT_EQ (plan.slots[1].instrument, 0);
    // "dark" described the bass that the kit replaced.
    EXPECT_TRUE (plan.slots[1].styleWords.empty ());
    EXPECT_EQ (plan.writers[1], 0);

    EXPECT_EQ (plan.engines[2], kobu::ui::SynthEngine);
    EXPECT_EQ (plan.slots[2].instrument, 14);
    // Pinned although the synth already played leads and nothing had to be rewritten.
    EXPECT_TRUE (plan.slots[2].instrumentPinned);
    EXPECT_EQ (plan.engines[3], kobu::ui::SampleEngine);
    EXPECT_EQ (plan.slots[3].instrument, 14);
    EXPECT_EQ (plan.slots[3].userInstrument, "guitar");

    // Vocals lie outside shelf 5, so its representative, 12, takes over, unpinned because the row
    // named only a family.
    EXPECT_EQ (plan.slots[4].instrument, 12);
    EXPECT_FALSE (plan.slots[4].instrumentPinned);
    EXPECT_EQ (plan.slots[5].instrument, 11);
    EXPECT_TRUE (plan.notesOnly[5]);

    // Keep-tempo holds the brief's tempo, even none.
    Build keep;
    keep.create.emplace ();
    keep.create->keepBpm = true;
    keep.create->keepKey = true;
    // Only the root is set. Root and scale are kept together, so the reply's "major" must go
    // instead of being joined to the brief's E.
    keep.request.root = "E";
    const auto kept = keep.read (R"([{"instrument":"bass"}])", R"("tempo":128,"root":"C","scale":"major")");
    EXPECT_FALSE (kept.request.bpm.has_value ());
    EXPECT_EQ (kept.request.root, std::optional<std::string> ("E"));
    EXPECT_FALSE (kept.request.scale.has_value ());
    // The counter-check: without CREATE settings the reply's tempo passes through.
    EXPECT_EQ (Build ().read (R"([{"instrument":"bass"}])", R"("tempo":128)").request.bpm, 128);
}

TEST (StripRules, KitsAndLeads)
{
    // Two kits without MUST BE: the lower keeps its kit; the other plays the
    // instrument the reply gave, or nothing.
    for (const bool given : { true, false })
    {
        Build b;
        b.create.emplace ();
        // Notes only on a strip that now plays a kit makes the second kit, whatever the reply
        // planned there.
        b.create->rows[5].mode = 1;
        b.create->stripEngine[5] = 2;
        b.create->stripPadMask[5] = 0x0F;
        const auto plan = b.read (std::string (R"([{"engine":"kit"},{"instrument":"bass"},null,null,null,)")
            + (given ? R"({"instrument":"snare"}])" : "null]"));
        EXPECT_EQ (plan.engines[0], kobu::ui::KitEngine);
        EXPECT_EQ (plan.engines[5], kobu::ui::SampleEngine);
        // The snare (2) returns with writer 0; after a null there is nothing to return to, so both
        // are -1.
        EXPECT_EQ (plan.slots[5].instrument, given ? 2 : -1);
        EXPECT_EQ (plan.writers[5], given ? 0 : -1);
    }
    // MUST BE a KIT keeps that kit.
    Build must;
    must.create.emplace ();
    must.create->rows[3].kit = true;
    // The reply puts its kit on strip 0 and the row asks for one on strip 3. Strip 0 loses its kit
    // and, having no instrument in the reply, ends empty.
    const auto kept = must.read (R"([{"engine":"kit"},{"instrument":"bass"}])");
    EXPECT_EQ (kept.engines[3], kobu::ui::KitEngine);
    EXPECT_EQ (kept.engines[0], kobu::ui::SampleEngine);
    EXPECT_EQ (kept.slots[0].instrument, -1);

    // Pads without stock, and pads a sample strip plays, go dark; the hats stay.
    Build pads;
    pads.pads = std::array<int, 8> { 1, 1, 1, 1, 1, 1, 0, 1 };
    const auto dark = pads.read (R"([{"engine":"kit"},{"instrument":"snare"},{"instrument":"hihat"}])");
    // From 0xFF, bit 6 goes for want of stock and bit 1 because strip 1 plays the snare, which
    // leaves 0xBD. The hihat strip takes nothing, so bits 3 and 4 stay.
    EXPECT_EQ (dark.kits[0].padMask, 0b10111101);
    // A kit left with no pad is emptied.
    const auto none = Build ().read (R"([{"engine":"kit","kit":{"pads":{"kick":1}}},{"instrument":"kick"}])");
    // The kit lights only the kick, mask 1, and the kick strip takes that bit away, so the mask
    // reaches 0.
    EXPECT_EQ (none.engines[0], kobu::ui::SampleEngine);
    EXPECT_EQ (none.slots[0].instrument, -1);
    EXPECT_EQ (none.writers[0], -1);
    // No pads and no other strip: nothing is planned, so the plan does not count as the model's.
    EXPECT_FALSE (Build ().read (R"([{"engine":"kit","kit":{"pads":[]}}])").fromModel);

    // A master on an empty strip is dropped; a valid hero2 takes its place.
    const auto leads = Build ().read (R"([{"instrument":"bass"},{"instrument":"leads"}])",
        R"("master":{"slot":5,"anchor":"MAIN MELODY"},"hero2":1)");
    // Slot 5 lies past the two planned strips. Strip 1 moves up from hero2, but the MAIN MELODY
    // anchor is not handed on.
    EXPECT_EQ (leads.master, 1);
    EXPECT_EQ (leads.hero2, -1);
    EXPECT_EQ (leads.anchor, Anchor::Auto);
    const auto same
        = Build ().read (R"([{"instrument":"bass"}])", R"("master":{"slot":0,"anchor":"BASS"},"hero2":0)");
    // Both leads name strip 0, and the master wins.
    EXPECT_EQ (same.master, 0);
    EXPECT_EQ (same.hero2, -1);
}

TEST (StripRules, TheMastersAnchor)
{
    // With a count of 0 the loop cannot be found and becomes a written melody; with 1 it stands.
    for (const int heard : { 0, 1 })
    {
        Build b;
        b.heard.emplace ();
        (*b.heard)[14].mono = heard;
        const auto plan = b.read (R"([{"instrument":"leads"},{"instrument":"keys/piano"}])",
            R"("master":{"slot":0,"anchor":"MONO LOOP"})");
        EXPECT_EQ (plan.anchor, heard ? Anchor::MonoLoop : Anchor::MainMelody);
        // Voicing 0 means mono. The two outcomes exclude each other here: a loop has a voicing and
        // is not sequenced, a written part is sequenced and has none.
        EXPECT_EQ (plan.slots[0].heardVoicing, heard ? std::optional<int32_t> (0) : std::nullopt);
        EXPECT_EQ (plan.slots[0].sequenced, !heard);
        // The piano is sequenced either way, since it follows the master whether that is a loop or
        // written.
        EXPECT_TRUE (plan.slots[1].sequenced);
    }
    // Without counts a loop master stands; a POLY LOOP on the synth cannot.
    EXPECT_EQ (Build ()
                   .read (R"([{"instrument":"keys/piano"}])", R"("master":{"slot":0,"anchor":"POLY LOOP"})")
                   .anchor,
        Anchor::PolyLoop);
    // The synth plays no library loop, so the poly anchor falls back to its written form, chords.
    EXPECT_EQ (Build ()
                   .read (R"([{"engine":"synth","preset":"POLY STAB"}])",
                       R"("master":{"slot":0,"anchor":"POLY LOOP"})")
                   .anchor,
        Anchor::ChordProgression);
    // A kick has no pitch to carry a melody, so the anchor is dropped.
    EXPECT_EQ (
        Build ().read (R"([{"instrument":"kick"}])", R"("master":{"slot":0,"anchor":"MAIN MELODY"})").anchor,
        Anchor::Auto);

    // A bass line master on 808 removes a second bass, sample or synth.
    for (const char* second : { R"({"instrument":"bass"})", R"({"engine":"synth","preset":"HOUSE BASS"})" })
    {
        // hero2 points at the second bass, so removing that strip has to clear the lead as well.
        // The leads on strip 2 show that only basses go.
        const auto plan = Build ().read (
            std::string (R"([{"instrument":"808"},)") + second + R"(,{"instrument":"leads"}])",
            R"("master":{"slot":0,"anchor":"BASS MELODY"},"hero2":1)");
        EXPECT_EQ (plan.anchor, Anchor::BassMelody) << second;
        EXPECT_EQ (plan.slots[1].instrument, -1) << second;
        EXPECT_EQ (plan.engines[1], kobu::ui::SampleEngine) << second;
        EXPECT_TRUE (plan.presets[1].empty ()) << second;
        EXPECT_EQ (plan.writers[1], -1) << second;
        EXPECT_EQ (plan.hero2, -1) << second;
        EXPECT_TRUE (plan.slots[0].sequenced) << second;
        EXPECT_EQ (plan.slots[2].instrument, 14) << second;
    }
    // The removed strip no longer counts.
    EXPECT_TRUE (Build ()
                     .read (R"([{"instrument":"808"},{"instrument":"bass"}])",
                         R"("master":{"slot":0,"anchor":"BASS"})")
                     .fromModel);
    // On leads a bass line is a melody, and the bass stays.
    const auto onLeads = Build ().read (
        R"([{"instrument":"leads"},{"instrument":"bass"}])", R"("master":{"slot":0,"anchor":"BASS MELODY"})");
    // The anchor turns into MAIN MELODY before the other strips are looked at, so the second-bass
    // rule no longer applies and instrument 11 survives.
    EXPECT_EQ (onLeads.anchor, Anchor::MainMelody);
    EXPECT_EQ (onLeads.slots[1].instrument, 11);
}

TEST (StripRules, TheBandCheckOnThePlan)
{
    Build b;
    b.stock.emplace ();
    // Agrees with the array below, where just pads 0 and 2 have stock. No other stock is filled
    // in, so the parts added here come from the kit and the synth.
    b.stock->padsWithStock = 2;
    b.pads = std::array<int, 8> { 3, 0, 1, 0, 0, 0, 0, 0 };
    const auto plan = b.read (R"([{"instrument":"leads","role":"ARP"},{"instrument":"bass","role":"BASS"},)"
                              R"({"instrument":"keys/piano","role":"BASS"}])",
        R"("master":{"slot":0,"anchor":"MAIN MELODY"})");
    const auto has = [&plan] (const std::string& note)
    { return std::find (plan.bandNotes.begin (), plan.bandNotes.end (), note) != plan.bandNotes.end (); };
    EXPECT_TRUE (has ("strip 0: the ARP is never the master, it is the MAIN MELODY"));
    EXPECT_TRUE (has ("strip 2: BASS does not fit keys/piano, plays CHORDS"));
    // The reply asked for ARP on the master; role 3 is the MAIN MELODY it becomes.
    EXPECT_EQ (plan.roles[0], 3);
    EXPECT_EQ (plan.roles[2], 1);
    EXPECT_EQ (plan.writers[2], 2);
    // The kit the check adds lights the pads with stock only.
    EXPECT_EQ (plan.engines[3], kobu::ui::KitEngine);
    EXPECT_EQ (plan.kits[3].name, "BAND KIT");
    // Bits 0 and 2, the two pads with a count above zero.
    EXPECT_EQ (plan.kits[3].padMask, 0b101);
    EXPECT_TRUE (plan.addedByBand[3]);
    EXPECT_EQ (plan.intents[3], "DRUM KIT: the skeleton, kick, snare or clap, a basic hat");
    EXPECT_TRUE (has ("strip 3: DRUM KIT added (a KIT, on an empty strip)"));
    // A part that cannot be filled leaves a note instead of a strip.
    EXPECT_TRUE (has ("nothing in the library can play TOP LOOP"));
    // The ARP on its own strip, from the synth.
    EXPECT_EQ (plan.roles[4], 4);
    // Strip 3 went to the kit, so the ARP moved off the master lands on the next empty strip.
    EXPECT_EQ (plan.presets[4], "TRANCE PLUCK");
    EXPECT_TRUE (has ("strip 4: ARP added (the SYNTH, TRANCE PLUCK, on an empty strip)"));

    // On hero2 the same note; without a stock table nothing is added.
    Build bare;
    const auto hero = bare.read (R"([{"instrument":"bass"},{"instrument":"leads","role":"ARP"}])",
        R"("master":{"slot":0,"anchor":"BASS"},"hero2":1)");
    EXPECT_EQ (hero.roles[1], 3);
    // The whole list is compared, so any further note would fail the test.
    EXPECT_EQ (hero.bandNotes,
        (std::vector<std::string> { "strip 1: the ARP is never the master, it is the MAIN MELODY" }));
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ (hero.slots[(size_t)i].instrument, -1) << i;

    // The brief's own band stands.
    Build own = b;
    // Copied from b with its stock and pads, so if no strip is added the cause is the brief, not a
    // lack of stock. The reply's brief_asks repeats words that stand in this text.
    own.brief = "just piano and voice";
    const auto asked = own.read (R"([{"instrument":"keys/piano"},{"instrument":"vocals"}])",
        R"("band":{"brief_asks":"piano and voice"})");
    EXPECT_TRUE (asked.bandFromBrief);
    EXPECT_EQ (asked.bandNotes,
        (std::vector<std::string> { "the brief asked for its own band: the default six are not enforced" }));
    EXPECT_EQ (asked.slots[2].instrument, -1);
}
