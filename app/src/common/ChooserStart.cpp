#include "ChooserStart.h"

namespace kobu::ui
{
juce::File chooserStart (const juce::String& lastChosen)
{
    if (juce::File::isAbsolutePath (lastChosen))
    {
        const juce::File last (lastChosen);
        if (last.isDirectory())
            return last;
        if (last.existsAsFile())
            return last.getParentDirectory();
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace kobu::ui
