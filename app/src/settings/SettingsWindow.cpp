#include "SettingsWindow.h"

#include "AboutPage.h"
#include "AudioPage.h"
#include "GeneralPage.h"
#include "IoPage.h"
#include "MappingPage.h"
#include "MidiPage.h"
#include "ProjectsPage.h"
#include "TimeStretchPage.h"
#include "aipanel/AiPanel.h"
#include "look/Foreground.h"
#include "look/Theme.h"
#include "render/RenderPage.h"

#include "kobu/InputRouting.h"

namespace kobu::ui
{
SettingsWindow::SettingsWindow (juce::AudioDeviceManager* devices, TagLibrary& library, Engine& engine,
                                Transport& transport, InputRouting* inputs, MidiRouter* router,
                                MidiRouting* midiRouting, MapRegistry* registry, MidiMap* map)
    : juce::DocumentWindow (juce::String::fromUTF8 ("Kobu Studio \xe2\x80\x94 settings"), theme::window,
                            juce::DocumentWindow::closeButton, false),
      programInFront ([] { return ! anotherProgramInFront(); }),
      inputRouting (inputs)
{
    setLookAndFeel (&look);
    tabIndex.fill (-1);
    tabbed.setOutline (0);
    tabbed.setTabBarDepth (30);
    tabbed.setColour (juce::TabbedComponent::backgroundColourId, theme::window);

    auto ai = std::make_unique<AiPanel> (library);
    auto projects = std::make_unique<ProjectsPage>();
    auto render = std::make_unique<RenderPage> (engine, transport);
    auto general = std::make_unique<GeneralPage>();
    aiPanel = ai.get();
    projectsPage = projects.get();
    renderPage = render.get();
    generalPage = general.get();

    addPage (General, "GENERAL", general.release(), true);
    addPage (Ai, "AI", ai.release(), true);
    addPage (Samples, "SAMPLES", &aiPanel->samplesPage(), false);
    // The device pages come with a device manager, each only with what it
    // edits; the mapping page edits the controller map, so it comes with them.
    if (devices != nullptr)
    {
        if (inputs != nullptr)
            audioPage = new AudioPage (*devices, *inputs);
        if (router != nullptr && midiRouting != nullptr)
            ioPage = new IoPage (*devices, *router, *midiRouting);
        if (midiRouting != nullptr)
            midiPage = new MidiPage (*midiRouting);
        if (registry != nullptr && map != nullptr)
            mappingPage = new MappingPage (*registry, *map);
        if (ioPage != nullptr)
            addPage (IO, "I/O", ioPage, true);
        if (audioPage != nullptr)
            addPage (Audio, "AUDIO", audioPage, true);
        if (midiPage != nullptr)
            addPage (Midi, "MIDI", midiPage, true);
        if (mappingPage != nullptr)
            addPage (Mapping, "MAPPING", new MappingScroller (std::unique_ptr<MappingPage> (mappingPage)), true);
    }
    timeStretchPage = new TimeStretchPage (engine);
    addPage (TimeStretch, "TIME-STRETCH", timeStretchPage, true);
    addPage (Projects, "PROJECTS", projects.release(), true);
    addPage (Render, "RENDER", render.release(), true);
    aboutPage = new AboutPage();
    addPage (About, "ABOUT", aboutPage, true);
    tabbed.setCurrentTabIndex (0);

    setContentNonOwned (&tabbed, false);
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    limits.setLimits (760, 540, 2200, 1600);
    setConstrainer (&limits);
    centreWithSize (900, 660);
    // On the desktop only now: the framework brings a window it makes anew
    // for the title bar or the resizing to the front, which maps it hidden
    // as it is. A window manager that took it on so never reads the wish to
    // float that the first showing leaves on it, and the main window then
    // covers the settings at the first click.
    addToDesktop();
    // Right after it is mapped the framework can read a passing place (the
    // screen's corner) back as the window's own, and the manager obeys: the
    // first showing then covers the main window's menu.
    keepWhereShown (*this);
}

SettingsWindow::~SettingsWindow()
{
    stopTimer();
    clearContentComponent();
    // The SAMPLES tab only shows the AI panel's page: take it out before the
    // panel, which owns it, goes with its tab.
    if (const int samples = tabOf (Samples); samples >= 0)
        tabbed.removeTab (samples);
    tabbed.clearTabs();
    setLookAndFeel (nullptr);
}

void SettingsWindow::addPage (Page page, const juce::String& title, juce::Component* component, bool owned)
{
    tabIndex[(size_t) page] = tabbed.getNumTabs();
    // The tabs hand the keys to the page they show: the page holds them
    // itself, or its first text field (TAG MODEL) would take what is typed
    // next, and the keys would go back there after a chooser. A key it does
    // not use passes up to the window.
    component->setWantsKeyboardFocus (true);
    tabbed.addTab (title, theme::window, component, owned);
}

void SettingsWindow::selectPage (int page)
{
    const int tab = page >= 0 && page < kPages ? tabIndex[(size_t) page] : -1;
    tabbed.setCurrentTabIndex (tab < 0 ? 0 : tab, true);
}

void SettingsWindow::showPage (Page page)
{
    selectPage (page);
    showAndRefresh();
}

bool SettingsWindow::wantsOnTop()
{
    // A chooser or an alert opened over the window is an ordinary window:
    // floating, the settings window would hide it, so it lets go meanwhile.
    return programInFront() && ! modalWindowBesides (*this);
}

void SettingsWindow::showAndRefresh()
{
    keepOnTop (wantsOnTop());
    setVisible (true);
    toFront (onTop);
    raiseWithoutManager();
    startTimer (250);
    // The close button hid a shown device page to stop its timer: showing
    // it again refreshes it and starts that timer.
    if (auto* page = currentTimedPage())
        page->setVisible (true);
    if (aiPanel != nullptr && currentTab() == tabOf (Ai))
        aiPanel->onShown();
    if (audioPage != nullptr)
        audioPage->refresh();
    if (ioPage != nullptr)
        ioPage->refresh();
    if (midiPage != nullptr)
        midiPage->refresh();
    // The RENDER tab stays visible inside a hidden window, so coming back
    // reads its rows again: the players may have changed meanwhile.
    if (renderPage != nullptr && currentTab() == tabOf (Render))
        renderPage->refresh();
}

juce::Component* SettingsWindow::currentTimedPage()
{
    auto* page = tabbed.getCurrentContentComponent();
    const bool timed = page != nullptr && (page == ioPage || page == audioPage || page == midiPage);
    return timed ? page : nullptr;
}

void SettingsWindow::timerCallback()
{
    const bool above = wantsOnTop();
    // A manager that took the window on before it read the wish (a window
    // shown again at once after a hide) is asked again.
    const bool stateLost = isVisible() && windowManagerRuns() && keptAbove (*this) == (above ? 0 : 1);
    if (above != onTop || stateLost)
        keepOnTop (above);
    // A press on the main window brings it to the front of the framework's
    // own order of windows, while the window system keeps this floating one
    // over it: the framework then hands the wheel over this window to the
    // main window beneath, until a click here. Told that this window is in
    // front, as the window system would tell it, the orders agree; nothing
    // is restacked and the keys stay where they are (never over an open list
    // or dialog).
    if (above && onTop && isVisible() && juce::Component::getNumCurrentlyModalComponents() == 0
        && coveredInFrameworkOrder())
        if (auto* peer = getPeer())
            peer->handleBroughtToFront();
    raiseWithoutManager();
    // Let go of for a chooser or an alert: that window goes over this one,
    // wherever the manager put this one as it stopped floating.
    if (! above && isVisible() && programInFront())
        raiseModalWindowsAbove (*this);
}

void SettingsWindow::raiseWithoutManager()
{
    // With no window manager the wish to float means nothing to the server:
    // a window made after this one (the main window, on a start that opens
    // the settings at once) stays over it. It is raised itself, never over an
    // open list or dialog.
    if (onTop && isVisible() && juce::Component::getNumCurrentlyModalComponents() == 0)
        raiseOverOwnWindows (*this);
}

bool SettingsWindow::coveredInFrameworkOrder() const
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent (i);
        if (c == this)
            return false;
        auto* peer = c != nullptr ? c->getPeer() : nullptr;
        if (peer != nullptr && c->isVisible() && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0
            && c->getScreenBounds().intersects (getScreenBounds()))
            return true;
    }
    return false;
}

