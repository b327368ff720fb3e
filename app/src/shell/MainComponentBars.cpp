// The main component's master bar and master effects bar, their popups, and the
// pages that follow the input and MIDI routing.

#include "common/UiState.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "mixer/MixerPanel.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponent.h"

#include "settings/AudioPage.h"
#include "settings/MidiPage.h"

#include "master/MasterTakes.h"
#include "master/MasterValues.h"
#include "master/Mp3Encoder.h"

#include "kobu/Diagnostics.h"

void MainComponent::buildMasterBar()
{
    masterBar = std::make_unique<kobu::ui::MasterBar> (rig.transport);
    addAndMakeVisible (*masterBar);
    // The desktop host shows SAMPLES and TRACKS and runs on its own clock.
    masterBar->setSettingsVisible (false);
    masterBar->setSync (false);
    masterBar->onScreen = [this] (int s) { setScreen (s); };
    masterBar->chordScreen().onStepProgression = [this] (int delta) { songOptions().stepProgressionOption (delta); };
    masterBar->chordScreen().onStepOption = [this] (int delta) { songOptions().stepOption (delta); };
    masterBar->onBuild = [this] (const juce::String& brief) { builder().buildTrack (brief); };
    masterBar->onClickToggle = [this] (bool on) { rig.click.enabled.store (on); };
    masterBar->onClickLevel = [this] (float level) { rig.click.level.value.store (level); };
    masterBar->onSettings = [this] { openSettings(); };
    masterBar->onKeyChange = [this] (int previous, int key) { lead().retuneToKey (previous, key); };
    masterBar->setClick (rig.click.enabled.load());
    masterBar->clickLevel.setValue (rig.click.level.value.load(), false);
    lead().writtenRoot() = masterBar->key();
}

void MainComponent::buildMasterFxBar()
{
    masterFxBar = std::make_unique<kobu::ui::MasterFxBar> (rig.engine.master);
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
    masterFxBar->onRecord = [this] { takes().toggleMasterRecording(); };
    masterFxBar->onFormatChanged = [] (bool mp3) {
        auto& state = kobu::ui::uiState();
        state.bounceMp3 = mp3;
        state.save();
    };
    masterFxBar->takeSeconds = [this] { return rig.masterTakeSeconds(); };
    rig.onMasterTake = [this] (kobu::Rig::MasterTake take) { takes().takeFinished (std::move (take)); };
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
        {
            const auto size = kobu::ui::MasterEqPanel::preferredSize();
            place (panel, fx.deviceBounds (b), size.x, size.y);
        }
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

void MainComponent::inputRoutingChanged()
{
    refreshInputBadges();
    if (mixerPanel != nullptr)
        mixerPanel->refreshInputNames();
    if (settingsWindow != nullptr && settingsWindow->audioPage != nullptr)
        settingsWindow->audioPage->refresh();
}

void MainComponent::midiRoutingChanged()
{
    refreshInputBadges();
    if (settingsWindow != nullptr && settingsWindow->midiPage != nullptr)
        settingsWindow->midiPage->refresh();
}
