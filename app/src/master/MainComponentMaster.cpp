// The main component's master bar and master effects bar.

#include "shell/MainComponent.h"

#include "settings/AudioPage.h"
#include "settings/MidiPage.h"

#include "hooks/StartupHooks.h"
#include "master/MasterValues.h"
#include "master/MasterTakes.h"
#include "master/Mp3Encoder.h"

#include "kobu/Diagnostics.h"

void MainComponent::buildMasterBar()
{
    masterBar = std::make_unique<kobu::ui::MasterBar> (transport);
    addAndMakeVisible (*masterBar);
    // The desktop host shows SAMPLES and TRACKS and runs on its own clock.
    masterBar->setSettingsVisible (false);
    masterBar->setSync (false);
    masterBar->onScreen = [this] (int s) { setScreen (s); };
    masterBar->chordScreen().onStepProgression = [this] (int delta) { stepProgressionOption (delta); };
    masterBar->chordScreen().onStepOption = [this] (int delta) { stepOption (delta); };
    masterBar->onBuild = [this] (const juce::String& brief) { buildTrack (brief); };
    masterBar->onClickToggle = [this] (bool on) { rig.click.enabled.store (on); };
    masterBar->onClickLevel = [this] (float level) { rig.click.level.value.store (level); };
    masterBar->onSettings = [this] { openSettings(); };
    masterBar->onKeyChange = [this] (int previous, int key) { retuneToKey (previous, key); };
    masterBar->setClick (rig.click.enabled.load());
    masterBar->clickLevel.setValue (rig.click.level.value.load(), false);
    writtenRoot = masterBar->key();
}

void MainComponent::buildMasterFxBar()
{
    masterFxBar = std::make_unique<kobu::ui::MasterFxBar> (engine.master);
    addAndMakeVisible (*masterFxBar);
    masterFxBar->applyDefaultPresets();
    masterFxBar->enableTakes();
    masterFxBar->setMp3Offered (kobu::Mp3Encoder::instance() != nullptr);
    masterFxBar->setFormatMp3 (kobu::ui::uiState().bounceMp3);
    // The popups lie over the strip rows, so the window parents them,
    // hidden until the bar opens one; the scrim goes above them all.
    for (int b = 0; b < 2; ++b)
        addChildComponent (masterFxBar->eqPanel (b));
    for (int i = 0; i < masterFxBar->deviceCount(); ++i)
        if (auto* panel = masterFxBar->morePanel (i))
            addChildComponent (*panel);
    masterFxBar->onLayoutChange = [this] { placeStripPopups(); };
    masterFxBar->onRecord = [this] { toggleMasterRecording(); };
    masterFxBar->onFormatChanged = [] (bool mp3) {
        auto& state = kobu::ui::uiState();
        state.bounceMp3 = mp3;
        state.save();
    };
    masterFxBar->takeSeconds = [this] { return rig.masterTakeSeconds(); };
    rig.onMasterTake = [this] (kobu::Rig::MasterTake take) { takeFinished (std::move (take)); };
    // A press behind the popups closes both.
    eqScrim.onDown = [this] {
        masterFxBar->openMore (-1);
        masterFxBar->openEq (-1);
    };
}

