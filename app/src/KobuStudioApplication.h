#pragma once

#include "look/Foreground.h"

#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <future>
#include <memory>
#include <thread>

namespace kobu
{
class AudioHost;
class Rig;
namespace ui
{
struct Asks;
class AiDryRun;
class AppMenu;
class ClickedFieldKeys;
class InstanceLock;
class PaintBuffersKept;
class QueuedEventsHandled;
class QuitSignals;
class WindowNames;
} // namespace ui
} // namespace kobu

/** The application object: runs the headless dry run when the environment
    asks for it, otherwise loads the theme, opens the audio host and the main
    window; every quit goes through the main component's unsaved-work
    question, and shut-down tears down the dry run, the window and the host in
    that order. */
class KobuStudioApplication : public juce::JUCEApplication
{
public:
    KobuStudioApplication();
    ~KobuStudioApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** Always true: the framework's own single-instance lock is not used
        (see secondInstanceAllowed). */
    bool moreThanOneInstanceAllowed() override;

    /** True exactly when the environment variable KOBU_SECOND_INSTANCE is
        defined, whatever its value (also when empty). Otherwise a start
        takes the user's single-instance lock, and a start that finds it
        held asks the open copy to bring its window to the front, prints one
        line saying so and ends (0 when the open copy answered, else 1). A
        dry run takes no lock and never hands over. */
    static bool secondInstanceAllowed();

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The native-titled main window whose content is the MainComponent and
        whose menu bar is the application menu. */
    class MainWindow : public juce::DocumentWindow, private juce::Timer
    {
    public:
        /** A test hands in its asks in place of the system's windows; the
            start hands in the library it began reading (none: the window
            reads it). */
        MainWindow (const juce::String& title, kobu::Rig& rig, kobu::ui::Asks* asks = nullptr,
                    std::future<kobu::ui::TagLibrary> library = {});
        ~MainWindow() override;

        void closeButtonPressed() override;
        /** Resizable by the window manager, which is told the size limits. */
        int getDesktopWindowStyleFlags() const override;
        /** Hands the keys on to the main component: the shortcuts listen
            there, and a window manager that gives the focus back to the
            window itself (after the settings window closed) would otherwise
            leave them deaf until something inside is clicked. */
        void focusGained (FocusChangeType cause) override;

        /** The first bounds of the window's content, so that the window with
            its frame (title bar and borders, as far as known) lies inside the
            main display's user area: KOBU_WINDOW "WxH" when both are above 0
            (at 80, 80, cut down and moved in to fit), else 1420 x 900 cut
            down to the area, at least 1100 x 640, centred on it; without a
            display the current size, at least 1100 x 640, at (0, 0). */
        static juce::Rectangle<int> initialBounds (const juce::String& windowVariable,
                                                   const juce::Rectangle<int>* mainUserArea,
                                                   juce::Rectangle<int> current,
                                                   juce::BorderSize<int> frame = {});

        static constexpr int kMinWidth = 1100, kMinHeight = 640, kMaxSize = 32000;
        static constexpr int kOpenWidth = 1420, kOpenHeight = 900;

        kobu::ui::AppMenu* appMenu() noexcept { return menu.get(); }

    private:
        /** Waits for the window manager to name the frame, then fits the
            window and its title bar into the user area once. */
        void timerCallback() override;

        kobu::ui::SizeLimitsAtScale limits;
        std::unique_ptr<kobu::ui::AppMenu> menu;
        juce::String windowVariable;
        int frameWaits = 0;
    };

    /** What SIGTERM and SIGINT do: the ordinary quit without a question,
        unsaved work kept in the autosave for the next start. */
    void quitBySignal (int signal);

private:
    void tearDown();
    /** What a second start of the same user asks of the open copy. */
    void bringWindowToFront();

    std::unique_ptr<kobu::AudioHost> host;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<kobu::ui::AiDryRun> dryRun;
    std::unique_ptr<kobu::ui::WindowNames> windowNames;
    std::unique_ptr<kobu::ui::PaintBuffersKept> paintBuffers;
    std::unique_ptr<kobu::ui::ClickedFieldKeys> clickedFieldKeys;
    std::unique_ptr<kobu::ui::QueuedEventsHandled> queuedEvents;
    std::unique_ptr<kobu::ui::QuitSignals> quitSignals;
    std::unique_ptr<kobu::ui::InstanceLock> instanceLock;
    /** Moves keys older versions kept in plain text into the key store,
        beside the start: the keyring may take its whole bound to answer. */
    std::thread keyMove;
    /** This start found the program open and handed over to it. */
    bool handedOver = false;
    /** The signal that stopped a dry run, 0 while none did. */
    int stoppedBy = 0;
};
