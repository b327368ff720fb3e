#include "OpenExternally.h"

#include "ai/AiTransport.h"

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
