#include "OpenExternally.h"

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
    const juce::URL url (link);
    if (! link.startsWith ("https://") || expectedHost.isEmpty())
        return false;
    if (! url.getDomain().equalsIgnoreCase (expectedHost))
        return false;
    return openExternally (link);
}
} // namespace kobu::ui
