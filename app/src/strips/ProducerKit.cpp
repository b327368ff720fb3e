/*
 * Words the producer kit's name and its report line, without keeping any state. A planned or brief
 * name passes through KitStore::cleanName before it is returned, so callers get it in the store's
 * form. producerKitLine takes its pad texts ready made, as kitPadText words them.
 */
#include "strips/ProducerKit.h"

#include "project/SoundStores.h"

#include "kobu/harmony/KitPads.h"

namespace kobu::ui::building
{
juce::String producerKitName (const std::string& planned, const juce::String& brief)
{
    if (auto name = KitStore::cleanName (juce::String::fromUTF8 (planned.c_str())); name.isNotEmpty())
        return name;
    // A word the store keeps nothing of would leave the bare " KIT".
    const auto word = brief.trim().upToFirstOccurrenceOf (" ", false, false);
    // The suffix is cleaned along with the word, so a long word can lose it: "superlongword" gives
    // "SUPERLONGWOR".
    if (KitStore::cleanName (word).isNotEmpty())
        return KitStore::cleanName (word + " KIT");
    return "PRODUCER KIT";
}

juce::String kitPadText (const std::string& path, int crateSize)
{
    if (path.empty())
        return "empty";
    return juce::String::fromUTF8 (std::string (library::fileNamePart (path)).c_str()) + " (1 of "
           + juce::String (crateSize) + ")";
}

juce::String producerKitLine (int slot, const juce::String& name, const juce::String& saveText,
                              const std::array<juce::String, 8>& pads)
{
    auto line = "kit: strip " + juce::String (slot + 1) + " producer kit \"" + name + "\"" + saveText;
    for (size_t p = 0; p < pads.size(); ++p)
        line << juce::String::fromUTF8 (" \xc2\xb7 ") << (int) p + 1 << " " << pads[p];
    return line;
}
} // namespace kobu::ui::building
