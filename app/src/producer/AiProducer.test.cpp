/*
 * Checks the plan record that AiProducer fills: what a fresh Sheet holds, and that its values
 * survive being copied, moved and assigned. One helper builds a Sheet with values away from the
 * defaults, and a second compares two Sheets field by field; the copy test leans on both. A field
 * added to Sheet needs a line in the builder, the comparison and the default test, since nothing
 * here finds it by itself.
 */
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

using kobu::ui::AiProducer;
using kobu::library::Anchor;

namespace
{
// Every field away from its default, so that a lost field shows.
AiProducer::Sheet fullSheet()
{
    // Arrays get a changed entry at scattered indexes (slots 2, picks 1, engines 3, presets 5,
    // keep 7, notesOnly 6), so a copy that stops early or mixes up two arrays no longer matches.
    AiProducer::Sheet s;
    s.request.bpm = 124;
    s.request.root = "A";
    s.slots[2].instrument = 11;
    s.slots[2].styleWords = { "dark" };
    s.genreSheet = "house";
    s.progression = { { 0, "m7", 4, -1 }, { 5, "M", 4, 7 } };
    s.progressionId = "p12";
    s.richness = 1;
    s.progressionFromBrief = "i iv";
    s.progressionFromBriefFound = true;
    s.progressionSource = "library p12";
    s.progressionQuery.genre = 4;
    s.progressionQuery.count = 3;
    s.options = { { Anchor::MonoLoop, 3, "L2", "/l/vox.wav", "a hook" } };
    s.melodyFacts = { { { 0, 3, 7 }, { 2 }, { 8 } } };
    s.picks[1] = "L1";
    s.pickPaths[1] = "/l/keys.wav";
    s.groove = kobu::groove::Groove {};
    s.groove->swing16 = 58.0;
    s.grooveSource = "top.wav";
    s.bandSwing.reason = "the top loop (top.wav, sure 0.90)";
    s.bandSwing.groove.swing16 = 58.0;
    s.bandSwing.fromTopLoop = true;
    // 60 differs both from the default of 50 and from the 58.0 in the two grooves, so a value
    // taken from the wrong place would show.
    s.swing = 60;
    s.energy = 5;
    s.master = 1;
    s.hero2 = 2;
    s.anchor = Anchor::PolyLoop;
    s.seed = 77;
    s.writers[1] = 2;
    s.intents[1] = juce::String ("lay down the chords");
    s.roles[1] = 1;
    s.bandFromBrief = true;
    s.briefAsks = "no drums";
    s.addedByBand[4] = true;
    s.bandNotes = { "added a bass" };
    s.engines[3] = 2;
    s.presets[5] = "Acid Bass";
    s.kits[3].name = "club";
    s.kits[3].pads[0] = { "punchy" };
    s.kits[3].padMask = 0x0f;
    s.keep[7] = true;
    s.notesOnly[6] = true;
    s.song.anchor = 2;
    s.form.order = { 1, 3 };
    s.fromModel = true;
    return s;
}

// EXPECT checks carry on after a mismatch, so one run lists the differing fields together. The two
// ASSERT checks return from this helper alone, not from the test that called it, and they compile
// only because the helper returns void.
void expectSame (const AiProducer::Sheet& a, const AiProducer::Sheet& b)
{
    EXPECT_EQ (a.request.bpm, b.request.bpm);
    EXPECT_EQ (a.request.root, b.request.root);
    // The slots and kits are structs compared member by member here; plain arrays such as picks
    // and writers are compared whole further down.
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (a.slots[i].instrument, b.slots[i].instrument);
        EXPECT_EQ (a.slots[i].styleWords, b.slots[i].styleWords);
        EXPECT_EQ (a.kits[i].name, b.kits[i].name);
        EXPECT_EQ (a.kits[i].pads, b.kits[i].pads);
        EXPECT_EQ (a.kits[i].padMask, b.kits[i].padMask);
        EXPECT_EQ (a.intents[i], b.intents[i]);
    }
    EXPECT_EQ (a.genreSheet, b.genreSheet);
    EXPECT_EQ (a.progression, b.progression);
    EXPECT_EQ (a.progressionId, b.progressionId);
    EXPECT_EQ (a.richness, b.richness);
    EXPECT_EQ (a.progressionFromBrief, b.progressionFromBrief);
    EXPECT_EQ (a.progressionFromBriefFound, b.progressionFromBriefFound);
    EXPECT_EQ (a.progressionSource, b.progressionSource);
    EXPECT_EQ (a.progressionQuery.genre, b.progressionQuery.genre);
    EXPECT_EQ (a.progressionQuery.count, b.progressionQuery.count);
    // Equal sizes must hold before the loop, which indexes b with a's count and would read past
    // b's end if b were shorter.
    ASSERT_EQ (a.options.size(), b.options.size());
    for (size_t i = 0; i < a.options.size(); ++i)
    {
        EXPECT_EQ (a.options[i].anchor, b.options[i].anchor);
        EXPECT_EQ (a.options[i].slot, b.options[i].slot);
        EXPECT_EQ (a.options[i].pick, b.options[i].pick);
        EXPECT_EQ (a.options[i].pickPath, b.options[i].pickPath);
        EXPECT_EQ (a.options[i].why, b.options[i].why);
    }
    ASSERT_EQ (a.melodyFacts.size(), b.melodyFacts.size());
    for (size_t i = 0; i < a.melodyFacts.size(); ++i)
    {
        EXPECT_EQ (a.melodyFacts[i].tones, b.melodyFacts[i].tones);
        EXPECT_EQ (a.melodyFacts[i].colour, b.melodyFacts[i].colour);
        EXPECT_EQ (a.melodyFacts[i].avoid, b.melodyFacts[i].avoid);
    }
    EXPECT_EQ (a.picks, b.picks);
    EXPECT_EQ (a.pickPaths, b.pickPaths);
    EXPECT_EQ (a.groove.has_value(), b.groove.has_value());
    // Whether both hold a groove was judged just above; this guard merely keeps an empty optional
    // from being dereferenced after a mismatch.
    if (a.groove && b.groove)
    {
        EXPECT_EQ (a.groove->swing16, b.groove->swing16);
    }
    EXPECT_EQ (a.grooveSource, b.grooveSource);
    EXPECT_EQ (a.bandSwing.reason, b.bandSwing.reason);
    EXPECT_EQ (a.bandSwing.groove.swing16, b.bandSwing.groove.swing16);
    EXPECT_EQ (a.bandSwing.fromTopLoop, b.bandSwing.fromTopLoop);
    EXPECT_EQ (a.swing, b.swing);
    EXPECT_EQ (a.energy, b.energy);
    EXPECT_EQ (a.master, b.master);
    EXPECT_EQ (a.hero2, b.hero2);
    EXPECT_EQ (a.anchor, b.anchor);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.writers, b.writers);
    EXPECT_EQ (a.roles, b.roles);
    EXPECT_EQ (a.bandFromBrief, b.bandFromBrief);
    EXPECT_EQ (a.briefAsks, b.briefAsks);
    EXPECT_EQ (a.addedByBand, b.addedByBand);
    EXPECT_EQ (a.bandNotes, b.bandNotes);
    EXPECT_EQ (a.engines, b.engines);
    EXPECT_EQ (a.presets, b.presets);
    EXPECT_EQ (a.keep, b.keep);
    EXPECT_EQ (a.notesOnly, b.notesOnly);
    EXPECT_EQ (a.song.anchor, b.song.anchor);
    EXPECT_EQ (a.form.order, b.form.order);
    EXPECT_EQ (a.fromModel, b.fromModel);
}
} // namespace

