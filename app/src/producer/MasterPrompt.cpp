#include "ProducerBand.h"
#include "kobu/KitText.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/GenreWords.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

namespace kobu::ui
{
namespace
{
constexpr int kKeysPiano = 12, kChords = 13;

template <typename Words> std::string joined (const Words& words)
{
    std::string text;
    for (const auto& word : words)
        text.append (text.empty () ? "" : ",").append (word);
    return text;
}
} // namespace

juce::String AiProducer::instrumentsList (const library::UserVocab& vocab)
{
    auto list = library::instrumentListText ();
    for (const auto& own : vocab.instruments)
        list += "," + own.name;
    return juce::String::fromUTF8 (list.c_str ());
}

juce::String AiProducer::ownInstrumentsLine (const library::UserVocab& vocab)
{
    if (vocab.instruments.empty ())
        return {};
    std::string line
        = "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name:";
    for (const auto& own : vocab.instruments)
    {
        line += " " + own.name + " = a kind of " + library::promptFamilyName (own.parent);
        if (own.parent == kKeysPiano)
            line += " (mono)";
        else if (own.parent == kChords)
            line += " (poly)";
        line += ";";
    }
    return juce::String::fromUTF8 (line.c_str ());
}

juce::String AiProducer::ownWordsLine (const library::UserVocab& vocab)
{
    if (vocab.concepts.empty ())
        return {};
    std::string line
        = "THE MUSICIAN'S OWN WORDS, each a bundle of the genres and style words above; a brief that says "
          "one means its parts, so answer the parts:";
    for (const auto& concept : vocab.concepts)
    line += " " + concept.name + " = " + concept.describe () + ";";
    return juce::String::fromUTF8 (line.c_str ());
}

juce::String AiProducer::masterSystemPrompt (const library::UserVocab& vocab)
{
    const auto body = library::promptBody (library::embeddedDoc ("prompts/producer.md"));
    // Filled in this order: a musician's word that holds a later key between
    // braces is replaced by that later value.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        { "instruments", instrumentsList (vocab).toStdString () },
        { "own_instruments", ownInstrumentsLine (vocab).toStdString () },
        { "genres", joined (library::kGenreWords) },
        { "styles", joined (library::styleWordList ()) },
        { "own_words", ownWordsLine (vocab).toStdString () },
        { "scales", "minor,major,dorian,phrygian,mixolydian" },
        { "max_slot_style", std::to_string (library::kMaxSlotStyleTags) },
        { "max_kit_name", std::to_string (kitfile::kMaxName) },
        { "band_roles", band::rolesForPrompt () },
    };
    return juce::String::fromUTF8 (library::fillPlaceholders (body, pairs).c_str ());
}

// THE STRIPS AS THEY ARE and the SONG block join the prompt with their own
// texts; without them a build reads as one with nothing settled and a loop.
juce::String AiProducer::masterUserPrompt () const
{
    juce::String prompt;
    prompt << "BRIEF: " << brief << "\n\n";
    prompt << "WHAT THE LIBRARY HOLDS:\n" << libraryText;
    prompt << "\nHEARD LOOPS:\n" << heardText << "\n";
    if (progressionsText.isNotEmpty ())
        prompt << "\nTHE PROGRESSIONS:\n" << progressionsText;
    if (calculatorText.isNotEmpty ())
        prompt << "\nTHE CALCULATOR:\n" << calculatorText;
    prompt << "\nTHE DRUM KIT'S PADS:\n" << kitText << "\n";
    prompt << "\nTHE SYNTH PRESETS:\n" << presetsText << "\n";
    if (foldersText.isNotEmpty ())
        prompt << "\nYOUR FOLDERS:\n" << foldersText;
    return prompt;
}
} // namespace kobu::ui