void MainComponent::placeStripPopups()
{
    if (masterFxBar == nullptr)
        return;
    // The scrim lies over the window while a popup is open, so a press
    // anywhere closes it; the open popup sits above the scrim.
    auto& fx = *masterFxBar;
    const bool open = fx.anyPopupOpen();
    if (open)
    {
        eqScrim.setBounds (getLocalBounds());
        eqScrim.toFront (false);
    }
    eqScrim.setVisible (open);

    // Above the bar, over its top edge by a pixel, its left edge a pixel left
    // of its device and kept inside the window.
    const auto place = [this, &fx] (juce::Component& panel, juce::Rectangle<int> device, int w, int h) {
        const int x = juce::jlimit (0, std::max (0, getWidth() - w), fx.getX() + device.getX() - 1);
        panel.setBounds (x, fx.getY() - h + 1, w, h);
        panel.setVisible (true);
        panel.toFront (false);
    };
    for (int b = 0; b < 2; ++b)
    {
        auto& panel = fx.eqPanel (b);
        if (fx.openEqPanel() == b)
            place (panel, fx.deviceBounds (b), 320, 147);
        else
            panel.setVisible (false);
    }
    for (int i = 0; i < fx.deviceCount(); ++i)
    {
        auto* panel = fx.morePanel (i);
        if (panel == nullptr)
            continue;
        if (fx.openMoreDevice() != i)
        {
            panel->setVisible (false);
            continue;
        }
        const int knobs = juce::roundToInt ((float) panel->getControls().size() * panel->knobWidth) + 2;
        const int title = kobu::master::textWidth (panel->getTitle() + juce::String::fromUTF8 (" \xc2\xb7 MORE")) + 28;
        place (*panel, fx.deviceBoundsAt (i), std::max (knobs, title), 81);
    }
    // The map overlay stays over everything, the open popup and its scrim too.
    if (open && mapOverlay != nullptr)
        mapOverlay->toFront (false);
}

void MainComponent::toggleMasterRecording()
{
    if (rig.isMasterRecording())
    {
        // The take's note and log line follow when it arrives.
        rig.stopMasterTake();
        masterFxBar->setRecording (false);
        kobu::diagLog ("bounce: stopped");
        return;
    }
    if (! rig.canRecordMaster() || ! rig.startMasterTake())
    {
        const juce::String why = "no audio device running, or no room for the file";
        noteNotice ("could not start recording: " + why);
        kobu::diagLog ("bounce: start refused: " + why);
        return;
    }
    masterFxBar->setRecording (true);
    noteFailure ("recording the master");
    kobu::diagLog ("bounce: recording");
}

void MainComponent::takeFinished (kobu::Rig::MasterTake take)
{
    masterFxBar->setRecording (false);
    if (take.file == juce::File() || ! take.file.existsAsFile() || take.seconds <= 0.0)
    {
        noteNotice ("nothing was recorded");
        kobu::diagLog ("bounce: nothing was recorded");
        if (take.file.existsAsFile())
            take.file.deleteFile();
        return;
    }
    kobu::diagLog (kobu::ui::takes::takeLogLine (take));
    if (StartupHooks::saveBounce (*this, take))
        return;
    masterTakes.push_back (std::move (take));
    if (! choosingTake)
        nextMasterTake();
}

void MainComponent::nextMasterTake (const juce::File& initial)
{
    if (masterTakes.empty() || ! asks.takes.chooseFile)
        return;
    choosingTake = true;
    const auto& take = masterTakes.front();
    const bool mp3 = kobu::ui::uiState().bounceMp3 && kobu::Mp3Encoder::instance() != nullptr;
    auto start = initial;
    if (start == juce::File())
    {
        const auto name = kobu::ui::takes::defaultName (projectPath, juce::Time::getCurrentTime(), mp3);
        start = kobu::ui::takes::startFolder (kobu::ui::uiState().bounceFolder).getChildFile (name);
    }
    juce::Component::SafePointer<MainComponent> safe (this);
    asks.takes.chooseFile (kobu::ui::takes::dialogTitle (take), start, mp3 ? "*.mp3" : "*.wav",
        [safe, mp3] (const juce::File& result) {
            if (safe != nullptr)
                safe->takeChosen (result, mp3);
        });
}

void MainComponent::takeChosen (const juce::File& result, bool offeredMp3)
{
    if (masterTakes.empty())
        return;
    if (result == juce::File())
    {
        juce::Component::SafePointer<MainComponent> safe (this);
        asks.takes.askDiscard ([safe] (int answer) {
            if (safe != nullptr)
                safe->discardAnswered (answer);
        });
        return;
    }
    const auto choice
        = kobu::ui::takes::chosenFormat (result, offeredMp3, kobu::Mp3Encoder::instance() != nullptr);
    // The dialog confirmed replacing `result`, not a file of another
    // extension: that one is asked for again under its own name.
    if (choice.file != result && choice.file.exists())
    {
        nextMasterTake (choice.file);
        return;
    }
    auto& state = kobu::ui::uiState();
    state.bounceFolder = choice.file.getParentDirectory().getFullPathName();
    state.save();
    auto take = std::move (masterTakes.front());
    masterTakes.erase (masterTakes.begin());
    choosingTake = false;
    if (saveMasterTake (std::move (take), choice.file, choice.mp3))
        nextMasterTake();
}

