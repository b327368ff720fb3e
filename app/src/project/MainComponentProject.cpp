// The main component's project state: capturing it, its comparison text,
// saving and opening the project document, the recent list, the guard that
// asks before unsaved work is lost, and the quiet update check asked for at
// start.

#include "shell/MainComponent.h"

#include "project/ProjectFile.h"
#include "project/RecentProjects.h"
#include "project/UpdateCheck.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/ArpSettingsText.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>

kobu::SessionData MainComponent::captureSession() const
{
    auto session = engine.captureSession (transport);
    // What the main component keeps beside the engine for each strip.
    for (size_t p = 0; p < session.players.size() && p < (size_t) kPlayers; ++p)
    {
        auto& player = session.players[p];
        player.samplePath = records[p].path.toStdString();
        player.family = records[p].family;
        player.instrument = records[p].instrument;
        player.kit.name = soundRecords[p].kit.name;
        player.kit.paths = soundRecords[p].kit.paths;
        player.keyed = soundRecords[p].kitKeyedDucker;
        player.notes = records[p].notes;
        player.fill = records[p].fill;
        player.sliceManual = records[p].manualSlices;
        player.loopSeat = records[p].loopSeat;
        player.loopSeatApplied = records[p].loopSeatApplied;
        const auto& w = records[p].writing;
        player.roles = w.roles;
        player.fillRoles = w.fillRoles;
        player.writtenOver = w.writtenOver;
        player.arp = w.arp;
        player.strum = w.strum;
        player.grooveLocked = w.grooveLocked;
        player.keyLink = w.keyLink;
        player.keyMaster = w.keyMaster;
        player.cardView = w.cardView;
        const auto& deck = deckControl.deckSettingsOf (p);
        player.deckLaunch = deck.launch;
        player.deckLoop = deck.loopIndex;
        player.deckJump = deck.jumpIndex;
    }
    session.root = masterBar->key();
    session.mode = masterBar->scale();
    session.minor = session.mode == 0;
    session.writtenRoot = writtenRoot;
    session.keyAuto = masterBar->keyAutoOn();
    session.master = blocks.master;
    session.mcp = blocks.mcp;
    // A key move that keeps the master's key has the pitches it recorded; a
    // strip the chosen progression re-picked plays at its pick's pitch.
    if (build.keyPitchesSet)
    {
        for (size_t p = 0; p < session.players.size() && p < build.keyPitches.size(); ++p)
            session.players[p].pitchSemitones = build.keyPitches[p];
        if (build.turntableToStretch && session.master.slot >= 0
            && session.master.slot < (int) session.players.size())
            session.players[(size_t) session.master.slot].pitchMode = false;
    }
    const auto chosen = session.mcp.chosen;
    if (chosen >= 0 && chosen < (int) session.mcp.loopPick.size())
        for (const int strip : build.repickedStrips)
        {
            const auto& picks = session.mcp.loopPick[(size_t) chosen];
            if (strip >= 0 && strip < (int) picks.size() && strip < (int) session.players.size()
                && ! picks[(size_t) strip].path.empty())
                session.players[(size_t) strip].pitchSemitones = picks[(size_t) strip].pitch;
        }
    session.bandGroove = blocks.bandGroove;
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

kobu::SessionData MainComponent::captureProject() const
{
    auto session = captureSession();
    session.keepChosenOptionsOnly();
    return session;
}

std::vector<kobu::ExtraChannel> MainComponent::captureExtras() const
{
    std::vector<kobu::ExtraChannel> extras;
    if (rig.hostOwnsInputs())
        return extras;
    for (int k = 0; k < kobu::Engine::kExtraChannels; ++k)
    {
        if (! inputRouting.channels[(size_t) (kPlayers + k)].inUse.load())
            continue;
        kobu::SessionData::Player p;
        engine.extra (k).captureMixer (p);
        extras.push_back ({ k, std::move (p) });
    }
    return extras;
}

std::string MainComponent::sessionJson (const kobu::SessionData& session) const
{
    // The project text a save writes, grid and extras included; a capture
    // for it is trimmed first (captureProject).
    const auto extras = captureExtras();
    return kobu::projectfile::projectJson (session, &sceneGrid, &extras);
}

std::string MainComponent::currentSessionJson() const { return sessionJson (captureProject()); }

bool MainComponent::isUnsavedText (const std::string& compact) const
{
    return compact != freshText && (savedText.empty() || compact != savedText);
}

bool MainComponent::hasUnsavedWork() const { return isUnsavedText (sessionJson (captureProject())); }

void MainComponent::recordBaselines()
{
    // A capture is trimmed as the file keeps it, so one text serves both.
    freshText = takeAutosaveBaseline();
    savedText.clear();
}

std::string MainComponent::takeAutosaveBaseline()
{
    const auto session = captureProject();
    const auto extras = captureExtras();
    lastAutosaveText = kobu::projectfile::projectJson (session, &sceneGrid, &extras);
    lastAutosaveDigest = kobu::projectfile::projectDigest (session, &sceneGrid, &extras);
    return lastAutosaveText;
}

void MainComponent::confirmLoss (kobu::ui::work::Door door, std::function<void()> proceed)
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
    const auto safe = juce::Component::SafePointer<MainComponent> (this);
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
        question = std::make_unique<juce::AlertWindow> (q.title, q.text, juce::MessageBoxIconType::QuestionIcon, this);
        question->setLookAndFeel (&look);
        // Closing the box returns 0, which must answer Cancel.
        question->addButton ("Save", 1);
        question->addButton ("Don't save", 2);
        question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        kobu::ui::keepWhereShown (*question);
        question->enterModalState (true, juce::ModalCallbackFunction::create ([safe, done] (int result) {
                                       const auto a = result == 1   ? answerSaveFirst
                                                      : result == 2 ? answerDiscard
                                                                    : answerCancel;
                                       kobu::diagLog (juce::String ("project: answered ")
                                                      + (a == answerSaveFirst ? "save"
                                                         : a == answerDiscard ? "don't save"
                                                                              : "cancel"));
                                       done (a);
                                       if (safe != nullptr)
                                           juce::MessageManager::callAsync ([safe] {
                                               if (safe != nullptr)
                                                   safe->question.reset();
                                           });
                                   }),
                                   false);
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

void MainComponent::newProject()
{
    const auto safe = juce::Component::SafePointer<MainComponent> (this);
    confirmLoss (kobu::ui::work::doorNew, [safe] {
        if (safe != nullptr)
            safe->resetProject();
    });
}

void MainComponent::resetProject()
{
    kobu::diagLog ("project: new");
    replaceBuildSession ("NEW");
    if (transport.isPlaying())
        kobu::diagLog ("transport: stopped by NEW PROJECT");
    transport.setPlaying (false);
    closeEditWindow();

    // Every strip on its shelf with the shelf's own instrument, in each bank.
    kobu::SessionData fresh;
    fresh.players.resize ((size_t) kPlayers);
    for (int i = 0; i < kPlayers; ++i)
    {
        fresh.players[(size_t) i].family = i % kRows;
        fresh.players[(size_t) i].instrument = kobu::library::kShelves[(size_t) (i % kRows)].representative;
    }

    // One shared silent sample empties every strip; a full ring gets it from
    // the timer, so no strip goes on playing the old project.
    const auto empty = std::make_shared<const kobu::SampleData> (
        std::string(), std::string(), std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f), 48000.0f);
    for (int i = 0; i < kPlayers; ++i)
    {
        engine.strip (i).stemMask.store (0);
        records[(size_t) i].crate.clear();
        records[(size_t) i].pick = 0;
    }

    sceneGrid = {};
    blocks = {};
    applySession (fresh, {});
    setPlayerDefaults();
    for (int i = 0; i < kPlayers; ++i)
        if (! engine.strip (i).sampleRing.push (empty))
            records[(size_t) i].waiting = empty;
    masterFxBar->applyDefaultPresets();
    forgetSceneCells();
    setScreen (focus.screen);
    // The old project's brief would build the old track again.
    masterBar->setPromptText ({});
    sayBriefly ("new project");
    resized();

    freshText = takeAutosaveBaseline();
    savedText.clear();
    projectPath = juce::File();
    // The snapshot of the old project is no work of the new one.
    discardAutosave();
}

