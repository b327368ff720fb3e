#include "KobuStudioApplication.h"

#include "ai/AiSettings.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/listening/Ort.h"

#include <cstdlib>

class KobuStudioApplication::MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : DocumentWindow ("Kobu Studio",
                          juce::Colours::black,
                          juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        setResizeLimits (1100, 640, 10000, 10000);
        centreWithSize (1420, 900);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

KobuStudioApplication::KobuStudioApplication() = default;
KobuStudioApplication::~KobuStudioApplication() = default;

const juce::String KobuStudioApplication::getApplicationName() { return "Kobu Studio"; }
const juce::String KobuStudioApplication::getApplicationVersion() { return kobu::kProductVersion; }

bool KobuStudioApplication::moreThanOneInstanceAllowed()
{
    return std::getenv ("KOBU_SECOND_INSTANCE") != nullptr;
}

void KobuStudioApplication::initialise (const juce::String&)
{
    // Keys older versions kept in plain text move into the key store before
    // anything can read or rewrite the settings file.
    kobu::ai::migrateLegacyKeys();
    host = std::make_unique<kobu::AudioHost>();
    host->openDevice();
    mainWindow = std::make_unique<MainWindow>();
}

void KobuStudioApplication::shutdown()
{
    mainWindow = nullptr;
    kobu::diagLog ("quit: window closed, sentinel cleared");
    host = nullptr;
    kobu::ort::shutdown();
    kobu::diagLog ("quit: device closed, shutdown complete");
}

void KobuStudioApplication::systemRequestedQuit() { quit(); }