void MainComponent::discardAnswered (int result)
{
    if (masterTakes.empty())
        return;
    // Only an explicit "Discard" deletes the only copy; a dismissed
    // question opens the dialog again, as "Save..." does.
    if (result == kobu::ui::takes::discard)
    {
        masterTakes.front().file.deleteFile();
        masterTakes.erase (masterTakes.begin());
        noteNotice ("recording discarded");
    }
    choosingTake = false;
    nextMasterTake();
}

bool MainComponent::saveMasterTake (kobu::Rig::MasterTake take, juce::File destination, bool mp3)
{
    const auto name = destination.getFileName();
    if (! mp3)
    {
        const auto why = kobu::ui::takes::saveWav (take.file, destination);
        if (why.isNotEmpty())
        {
            kobu::diagLog ("bounce: could not save " + name + ": " + why);
            keepTakeWaiting (std::move (take), "Could not save the recording",
                "Could not write " + destination.getFullPathName() + "\n\n" + why);
            return false;
        }
        noteDone ("saved " + name);
        kobu::diagLog ("bounce: saved " + name);
        return true;
    }
    noteDone ("saving " + name + " ...");
    juce::Component::SafePointer<MainComponent> safe (this);
    takeJobs.launch ([safe, take, destination] {
        const auto error = kobu::wavToMp3 (take.file, destination);
        if (error.isEmpty())
            take.file.deleteFile();
        juce::MessageManager::callAsync ([safe, error, take, destination] {
            if (safe != nullptr)
                safe->mp3Saved (error, take, destination);
        });
    });
    return true;
}

void MainComponent::mp3Saved (const juce::String& error, const kobu::Rig::MasterTake& take,
    const juce::File& destination)
{
    if (error.isNotEmpty())
    {
        kobu::diagLog ("bounce: mp3 failed: " + error);
        keepTakeWaiting (take, "Could not save the MP3", error);
        return;
    }
    noteDone ("saved " + destination.getFileName());
    kobu::diagLog ("bounce: saved " + destination.getFileName());
}

void MainComponent::keepTakeWaiting (kobu::Rig::MasterTake take, const juce::String& title, const juce::String& why)
{
    noteNotice ("the recording was not saved: it waits to be saved");
    const auto message = why + "\n\nThe recording is still at " + take.file.getFullPathName();
    // A dialog open for another take settles that one first; this one is next.
    const bool otherDialog = choosingTake;
    masterTakes.insert (masterTakes.begin() + (otherDialog && ! masterTakes.empty() ? 1 : 0), std::move (take));
    if (otherDialog)
    {
        if (asks.takes.warn)
            asks.takes.warn (title, message, {});
        return;
    }
    // No dialog opens over the warning: the take's comes back once it is read.
    choosingTake = true;
    auto reopen = [safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe == nullptr)
            return;
        safe->choosingTake = false;
        safe->nextMasterTake();
    };
    if (asks.takes.warn)
        asks.takes.warn (title, message, std::move (reopen));
    else
        reopen();
}

void MainComponent::dropWaitingTakes()
{
    for (const auto& take : masterTakes)
        kobu::diagLog ("bounce: a take was never saved, it stays at " + take.file.getFullPathName());
    masterTakes.clear();
}

void MainComponent::inputRoutingChanged()
{
    refreshInputBadges();
    if (mixer != nullptr)
        mixer->refreshInputNames();
    if (settingsWindow != nullptr && settingsWindow->audioPage != nullptr)
        settingsWindow->audioPage->refresh();
}

void MainComponent::midiRoutingChanged()
{
    refreshInputBadges();
    if (settingsWindow != nullptr && settingsWindow->midiPage != nullptr)
        settingsWindow->midiPage->refresh();
}
