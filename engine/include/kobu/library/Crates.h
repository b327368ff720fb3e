#pragma once

// A crate is the short list of samples a strip may play: the best rows of its
// ranking interleaved with a few seeded random "wild" picks, so that builds
// vary and unlabelled samples get a chance. Runs on the caller's thread and
// only reads the library; a crate points into the library's rows and must not
// outlive a change of them.

#include "kobu/analysis/Groove.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleScoring.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::library
{
/** Rows best first, each with its wild flag (false: from the ranking; true:
    a random pick). Never the same row twice. */
using Crate = std::vector<std::pair<const SampleTags*, bool>>;

/** What a drum loop's crate must agree with. */
struct GrooveLock
{
    /** A row's measured groove; nothing when it was never measured. */
    std::function<std::optional<groove::Groove> (const SampleTags&)> grooveOf;
    /** The loop must have no kick. */
    bool noKick = false;
    /** The swing the loop should match, on the groove's own scale. */
    std::optional<double> swing;
};

/** The crate of one strip or pad: up to five ranked picks (two one-shots and
    two loops first where there are any) interleaved with up to five wild
    picks drawn with the seed and salt; a master strip (heardVoicing) gets up
    to ten ranked rows and no wild ones, fitted against its own first pick. */
Crate buildCrate (const ui::TagLibrary& library, const SampleRequest& request, const SlotQuery& query, uint32_t seed,
    const ServedMemory* served, uint32_t salt, const FitContext* fit, const GrooveLock* lock);

/** The crates of a plan's eight strips, in strip order. With a fit context
    the master strips are built first and each pitched strip's first pick is
    added to the context for the strips after it; fitContexts, when given,
    receives the context each strip was fitted against. */
std::array<Crate, 8> crateAlternatives (const ui::TagLibrary& library, const SampleRequest& request,
    const std::array<SlotQuery, 8>& strips, uint32_t seed, const ServedMemory* served, const FitContext* fit,
    std::array<FitContext, 8>* fitContexts, const GrooveLock* lock);

/** One crate per kit pad 0..7 for a kit with these words and folder. */
std::array<Crate, 8> padCrates (const ui::TagLibrary& library, const SampleRequest& request,
    const std::vector<std::string>& kitWords, const std::optional<LibraryFolder>& kitFolder, uint32_t seed,
    const ServedMemory* served, int32_t kitNumber);

/** The drum loops kept and ordered by how well they lock: without a kick
    when asked (never measured sinks), and by how close their swing is. */
RowList grooveOrder (const RowList& ranked, const GrooveLock& lock);

/** The ranked part of a crate: at most five rows in ranked order, two
    one-shots and two loops taken first where there are any. */
RowList pickRanked (const RowList& ranked);
} // namespace kobu::library
