#include "common/InstrumentNames.h"

#include "look/Glyphs.h"

#include "kobu/library/SampleTags.h"

namespace kobu::ui
{
juce::String instrumentLabel (int instrument, const std::string& word)
{
    if (instrument < 0 || instrument >= library::kInstrumentCount)
        return {};
    auto text = juce::String::fromUTF8 (word.empty() ? std::string (library::kInstrumentWords[(size_t) instrument]).c_str()
                                                     : word.c_str());
    text = text.substring (0, 1).toUpperCase() + text.substring (1);
    if (instrument == 12)
        text << utf8 (" \xe2\x80\x93 mono");
    else if (instrument == 13)
        text << utf8 (" \xe2\x80\x93 poly");
    return text;
}

juce::String shelfName (int shelf)
{
    if (shelf < 0 || shelf >= library::kShelfCount)
        return {};
    return juce::String (std::string (library::kShelves[(size_t) shelf].name).c_str());
}

juce::String stripLabel (int shelf, int instrument, const std::string& word)
{
    const auto text = instrumentLabel (instrument, word);
    return (text.isEmpty() ? shelfName (juce::jlimit (0, library::kShelfCount - 1, shelf)) : text).toUpperCase();
}
} // namespace kobu::ui