void SettingsWindow::keepOnTop (bool above)
{
    onTop = above;
    // Asked of the window system: the framework's own call replaces the
    // native window, which loses its place, its focus and its id.
    if (! askToKeepAbove (*this, above))
        setAlwaysOnTop (above);
}

void SettingsWindow::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible != isVisible())
    {
        if (! shouldBeVisible)
            place = getBounds();
        else if (! place.isEmpty())
        {
            // A manager places a window it is given again as a new one,
            // anywhere it likes, unless the window names its place.
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (place);
            if (display != nullptr)
                place = fitInside (place, frameOf (*this), display->userArea);
            setBounds (place);
            askToPlace (*this, place);
        }
    }
    juce::DocumentWindow::setVisible (shouldBeVisible);
}

bool SettingsWindow::keyPressed (const juce::KeyPress& key)
{
    if (onUnusedKey && onUnusedKey (key))
        return true;
    // Esc closes the window as its close button does, as a desktop's own
    // settings windows do.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

int SettingsWindow::getDesktopWindowStyleFlags() const
{
    return kobu::ui::resizableByManager (DocumentWindow::getDesktopWindowStyleFlags(), isResizable());
}

void SettingsWindow::closeButtonPressed()
{
    // Monitoring started on the settings pages ends with the window; nothing is saved.
    if (inputRouting != nullptr)
        inputRouting->clearHear();
    stopTimer();
    // A device page runs its own timer while it is shown; hiding it stops
    // that timer until the window is shown again.
    if (auto* page = currentTimedPage())
        page->setVisible (false);
    setVisible (false);
}
} // namespace kobu::ui
