#include "OpenExternally.h"

#include "ai/AiTransport.h"

#include <juce_events/juce_events.h>

namespace kobu::ui
{
namespace
{
std::function<bool (const juce::StringArray&)>& testOpener()
{
    static std::function<bool (const juce::StringArray&)> opener;
    return opener;
}
} // namespace

void setOpenerForTests (std::function<bool (const juce::StringArray&)> opener) { testOpener() = std::move (opener); }

bool openExternally (const juce::String& target)
{
    if (target.isEmpty())
        return false;
    const juce::StringArray arguments { "xdg-open", target };
    if (auto& opener = testOpener())
        return opener (arguments);
    // The argument list goes to the program as it is: no shell reads it.
    juce::ChildProcess process;
    return process.start (arguments, 0);
}

namespace
{
/** Waits for the opener to end, off no thread: the message thread looks
    every 100 ms and deletes this when it has the answer. */
class OpenerWatch : private juce::Timer
{
public:
    OpenerWatch (std::unique_ptr<juce::ChildProcess> p, std::function<void (bool)> d)
        : process (std::move (p)), done (std::move (d))
    {
        startTimer (100);
    }

private:
    static constexpr int kPatienceTicks = 50; // 5 s: a handler that stays is showing it

    void timerCallback() override
    {
        const bool running = process->isRunning();
        if (running && ++ticks < kPatienceTicks)
            return;
        stopTimer();
        const bool shown = running || process->getExitCode() == 0;
        auto finish = std::move (done);
        delete this;
        if (finish)
            finish (shown);
    }

    std::unique_ptr<juce::ChildProcess> process;
    std::function<void (bool)> done;
    int ticks = 0;
};
} // namespace

void openExternallyThen (const juce::String& target, std::function<void (bool)> done)
{
    const juce::StringArray arguments { "xdg-open", target };
    if (target.isEmpty() || testOpener())
    {
        const bool shown = target.isNotEmpty() && testOpener() (arguments);
        if (done)
            done (shown);
        return;
    }
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (arguments, 0))
    {
        if (done)
            done (false);
        return;
    }
    new OpenerWatch (std::move (process), std::move (done));
}

bool openLinkFromOutside (const juce::String& link, const juce::String& expectedHost)
{
    if (! isLinkOnHost (link, expectedHost))
        return false;
    return openExternally (link);
}

bool isLinkOnHost (const juce::String& link, const juce::String& expectedHost)
{
    // The host is read the strict way: "https://site:x@elsewhere/" names
    // elsewhere, whatever a looser reading of the part before ':' says.
    return link.startsWith ("https://") && expectedHost.isNotEmpty()
           && kobu::ai::addressHost (link) == expectedHost.toLowerCase();
}

} // namespace kobu::ui
