#pragma once

#include "look/Foreground.h"
#include "look/Theme.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kobu
{
class Engine;
class InputRouting;
class Transport;
struct MidiRouting;
} // namespace kobu

namespace kobu::ui
{
class AboutPage;
class AiPanel;
class AudioPage;
class GeneralPage;
class IoPage;
class MapRegistry;
class MappingPage;
class MidiPage;
class MidiRouter;
class ProjectsPage;
class RenderPage;
class TagLibrary;
class TimeStretchPage;
struct MidiMap;

/** The one floating window that holds the settings pages, one per tab. The
    main component builds it on first use and keeps it; it is shown, hidden
    and shown again many times. It remembers which tab holds which page,
    floats over the main window only while this program is in front (and
    lets go while a chooser or alert of the program shows), and
    hides (keeping every page) when its close button is pressed. Message
    thread only. */
class SettingsWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    /** The pages as values: the order of the tab table and of the Settings menu's page commands. */
    enum Page : int
    {
        IO = 0,
        Audio = 1,
        Midi = 2,
        Mapping = 3,
        Ai = 4,
        TimeStretch = 5,
        General = 6,
        Projects = 7,
        Render = 8,
        About = 9,
        Samples = 10,
    };
    static constexpr int kPages = 11;

    /** Builds every page. devices, the routings, the router, registry and
        map may be null: the device pages come only with a device manager,
        each when it has what it edits (AUDIO the input routing, I/O the
        router and the MIDI routing, MIDI the MIDI routing, MAPPING the
        registry and the map). The objects passed must outlive the window. */
    SettingsWindow (juce::AudioDeviceManager* devices, TagLibrary& library, Engine& engine, Transport& transport,
                    InputRouting* inputs, MidiRouter* router, MidiRouting* midiRouting, MapRegistry* registry,
                    MidiMap* map);
    ~SettingsWindow() override;

    /** The tab that hosts a page, or -1 when the window has none. */
    int tabOf (Page page) const noexcept { return page >= 0 && page < kPages ? tabIndex[(size_t) page] : -1; }
    /** Selects the page's tab, or the first tab when the window has none for it. */
    void selectPage (int page);
    /** selectPage, then showAndRefresh. */
    void showPage (Page page);
    /** Shows the window in front, floating only while this program is in
        front and no chooser or alert of it shows, restarts its 250 ms timer, shows the current tab's page again
        (whose own timer stopped with the close button), prepares the AI
        panel when its tab is the current one and refreshes the device
        pages. */
    void showAndRefresh();

    juce::TabbedComponent& tabs() noexcept { return tabbed; }
    int currentTab() const { return tabbed.getCurrentTabIndex(); }

    // The hosted pages, for the owner to wire.
    AiPanel* aiPanel = nullptr;
    GeneralPage* generalPage = nullptr;
    ProjectsPage* projectsPage = nullptr;
    RenderPage* renderPage = nullptr;
    AboutPage* aboutPage = nullptr;
    MappingPage* mappingPage = nullptr; ///< null without a device manager
    IoPage* ioPage = nullptr;           ///< null without a device manager
    AudioPage* audioPage = nullptr;     ///< null without a device manager
    MidiPage* midiPage = nullptr;       ///< null without a device manager
    TimeStretchPage* timeStretchPage = nullptr;

    /** Asked with a key no page used; true when it was used. Esc that it
        does not use closes the window. */
    std::function<bool (const juce::KeyPress&)> onUnusedKey;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Whether this program counts as in front: the system's answer, or a test's. */
    std::function<bool()> programInFront;
    bool timerRunning() const { return isTimerRunning(); }
    /** Whether the window was last asked to stay above other windows. */
    bool keptOnTop() const noexcept { return onTop; }

    /** Every input's monitoring (HEAR) off, the window's timer and the
        shown page's own timer stopped, the window hidden; every page stays
        for the next show. */
    void closeButtonPressed() override;
    /** Resizable by the window manager, which is told the size limits. */
    int getDesktopWindowStyleFlags() const override;

    /** Hidden, the window keeps its place; shown again, it comes back there
        (inside the display's work area, frame included). */
    void setVisible (bool shouldBeVisible) override;

private:
    void timerCallback() override;
    /** In front, with no chooser or alert of the program showing that floating would cover. */
    bool wantsOnTop();
    /** Kept above other windows or not, without replacing a shown window. */
    void keepOnTop (bool above);
    /** True when another window of the program that overlaps this one stands
        in front of it in the framework's order of windows. */
    bool coveredInFrameworkOrder() const;
    /** Without a window manager, raises this floating window over the
        program's other windows that the server stacks above it. */
    void raiseWithoutManager();
    /** The current tab's page when it is one that runs a timer of its own. */
    juce::Component* currentTimedPage();
    void addPage (Page page, const juce::String& title, juce::Component* component, bool owned);

    SizeLimitsAtScale limits;
    theme::Look look; ///< before the tabs: it outlives every page
    std::array<int, kPages> tabIndex;
    InputRouting* inputRouting = nullptr;
    bool onTop = false;
    juce::Rectangle<int> place; ///< where the content was when last hidden; empty before
    juce::TabbedComponent tabbed { juce::TabbedButtonBar::TabsAtTop };
};
} // namespace kobu::ui
