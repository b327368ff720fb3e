#include "KobuStudioApplication.h"

#include "ai/AiSettings.h"
#include "ai/ModelsCheck.h"
#include "common/InstanceLock.h"
#include "common/QuitSignals.h"
#include "common/WindowAtoms.h"
#include "dryrun/AiDryRun.h"
#include "hooks/StartupHooks.h"
#include "look/Foreground.h"
#include "look/Theme.h"
#include "project/UpdateCheck.h"
#include "shell/AppMenu.h"
#include "shell/DesktopScale.h"
#include "shell/MainComponent.h"
#include "shell/QueuedEvents.h"

#include "common/Environment.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/SoundLibraries.h"
#include "kobu/listening/Ort.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
const juce::Rectangle<int>* mainUserArea (juce::Rectangle<int>& area)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return nullptr;
    area = display->userArea;
    return &area;
}

/** Draws every window at the desktop's scale where the framework found none:
    it looks for one only under a window manager, and there asks GNOME's own
    setting first, which answers 1 on a desktop that says 2 through its
    other signals. */
void followDesktopScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;
    const auto said = kobu::ui::desktopScale (kobu::ui::readDesktopSignals());
    for (const auto& aside : said.asides)
        kobu::diagLog (juce::String::fromUTF8 (aside.c_str()));
    const double framework = display->scale / desktop.getGlobalScaleFactor();
    const auto screen = (display->userArea.toDouble() * display->scale).toNearestInt();
    const auto decision = kobu::ui::decideScale (framework, said, screen.getWidth(), screen.getHeight(),
                                                 KobuStudioApplication::MainWindow::kMinWidth,
                                                 KobuStudioApplication::MainWindow::kMinHeight);
    if (decision.globalScale)
        desktop.setGlobalScaleFactor ((float) (desktop.getGlobalScaleFactor() * *decision.globalScale));
    kobu::diagLog (juce::String::fromUTF8 (decision.line.c_str()));
}
} // namespace

KobuStudioApplication::MainWindow::MainWindow (const juce::String& title, kobu::Rig& rig, kobu::ui::Asks* asks,
                                               std::future<kobu::ui::TagLibrary> library)
    : DocumentWindow (title, theme::window, juce::DocumentWindow::allButtons, true),
      windowVariable (kobu::ui::environmentText ("KOBU_WINDOW"))
{
    setUsingNativeTitleBar (true);
    MainComponent::Seams seams { asks };
    seams.library = std::move (library);
    seams.steps = StartupHooks::steps (StartupHooks::Environment (kobu::hooks::processEnvironment()));
    auto* main = new MainComponent (rig, std::move (seams));
    setContentOwned (main, true);
    setResizable (true, false);
    limits.setLimits (kMinWidth, kMinHeight, kMaxSize, kMaxSize);
    setConstrainer (&limits);
    juce::Rectangle<int> area;
    setBounds (initialBounds (windowVariable, mainUserArea (area), getBounds()));
    setVisible (true);
    menu = std::make_unique<kobu::ui::AppMenu> (*main, rig, *this);
    // A window manager names the title bar's size only once the window is
    // mapped; until then the fit above counts no frame.
    startTimer (50);
}

KobuStudioApplication::MainWindow::~MainWindow()
{
    stopTimer();
    // The menu first: it lets go of the content's keys and of the menu bar.
    menu = nullptr;
    clearContentComponent();
}

void KobuStudioApplication::MainWindow::timerCallback()
{
    auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    // Without a window manager no frame is ever named: give up after two seconds.
    if (! frame && ++frameWaits < 40)
        return;
    stopTimer();
    if (! frame || frame->getTopAndBottom() + frame->getLeftAndRight() == 0)
        return;
    // The frame as the window counts, at the desktop's scale.
    const auto border = kobu::ui::frameOf (*this);
    juce::Rectangle<int> area;
    const auto* user = mainUserArea (area);
    if (user == nullptr || user->contains (border.addedTo (getBounds())))
        return;
    setBounds (initialBounds (windowVariable, user, getBounds(), border));
}

void KobuStudioApplication::MainWindow::focusGained (FocusChangeType)
{
    if (auto* content = getContentComponent(); content != nullptr && content->isShowing())
        content->grabKeyboardFocus();
}

