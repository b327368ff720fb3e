/*
 * Rewrites a Sheet in place in two passes. applyStripRules settles each strip from its row, then
 * leaves one kit, trims its pads and repairs master and hero2; each step reads the engines and
 * instruments the step before it left. checkAnchor then starts from the master that remains and
 * may mark sample strips as sequenced or empty a second bass. Both read an instrument below 0 as
 * an unplanned strip and lower planned when they empty one.
 */
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/SampleTags.h"
#include "producer/AiProducer.h"

// The rules that fit a read plan to what the musician settled on the CREATE
// panel and to what the program can play: the CREATE rows, one kit a track,
// the kit's pads, the two leads and, after the band check, the master's
// anchor. They change the plan silently and keep the count of planned strips.

namespace kobu::ui
{
namespace
{
constexpr int kNotesOnlyRow = 1; ///< a row's mode: a new part, the same sound
constexpr int kKeepRow = 2; ///< a row's mode: the sample stays

// Half-open range: kFirstPitched passes and kInstruments does not. The -1 of an empty strip fails
// the lower bound, so checkAnchor need not test for it first.
bool pitched (int instrument)
{
    return instrument >= AiProducer::kFirstPitched && instrument < AiProducer::kInstruments;
}

bool bassFamily (int instrument) { return library::shelfOfInstrument (instrument) == 4; }
} // namespace

// replyInstrument is what the reply gave each strip before any engine was settled, the fallback
// when a kit is taken away. Null createSettings skips the rows and keeps the caller's count; null
// pads skips the stock test.
void AiProducer::applyStripRules (Sheet& plan, const CreateSettings* createSettings,
    const library::SampleRequest& briefRequest, const std::array<int, kStrips>& replyInstrument,
    const std::array<int, kPads>* pads, int& planned)
{
    if (createSettings != nullptr)
    {
        const auto& c = *createSettings;
        // Copies an empty value too: a brief without a tempo wipes the one the reply proposed.
        if (c.keepBpm)
            plan.request.bpm = briefRequest.bpm;
        if (c.keepKey)
        {
            plan.request.root = briefRequest.root;
            plan.request.scale = briefRequest.scale;
        }
        // Counted afresh: each branch below adds its own strip, and kept strips add nothing.
        planned = 0;
        for (int i = 0; i < kStrips; ++i)
        {
            const auto s = (size_t)i;
            const auto& row = c.rows[s];
            auto& query = plan.slots[s];
            const int currentEngine = c.stripEngine[s];
            // A synth or kit strip holds a sound even when its stripInstrument is -1; only a
            // sample strip needs an instrument.
            const bool holds = c.stripInstrument[s] >= 0 || currentEngine != SampleEngine;
            // Tested before any other demand, so a strip in SLICE stays whatever its row asks.
            // Notes only needs a sound to write for, so on an empty strip it falls in here too.
            if (!row.on || row.mode == kKeepRow || (row.mode == kNotesOnlyRow && !holds) || c.stripInSlice[s])
            {
                // The -1 hides the strip from the lead and count tests below; the keep flag is
                // what lets the pad step still find its sample.
                query.instrument = -1;
                plan.writers[s] = -1;
                plan.keep[s] = true;
                clearSlotEngine (plan, i);
                continue;
            }
            if (row.mode == kNotesOnlyRow)
            {
                const int replyWriter = plan.writers[s];
                // The reply's engine goes first, then the branches below put back the sound the
                // strip has now.
                clearSlotEngine (plan, i);
                plan.notesOnly[s] = true;
                if (currentEngine == KitEngine)
                {
                    plan.engines[s] = KitEngine;
                    plan.kits[s].padMask = c.stripPadMask[s];
                    query.instrument = 0;
                    plan.writers[s] = 0;
                }
                else if (currentEngine == SynthEngine)
                {
                    plan.engines[s] = SynthEngine;
                    plan.presets[s] = c.stripPreset[s];
                    query.instrument = instrumentForPreset (c.stripPreset[s], c.stripInstrument[s]);
                    plan.writers[s] = library::writerOfInstrument (query.instrument);
                }
                else
                {
                    query.instrument = c.stripInstrument[s];
                    // On a sample the reply's writer stands if it named one; the kit and synth
                    // branches derive theirs from the current sound instead.
                    if (replyWriter < 0)
                        plan.writers[s] = library::writerOfInstrument (query.instrument);
                    else
                        plan.writers[s] = replyWriter;
                }
                query.userInstrument.clear ();
                ++planned;
                continue;
            }
            if (row.kit)
            {
                // A kit from the reply keeps its own pad choice. Any other strip starts with all
                // eight pads lit, and the pad step below darkens what cannot play.
                if (plan.engines[s] != KitEngine)
                {
                    clearSlotEngine (plan, i);
                    plan.engines[s] = KitEngine;
                    plan.kits[s].padMask = 0xFF;
                }
                // A kit carries instrument 0, which makes it pass the >= 0 tests for a planned
                // strip.
                query.instrument = 0;
                query.userInstrument.clear ();
                query.styleWords.clear ();
                plan.writers[s] = 0;
                ++planned;
                continue;
            }
            if (const auto preset = factoryPresetName (juce::String (row.preset)); !preset.empty ())
            {
                // Must be read before the clear, which takes away the engine this choice depends
                // on.
                const int given = plan.engines[s] == SynthEngine ? query.instrument : replyInstrument[s];
                clearSlotEngine (plan, i);
                plan.engines[s] = SynthEngine;
                plan.presets[s] = preset;
                query.instrument = instrumentForPreset (preset, given);
                query.userInstrument.clear ();
                query.styleWords.clear ();
                plan.writers[s] = library::writerOfInstrument (query.instrument);
                ++planned;
                continue;
            }
            if (row.shelf >= 0 || row.instrument >= 0)
            {
                const bool wasKit = plan.engines[s] == KitEngine;
                // The synth may stay only if the row names the very instrument it plays and no own
                // instrument. With SQUARE LEAD on leads (14), a row of 14 keeps the synth; 14 with
                // "guitar", or a bare shelf, moves the strip to the sampler.
                const bool synthElsewhere = plan.engines[s] == SynthEngine
                    && (!row.ownInstrument.empty () || row.instrument < 0
                        || row.instrument != query.instrument);
                if (wasKit || synthElsewhere)
                {
                    clearSlotEngine (plan, i);
                    // Instrument 0 only stood for the kit, so the reply's instrument returns
                    // before the shelf test below compares it.
                    if (wasKit && replyInstrument[s] >= 0)
                        query.instrument = replyInstrument[s];
                }
            }
            // Only an exact instrument pins the query; a shelf leaves it open.
            query.instrumentPinned = row.instrument >= 0;
            if (row.instrument >= 0
                && !(query.instrument == row.instrument && query.userInstrument == row.ownInstrument))
            {
                query.instrument = row.instrument;
                query.userInstrument = row.ownInstrument;
                plan.writers[s] = library::writerOfInstrument (row.instrument);
            }
            else if (row.shelf >= 0 && row.shelf < library::kShelfCount
                && (query.instrument < 0 || library::shelfOfInstrument (query.instrument) != row.shelf))
            {
                // Reached when the strip is empty or on another shelf, so a reply that already
                // chose within the family keeps its choice.
                query.instrument = library::kShelves[(size_t)row.shelf].representative;
                plan.writers[s] = library::writerOfInstrument (query.instrument);
            }
            if (query.instrument >= 0)
                ++planned;
        }
    }

    // One kit a track: the one the musician asked for, else the first.
    int kitStrip = -1;
    // Searched ahead of the loop below so that a requested kit on strip 3 beats a planned one on
    // strip 0.
    if (createSettings != nullptr)
        for (int i = 0; i < kStrips && kitStrip < 0; ++i)
            if (plan.engines[(size_t)i] == KitEngine && createSettings->rows[(size_t)i].kit)
                kitStrip = i;
    for (int i = 0; i < kStrips; ++i)
    {
        const auto s = (size_t)i;
        if (plan.engines[s] != KitEngine || i == kitStrip)
            continue;
        if (kitStrip < 0)
        {
            kitStrip = i;
            continue;
        }
        // The strip was counted as a kit, so it leaves the count only when the reply gave no
        // instrument to fall back on.
        clearSlotEngine (plan, i);
        plan.slots[s].instrument = replyInstrument[s];
        plan.writers[s] = library::writerOfInstrument (replyInstrument[s]);
        if (replyInstrument[s] < 0)
            --planned;
    }

    // The kit's pads: none without stock, none another strip plays (the hats
    // always stay, a hihat strip plays along with them).
    if (kitStrip >= 0 && !plan.notesOnly[(size_t)kitStrip])
    {
        auto& mask = plan.kits[(size_t)kitStrip].padMask;
        for (int p = 0; p < kPads; ++p)
        {
            const auto bit = (uint8_t)(1u << p);
            // Stands before the hat exception: a hat pad without stock goes dark as well.
            if (pads != nullptr && (*pads)[(size_t)p] <= 0)
                mask = (uint8_t)(mask & ~bit);
            if (p == 3 || p == 4)
                continue;
            const int instrument = library::kKitPads[(size_t)p].instrument;
            for (int k = 0; k < kStrips; ++k)
            {
                const auto ks = (size_t)k;
                if (k == kitStrip || plan.engines[ks] != SampleEngine)
                    continue;
                // A kept strip's slot says -1, so the sample it still plays has to be read from
                // the settings.
                const bool keptSample = plan.keep[ks] && createSettings != nullptr
                    && createSettings->stripEngine[ks] == SampleEngine
                    && createSettings->stripInstrument[ks] == instrument;
                if (plan.slots[ks].instrument == instrument || keptSample)
                    mask = (uint8_t)(mask & ~bit);
            }
        }
        // A kit with no lit pad has nothing to play, so its strip is emptied and uncounted.
        if (mask == 0)
        {
            clearSlotEngine (plan, kitStrip);
            plan.slots[(size_t)kitStrip].instrument = -1;
            plan.writers[(size_t)kitStrip] = -1;
            --planned;
        }
    }

    // The two leads stand only on planned strips.
    const auto planned_
        = [&plan] (int i) { return i >= 0 && i < kStrips && plan.slots[(size_t)i].instrument >= 0; };
    // Master is settled first, so hero2 is compared with the final one; if both name one strip,
    // master keeps it.
    if (!planned_ (plan.master))
        plan.master = -1;
    if (!planned_ (plan.hero2) || plan.hero2 == plan.master)
        plan.hero2 = -1;
    // The anchor described the dropped master, so it does not pass to hero2.
    if (plan.master < 0 && plan.hero2 >= 0)
    {
        plan.master = plan.hero2;
        plan.hero2 = -1;
        plan.anchor = library::Anchor::Auto;
    }
}

void AiProducer::checkAnchor (
    Sheet& plan, const std::array<HeardLoopCount, kInstruments>* heardCounts, int& planned)
{
    using library::Anchor;
    const int m = plan.master;
    // Returning here leaves the other strips as they are: without an anchor nothing gets
    // sequenced.
    if (m < 0 || m >= kStrips || plan.anchor == Anchor::Auto)
    {
        plan.anchor = Anchor::Auto;
        return;
    }
    const auto ms = (size_t)m;
    const int instrument = plan.slots[ms].instrument;
    if (!pitched (instrument) || plan.keep[ms] || plan.engines[ms] == KitEngine)
    {
        plan.anchor = Anchor::Auto;
        return;
    }
    // A synth or notes-only master picks no library sample, so it can be neither a loop nor
    // sequenced.
    const bool playsSample = plan.engines[ms] == SampleEngine && !plan.notesOnly[ms];
    if (plan.anchor == Anchor::PolyLoop || plan.anchor == Anchor::MonoLoop)
    {
        const bool poly = plan.anchor == Anchor::PolyLoop;
        // Starting at 1 lets a loop anchor stand when there are no counts.
        int heard = 1;
        if (heardCounts != nullptr)
            heard = poly ? (*heardCounts)[(size_t)instrument].poly : (*heardCounts)[(size_t)instrument].mono;
        // Falling back to a written part must come before the written test below, so that the new
        // anchor also marks the master as sequenced.
        if (playsSample && heard > 0)
            plan.slots[ms].heardVoicing = poly ? 1 : 0;
        else
            plan.anchor = poly ? Anchor::ChordProgression : Anchor::MainMelody;
    }
    if (plan.anchor == Anchor::BassMelody && !bassFamily (instrument))
        plan.anchor = Anchor::MainMelody;
    const bool written = plan.anchor == Anchor::BassMelody || plan.anchor == Anchor::MainMelody
        || plan.anchor == Anchor::ChordProgression;
    if (written && playsSample)
        plan.slots[ms].sequenced = true;

    for (int i = 0; i < kStrips; ++i)
    {
        const auto s = (size_t)i;
        if (i == m || plan.keep[s] || plan.notesOnly[s] || !pitched (plan.slots[s].instrument))
            continue;
        // Under a written bass line the master is the bass: a second bass
        // would play against it.
        if (plan.anchor == Anchor::BassMelody && bassFamily (plan.slots[s].instrument)
            && plan.engines[s] != KitEngine)
        {
            // Resets the strip to an empty one, role and intent included, and frees hero2 if it
            // pointed here.
            plan.slots[s] = library::SlotQuery {};
            plan.writers[s] = -1;
            plan.roles[s] = 0;
            plan.engines[s] = SampleEngine;
            plan.presets[s].clear ();
            plan.intents[s] = {};
            if (plan.hero2 == i)
                plan.hero2 = -1;
            --planned;
            continue;
        }
        // Applies under a loop master too: the other pitched samples still follow written notes.
        if (plan.engines[s] == SampleEngine)
            plan.slots[s].sequenced = true;
    }
}
} // namespace kobu::ui
