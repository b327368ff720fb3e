/*
 * Holds the label texts the panels share, and shortens a sample's file name to a pad label by
 * dropping the words that repeat the pad's kind.
 */
#include "LabelTables.h"

#include "kobu/library/KitPads.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/PathTags.h"

namespace kobu::ui
{
static_assert (ModeLoop == 0 && ModeOneShot == 1 && ModeSlice == 2 && ModeSynth == 3 && ModeKit == 4,
    "the mode labels are indexed by the play mode");

// Defined in this order: static initialisation within one file follows it.
const juce::String shareSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
const juce::String estimatePrefix = juce::String::fromUTF8 ("\xe2\x89\x88 ");
const juce::String modeLabel[ModeKit + 1] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
const juce::String unknownPlaceholder = juce::String::fromUTF8 ("\xe2\x80\x94  (unknown)");
const juce::String taggerSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace kobu::ui

juce::String kobu::ui::padLabel (const juce::String& path, int pad)
{
    const auto stem = juce::String (library::stripExtension (library::fileNamePart (path.toStdString()))).toLowerCase();
    if (pad < 0 || pad >= library::kKitPadCount)
        return stem;
    const auto& kind = library::kKitPads[(size_t) pad];
    const auto kindWords = juce::StringArray::fromTokens (kind.name, " ", "");
    juce::StringArray kept;
    juce::String word;
    const auto flush = [&] {
        // The comparison minds case and the stem is lower-cased, so a kind word or lane with a
        // capital would not match. With "kick" as a kind word, "Kick_Dusty.wav" splits into "kick"
        // and "dusty" and leaves "dusty".
        if (word.isNotEmpty() && ! kindWords.contains (word) && word != kind.lane
            && library::instrumentOfNameWord (word.toStdString()) != kind.instrument)
            kept.add (word);
        word.clear();
    };
    for (auto c : stem)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            word += c;
        else
            flush();
    }
    // The last word has no separator after it, so without this call it would be lost.
    flush();
    return kept.isEmpty() ? stem : kept.joinIntoString (" ");
}
