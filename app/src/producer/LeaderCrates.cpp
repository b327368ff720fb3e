#include "producer/AiProducer.h"

#include "kobu/library/TagLibrary.h"

#include <algorithm>
#include <iterator>

// What the track builder asks of the producer once a writer has answered:
// the strips' queries with the writer's words on them, and the crates of a
// KIT strip's pads.

namespace kobu::ui
{
std::array<library::Crate, AiProducer::kPads> AiProducer::kitPadCrates (
    const TagLibrary& library, const Sheet& plan, int strip, int seed, const library::ServedMemory* served)
{
    std::array<library::Crate, kPads> crates {};
    if (strip < 0 || strip >= kStrips || plan.engines[(size_t)strip] != KitEngine)
        return crates;
    const auto& kit = plan.kits[(size_t)strip];
    const auto& folder = plan.slots[(size_t)strip].folder;

    // Pads with the same words are one query: ranked once, each pad taking
    // the crate of its own index from that ranking.
    std::vector<std::pair<std::vector<std::string>, std::array<library::Crate, kPads>>> ranked;
    for (int pad = 0; pad < kPads; ++pad)
    {
        if ((kit.padMask & (1u << pad)) == 0)
            continue;
        const auto& words = kit.pads[(size_t)pad];
        auto it = std::find_if (ranked.begin (), ranked.end (), [&] (const auto& r) { return r.first == words; });
        if (it == ranked.end ())
        {
            ranked.emplace_back (words,
                library::padCrates (library, plan.request, words, folder, (uint32_t)seed, served, strip + 1));
            it = std::prev (ranked.end ());
        }
        crates[(size_t)pad] = it->second[(size_t)pad];
    }
    return crates;
}

library::StripsRequest AiProducer::withWriterStyles (const Sheet& plan, const SectionResult& result)
{
    library::StripsRequest strips;
    strips.request = plan.request;
    strips.slots = plan.slots;
    for (size_t s = 0; s < (size_t)kStrips; ++s)
    {
        auto& query = strips.slots[s];
        if (!result.slots[s] || plan.notesOnly[s] || plan.engines[s] != SampleEngine)
        {
            query.instrument = -1;
            continue;
        }
        if (!result.styles[s].empty ())
            query.styleWords = result.styles[s];
        // A strip that asked for a loop stays a loop whatever was written;
        // one that plays no notes of its own becomes a one-shot only when
        // the writer gave it some.
        const bool loopWanted = query.heardVoicing.has_value ();
        const bool playsNotes = query.sequenced;
        query.sequenced = !loopWanted && (playsNotes || !result.parts[s].notes.empty ());
    }
    return strips;
}

bool AiProducer::writeLeader (const LeadOption& plan, std::function<void (SectionResult)> done)
{
    // The refused callback dies with the argument when this returns.
    if (running.exchange (true))
        return false;
    auto kept = std::make_shared<const Sheet> (sheet);
    auto keptMaster = masterText;

    sheet.master = plan.slot;
    sheet.anchor = plan.anchor;
    sheet.hero2 = -1;
    const bool onStrip = plan.slot >= 0 && plan.slot < kStrips;
    if (onStrip && !plan.pickPath.empty ())
        sheet.pickPaths[(size_t)plan.slot] = plan.pickPath;
    // The writer is told of this leader alone, not of the build's master.
    writeMasterBlock ();
    const int writer = onStrip ? sheet.writers[(size_t)plan.slot] : -1;

    cancelled = false;
    cancelWake.reset ();
    calls.reset ();
    pool.addJob (
        [this, writer, kept = std::move (kept), keptMaster = std::move (keptMaster), done = std::move (done)]
        () mutable { writeLeaderJob (writer, std::move (kept), std::move (keptMaster), std::move (done)); });
    return true;
}

void AiProducer::writeLeaderJob (
    int writer, std::shared_ptr<const Sheet> kept, juce::String keptMaster, std::function<void (SectionResult)> done)
{
    // No part is stored and no wave counted: a leader stands outside the build.
    SectionResult result;
    result.wave = 1;
    if (writer >= 0)
    {
        const auto label = juce::String ("writer:") + writerName (writer) + " (option leader)";
        juce::String reply, error;
        if (callModel (label, writerSystemPrompt (writer, sheet.genreSheet, vocab), writerUserPrompt (writer, 1),
                reply, error, kLeaderAfterTimeOut))
            result = parseSectionReply (writer, reply, sheet, &instrumentStyles);
        else
            result.error = error;
        result.writer = writer;
        result.wave = 1;
    }
    post (
        [this, kept = std::move (kept), keptMaster = std::move (keptMaster), done = std::move (done),
            result = std::move (result)]
        {
            sheet = *kept;
            masterText = keptMaster;
            running = false;
            if (done)
                done (result);
        });
}
} // namespace kobu::ui
