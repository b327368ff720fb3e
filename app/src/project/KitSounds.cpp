#include "project/KitSounds.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr float kKitTolerance = 0.0005f;
} // namespace

bool kitsMatch (const SessionData::Player::Kit& a, const SessionData::Player::Kit& b)
{
    if (a.keySource != b.keySource)
        return false;
    for (size_t pad = 0; pad < 8; ++pad)
    {
        if (a.paths[pad] != b.paths[pad] || std::abs (a.volumes[pad] - b.volumes[pad]) > kKitTolerance
            || std::abs (a.drives[pad] - b.drives[pad]) > kKitTolerance)
            return false;
        // Only the snare and clap pads keep a duck flag in the kit file.
        if ((pad == 1 || pad == 2) && a.ducks[pad] != b.ducks[pad])
            return false;
    }
    return true;
}

SessionData::Player::Kit withLiveSounds (SessionData::Player::Kit kit, const PlayerState& player)
{
    const auto& ks = player.kit;
    for (size_t i = 0; i < kit.volumes.size(); ++i)
    {
        kit.volumes[i] = ks.padVolume[i].value;
        kit.drives[i] = ks.padDrive[i].value;
        kit.ducks[i] = ks.padDuck[i];
    }
    kit.keySource = ks.keySource.load();
    return kit;
}
} // namespace kobu::ui
