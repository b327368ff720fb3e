#pragma once

// The project document: capturing the project from its session parts and
// applying a read one back, its comparison text, saving and opening it, the
// recent list, the guard that asks before unsaved work is lost, the quiet
// update check asked for at start, and the crash recovery: the sentinel of a
// running instance, the offer of the last run's automatic backup and the
// autosave itself. The window's widgets are reached through its Port.

#include "common/AiJson.h"
#include "common/Asks.h"
#include "common/SessionPart.h"
#include "common/StatusLine.h"
#include "common/WorkGuard.h"
#include "players/Players.h"
#include "players/ProjectBlocks.h"
#include "players/SceneSamples.h"

#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
class ProjectController
{
public:
    /** What the running flag holds after a run the system ended with unsaved work. */
    static constexpr const char* kEndedWithWork = "ended with unsaved work";

    struct Port
    {
        /** Every answer of the build running now is dropped from here on. */
        std::function<void (const juce::String& why)> replaceBuild;
        std::function<void()> closeEditWindow;
        /** Every player gets its shelf's defaults on the rows. */
        std::function<void()> setPlayerDefaults;
        /** The master effects row takes its default presets. */
        std::function<void()> masterFxDefaults;
        /** No cell is armed, pressed or playing any more. */
        std::function<void()> forgetSceneCells;
        /** The rows show the screen shown, again. */
        std::function<void()> showScreen;
        /** The master bar's brief is emptied. */
        std::function<void()> clearBrief;
        /** The window lays itself out again. */
        std::function<void()> layout;
        /** The unsaved-work question in a window of the system's own. */
        std::function<void (const work::Question&, work::AnswerFn)> question;
        /** The bar offering the last run's backup is shown; its answer comes
            back through answerRecovery. ended: the system ended the last run
            with unsaved work (a logout, SIGTERM); else it stopped without
            closing (a crash). */
        std::function<void (bool ended)> offerRecovery;
        /** The offer's bar goes. */
        std::function<void()> closeRecoveryOffer;
    };

    /** The parts are captured and applied in the order given. */
    ProjectController (Rig& rig, Players& players, ProjectBlocks& blocks, SceneGrid& grid, SceneSamples& cells,
                       Asks& asks, StatusLine& status, std::vector<SessionPart*> parts, Port port);

    // ---- the project ------------------------------------------------------------
    /** The unsaved-work guard: runs proceed at once when the project text is
        the one of the last save or open, otherwise asks first. A request
        while a question is showing is ignored (and logged). */
    void confirmLoss (work::Door door, std::function<void()> proceed);
    bool questionShowing() const noexcept { return questionUp; }
    /** The question last asked. */
    const work::Question& shownQuestion() const noexcept { return lastQuestion; }

    /** The project state of the live engine and interface. */
    SessionData captureSession() const;
    /** The captured state as the project file keeps it: of the progression
        options only the chosen one. What saving, autosave and the guard use. */
    SessionData captureProject() const;
    /** The project text of a captured state, grid and extras included; of a
        captureProject it is what the guard compares and a save writes. */
    std::string sessionJson (const SessionData& session) const;
    /** The project text of a fresh capture as a save writes it (of the
        progression options only the chosen one, so it is the compact text). */
    std::string currentSessionJson() const;
    /** Applies a read project (Open, RESTORE, New): the extra input
        channels, then every session part in turn (engine fields first, then
        each strip's parts, slices, shelf, kit and sample, the key, the
        written root and the shown strips). A strip whose file is missing
        keeps its path, so a later save writes it back; a sample its ring has
        no room for waits for the timer. Message thread only. */
    void applySession (const SessionData& session, const std::vector<ExtraChannel>& extras);
    /** New: asks about unsaved work as door New, then resetProject. */
    void newProject();
    /** Makes the new, empty project: every strip emptied on its shelf, the
        default grid and master effects, the baselines taken again. */
    void resetProject();
    /** True when the project differs from the last save or open. */
    bool hasUnsavedWork() const;
    /** The extra input channels in use, as a project stores them. */
    std::vector<ExtraChannel> captureExtras() const;

