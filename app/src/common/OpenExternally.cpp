#include "OpenExternally.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

void openOrCopy (const juce::String& target, std::function<void (const juce::String&)> notShown)
{
    openExternallyThen (target, [target, notShown = std::move (notShown)] (bool shown) {
        if (shown)
            return;
        // Without an opener the target can still be pasted into a browser, a
        // terminal or an email.
        juce::SystemClipboard::copyTextToClipboard (target);
        if (notShown)
            notShown (target);
    });
}

juce::String noOpenerText (const juce::String& address)
{
    return "no web browser opened it - the address is on the clipboard, paste it into one: " + address;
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

namespace kobu::ai
{
namespace
{
juce::String hostOfBase (const juce::String& scheme, const juce::String& rest)
{
    juce::String host = rest;
    juce::String port;
    if (rest.startsWithChar ('['))
    {
        const int close = rest.indexOfChar (']');
        if (close < 0)
            return {};
        host = rest.substring (1, close);
        const auto after = rest.substring (close + 1);
        if (after.isNotEmpty())
        {
            if (! after.startsWithChar (':'))
                return {};
            port = after.substring (1);
            if (port.isEmpty())
                return {};
        }
        if (host.isEmpty() || ! host.containsOnly ("0123456789abcdefABCDEF:."))
            return {};
    }
    else
    {
        const int colon = rest.indexOfChar (':');
        if (colon >= 0)
        {
            host = rest.substring (0, colon);
            port = rest.substring (colon + 1);
            if (port.isEmpty())
                return {};
        }
        if (host.isEmpty()
            || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"))
            return {};
    }
    if (port.isNotEmpty() && (! port.containsOnly ("0123456789") || port.length() > 5 || port.getIntValue() < 1
                              || port.getIntValue() > 65535))
        return {};
    juce::ignoreUnused (scheme);
    return host.toLowerCase();
}
} // namespace

juce::String addressHost (const juce::String& address)
{
    const int sep = address.indexOf ("://");
    if (sep <= 0)
        return {};
    const auto scheme = address.substring (0, sep).toLowerCase();
    auto rest = address.substring (sep + 3);
    const int end = rest.indexOfAnyOf ("/?#");
    if (end >= 0)
        rest = rest.substring (0, end);
    return hostOfBase (scheme, rest);
}
} // namespace kobu::ai
