#pragma once

// For tests only: the band's harmony and the scene cells' sample cache the
// sounds' controller reads, over the players' ground, built without a window.

#include "players/LoadingTesting.h"
#include "project/SoundsController.h"

#include <functional>
#include <memory>
#include <utility>

namespace kobu::test
{
/** The song's blocks, the band in the key `key` gives (its scale major) and
    a cache of the cells' samples at 48 kHz whose kit pads are the sounds'
    records. Declared after the players' ground, it goes before it; the cache
    is stopped first. */
struct SoundsGround
{
    SoundsGround (Rig& rigIn, ui::Players& playersIn, ui::SoundRecords& soundsIn, PlayersGround& groundIn,
                  std::function<int()> key)
        : rig (rigIn), players (playersIn), sounds (soundsIn), ground (groundIn),
          band (rig.engine, players, blocks, ground.build, ground.library, ground.control.pendingParts(),
                bandPort (std::move (key))),
          cache (players, ground.grid, [] { return 48000.0; },
                 ui::SceneSamples::KitPads {
                     [this] (int player) { return sounds[(size_t) player].kitSet; },
                     [this] (int player) -> const std::array<std::string, 8>& {
                         return sounds[(size_t) player].kitSetPaths;
                     } })
    {
    }

    ~SoundsGround() { cache.stop(); }

    /** A sounds' controller over both grounds, asking through asks and
        showing through the test's port. */
    std::unique_ptr<ui::SoundsController> controller (ui::Asks& asks, ui::SoundsController::Port port)
    {
        return std::make_unique<ui::SoundsController> (rig, players, sounds, ground.control,
            ui::SoundsController::Band { band, blocks, ground.build, ground.sheet, ground.maps, ground.grooves }, cache,
            ground.library, ground.focus, asks, ground.status, std::move (port));
    }

    Rig& rig;
    ui::Players& players;
    ui::SoundRecords& sounds;
    PlayersGround& ground;
    ui::ProjectBlocks blocks;
    ui::BandHarmony band;
    ui::SceneSamples cache;

private:
    static ui::BandHarmony::Port bandPort (std::function<int()> key)
    {
        ui::BandHarmony::Port port;
        port.key = std::move (key);
        port.scaleName = [] { return std::string ("major"); };
        port.logKeyPitch = [] (const juce::String&, int, float, float, int) {};
        port.showNotes = [] (int) {};
        return port;
    }
};
} // namespace kobu::test
