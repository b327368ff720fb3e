#include "KobuStudioApplication.h"

#include "ai/AiSettings.h"
#include "dryrun/AiDryRun.h"
#include "project/UpdateCheck.h"
#include "shell/AppMenu.h"
#include "shell/MainComponent.h"
#include "shell/Theme.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "shell/Environment.h"
#include "kobu/listening/Ort.h"

#include <cstdlib>

KobuStudioApplication::MainWindow::MainWindow (const juce::String& title, kobu::Rig& rig)
    : DocumentWindow (title, theme::window, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    auto* main = new MainComponent (rig);
    setContentOwned (main, true);
    setResizable (true, false);
    setResizeLimits (kMinWidth, kMinHeight, kMaxSize, kMaxSize);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const juce::Rectangle<int> area = display != nullptr ? display->userArea : juce::Rectangle<int>();
    setBounds (initialBounds (kobu::ui::environmentText ("KOBU_WINDOW"), display != nullptr ? &area : nullptr,
                              getBounds()));
    setVisible (true);
    menu = std::make_unique<kobu::ui::AppMenu> (*main, rig, *this);
}

KobuStudioApplication::MainWindow::~MainWindow()
{
    // The menu first: it lets go of the content's keys and of the menu bar.
    menu = nullptr;
    clearContentComponent();
}

void KobuStudioApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::Rectangle<int> KobuStudioApplication::MainWindow::initialBounds (const juce::String& windowVariable,
                                                                        const juce::Rectangle<int>* mainUserArea,
                                                                        juce::Rectangle<int> current)
{
    if (windowVariable.isNotEmpty())
    {
        // Read as the C library's atol reads: blanks, a sign, digits.
        const auto x = windowVariable.indexOfChar ('x');
        const auto w = std::atol (windowVariable.substring (0, x < 0 ? windowVariable.length() : x).toRawUTF8());
        const auto h = x < 0 ? 0L : std::atol (windowVariable.substring (x + 1).toRawUTF8());
        // The resize limits bound the size later; clamping here only keeps
        // the numbers inside an int.
        if (w > 0 && h > 0)
            return { 80, 80, (int) std::min (w, (long) kMaxSize), (int) std::min (h, (long) kMaxSize) };
    }
    if (mainUserArea != nullptr)
    {
        const auto& u = *mainUserArea;
        const int width = std::max (u.getWidth(), (int) kMinWidth);
        const int height = std::max (u.getHeight(), (int) kMinHeight);
        return { u.getX() + (u.getWidth() - width) / 2, u.getY() + (u.getHeight() - height) / 2, width, height };
    }
    return { 0, 0, std::max (current.getWidth(), (int) kMinWidth), std::max (current.getHeight(), (int) kMinHeight) };
}

KobuStudioApplication::KobuStudioApplication() = default;
KobuStudioApplication::~KobuStudioApplication() { tearDown(); }

const juce::String KobuStudioApplication::getApplicationName() { return "Kobu Studio"; }
const juce::String KobuStudioApplication::getApplicationVersion() { return kobu::kProductVersion; }

bool KobuStudioApplication::moreThanOneInstanceAllowed()
{
    return std::getenv ("KOBU_SECOND_INSTANCE") != nullptr;
}

void KobuStudioApplication::initialise (const juce::String&)
{
    if (kobu::ui::AiDryRun::requested())
    {
        dryRun = std::make_unique<kobu::ui::AiDryRun>();
        dryRun->start (kobu::ui::AiDryRun::brief(), kobu::ui::environmentText ("KOBU_AI_DRY"), [] (int status) {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->setApplicationReturnValue (status);
            juce::JUCEApplicationBase::quit();
        });
        return;
    }

    // Keys older versions kept in plain text move into the key store before
    // anything can read or rewrite the settings file.
    kobu::ai::migrateLegacyKeys();
    theme::load();
    host = std::make_unique<kobu::AudioHost>();
    host->openDevice(); // a failed open leaves the host's own clock and its status text
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), *host);
}

void KobuStudioApplication::tearDown()
{
    dryRun = nullptr;
    mainWindow = nullptr;
    host = nullptr;
}

void KobuStudioApplication::shutdown()
{
    const bool normal = host != nullptr;
    // A check still fetching is cancelled here, so quitting never waits on it.
    kobu::ui::UpdateCheck::shutdown();
    tearDown();
    kobu::ort::shutdown();
    if (normal)
        kobu::diagLog ("quit: device closed, shutdown complete");
}

void KobuStudioApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        {
            main->confirmLoss (kobu::ui::work::doorQuit, [] { juce::JUCEApplicationBase::quit(); });
            return;
        }
    quit();
}
