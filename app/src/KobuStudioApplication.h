#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kobu
{
class AudioHost;
}

/** The application object: opens the audio host, then the main window, and
    tears both down in the reverse order at quit. */
class KobuStudioApplication : public juce::JUCEApplication
{
public:
    KobuStudioApplication();
    ~KobuStudioApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    class MainWindow;

    std::unique_ptr<kobu::AudioHost> host;
    std::unique_ptr<MainWindow> mainWindow;
};