    /** The file the project was last opened from or saved to; empty for a
        new project and after a restore of the autosave. */
    const juce::File& currentProjectPath() const noexcept { return projectPath; }
    /** Saves to the current path, or asks for one first; done (may be empty)
        gets whether the project was saved. */
    void saveProject (std::function<void (bool saved)> done);
    /** Asks for a path, then saves there; a cancelled choice reports false. */
    void saveProjectAs (std::function<void (bool saved)> done);
    /** Writes the project to the file (keeping the previous one as ".bak"),
        makes it the current project and reports the result to done. */
    void saveProjectTo (const juce::File& file, std::function<void (bool saved)> done);
    /** Asks whether a file that is already there may be replaced; the answer arrives later. */
    void askToReplace (const juce::File& file, std::function<void (bool replace)> answer);
    /** Passes the unsaved-work guard for opening, then opens the file;
        opened (may be empty) hears how the open went once it was tried. */
    void openProject (const juce::File& file, bool openAsDocument,
                      std::function<void (bool opened, const juce::String& error)> opened = {});
    /** Reads and applies a project file: as the musician's document
        (openAsDocument), or as a restore of the autosave, which keeps the
        current path and counts as unsaved. False, with a "Could not open"
        box and `error` filled when given, when the file does not read; the
        project then stays as it was. */
    bool openProjectFile (const juce::File& file, bool openAsDocument, juce::String* error = nullptr);
    /** The open-project file chooser; the chosen file opens after the
        unsaved-work question. */
    void loadProject();
    /** Puts the path first in "recent-projects.txt" (at most 8 lines). */
    static void rememberRecentProject (const juce::File& file);
    /** The fresh project's text and no saved one: the start's baselines. */
    void recordBaselines();
    /** The quiet update check asked for at start. */
    static void startUpdateCheck();

    // ---- recovery ---------------------------------------------------------------
    /** "Recovery" in the application-data folder; not created here. */
    static juce::File recoveryFolder();
    /** KOBU_AUTOSAVE_SECS when set (at least 1), else 120. */
    static int autosavePeriodSeconds();
    /** The autosave runs every autosavePeriodSeconds at this tick rate. */
    void startAutosave (int ticksPerSecond) noexcept { autosavePeriodTicks = ticksPerSecond * autosavePeriodSeconds(); }
    int autosavePeriod() const noexcept { return autosavePeriodTicks; }
    void setAutosavePeriodTicksForTests (int ticks) noexcept
    {
        autosavePeriodTicks = ticks;
        autosaveCount = 0;
    }
    int autosaveAttempts() const noexcept { return autosaveRuns; }
    /** One tick of the window's timer: the autosave once a period is over. */
    void tick();
    /** At start: the sentinel of this run is set, and the last run's
        snapshot, when it did not end cleanly, offered back (or restored or
        left as KOBU_RESTORE says). */
    void checkForCrash();
    /** RESTORE (true) or START FRESH (false). */
    void answerRecovery (bool restore);
    /** The last run's snapshot is offered and not answered yet: until then
        nothing of this run (autosave, save, open, New, the end of the run)
        replaces or removes it, and the next start offers it again. */
    bool recoveryOffered() const noexcept { return offerStanding; }
    /** Removes the snapshot once the project is saved, opened, new or
        closed cleanly, so it is never offered as newer work than it is;
        a snapshot on offer stays. */
    void discardAutosave();
    /** The system ends the program (SIGTERM, SIGINT) and nobody can be
        asked about unsaved work: it is written to the autosave now, and the
        end keeps it and the sentinel, so that the next start offers it
        back. Without unsaved work the end is the ordinary clean one; with
        the last run's snapshot still on offer, that one is kept. */
    void keepWorkForNextStart();
    /** The window goes: a master take still recording stops, and the
        snapshot and the sentinel go unless the work was kept for the next
        start or the offer of the last run's snapshot was not answered. */
    void endRun();

private:
    void autosaveTick();
    /** The compact text of a fresh capture, which also becomes the text the
        autosave compares with, together with its fingerprint. */
    std::string takeAutosaveBaseline();
    /** True when a compact text is neither the fresh project nor the last
        save or open. */
    bool isUnsavedText (const std::string& compact) const;

    Rig& rig;
    Engine& engine;
    Transport& transport;
    Players& records;
    ProjectBlocks& blocks;
    SceneGrid& sceneGrid;
    SceneSamples& sceneCache;
    Asks& asks;
    StatusLine& status;
    std::vector<SessionPart*> parts;
    Port port;

    int autosaveCount = 0;
    int autosavePeriodTicks = 0;
    int autosaveRuns = 0;
    // The unsaved-work baselines: the compact text of the fresh project and
    // of the last save or open (empty when there is none).
    std::string freshText;
    std::string savedText;
    std::string lastAutosaveText;
    /** The fingerprint of the capture lastAutosaveText was made from: a
        capture with the same one would make that text again. */
    std::optional<ai::JsonDigest::Value> lastAutosaveDigest;
    /** The memory of an earlier autosave text, which the next one is written into. */
    std::string autosaveRoom;
    // The project document: its path, and what a failed write of the
    // autosave already said.
    juce::File projectPath;
    bool autosaveFailureLogged = false;
    bool workKeptForNextStart = false;
    /** The last run's snapshot is on offer and not answered yet; how that
        run ended (by the system, or a crash). */
    bool offerStanding = false;
    bool offeredEnded = false;
    std::unique_ptr<juce::FileChooser> projectChooser;
    bool questionUp = false;
    work::Question lastQuestion;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectController)
};
} // namespace kobu::ui
