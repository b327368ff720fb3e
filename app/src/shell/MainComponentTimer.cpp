// The main component's 120 Hz tick, the heartbeat of the interface: every
// tick the few things that must react at once, every fifth tick (24 Hz) the
// polls of what the audio thread and the workers left behind. Nothing here
// waits for the audio thread: what a ring cannot take stays pending and a
// later tick hands it over again.

#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "mixer/MixerPanel.h"
#include "scenes/ScenesPanel.h"
#include "shell/Heartbeat.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "project/ProjectController.h"
#include "project/WindowTitle.h"

#include "kobu/Diagnostics.h"
#include "kobu/NearlyEqual.h"
#include "kobu/SampleLoader.h"


namespace
{
constexpr int kTitleEverySlowTicks = 24; // once a second: the question captures the project

/** The window's title bar names the project and marks unsaved work. */
void refreshTitle (MainComponent& main)
{
    auto* top = main.getTopLevelComponent();
    if (top == nullptr || top == &main)
        return;
    auto& project = main.project();
    const auto title = kobu::ui::windowTitle (project.currentProjectPath(), project.hasUnsavedWork());
    if (top->getName() != title)
        top->setName (title);
}
} // namespace

void MainComponent::startHeartbeat()
{
    const auto busy = [this]
    {
        if (! rig.quiet() || players().takeRow() >= 0)
            return true;
        // A MIDI controller's map events are taken on the tick: with one listening the tick stays quick.
        return midi().router() != nullptr && ! midi().router()->openInputNames().isEmpty();
    };
    // Back from rest the slow tick keeps its phase: five ticks a call ended on one.
    heartbeat = std::make_unique<kobu::ui::Heartbeat> (host, [this] { timerCallback(); }, busy, [this] { tickPhase = 0; });
    heartbeat->start();
}

void MainComponent::timerCallback()
{
    players().pollAudioTake();

    keys().tick();

    players().pollMidiTake();

    midi().drainMapEvents();

    // Keys let go while another program has the keyboard never reach us:
    // forget them now, or their notes would hang. Asked only while a key is
    // held: the question is a round trip to the X server, and the tick runs
    // 120 times a second (at rest five at a time).
    if (keys().anyKeyHeld() && host.anotherProgramInFront())
    {
        keys().releaseAllKeys();
        keys().heldKeys() = {};
    }

    project().tick();

    tickPhase = (tickPhase + 1) % kobu::ui::Heartbeat::kTicksAtRest;
    if (tickPhase == 0)
        slowTick();
}

void MainComponent::slowTick()
{
    syncInputs();
    ++slowTicks;
    if (slowTicks % kTitleEverySlowTicks == 0)
        refreshTitle (*this);
    midi().tickLeds();
    players().collectRetired();
    if (sounds().checkWholePlayerLanded())
        scenes().markLaunchSeen();
    scenes().landLaunch();
    scenes().advanceSongRow();
    scenes().runFills();
    lead().landRetune();

    if (mixerOpen())
        mixerPanel->tick();
    mixer().pollMixer();
    browser().pollSamples();
    passes().pollHearing();
    refreshRecordLamps();

    const double tempo = rig.transport.tempo();
    for (auto& strip : strips)
        strip->setMasterBpm (tempo);
    if (focus.editChannel >= 0)
        dock.getEditWindow().setMasterBpm (tempo);
    hideCoveredStrips();
    for (auto& strip : strips)
        strip->tick();
    decks().refreshStemFace();
    masterBar->refreshTransport();
    refreshMasterFxBar (tempo);
    players().replaceFxOnTempo();
    // Patterns pending at closing still reach their player.
    if (focus.editChannel >= 0)
        dock.getEditWindow().tick();
    else
        dock.getEditWindow().flushPatterns();
    players().retryPendingPatterns();

    players().followDeviceRate();
    players().retryPendingLoads();
    bool bankHasParts = false;
    for (int i = 0; i < kRows && ! bankHasParts; ++i)
        bankHasParts = ! controllers.records[(size_t) focus.playerOfColumn (i)].notes.empty();
    scenesPanel->setPartFlag (bankHasParts);
    masterBar->setAudioState (rig.engine.underruns(), deviceLine());
    showDeviceNews();
    // Last, so a change posted now is not taken for a launch landing above.
    sounds().postNextWholePlayer();
}

void MainComponent::showDeviceNews()
{
    // A sound card that went away, or came back: said once on the status
    // line; the device line keeps saying it while the host tries again.
    const auto news = rig.deviceNews();
    if (news.serial == deviceNewsSeen)
        return;
    deviceNewsSeen = news.serial;
    if (news.failed)
        statusLine.failure (news.text);
    else
        statusLine.sayBriefly (news.text, theme::mint);
}

void MainComponent::syncInputs()
{
    rig.inputRouting.setInputCount (rig.activeInputChannels());
    auto* devices = rig.deviceManager();
    if (devices == nullptr)
        return;
    auto* device = devices->getCurrentAudioDevice();
    if (device == nullptr)
        return;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    devices->getAudioDeviceSetup (setup);
    auto name = setup.inputDeviceName;
    if (name.isEmpty())
        name = device->getName();
    if (name.toStdString() != rig.inputRouting.deviceName)
    {
        rig.inputRouting.deviceName = name.toStdString();
        rig.inputRouting.syncDevice();
    }
}

void MainComponent::refreshRecordLamps()
{
    int state = 0, countIn = 0;
    const bool takesRecordNotes = players().takeRecordsNotes();
    const int takeTarget = players().takeRow();
    if (takesRecordNotes)
    {
        state = rig.noteRecorder.state();
        countIn = state == kobu::NoteRecorder::Armed ? rig.noteRecorder.countInBeat() : 0;
    }
    else
    {
        state = rig.takeRecorder.state();
        countIn = rig.takeRecorder.countInBeat();
    }
    const bool waiting = state == 1;
    const bool recording = takesRecordNotes ? state == 2 : (state == 2 || state == 3);
    for (int i = 0; i < kRows; ++i)
    {
        const bool here = takeTarget == i;
        strips[(size_t) i]->setRecordLamp (waiting && here, recording && here, waiting && here ? countIn : 0);
    }
    // The edit window's control row has a record button of its own for the
    // strip it shows.
    if (focus.editChannel >= 0)
    {
        const bool here = takeTarget == dock.getEditWindow().getStripIndex ();
        dock.getEditWindow().controlRow ().recordButton->setTakeState (
            waiting && here, recording && here, waiting && here ? countIn : 0);
    }
}

void MainComponent::refreshMasterFxBar (double tempo)
{
    masterFxBar->tick();
    masterFxBar->setTempo (tempo);
    masterFxBar->setInputLevel ((float) rig.inputPeak.load());
}
