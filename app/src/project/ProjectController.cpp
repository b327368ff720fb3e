#include "project/ProjectController.h"

#include "common/ChooserStart.h"
#include "common/Environment.h"
#include "common/Focus.h"
#include "look/Theme.h"
#include "project/ProjectFile.h"
#include "project/RecentProjects.h"
#include "project/UpdateCheck.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kobu::ui
{
ProjectController::ProjectController (Rig& r, Players& players, ProjectBlocks& b, SceneGrid& grid,
                                      SceneSamples& cells, Asks& a, StatusLine& statusLine,
                                      std::vector<SessionPart*> sessionParts, Port p)
    : rig (r),
      engine (r.engine),
      transport (r.transport),
      records (players),
      blocks (b),
      sceneGrid (grid),
      sceneCache (cells),
      asks (a),
      status (statusLine),
      parts (std::move (sessionParts)),
      port (std::move (p))
{
}

kobu::SessionData ProjectController::captureSession() const
{
    auto session = engine.captureSession (transport);
    // What the interface keeps beside the engine, part by part.
    for (const auto* part : parts)
        part->capture (session);
    // The option in force holds the capture itself, without slots of its own.
    session.options = blocks.options;
    const auto current = session.options.current;
    if (current >= 0 && current < (int) session.options.slots.size())
    {
        auto own = std::make_shared<kobu::SessionData> (session);
        own->options = {};
        auto& slot = session.options.slots[(size_t) current];
        slot.session = std::move (own);
        slot.state = kobu::SessionData::OptionSlot::Ready;
    }
    return session;
}

kobu::SessionData ProjectController::captureProject() const
{
    auto session = captureSession();
    session.keepChosenOptionsOnly();
    return session;
}

std::vector<kobu::ExtraChannel> ProjectController::captureExtras() const
{
    std::vector<kobu::ExtraChannel> extras;
    for (const auto* part : parts)
        part->captureExtras (extras);
    return extras;
}

std::string ProjectController::sessionJson (const kobu::SessionData& session) const
{
    // The project text a save writes, grid and extras included; a capture
    // for it is trimmed first (captureProject).
    const auto extras = captureExtras();
    return kobu::projectfile::projectJson (session, &sceneGrid, &extras);
}

std::string ProjectController::currentSessionJson() const { return sessionJson (captureProject()); }

bool ProjectController::isUnsavedText (const std::string& compact) const
{
    return compact != freshText && (savedText.empty() || compact != savedText);
}

bool ProjectController::hasUnsavedWork() const { return isUnsavedText (sessionJson (captureProject())); }

void ProjectController::recordBaselines()
{
    // A capture is trimmed as the file keeps it, so one text serves both.
    freshText = takeAutosaveBaseline();
    savedText.clear();
}

std::string ProjectController::takeAutosaveBaseline()
{
    const auto session = captureProject();
    const auto extras = captureExtras();
    lastAutosaveText = kobu::projectfile::projectJson (session, &sceneGrid, &extras);
    lastAutosaveDigest = kobu::projectfile::projectDigest (session, &sceneGrid, &extras);
    return lastAutosaveText;
}

void ProjectController::confirmLoss (kobu::ui::work::Door door, std::function<void()> proceed)
{
    using namespace kobu::ui::work;
    const juce::String word = door == doorNew ? "new" : door == doorOpen ? "open" : door == doorQuit ? "quit" : "?";
    if (questionUp)
    {
        kobu::diagLog ("project: " + word + " ignored, a question is already up");
        return;
    }
    // A master take still recording is lost at quit as surely as an unsaved
    // project, so it is asked about even when the project is clean.
    const bool dirty = hasUnsavedWork() || (door == doorQuit && rig.isMasterRecording());
    kobu::diagLog ("project: " + word + (dirty ? " -- unsaved work, asking" : " -- nothing to lose"));
    const auto safe = juce::WeakReference<ProjectController> (this);
    const AskFn ask = [this, safe] (const Question& q, AnswerFn answer) {
        questionUp = true;
        lastQuestion = q;
        auto done = [safe, answer] (Answer a) {
            if (safe != nullptr)
                safe->questionUp = false;
            answer (a);
        };
        if (asks.ask)
        {
            asks.ask (q, done);
            return;
        }
        port.question (q, done);
    };
    const SaveFn save = [safe] (std::function<void (bool)> saved) {
        if (safe == nullptr)
        {
            saved (false); // gone meanwhile: nothing was saved
            return;
        }
        safe->saveProject (std::move (saved));
    };
    kobu::ui::work::confirmLoss (dirty, door, ask, save, std::move (proceed));
}

void ProjectController::newProject()
{
    const auto safe = juce::WeakReference<ProjectController> (this);
    confirmLoss (kobu::ui::work::doorNew, [safe] {
        if (safe != nullptr)
            safe->resetProject();
    });
}

void ProjectController::resetProject()
{
    kobu::diagLog ("project: new");
    port.replaceBuild ("NEW");
    if (transport.isPlaying())
        kobu::diagLog ("transport: stopped by NEW PROJECT");
    transport.setPlaying (false);
    port.closeEditWindow();

    // Every strip on its shelf with the shelf's own instrument, in each bank.
    kobu::SessionData fresh;
    fresh.players.resize ((size_t) Players::kPlayers);
    for (int i = 0; i < Players::kPlayers; ++i)
    {
        fresh.players[(size_t) i].family = i % Focus::kRows;
        fresh.players[(size_t) i].instrument = kobu::library::kShelves[(size_t) (i % Focus::kRows)].representative;
    }

    // One shared silent sample empties every strip; a full ring gets it from
    // the timer, so no strip goes on playing the old project.
    const auto empty = std::make_shared<const kobu::SampleData> (
        std::string(), std::string(), std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f), 48000.0f);
    for (int i = 0; i < Players::kPlayers; ++i)
    {
        engine.strip (i).stemMask.store (0);
        records[(size_t) i].crate.clear();
        records[(size_t) i].pick = 0;
    }

    sceneGrid = {};
    blocks = {};
    applySession (fresh, {});
    port.setPlayerDefaults();
    for (int i = 0; i < Players::kPlayers; ++i)
        if (! engine.strip (i).sampleRing.push (empty))
            records[(size_t) i].waiting = empty;
    port.masterFxDefaults();
    port.forgetSceneCells();
    port.showScreen();
    // The old project's brief would build the old track again.
    port.clearBrief();
    status.sayBriefly ("new project", theme::mint);
    port.layout();

    freshText = takeAutosaveBaseline();
    savedText.clear();
    projectPath = juce::File();
    // The snapshot of the old project is no work of the new one.
    discardAutosave();
}