void MainComponent::saveProject (std::function<void (bool)> done)
{
    if (projectPath != juce::File())
        saveProjectTo (projectPath, std::move (done));
    else
        saveProjectAs (std::move (done));
}

void MainComponent::saveProjectAs (std::function<void (bool)> done)
{
    const auto initial = projectPath != juce::File()
                             ? projectPath
                             : kobu::madeMusicFolder().getChildFile ("Untitled.kobu");
    auto chosen = [safe = juce::Component::SafePointer<MainComponent> (this), done] (const juce::File& file) {
        if (safe == nullptr || file == juce::File())
        {
            if (done)
                done (false); // cancelled, or the window is gone
            return;
        }
        safe->saveProjectTo (file, done);
    };
    if (asks.save)
    {
        asks.save (initial, std::move (chosen));
        return;
    }
    projectChooser = std::make_unique<juce::FileChooser> ("Save project", initial, "*.kobu");
    projectChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting,
                                 [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void MainComponent::saveProjectTo (const juce::File& file, std::function<void (bool)> done)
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
        sayBriefly ("saved " + file.getFileName());
        kobu::diagLog ("project: saved " + file.getFileName());
    }
    else
    {
        tellUser ("Could not save", error);
    }
    if (done)
        done (saved);
}

void MainComponent::openProject (const juce::File& file, bool openAsDocument,
                                 std::function<void (bool, const juce::String&)> opened)
{
    const auto safe = juce::Component::SafePointer<MainComponent> (this);
    confirmLoss (kobu::ui::work::doorOpen, [safe, file, openAsDocument, opened] {
        if (safe == nullptr)
            return;
        juce::String error;
        const bool ok = safe->openProjectFile (file, openAsDocument, &error);
        if (opened)
            opened (ok, error);
    });
}

