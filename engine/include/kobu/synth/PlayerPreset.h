#pragma once

#include "kobu/PlayerState.h"
#include "kobu/synth/Patch.h"
#include "kobu/synth/Preset.h"

namespace kobu::synth
{
/** Writes a preset into a strip's live synth patch (see applyPresetToPatch)
    and, with withPoly, the strip's poly flag. Loading a named preset passes
    snap unless the strip already plays SYNTH; a stored player from a project
    passes withPoly false, as it carries its own poly flag. Message thread. */
inline void applyPreset (PlayerState& player, const Preset& preset, bool snap, bool withPoly) noexcept
{
    applyPresetToPatch (player.synth, preset, snap);
    if (withPoly)
        player.poly = preset.poly;
}

/** The strip's live synth sound and poly flag as a preset. Message thread. */
inline Preset presetFromPlayer (const PlayerState& player)
{
    return presetFromPatch (player.synth, player.poly);
}
} // namespace kobu::synth
