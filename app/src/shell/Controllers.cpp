/*
 * Wires the controllers to each other, to what the window provides and to their ports; the wiring
 * is nearly all in the constructor's initialiser list, whose body is empty. Members are built in
 * the order the class declares them, so some controllers receive references to members that do not
 * exist yet and may only bind them. Where an initialiser calls a method on another controller,
 * that controller has to be declared earlier. The destructor ends the background work before the
 * members start to go.
 */
#include "shell/Controllers.h"

#include "kobu/listening/NoteModel.h"

namespace kobu::ui
{
// pendingParts(), writtenRoot(), launchState() and songRowMarks() are called while the list runs,
// so playersControl must be declared before bandControl, leadControl before scenesControl, and
// both leadControl and scenesControl before builderControl. The lambdas capture this and read
// listenModel, rig and soundRecords when they are called, not here. The kitSetPaths one spells out
// its reference return type because a plain lambda would return a copy of the array. Each port is
// moved out of ports once.
Controllers::Controllers (Rig& r, Asks& a, Host& h, StatusLine& status, const Focus& f, SceneGrid& grid,
                          TagLibrary& tags, const CreateSettings& create, MasterListen::ModelMaker maker, Ports ports)
    : rig (r),
      engine (r.engine),
      asks (a),
      host (h),
      statusLine (status),
      focus (f),
      sceneGrid (grid),
      library (tags),
      createSettings (create),
      listenModel (std::move (maker)),
      takeControl { rig, asks, statusLine, std::move (ports.takes) },
      deckControl { rig, records, playersControl, passesControl, build, library, focus, statusLine, host,
          std::move (ports.decks) },
      passesControl { rig, records, library,
          [this] (int threads) { return listenModel ? listenModel (threads) : harmony::makeNoteModel (threads); },
          { grooveMemo, fxShapes, sampleMaps }, std::move (ports.passes) },
      browserControl { rig, records, playersControl, soundsControl, passesControl, library, asks, host,
          std::move (ports.browser) },
      midiControl { rig, sceneGrid, focus, std::move (ports.midi) },
      keysControl { rig, midiControl, host, std::move (ports.keys) },
      sceneCache { records, sceneGrid, [this] { return rig.deviceRate.load(); },
          { [this] (int player) { return soundRecords[(size_t) player].kitSet; },
            [this] (int player) -> const std::array<std::string, 8>& { return soundRecords[(size_t) player].kitSetPaths; } } },
      playersControl { rig, records, library, focus, statusLine, sampleMaps, { build, sheet, sceneGrid, fxShapes },
          std::move (ports.players) },
      bandControl { engine, records, blocks, build, library, playersControl.pendingParts(), std::move (ports.band) },
      soundsControl { rig, records, soundRecords, playersControl,
          { bandControl, blocks, build, sheet, sampleMaps, grooveMemo }, sceneCache, library, focus, asks, statusLine,
          std::move (ports.sounds) },
      mixerControl { rig, records, soundRecords, soundsControl, std::move (ports.mixer) },
      songOptionsControl { rig, records, blocks, build, sheet, producer, bandControl, soundsControl, passesControl,
          sceneGrid, sceneCache, library, sampleMaps, focus, statusLine, std::move (ports.songOptions) },
      leadControl { rig, records, blocks, build, sheet, bandControl, playersControl, soundsControl, deckControl,
          passesControl, songOptionsControl, library, sampleMaps, grooveMemo, createSettings, focus,
          std::move (ports.lead) },
      scenesControl { rig, records, soundRecords, sceneGrid, sceneCache, build, blocks, leadControl.writtenRoot(),
          playersControl, bandControl, soundsControl, songOptionsControl, focus, statusLine, std::move (ports.scenes) },
      builderControl { rig, records, soundRecords, library, focus, host, statusLine,
          { build, sheet, producer, buildGate, blocks, sceneGrid, scenesControl.launchState(),
            scenesControl.songRowMarks(), createSettings, leadControl.writtenRoot(),
            { grooveMemo, fxShapes }, sampleMaps },
          bandControl, playersControl, soundsControl, deckControl, leadControl, songOptionsControl, sceneCache,
          std::move (ports.builder) },
      projectControl { rig, records, blocks, sceneGrid, sceneCache, asks, statusLine,
          { &mixerControl, &playersControl, &soundsControl, &deckControl, &leadControl }, std::move (ports.project) }
{
}

// This body runs while the members are all still alive; afterwards they go in reverse order of
// declaration. The players and the build state are declared after sceneCache, and the groove,
// sample map and shape caches after passesControl, so they are destroyed before those two. Stops
// left to the two members' own destructors would come too late.
Controllers::~Controllers()
{
    sceneCache.stop(); // joined before anything its results would touch goes
    passesControl.stopHearing(); // its thread reads the side-file caches, which go before the passes
}
} // namespace kobu::ui
