#pragma once

// The subsystems' controllers and the models they share, as the window holds
// them: one object built on what the window provides (the rig, the asks, the
// host, the status line, the focus, the scene grid, the tag library and the
// CREATE settings) and on the ports the window fills, one per controller.
// It holds no widget; the ports are how the controllers reach the window's.
//
// The members keep the order they had on the window: a constructor only
// binds what it is handed (the decks are handed the players and the passes
// declared after them), and destruction tears the later members down first,
// which is where the order matters: the comments say so.

#include "browser/BrowserController.h"
#include "common/Asks.h"
#include "common/Focus.h"
#include "common/Host.h"
#include "common/StatusLine.h"
#include "deck/DeckController.h"
#include "master/TakesController.h"
#include "midi/MidiController.h"
#include "mixer/MixerController.h"
#include "passes/PassesController.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "players/SceneSamples.h"
#include "producer/AiProducer.h"
#include "producer/CreateSettings.h"
#include "producer/TrackBuild.h"
#include "project/ProjectController.h"
#include "project/SoundsController.h"
#include "scenes/KeysController.h"
#include "scenes/ScenesController.h"
#include "strips/LeadController.h"
#include "strips/SongOptionsController.h"
#include "strips/TrackBuilder.h"

#include "kobu/HearingFiles.h"
#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/library/TagLibrary.h"

#include <cstdint>

namespace kobu::ui
{
class Controllers
{
public:
    /** What each controller calls on the window, one port each. */
    struct Ports
    {
        TakesController::Port takes;
        DeckController::Port decks;
        PassesController::Port passes;
        BrowserController::Port browser;
        MidiController::Port midi;
        KeysController::Port keys;
        PlayersController::Port players;
        BandHarmony::Port band;
        SoundsController::Port sounds;
        MixerController::Port mixer;
        SongOptionsController::Port songOptions;
        LeadController::Port lead;
        ScenesController::Port scenes;
        TrackBuilder::Port builder;
        ProjectController::Port project;
    };

    /** Everything handed in outlives the object; the listener's model maker
        is read when the listener first needs a model (empty: the real one).
        Building it calls no port and starts nothing: the window's
        construction steps load the routing, set up the hear pass and start
        the autosave. */
    Controllers (Rig& rig, Asks& asks, Host& host, StatusLine& status, const Focus& focus, SceneGrid& sceneGrid,
                 TagLibrary& library, const CreateSettings& createSettings, MasterListen::ModelMaker listenModel,
                 Ports ports);
    /** Stops the scene cache's decoder and the hear pass first, so neither
        thread outlives what it reads. */
    ~Controllers();

    // What the window provides.
    Rig& rig;
    Engine& engine;
    Asks& asks;
    Host& host;
    StatusLine& statusLine;
    const Focus& focus;
    SceneGrid& sceneGrid;
    TagLibrary& library;
    const CreateSettings& createSettings;
    MasterListen::ModelMaker listenModel;

    ProjectBlocks blocks;
    AiProducer::Sheet sheet;
    AiProducer producer;
    /** The master takes; their MP3 saves are waited for when it goes. */
    TakesController takeControl;

    /** The build generation the builder's results are held to; the song
        options read it too. */
    BuildGate buildGate;

    /** What the interface keeps of each player beside the engine. */
    Players records;
    static_assert (Players::kPlayers == Engine::kStrips, "one record per engine strip");
    /** The decks and the DJ key; the tracks store is theirs, so it goes after
        the passes and the browser whose threads read it. */
    DeckController deckControl;
    /** The background passes and the track pass's results: after the
        library and the tracks store, so their threads stop before either
        goes; the listener before the hear pass, which reads its busy flag. */
    PassesController passesControl;
    /** The samples view's and the tracks view's work beside their panels
        (NOW, the audition, the hearts, the packs and the song folders); gone
        before the tracks store its running song scan reads. */
    BrowserController browserControl;
    SideFileCache<harmony::SampleMap> sampleMaps;
    SideFileCache<groove::Groove> grooveMemo;
    /** The routing, the map targets' registry and events, the pad window. */
    MidiController midiControl;
    /** The piano keys, their octave, the held number keys and the auditions;
        they sound through the MIDI router. */
    KeysController keysControl;

    /** Each player's kit and its synth sound's state. */
    SoundRecords soundRecords {};
    /** Decodes what the cells need; stopped and joined first when the
        object goes, so no result outlives it. */
    SceneSamples sceneCache;
    // Track building: the state of the current build, which the players, the
    // band, the lead, the song options and the builder share.
    BuildState build;
    /** Samples, parts and slices onto the players. */
    PlayersController playersControl;
    /** The players' shelves, tags, roles and parts as the band's harmony reads them. */
    BandHarmony bandControl;
    /** Kits, synth presets, the crate walk and favourites on the players. */
    SoundsController soundsControl;
    /** What the mixer's channels show and the routing's upkeep beside the panel. */
    MixerController mixerControl;
    /** The progression and song options, their chord screen and the cells
        over the MCP; their decoding thread goes with them. */
    SongOptionsController songOptionsControl;
    /** The MASTER strip, its hearing and key, and the band that follows it. */
    LeadController leadControl;
    /** Scene launching: presses, landings, fills, the song row and its holds,
        and the cells the panel edits. */
    ScenesController scenesControl;
    /** BUILD and RND, the plan and the producer's results onto the players
        and the song rows, the build by name; the fake model a developer hook
        or a test installed. It reads the scenes' launch state, so it comes
        after them. */
    TrackBuilder builderControl;
    SideFileCache<fx::FxShape> fxShapes;
    /** The project document, its unsaved-work guard and the crash recovery:
        captured from and applied to its parts in this order (the extra input
        channels, the players with the engine's fields, their kits, their
        decks, then the lead's key, blocks and shown strips); after everything
        it reads. */
    ProjectController projectControl;

    JUCE_DECLARE_NON_COPYABLE (Controllers)
};
} // namespace kobu::ui
