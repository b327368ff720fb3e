// The main component's 120 Hz tick, the heartbeat of the interface: every
// tick the few things that must react at once, every fifth tick (24 Hz) the
// polls of what the audio thread and the workers left behind. Nothing here
// waits for the audio thread: what a ring cannot take stays pending and a
// later tick hands it over again.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/NearlyEqual.h"
#include "kobu/SampleLoader.h"


namespace
{
constexpr int kSlowTickDivider = 5;
constexpr int kNoteMs = 4000;
} // namespace

void MainComponent::timerCallback()
{
    playersControl.pollAudioTake();

    keysControl.tick();

    playersControl.pollMidiTake();

    midiControl.drainMapEvents();

    if (host.anotherProgramInFront())
    {
        // Keys let go while another program has the keyboard never reach
        // us: forget them now, or their notes would hang.
        keysControl.releaseAllKeys();
        keysControl.heldKeys() = {};
    }

    projectControl.tick();

    tickPhase = (tickPhase + 1) % kSlowTickDivider;
    if (tickPhase == 0)
        slowTick();
}

void MainComponent::slowTick()
{
    syncInputs();
    ++slowTicks;
    midiControl.tickLeds();
    playersControl.collectRetired();
    if (soundsControl.checkWholePlayerLanded())
        seenLaunchCount = engine.optionsAdopted.load();
    landLaunch();
    advanceSongRow();
    runFills();
    leadControl.landRetune();

    if (mixerOpen())
        mixerPanel->tick();
    mixerControl.pollMixer();
    browserControl.pollSamples();
    passesControl.pollHearing();
    refreshRecordLamps();

    const double tempo = transport.tempo();
    for (auto& strip : strips)
        strip->setMasterBpm (tempo);
    if (focus.editChannel >= 0)
        editWindow->setMasterBpm (tempo);
    hideCoveredStrips();
    for (auto& strip : strips)
        strip->tick();
    deckControl.refreshStemFace();
    masterBar->refreshTransport();
    refreshMasterFxBar (tempo);
    playersControl.replaceFxOnTempo();
    // Patterns pending at closing still reach their player.
    if (focus.editChannel >= 0)
        editWindow->tick();
    else
        editWindow->flushPatterns();
    playersControl.retryPendingPatterns();

    playersControl.followDeviceRate();
    playersControl.retryPendingLoads();
    bool bankHasParts = false;
    for (int i = 0; i < kRows && ! bankHasParts; ++i)
        bankHasParts = ! records[(size_t) (focus.screen * kRows + i)].notes.empty();
    scenesPanel->setPartFlag (bankHasParts);
    masterBar->setAudioState (engine.underruns(), deviceLine());
    // Last, so a change posted now is not taken for a launch landing above.
    soundsControl.postNextWholePlayer();
}

void MainComponent::syncInputs()
{
    inputRouting.setInputCount (rig.activeInputChannels());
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
    if (name.toStdString() != inputRouting.deviceName)
    {
        inputRouting.deviceName = name.toStdString();
        inputRouting.syncDevice();
    }
}

void MainComponent::landLaunch()
{
    const int count = engine.optionsAdopted.load();
    if (count == seenLaunchCount)
        return;
    seenLaunchCount = count;
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    auto& s = launch;

    if (s.revertPending && count != s.revertLaunchCount)
    {
        revertPress();
    }
    else if (s.fillReturnPending)
    {
        s.fillReturnPending = false;
        landCell (returnCell, s.returnScope);
        s.playingRow = s.playingCol = -1;
        const bool interrupted = s.interruptedSection >= 0;
        if (s.songRow >= 0 && interrupted && s.songStartBar != std::numeric_limits<int64_t>::min())
            ++s.songStartBar; // the fill took a bar: the song keeps its bars
        juce::String line ("fill: back");
        if (playing)
            line << " on bar " << bar;
        if (interrupted)
            line << juce::String::fromUTF8 (" \xc2\xb7 the song keeps its bars");
        kobu::diagLog (line);
        s.interruptedSection = -1;
    }
    else if (s.armedRow >= 0 || s.armedOffGrid)
    {
        s.playingRow = s.armedRow;
        s.playingCol = s.armedCol;
        s.armedRow = s.armedCol = -1;
        s.armedOffGrid = false;
        const auto cell = armedCell;
        landCell (cell, s.armedScope);
        s.songArmedCell = false;
        if (s.fillArmed && cell.fill)
        {
            s.fillArmed = false;
            if (playing)
            {
                const auto head = "fill: playing bar " + juce::String (bar) + juce::String::fromUTF8 (" \xc2\xb7 back ");
                if (armFillReturn (bar + 1))
                    kobu::diagLog (head + "on bar " + juce::String (bar + 1));
                else
                    kobu::diagLog (head + "waits -- " + juce::String::fromUTF8 (kobu::kQueueFullText));
            }
        }
    }

    if (s.songRow >= 0 && s.pendingSection >= 0)
    {
        s.songSection = s.pendingSection;
        s.pendingSection = -1;
        s.songStartBar = playing ? bar : std::numeric_limits<int64_t>::min();
    }
    showLaunchMarks();
}

void MainComponent::runFills()
{
    auto& s = launch;
    if (! transport.isPlaying())
    {
        // Stopped, a fill lands as a plain cell: a return still waiting goes.
        s.fillReturnBar = -1;
        return;
    }
    const int64_t bar = transport.barAt (transport.getPosition());
    // A return the full ring refused: on its bar while that is ahead, else
    // on the next one.
    if (s.fillReturnBar >= 0)
    {
        const int64_t at = std::max (s.fillReturnBar, bar + 1);
        if (armFillReturn (at))
            kobu::diagLog ("fill: back armed for bar " + juce::String (at));
    }
    if (s.fillHeld)
    {
        if (s.holdStartBar == std::numeric_limits<int64_t>::min())
            s.holdStartBar = bar;
        armFillAt (bar + 1);
        return;
    }
    disarmFills (bar, true); // only bars already passed
}

void MainComponent::refreshRecordLamps()
{
    int state = 0, countIn = 0;
    const bool takesRecordNotes = playersControl.takeRecordsNotes();
    const int takeTarget = playersControl.takeRow();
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
        const bool here = takeTarget == editWindow->getStripIndex ();
        editWindow->controlRow ().recordButton->setTakeState (
            waiting && here, recording && here, waiting && here ? countIn : 0);
    }
}

void MainComponent::refreshMasterFxBar (double tempo)
{
    masterFxBar->tick();
    masterFxBar->setTempo (tempo);
    masterFxBar->setInputLevel ((float) rig.inputPeak.load());
}

void MainComponent::noteDone (const juce::String& t) { masterBar->setNote (t, theme::mint); }
void MainComponent::noteNotice (const juce::String& t) { sayBriefly (t, theme::amber); }
void MainComponent::noteFailure (const juce::String& t) { sayBriefly (t, theme::red); }

void MainComponent::sayBriefly (const juce::String& text, juce::Colour colour)
{
    masterBar->setNote (text, colour);
    host.after (kNoteMs, [safe = juce::Component::SafePointer<MainComponent> (this), text] {
        if (safe == nullptr)
            return;
        // Only this note's own clear: a newer one shows its full time.
        if (safe->masterBar->noteText() == text)
            safe->masterBar->setNote ({}, theme::mint);
    });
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
