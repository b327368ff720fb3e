#include "GridChoices.h"

namespace kobu::ui
{
juce::StringArray gridChoiceNames() { return { "1/4", "1/8", "1/16", "1/3", "1/6", "1 bar" }; }
} // namespace kobu::ui