int KobuStudioApplication::MainWindow::getDesktopWindowStyleFlags() const
{
    return kobu::ui::resizableByManager (DocumentWindow::getDesktopWindowStyleFlags(), isResizable());
}

void KobuStudioApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::Rectangle<int> KobuStudioApplication::MainWindow::initialBounds (const juce::String& windowVariable,
                                                                        const juce::Rectangle<int>* mainUserArea,
                                                                        juce::Rectangle<int> current,
                                                                        juce::BorderSize<int> frame)
{
    if (mainUserArea == nullptr)
        return { 0, 0, std::max (current.getWidth(), (int) kMinWidth),
                 std::max (current.getHeight(), (int) kMinHeight) };
    // Where the content may go so that the frame around it stays on screen.
    const auto room = frame.subtractedFrom (*mainUserArea);
    if (windowVariable.isNotEmpty())
    {
        // Read as the C library's atol reads: blanks, a sign, digits.
        const auto x = windowVariable.indexOfChar ('x');
        const auto w = std::atol (windowVariable.substring (0, x < 0 ? windowVariable.length() : x).toRawUTF8());
        const auto h = x < 0 ? 0L : std::atol (windowVariable.substring (x + 1).toRawUTF8());
        if (w > 0 && h > 0)
        {
            // A size asked for that the screen cannot hold is cut to it (the
            // resize limits still keep the smallest size).
            const int width = (int) std::min ({ w, (long) kMaxSize, (long) std::max (room.getWidth(), 1) });
            const int height = (int) std::min ({ h, (long) kMaxSize, (long) std::max (room.getHeight(), 1) });
            const int left = std::max (room.getX(), std::min (80, room.getRight() - width));
            const int top = std::max (room.getY(), std::min (80, room.getBottom() - height));
            return { left, top, width, height };
        }
    }
    const int width = std::max ((int) kMinWidth, std::min ((int) kOpenWidth, room.getWidth()));
    const int height = std::max ((int) kMinHeight, std::min ((int) kOpenHeight, room.getHeight()));
    return { room.getX() + (room.getWidth() - width) / 2, room.getY() + (room.getHeight() - height) / 2, width,
             height };
}

KobuStudioApplication::KobuStudioApplication() = default;
KobuStudioApplication::~KobuStudioApplication() { tearDown(); }

const juce::String KobuStudioApplication::getApplicationName() { return "Kobu Studio"; }
const juce::String KobuStudioApplication::getApplicationVersion() { return kobu::kProductVersion; }

bool KobuStudioApplication::moreThanOneInstanceAllowed()
{
    // The framework's lock is one for the whole machine, so another user's
    // copy would end without a word, and its hand-over does nothing on this
    // system: the program keeps a lock of its own for each user.
    return true;
}

bool KobuStudioApplication::secondInstanceAllowed()
{
    return std::getenv ("KOBU_SECOND_INSTANCE") != nullptr;
}

void KobuStudioApplication::bringWindowToFront()
{
    if (mainWindow == nullptr)
        return;
    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
    kobu::diagLog ("start: another start of the program handed over, the window brought to the front");
}