TEST (ProducerSheet, Defaults)
{
    const AiProducer::Sheet s;
    EXPECT_FALSE (s.request.bpm);
    EXPECT_FALSE (s.request.root);
    // The starting value differs by field: -1 for instrument and writers, but 0 for roles, engines
    // and padMask, so the two groups need different tests for "not set".
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s.slots[i].instrument, -1);
        EXPECT_EQ (s.writers[i], -1);
        EXPECT_EQ (s.roles[i], 0);
        EXPECT_EQ (s.engines[i], 0);
        EXPECT_FALSE (s.keep[i]);
        EXPECT_FALSE (s.notesOnly[i]);
        EXPECT_FALSE (s.addedByBand[i]);
        EXPECT_TRUE (s.picks[i].empty());
        EXPECT_TRUE (s.pickPaths[i].empty());
        EXPECT_TRUE (s.presets[i].empty());
        EXPECT_TRUE (s.intents[i].isEmpty());
        EXPECT_TRUE (s.kits[i].name.empty());
        EXPECT_EQ (s.kits[i].padMask, 0);
        for (const auto& pad : s.kits[i].pads)
            EXPECT_TRUE (pad.empty());
    }
    EXPECT_EQ (s.swing, 50);
    EXPECT_EQ (s.energy, 3);
    EXPECT_EQ (s.richness, -1);
    EXPECT_EQ (s.master, -1);
    EXPECT_EQ (s.hero2, -1);
    EXPECT_EQ (s.anchor, Anchor::Auto);
    EXPECT_EQ (s.seed, 0);
    EXPECT_EQ (s.progressionQuery.genre, -1);
    EXPECT_EQ (s.progressionQuery.count, 6);
    EXPECT_FALSE (s.progressionFromBriefFound);
    EXPECT_FALSE (s.bandFromBrief);
    EXPECT_FALSE (s.fromModel);
    EXPECT_FALSE (s.groove.has_value());
    EXPECT_TRUE (s.grooveSource.empty());
    EXPECT_TRUE (s.progression.empty());
    EXPECT_TRUE (s.options.empty());
    EXPECT_TRUE (s.melodyFacts.empty());
    EXPECT_TRUE (s.bandNotes.empty());
    EXPECT_EQ (s.song.anchor, -1);
    EXPECT_TRUE (s.song.sections.empty());
    EXPECT_TRUE (s.form.sections.empty());

    // LeadOption is the element type of options, which starts empty above, so its defaults need an
    // object of their own.
    const AiProducer::LeadOption option;
    EXPECT_EQ (option.anchor, Anchor::Auto);
    EXPECT_EQ (option.slot, -1);
    EXPECT_TRUE (option.pick.empty() && option.pickPath.empty() && option.why.empty());
}

TEST (ProducerSheet, CopyAndMoveKeepEveryField)
{
    const auto full = fullSheet();
    const AiProducer::Sheet copy = full;
    expectSame (copy, full);
    // The move takes from a separate copy, because full is still the reference for this check and
    // for the assignment below; source is not read after it has been moved from.
    AiProducer::Sheet source = full;
    const AiProducer::Sheet moved = std::move (source);
    expectSame (moved, full);
    // Assignment into an object that already exists is a different operation from the copy
    // construction above. It starts here from defaults, so a field it skipped would keep its
    // default and fail the comparison.
    AiProducer::Sheet assigned;
    assigned = full;
    expectSame (assigned, full);
}
