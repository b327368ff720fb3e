#pragma once

// Whole-player changes: one favourite or copied player on its way onto a
// strip, and the texts the PLAYERS list shows. Message thread.

#include "project/FavoriteStore.h"

#include "kobu/KitSet.h"
#include "kobu/SampleData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace kobu
{
/** One requested whole-player change. */
struct PlayerLoad
{
    int32_t player = -1;
    ui::wholeplayer::Preset preset;
    std::shared_ptr<const SampleData> sample; ///< for the preset's samplePath; may be null
    std::shared_ptr<const KitSet> kit;        ///< the decoded pads; may be null
    uint64_t serial = 0;                      ///< the carrying snapshot's id, once posted
};

namespace ui::wholeplayer
{
/** The PLAYERS list's line under a favourite's name: what it plays, its
    tempo (sample players), its insert count and its length in bars, joined
    by " · ". */
juce::String summaryLine (const Preset& favourite);

/** The first free name for a favourite of this base: the cleaned base, else
    the cleaned base cut short with " 2", " 3" ... so the number always fits
    the 24 characters; nothing when even " 999" is taken. */
std::optional<juce::String> freeName (const juce::String& base, const juce::StringArray& taken);

/** Every field of the two cards equal, crate entries field by field. */
bool sameCard (const Card& a, const Card& b);
} // namespace ui::wholeplayer
} // namespace kobu