bool MainComponent::openProjectFile (const juce::File& file, bool openAsDocument, juce::String* errorOut)
{
    kobu::SessionData session;
    kobu::SceneGrid grid;
    std::vector<kobu::ExtraChannel> extras;
    juce::String error;
    if (! kobu::projectfile::loadProject (file, session, error, &grid, &extras))
    {
        tellUser ("Could not open", error);
        if (errorOut != nullptr)
            *errorOut = error;
        return false;
    }
    replaceBuildSession (openAsDocument ? "OPEN" : "RESTORE");
    sceneGrid = std::move (grid);
    applySession (session, extras);
    forgetSceneCells();
    sceneCache.ensure();
    setScreen (focus.screen);
    resized();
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

void MainComponent::rememberRecentProject (const juce::File& file)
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

void MainComponent::replaceBuildSession (const juce::String& why)
{
    ++buildSession;
    kobu::diagLog ("build: session replaced by " + why + ", now build " + juce::String (buildSession)
                   + " -- anything an older build still sends is dropped");
    sheet = {};
    // Nothing of the old build waits any more: no writer or song arranging
    // for the status line to list, no ARP strip to write when a melody lands.
    build.writersPending = 0;
    build.writersToArrange = 0;
    build.arpWaiting = {};
    // What the old build left on the strips goes with it: the shape of an
    // ARP the engine wrote (a project read next gives its own back) and the
    // loop an option put on the master.
    for (auto& record : records)
        record.writing.arp.reset();
    build.masterPickKey.clear();
    // The old build's end is dropped with the rest, so its busy look goes
    // now; BUILD would otherwise ignore every click until a later build ends.
    if (masterBar != nullptr)
        masterBar->setBuildBusy (false);
}

void MainComponent::tellUser (const juce::String& title, const juce::String& text)
{
    if (asks.alert)
    {
        asks.alert (title, text);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK", this);
}

void MainComponent::askUser (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                             const juce::StringArray& buttons, std::function<void (int)> answer)
{
    if (asks.choice)
    {
        asks.choice (title, text, buttons, std::move (answer));
        return;
    }
    // The box answers 1 for its first button and 0 for the second (and for
    // closing it).
    juce::AlertWindow::showOkCancelBox (
        icon, title, text, buttons[0], buttons[1], this,
        juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result == 1 ? 0 : 1); }));
}