void KobuStudioApplication::initialise (const juce::String&)
{
    quitSignals = std::make_unique<kobu::ui::QuitSignals> ([this] (int signal) { quitBySignal (signal); });
    if (kobu::ui::AiDryRun::requested())
    {
        dryRun = std::make_unique<kobu::ui::AiDryRun>();
        dryRun->start (kobu::ui::AiDryRun::brief(), kobu::ui::environmentText ("KOBU_AI_DRY"), [this] (int status) {
            // A run a signal stopped keeps the status that says so.
            if (stoppedBy == 0)
                setApplicationReturnValue (status);
            juce::JUCEApplicationBase::quit();
        });
        return;
    }

    // A dry run above is a process of its own; a second window of the same
    // user is not: the open one comes to the front instead.
    if (! secondInstanceAllowed())
    {
        instanceLock = std::make_unique<kobu::ui::InstanceLock> (kobu::ui::InstanceLock::folder(),
                                                                 [this] { bringWindowToFront(); });
        if (! instanceLock->held())
        {
            const bool answered = instanceLock->handOver();
            instanceLock = nullptr;
            std::puts (answered ? kobu::ui::InstanceLock::kHandedOver : kobu::ui::InstanceLock::kNoAnswer);
            std::fflush (stdout);
            handedOver = true;
            setApplicationReturnValue (answered ? 0 : 1);
            quit();
            return;
        }
    }

    // The sample library is read beside the rest of the start: a big
    // library's table is most of what the window would otherwise wait for.
    auto library = MainComponent::readLibraryBeside();
    // Keys older versions kept in plain text move into the key store, on a
    // thread of their own: the keyring may take its whole bound (or never
    // answer), and the window does not wait for it. What reads the settings
    // file meanwhile finds the plain key and moves it the same way.
    keyMove = std::thread ([] { kobu::ai::migrateLegacyKeys(); });
    // The AI page may ask a service which models a key can use.
    kobu::ai::ModelsCheck::allowAsking (true);
    // The framework reads every installed font file at the first text it
    // measures; that reading runs beside the rest of the start, and the window
    // is made once it is done (the font list is the framework's, filled once).
    // The font is the look's own, made here on the message thread.
    std::thread fonts ([sans = theme::font (13.0f)] { juce::Font::getDefaultTypefaceForFont (sans); });
    theme::load();
    followDesktopScale();
    // What a musician sees in the terminal are the program's own lines; the
    // sound libraries' messages while the devices are looked for go to the
    // log, in one line.
    kobu::quietSoundLibraries();
    host = std::make_unique<kobu::AudioHost>();
    // The synth's tables build beside the window: the first paint does not wait for them.
    host->engine.takeWavetablesWhenBuilt();
    host->openDevice(); // a failed open leaves the host's own clock and its status text
    if (const auto said = kobu::soundLibrariesSaid(); ! said.empty())
        kobu::diagLog (juce::String::fromUTF8 (said.c_str()));
    fonts.join();
    // Before any window: the manager's frames are known from their making on.
    kobu::ui::keepListsThroughRestacks();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), *host, nullptr, std::move (library));
    windowNames = std::make_unique<kobu::ui::WindowNames>();
    paintBuffers = std::make_unique<kobu::ui::PaintBuffersKept>();
    clickedFieldKeys = std::make_unique<kobu::ui::ClickedFieldKeys>();
    queuedEvents = std::make_unique<kobu::ui::QueuedEventsHandled>();
    queuedEvents->followWindow (*mainWindow);
    kobu::ui::logDisplayLoss();
}

void KobuStudioApplication::quitBySignal (int signal)
{
    kobu::diagLog (juce::String ("quit: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")
                   + " from the system, quitting without a question");
    if (mainWindow != nullptr)
        if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            main->project().keepWorkForNextStart();
    // The window's work is kept and its quit is the ordinary one; a dry run
    // cut short did not do what it was started for.
    if (dryRun != nullptr)
    {
        stoppedBy = signal;
        setApplicationReturnValue (kobu::ui::stoppedRunStatus (signal));
    }
    quit();
}

void KobuStudioApplication::tearDown()
{
    if (keyMove.joinable())
        keyMove.join(); // within the keyring's bound
    queuedEvents = nullptr;
    quitSignals = nullptr;
    clickedFieldKeys = nullptr;
    paintBuffers = nullptr;
    windowNames = nullptr;
    dryRun = nullptr;
    mainWindow = nullptr;
    host = nullptr;
    instanceLock = nullptr; // the next start may open its window now
}

void KobuStudioApplication::shutdown()
{
    // A check still fetching is cancelled here, so quitting never waits on it.
    kobu::ui::UpdateCheck::shutdown();
    tearDown();
    // A start that handed over leaves the open copy's log alone.
    if (handedOver)
        return;
    kobu::ort::shutdown();
    // A dry run's log ends with it too.
    kobu::diagLog ("quit: device closed, shutdown complete");
}

void KobuStudioApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        {
            main->project().confirmLoss (kobu::ui::work::doorQuit, [] { juce::JUCEApplicationBase::quit(); });
            return;
        }
    quit();
}