void ProjectController::saveProject (std::function<void (bool)> done)
{
    if (projectPath != juce::File())
        saveProjectTo (projectPath, std::move (done));
    else
        saveProjectAs (std::move (done));
}

void ProjectController::saveProjectAs (std::function<void (bool)> done)
{
    const auto initial = projectPath != juce::File()
                             ? projectPath
                             : kobu::madeMusicFolder().getChildFile ("Untitled.kobu");
    auto chosen = [safe = juce::WeakReference<ProjectController> (this), done] (const juce::File& file) {
        if (safe == nullptr || file == juce::File())
        {
            if (done)
                done (false); // cancelled, or the window is gone
            return;
        }
        if (file.hasFileExtension ("kobu"))
        {
            safe->saveProjectTo (file, done);
            return;
        }
        // A name typed without its extension is a project all the same. The
        // dialog asked about replacing the name as typed, so a project
        // already there under the full name is asked about here.
        const auto named = file.getSiblingFile (file.getFileName() + ".kobu");
        if (! named.exists())
        {
            safe->saveProjectTo (named, done);
            return;
        }
        safe->askToReplace (named, [safe, named, done] (bool replace) {
            if (safe != nullptr && replace)
                safe->saveProjectTo (named, done);
            else if (done)
                done (false);
        });
    };
    if (asks.save)
    {
        asks.save (initial, std::move (chosen));
        return;
    }
    projectChooser = std::make_unique<juce::FileChooser> ("Save project", initial, "*.kobu");
    launchChooser (*projectChooser,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void ProjectController::askToReplace (const juce::File& file, std::function<void (bool)> answer)
{
    const auto title = file.getFileName() + " already exists";
    const juce::String text = "Do you want to replace it?";
    if (asks.choice)
    {
        asks.choice (title, text, { "Replace", "Cancel" }, [answer] (int button) { answer (button == 0); });
        return;
    }
    juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle (title)
                                           .withMessage (text)
                                           .withButton ("Replace")
                                           .withButton ("Cancel"),
                                       [answer] (int button) { answer (button == 0); });
}

void ProjectController::saveProjectTo (const juce::File& file, std::function<void (bool)> done)
{
    const auto session = captureProject();
    const auto extras = captureExtras();
    juce::String error;
    const bool saved = kobu::projectfile::saveProject (file, session, error, &sceneGrid, &extras);
    if (saved)
    {
        projectPath = file;
        rememberRecentProject (file);
        // Saved work is newer than any snapshot of it. The snapshot goes, so
        // the autosave compares with the saved text from now on: a return to
        // what the removed snapshot held is unsaved work to write again.
        savedText = takeAutosaveBaseline();
        discardAutosave();
        status.sayBriefly ("saved " + file.getFileName(), theme::mint);
        kobu::diagLog ("project: saved " + file.getFileName());
    }
    else
    {
        status.tell ("Could not save", error);
    }
    if (done)
        done (saved);
}

void ProjectController::openProject (const juce::File& file, bool openAsDocument,
                                 std::function<void (bool, const juce::String&)> opened)
{
    const auto safe = juce::WeakReference<ProjectController> (this);
    confirmLoss (kobu::ui::work::doorOpen, [safe, file, openAsDocument, opened] {
        if (safe == nullptr)
            return;
        juce::String error;
        const bool ok = safe->openProjectFile (file, openAsDocument, &error);
        if (opened)
            opened (ok, error);
    });
}

bool ProjectController::openProjectFile (const juce::File& file, bool openAsDocument, juce::String* errorOut)
{
    kobu::SessionData session;
    kobu::SceneGrid grid;
    std::vector<kobu::ExtraChannel> extras;
    juce::String error;
    if (! kobu::projectfile::loadProject (file, session, error, &grid, &extras))
    {
        status.tell ("Could not open", error);
        if (errorOut != nullptr)
            *errorOut = error;
        return false;
    }
    port.replaceBuild (openAsDocument ? "OPEN" : "RESTORE");
    sceneGrid = std::move (grid);
    applySession (session, extras);
    port.forgetSceneCells();
    sceneCache.ensureSceneSamples();
    port.showScreen();
    port.layout();
    if (openAsDocument)
    {
        savedText = takeAutosaveBaseline(); // as after a save
        discardAutosave();
    }
    else
        savedText.clear(); // a restore counts as unsaved unless it is the fresh project
    kobu::diagLog ("project: opened " + file.getFileName());
    if (openAsDocument)
    {
        rememberRecentProject (file);
        projectPath = file;
    }
    return true;
}

void ProjectController::rememberRecentProject (const juce::File& file)
{
    const auto list = kobu::ui::recentProjectsFile();
    auto lines = kobu::ui::readRecentProjects();
    const auto path = file.getFullPathName();
    lines.removeString (path);
    lines.insert (0, path);
    while (lines.size() > 8)
        lines.remove (lines.size() - 1);
    // Best effort: a list that cannot be written changes nothing else.
    if (kobu::library::createFolders (list.getParentDirectory().getFullPathName().toStdString()))
        kobu::library::writeFileReplacing (list.getFullPathName().toStdString(),
                                           lines.joinIntoString ("\r\n").toStdString());
}

void ProjectController::startUpdateCheck() { kobu::ui::UpdateCheck::checkSoon (kobu::ui::UpdateCheck::application); }

void ProjectController::loadProject()
{
    const auto initial = projectPath != juce::File() ? projectPath.getParentDirectory() : kobu::madeMusicFolder();
    auto chosen = [safe = juce::WeakReference<ProjectController> (this)] (const juce::File& file) {
        if (safe != nullptr && file != juce::File())
            safe->openProject (file, true);
    };
    if (asks.open)
    {
        asks.open (initial, std::move (chosen));
        return;
    }
    projectChooser = std::make_unique<juce::FileChooser> ("Open project", initial, "*.kobu");
    launchChooser (*projectChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void ProjectController::applySession (
    const kobu::SessionData& session, const std::vector<kobu::ExtraChannel>& extras)
{
    for (auto* part : parts)
        part->applyExtras (extras);
    for (auto* part : parts)
        part->apply (session);
}

juce::File ProjectController::recoveryFolder() { return kobu::appDataFolder().getChildFile ("Recovery"); }

int ProjectController::autosavePeriodSeconds()
{
    const auto text = kobu::ui::environmentText ("KOBU_AUTOSAVE_SECS");
    if (text.isEmpty())
        return 120;
    // Not a number reads as 0, which gives the shortest period.
    return std::max (1, text.getIntValue());
}

void ProjectController::discardAutosave()
{
    // The last run's work is not this run's to give up: only START FRESH
    // sets it aside.
    if (! offerStanding)
        recoveryFolder().getChildFile ("autosave.kobu").deleteFile();
}

void ProjectController::tick()
{
    if (autosavePeriodTicks > 0 && ++autosaveCount >= autosavePeriodTicks)
    {
        autosaveCount = 0;
        autosaveTick();
    }
}

void ProjectController::autosaveTick()
{
    ++autosaveRuns;
    // The snapshot on offer is the last run's work: this run's never
    // replaces it before the musician has answered.
    if (offerStanding)
        return;
    const auto session = captureProject();
    const auto extras = captureExtras();
    // The fingerprint first: a capture that would make the last autosave's
    // text again costs no text at all.
    const auto digest = kobu::projectfile::projectDigest (session, &sceneGrid, &extras);
    if (lastAutosaveDigest == digest)
        return;
    // Written into the memory of an earlier text: a large project's text then
    // costs no fresh pages every period.
    auto text = kobu::projectfile::projectJson (session, &sceneGrid, &extras, std::move (autosaveRoom));
    if (text == lastAutosaveText)
    {
        lastAutosaveDigest = digest;
        autosaveRoom = std::move (text);
        return; // nothing changed since the last autosave
    }
    // The capture is trimmed: its text is the compact one. The fresh
    // project, or exactly as last saved or opened: nothing to rescue.
    if (! isUnsavedText (text))
    {
        autosaveRoom = std::move (text);
        return;
    }
    const auto folder = recoveryFolder();
    const auto target = folder.getChildFile ("autosave.kobu");
    const auto temporary = folder.getChildFile (".autosave.kobu.writing");
    const bool written = kobu::library::createFolders (folder.getFullPathName().toStdString())
                         && kobu::library::writeFileReplacingWithCrLf (target.getFullPathName().toStdString(), text,
                                                                       temporary.getFullPathName().toStdString());
    if (! written)
    {
        // The previous snapshot stays, and the text is not taken as saved:
        // the next period tries again. Said once, with the system's reason,
        // in the log and on the status line, until a write succeeds: the
        // musician must not take the work for safe.
        const juce::String reason (std::strerror (errno));
        if (! autosaveFailureLogged)
        {
            kobu::diagLog ("recovery: could not write " + target.getFullPathName() + ": " + reason);
            status.failure ("autosave failed: " + reason);
        }
        autosaveFailureLogged = true;
        autosaveRoom = std::move (text);
        return;
    }
    autosaveFailureLogged = false;
    autosaveRoom = std::move (lastAutosaveText);
    lastAutosaveText = std::move (text);
    lastAutosaveDigest = digest;
}

void ProjectController::checkForCrash()
{
    const auto folder = recoveryFolder();
    kobu::library::createFolders (folder.getFullPathName().toStdString());
    const auto flag = folder.getChildFile ("running.flag");
    const bool crashed = flag.existsAsFile() && folder.getChildFile ("autosave.kobu").existsAsFile();
    // The last run's end wrote its word into the flag when the system ended
    // it with unsaved work; any other flag left behind is a crash.
    const bool ended = crashed && flag.loadFileAsString().trim() == kEndedWithWork;
    if (! flag.existsAsFile() || flag.getSize() > 0)
        flag.replaceWithText ({});
    if (! crashed)
        return;
    const auto restore = kobu::ui::environmentText ("KOBU_RESTORE");
    if (restore.startsWithChar ('1'))
    {
        // Asked for in advance: no bar, no question. A snapshot that does not
        // read says so through the open itself.
        openProjectFile (folder.getChildFile ("autosave.kobu"), false);
        return;
    }
    if (restore.startsWithChar ('0'))
        return;
    kobu::diagLog (ended ? "recovery: offering the autosave of the run the system ended"
                         : "recovery: offering last run's autosave");
    offerStanding = true;
    offeredEnded = ended;
    port.offerRecovery (ended);
}

void ProjectController::answerRecovery (bool restore)
{
    offerStanding = false;
    const auto file = recoveryFolder().getChildFile ("autosave.kobu");
    if (restore)
    {
        // Said only once the open really happened: a damaged snapshot or a
        // cancelled question is never logged as restored.
        openProject (file, false, [] (bool opened, const juce::String& error) {
            kobu::diagLog (opened ? juce::String ("recovery: restored") : "recovery: restore failed: " + error);
        });
    }
    else
    {
        kobu::diagLog ("recovery: declined, snapshot set aside");
        const auto declined = recoveryFolder().getChildFile ("autosave-declined.kobu");
        declined.deleteFile();
        file.moveFileTo (declined); // a failed move leaves the snapshot for the next autosave
    }
    // Not inside the bar's own click: the bar goes once the click is over.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<ProjectController> (this)] {
        if (safe == nullptr)
            return;
        safe->port.closeRecoveryOffer();
    });
}

void ProjectController::keepWorkForNextStart()
{
    if (offerStanding || ! hasUnsavedWork())
        return;
    autosaveTick();
    workKeptForNextStart = true;
}

void ProjectController::endRun()
{
    if (rig.isMasterRecording())
    {
        rig.stopMasterTake();
        kobu::diagLog ("quit: master recording stopped, the take stays in the temp folder");
    }
    if (offerStanding)
    {
        // Nobody answered the offer: the flag stays, so the next start makes
        // it again, in the words of how the last run ended.
        if (offeredEnded)
            recoveryFolder().getChildFile ("running.flag").replaceWithText (kEndedWithWork);
        kobu::diagLog ("quit: window closed, the last run's autosave kept: its offer was not answered");
        return;
    }
    if (workKeptForNextStart)
    {
        // Nobody was asked: the work stays for the next start to offer, and
        // the flag says this was an end, not a crash.
        recoveryFolder().getChildFile ("running.flag").replaceWithText (kEndedWithWork);
        kobu::diagLog ("quit: window closed, unsaved work kept in the autosave for the next start");
        return;
    }
    // A clean end: what was not saved was given up in the quit question, so
    // the snapshot must not come back as newer work at the next start.
    discardAutosave();
    recoveryFolder().getChildFile ("running.flag").deleteFile();
    kobu::diagLog ("quit: window closed, sentinel cleared");
}
} // namespace kobu::ui