void MainComponent::startUpdateCheck() { kobu::ui::UpdateCheck::checkSoon (kobu::ui::UpdateCheck::application); }

void MainComponent::loadProject()
{
    const auto initial = projectPath != juce::File() ? projectPath.getParentDirectory() : kobu::madeMusicFolder();
    auto chosen = [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::File& file) {
        if (safe != nullptr && file != juce::File())
            safe->openProject (file, true);
    };
    if (asks.open)
    {
        asks.open (initial, std::move (chosen));
        return;
    }
    projectChooser = std::make_unique<juce::FileChooser> ("Open project", initial, "*.kobu");
    projectChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

void MainComponent::applySession (
    const kobu::SessionData& session, const std::vector<kobu::ExtraChannel>& extras)
{
    // The extra live-input channels: the project's settings at once, and a
    // channel in use that the project does not hold back to its defaults.
    if (! rig.hostOwnsInputs())
        for (int k = 0; k < kobu::Engine::kExtraChannels; ++k)
        {
            const auto entry = std::find_if (
                extras.begin (), extras.end (), [k] (const kobu::ExtraChannel& e) { return e.slot == k; });
            if (entry == extras.end ())
            {
                if (inputRouting.channels[(size_t)(kPlayers + k)].inUse.load ())
                    engine.resetExtraChannel (k);
                continue;
            }
            auto& channel = engine.extra (k);
            channel.applyMixAndPan (entry->p, true);
            channel.mute = entry->p.mute;
            channel.solo = entry->p.solo;
            channel.fx.loadSlots (entry->p.fx);
        }

    for (auto& record : records)
        record.partShift = 0;
    auto waiting = engine.applySession (session, transport);
    for (auto& part : waiting)
        playersControl.pendingParts().push_back (std::move (part));

    const int count = std::min ((int)session.players.size (), (int)kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto p = (size_t)i;
        const auto& player = session.players[p];
        auto& state = engine.strip (i);

        playersControl.takePartRecord (i, player);

        records[p].shownSlices.clear ();
        records[p].onsets = {};
        soundRecords[p].kitMissing = {};
        for (auto& crate : soundRecords[p].padCrates)
            crate.clear ();
        records[p].modeBeforeSynth = kobu::ModeLoop;
        records[p].modeBeforeKit = kobu::ModeLoop;
        soundRecords[p].synthChosen = !soundsControl.isInitPatch (state);

        soundRecords[p].kitKeyedDucker = player.keyed && player.isSidechainSource && player.mode == kobu::ModeKit;
        auto& w = records[p].writing;
        w.cardView = player.cardView;
        auto& deck = deckControl.deckSettingsOf (p);
        deck.launch = (kobu::ui::deck::Launch) std::clamp (player.deckLaunch, 0, 2);
        deck.loopIndex = std::clamp (player.deckLoop, 0, 7);
        deck.jumpIndex = std::clamp (player.deckJump, 0, 6);
        deckControl.postDeckLaunch (i);
        deckControl.pushCuesToDeck (i);
        w.keyLink = player.keyLink;
        w.keyMaster = player.keyMaster;
        w.arp = player.arp;
        if (player.arp)
            kobu::diagLog ("project: strip " + juce::String (i + 1) + " ARP shape back: "
                + juce::String::fromUTF8 (kobu::harmony::arpSettingsToText (*player.arp).c_str ()));

        if (player.kit.hasAnyPad () || soundRecords[p].kit.hasAnyPad () || soundRecords[p].kitSet != nullptr)
            soundsControl.setKit (i, player.kit, true, "from the project", -1, false);

        playersControl.applySample (i, player);
    }

    playersControl.keepOneKeyMaster();

    masterBar->showKey (session.root, kobu::ui::MasterBar::scaleNameOf (session.mode));
    masterBar->setKeyAuto (session.keyAuto);
    writtenRoot = session.writtenRoot < 0 ? session.root : session.writtenRoot;

    // The band groove, and the loop it was measured from when a strip still
    // plays it.
    blocks.bandGroove = session.bandGroove;
    blocks.topLoop = -1;
    if (session.bandGroove && session.bandGroove->bars > 0)
    {
        const auto band = kobu::groove::grooveJson (*session.bandGroove);
        for (int i = 0; i < kPlayers && blocks.topLoop < 0; ++i)
        {
            if (records[(size_t)i].path.isEmpty ())
                continue;
            const auto measured = kobu::groove::measuredGroove (grooveMemo, records[(size_t)i].path.toStdString ());
            if (measured && kobu::groove::grooveJson (*measured) == band)
            {
                blocks.topLoop = i;
                kobu::diagLog ("groove: strip " + juce::String (i + 1) + " is the top loop the band locks to");
            }
        }
    }

    // A hearing of the old master that lands later is ignored.
    build.bandSwing = 50;
    ++build.masterHearingGeneration;

    blocks.master = session.master;
    blocks.mcp = session.mcp;
    blocks.options = session.options;
    optionList.clear();
    for (const auto& slot : session.options.slots)
    {
        kobu::ui::AiProducer::LeadOption entry;
        entry.anchor = (kobu::library::Anchor) std::clamp (slot.anchor, 0, 5);
        entry.slot = slot.leader < 0 ? -1 : slot.leader % kRows;
        entry.pickPath = slot.pickPath;
        entry.why = slot.why;
        optionList.push_back (std::move (entry));
    }
    // Nothing of the old project's option building is waiting any more.
    build.buildingOption = -1;
    build.requestedOption = -1;
    replanCounts.clear();
    optionSampleFailures.clear();
    optionWaitLogged = { -1, 0 };
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    for (auto& record : records)
        record.handLoaded = false;
    build.masterHearing.reset();
    build.hearingKey.clear();
    build.listening = false;
    build.lastRetuneBar = -1;
    ++build.progressionGeneration;
    // The old project's recorded key pitches would otherwise stand in for
    // the opened strips' own pitches in every later capture.
    build.keyPitchesSet = false;
    build.turntableToStretch = false;

    if (session.master.slot >= 0)
        kobu::diagLog ("master: player " + juce::String (session.master.slot + 1) + " leads, from the project, "
            + juce::String ((int)session.master.corrections.size ()) + " corrected");
    kobu::diagLog ("mcp: from the project, " + juce::String ((int)session.mcp.options.size ()) + " options, "
        + juce::String ((int)session.mcp.track.spans.size ()) + " chords, option "
        + juce::String (session.mcp.chosen + 1));

    // The strips mark the project's master, the chord screen shows its MCP
    // and the chord-change targets, once they exist, act on it.
    showMasterOnStrips();
    // The loops the project's progression options swap in are decoded before any step.
    prepareLoopPicks();
    for (int i = 0; i < count; ++i)
        playersControl.refreshSlices (i);
    closeEditWindow();
    for (int slot = 0; slot < kRows; ++slot)
    {
        const auto p = (size_t)(focus.screen * kRows + slot);
        showStripSample (slot, records[p].sample, records[p].name, records[p].missing);
        deckControl.pushDeckSettings ((int) p);
    }
    // The project's master settings are in place: the effects row shows them.
    if (masterFxBar != nullptr)
        masterFxBar->refresh();
    records.cleared();
}
