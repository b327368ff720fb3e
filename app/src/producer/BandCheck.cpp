/*
 * Copies the plan into one band::SlotPlan per strip, lets band::checkBand refit them, and writes
 * the outcome back into the same plan. Kept strips go in as fixed context and come out with only
 * their role reset. Strips that were not added take back just a role and a writer, while an added
 * strip has its whole entry replaced.
 */
#include "producer/AiProducer.h"

// The band check on a read plan: every role refitted to its strip and the
// missing roles of the default band added where a strip is free.

namespace kobu::ui
{
void AiProducer::runBandCheck (Sheet& plan, const CreateSettings* createSettings,
    const band::StockTable* stock, const std::array<int, kPads>* pads, int& planned)
{
    std::array<band::SlotPlan, kStrips> strips {};
    for (int i = 0; i < kStrips; ++i)
    {
        const auto s = (size_t)i;
        auto& strip = strips[s];
        if (plan.keep[s])
        {
            // A kept strip cannot be moved, but its engine and instrument are still shown to the
            // check when the settings are there and the strip is not in a slice.
            strip.movable = 0;
            if (createSettings != nullptr && !createSettings->stripInSlice[s])
            {
                strip.engine = (uint8_t)createSettings->stripEngine[s];
                strip.instrument = strip.engine == band::kKitEngine ? 0 : createSettings->stripInstrument[s];
            }
            continue;
        }
        strip.instrument = plan.slots[s].instrument;
        strip.engine = (uint8_t)plan.engines[s];
        strip.role = plan.roles[s];
        strip.preset = plan.presets[s];
        const bool lead = i == plan.master || i == plan.hero2;
        // Has to run before the check, since a master or second hero with role 4 would otherwise
        // go in as an ARP.
        if (lead && strip.role == 4)
        {
            strip.role = 3;
            plan.bandNotes.push_back (
                "strip " + std::to_string (i) + ": the ARP is never the master, it is the MAIN MELODY");
        }
        bool mustBe = false;
        if (createSettings != nullptr)
        {
            const auto& row = createSettings->rows[s];
            // One explicit choice in the strip's row is enough to pin it; an index of 0 counts as
            // a choice, below 0 does not.
            mustBe = row.kit || !row.preset.empty () || row.shelf >= 0 || row.instrument >= 0;
        }
        strip.movable = (lead || plan.notesOnly[s] || mustBe) ? 0 : 1;
    }

    // Without a stock table nothing can be added: the refit alone runs.
    const auto result = band::checkBand (
        strips, plan.bandFromBrief || stock == nullptr, stock != nullptr ? *stock : band::StockTable {});
    if (stock != nullptr)
        plan.bandNotes.insert (plan.bandNotes.end (), result.notes.begin (), result.notes.end ());

    for (int i = 0; i < kStrips; ++i)
    {
        const auto s = (size_t)i;
        if (plan.keep[s])
        {
            plan.roles[s] = 0;
            continue;
        }
        const auto& strip = result.slots[s];
        if (result.added[s])
        {
            // Read before the slot is overwritten below: planned grows only when an empty strip is
            // filled, not when a planned one is replaced.
            const bool wasEmpty = plan.slots[s].instrument < 0;
            plan.slots[s] = library::SlotQuery {};
            plan.slots[s].instrument = strip.instrument;
            plan.engines[s] = strip.engine;
            plan.presets[s] = strip.preset;
            plan.kits[s] = KitPlan {};
            if (strip.engine == band::kKitEngine)
            {
                plan.kits[s].name = "BAND KIT";
                // Without pad counts each pad is switched on; with them a pad needs at least one
                // sample. Counts above zero on pads 0 and 2 alone give the mask 5.
                for (int p = 0; p < kPads; ++p)
                    if (pads == nullptr || (*pads)[(size_t)p] >= 1)
                        plan.kits[s].padMask = (uint8_t)(plan.kits[s].padMask | (1u << p));
            }
            plan.intents[s] = juce::String (band::defaultIntent (strip.role));
            plan.addedByBand[s] = true;
            if (wasEmpty)
                ++planned;
        }
        plan.roles[s] = strip.role;
        // A strip without an instrument gets the writer -1 whatever its role.
        plan.writers[s] = plan.slots[s].instrument < 0 ? -1 : band::writerOfRole (strip.role);
    }
}
} // namespace kobu::ui
