/*
 * Builds the texts the master model call is given. The system prompt is an embedded document with
 * its placeholders filled from the vocabulary, style and role lists; the user prompt puts the
 * brief, the strips' constraints, the library's contents and the song request together from the
 * producer's members. The other functions each make one block from their arguments alone and
 * return an empty string when there is nothing to say, which lets the caller drop the heading too.
 * Text is gathered as UTF-8 in std::string and has to go through fromUTF8 to become a
 * juce::String.
 */
#include "ProducerBand.h"
#include "kobu/KitText.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/Sheets.h"
#include "producer/AiProducer.h"

#include <algorithm>
#include <utility>

namespace kobu::ui
{
namespace
{
// Family indexes as found in an own instrument's parent; ownInstrumentsLine marks these two as
// mono and poly.
constexpr int kKeysPiano = 12, kChords = 13;

// Joins with a bare comma and no space, the form instrumentsList also uses when it adds names. No
// words give an empty string.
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
    // The musician's names follow the built-in ones, so the model may answer with either.
    for (const auto& own : vocab.instruments)
        list += "," + own.name;
    return juce::String::fromUTF8 (list.c_str ());
}

juce::String AiProducer::ownInstrumentsLine (const library::UserVocab& vocab)
{
    // Without own instruments the placeholder is filled with nothing, heading included.
    if (vocab.instruments.empty ())
        return {};
    std::string line
        = "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name:";
    // An instrument named "Felt" with parent 12 adds " Felt = a kind of ", the family's name, then
    // " (mono);". Other parents go without the bracket.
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
    // Each bundle is spelled out by describe(), since the model is told to answer with the parts
    // and not with the musician's word.
    for (const auto& entry : vocab.concepts)
    line += " " + entry.name + " = " + entry.describe () + ";";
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

// Turns the musician's settings into fixed tempo and key lines and one line per constrained strip.
// A strip left free gets no line, and with no lines at all the heading goes as well.
juce::String AiProducer::constraintsForPrompt (
    const CreateSettings& createSettings, const library::SampleRequest& briefRequest)
{
    const auto& c = createSettings;
    std::string lines;
    // Needs both the keep switch and a value in the request: with the switch on but no tempo
    // known, nothing is fixed.
    if (c.keepBpm && briefRequest.bpm)
        lines += "tempo: FIXED at " + std::to_string (*briefRequest.bpm) + " BPM\n";
    // A root without a scale is taken as minor: root A alone gives "key: FIXED at A minor".
    if (c.keepKey && briefRequest.root)
        lines += "key: FIXED at " + *briefRequest.root + " " + briefRequest.scale.value_or ("minor") + "\n";

    for (int s = 0; s < CreateSettings::kRows; ++s)
    {
        const auto& row = c.rows[(size_t)s];
        const int engine = c.stripEngine[(size_t)s];
        const bool kit = engine == 2, synth = engine == 1;
        auto current = library::promptFamilyName (c.stripInstrument[(size_t)s]);
        // Read before current is overwritten below, where an empty strip's name becomes the word
        // "empty" and could no longer be told from a real one.
        const bool empty = current.empty ();
        if (kit)
            current = "a DRUM KIT";
        else if (synth)
            current = "the SYNTH on "
                + (c.stripPreset[(size_t)s].empty () ? std::string ("its own preset")
                                                     : c.stripPreset[(size_t)s]);
        else if (empty)
            current = "empty";

        // The first matching case wins, so the order is the rule: a strip switched off is kept
        // whatever else is set, then one in SLICE, then a chosen sample, then notes only. The MUST
        // BE cases are reached by the remaining strips, where a kit goes before a preset, a preset
        // before an instrument and an instrument before a shelf. An own instrument's name replaces
        // its family's.
        std::string line;
        if (!row.on)
            line = "KEEP (" + current + ", stays exactly as it is)";
        else if (c.stripInSlice[(size_t)s])
            line = "KEEP (" + current + " in SLICE, the musician's own slicer: never plan it)";
        else if (row.mode == 2)
            line = "KEEP (" + current + ", the musician chose the sample)";
        else if (row.mode == 1)
        {
            // The kit is tested first and the synth exempted because either may have no instrument
            // name, and would otherwise pass for an empty strip and be kept without notes.
            if (kit)
                line = "NOTES ONLY (a DRUM KIT stays, write a new eight-lane part for it)";
            else if (!synth && empty)
                line = "KEEP (empty)";
            else
                line = "NOTES ONLY (" + current + " stays, write a new part for it)";
        }
        else if (row.kit)
            line = "MUST BE a KIT (engine \"kit\")";
        else if (!row.preset.empty ())
            line = "MUST BE the SYNTH preset " + row.preset + " (engine \"synth\")";
        else if (row.instrument >= 0 && row.instrument < kInstruments)
            line = "MUST BE "
                + (row.ownInstrument.empty () ? library::promptFamilyName (row.instrument)
                                              : row.ownInstrument);
        else if (row.shelf >= 0 && row.shelf < library::kShelfCount)
            line = "MUST BE one of the " + std::string (library::kShelves[(size_t)row.shelf].name)
                + " instruments";
        if (!line.empty ())
            lines += "slot " + std::to_string (s) + ": " + line + "\n";
    }
    if (lines.empty ())
        return {};
    return juce::String::fromUTF8 (("THE STRIPS AS THEY ARE\n" + lines).c_str ());
}

// Writes one line per progression, such as "- id: numerals (mode)", then name, moods, genres,
// weight and chords, leaving out the parts that are empty. The result is raw UTF-8, as the dots
// between the parts are two-byte characters.
std::string AiProducer::progressionsText (
    const std::vector<harmony::Progression>& progressions, const std::optional<harmony::Scale>& fixedKey)
{
    const auto joinedBy = [] (const std::vector<std::string>& words, const char* separator)
    {
        std::string text;
        for (const auto& word : words)
            text.append (text.empty () ? "" : separator).append (word);
        return text;
    };
    std::string text;
    for (const auto& p : progressions)
    {
        text += "- " + p.id + ": " + p.numerals + " (" + p.mode + ")";
        // A name that merely repeats the numerals is left out.
        if (!p.name.empty () && p.name != p.numerals)
            text += " \"" + p.name + "\"";
        if (!p.moods.empty ())
            text += " \xc2\xb7 mood " + joinedBy (p.moods, ", ");
        if (!p.genres.empty ())
            text += " \xc2\xb7 " + joinedBy (p.genres, ", ");
        text += " \xc2\xb7 common " + std::to_string (p.weight);
        // Chords can be spelled out only against a known tonic, so without a fixed key the
        // numerals stand alone.
        if (fixedKey && !p.chords.empty ())
        {
            text += " \xc2\xb7 in " + fixedKey->name + ":";
            for (const auto& chord : p.chords)
                text += " " + harmony::chordName (chord, fixedKey->tonic);
        }
        text += "\n";
    }
    return text;
}

// Finds the known moods in the brief's text and in the request's words, each once and in the order
// met, the text's first.
std::vector<std::string> AiProducer::briefMoods (
    const juce::String& briefText, const library::SampleRequest& briefRequest)
{
    const auto& moods = harmony::progressionMoods ();
    std::vector<std::string> kept;
    const auto keep = [&] (std::string word)
    {
        // The binary search relies on progressionMoods being sorted; kept is in order of finding,
        // so it needs the plain search.
        if (std::binary_search (moods.begin (), moods.end (), word)
            && std::find (kept.begin (), kept.end (), word) == kept.end ())
            kept.push_back (std::move (word));
    };
    // Changes A to Z alone, byte by byte, so the bytes of other UTF-8 letters pass through
    // untouched.
    const auto lower = [] (std::string word)
    {
        for (auto& ch : word)
            if (ch >= 'A' && ch <= 'Z')
                ch = (char)(ch - 'A' + 'a');
        return word;
    };
    const auto brief = lower (briefText.toStdString ());
    std::string run;
    // The added space ends the last run: without it a brief ending in "dark" would lose that word.
    // Anything but a to z splits, so "lo-fi" is tried as "lo" and "fi".
    for (const char ch : brief + " ")
    {
        if (ch >= 'a' && ch <= 'z')
            run += ch;
        else if (!run.empty ())
            keep (std::exchange (run, {}));
    }
    // These words are compared whole, not split at hyphens or spaces as the brief is.
    for (const auto* words : { &briefRequest.styleWords, &briefRequest.extraWords })
        for (const auto& word : *words)
            keep (lower (word));
    return kept;
}

juce::String AiProducer::songBlock (const std::array<bool, library::kSectionTypeCount>& typesLit,
    const std::array<int32_t, library::kSectionTypeCount>& pinnedEnergy)
{
    if (!library::anySectionLit (typesLit))
        return {};
    std::string lit, pinned;
    for (int t = 0; t < library::kSectionTypeCount; ++t)
    {
        if (!typesLit[(size_t)t])
            continue;
        const std::string word (library::sectionTypeName (t));
        lit += (lit.empty () ? "" : ", ") + word;
        // Zero or less means not pinned. An energy set on a type that isn't lit is never reached,
        // because the loop has already moved on.
        if (pinnedEnergy[(size_t)t] > 0)
            pinned += (pinned.empty () ? "" : ", ") + word + " " + std::to_string (pinnedEnergy[(size_t)t]);
    }
    std::string block
        = "SONG: the musician wants a whole song, not a loop. Answer the \"song\" object. The section "
          "TYPES asked for (you decide the order from the sheet's form): "
        + lit + ".\n";
    if (!pinned.empty ())
        block += "Energy the musician pinned (keep these exactly): " + pinned + ".\n";
    block
        += "THE SHEETS' FORMS (follow the one you pick; every word is one of intro, verse, build-up, chorus, "
           "post-chorus, bridge):\n";
    for (const auto& name : library::genreSheetNames ())
    {
        const auto form = library::sheetForm (library::genreSheetText (name));
        // A sheet without a form is skipped, so the model sees no name with nothing under it.
        if (!form.sections.empty ())
            block += name + ":\n" + library::formatFormBlock (form) + "\n";
    }
    return juce::String::fromUTF8 (block.c_str ());
}

juce::String AiProducer::masterUserPrompt () const
{
    juce::String prompt;
    prompt << "BRIEF: " << brief << "\n\n";
    // The result is tested as it is made, so strips without constraints leave no blank block
    // behind.
    if (const auto strips = constraintsForPrompt (create, request); strips.isNotEmpty ())
        prompt << strips << "\n";
    // This heading and those of the loops, pads and presets are written even when their text is
    // empty; the progressions, the calculator and the folders appear only when they have some.
    prompt << "WHAT THE LIBRARY HOLDS:\n" << libraryText;
    prompt << "\nHEARD LOOPS:\n" << heardText << "\n";
    if (progressionLines.isNotEmpty ())
        prompt << "\nTHE PROGRESSIONS:\n" << progressionLines;
    if (calculatorText.isNotEmpty ())
        prompt << "\nTHE CALCULATOR:\n" << calculatorText;
    prompt << "\nTHE DRUM KIT'S PADS:\n" << kitText << "\n";
    prompt << "\nTHE SYNTH PRESETS:\n" << presetsText << "\n";
    if (foldersText.isNotEmpty ())
        prompt << "\nYOUR FOLDERS:\n" << foldersText;
    const auto ask = create.songAsk ();
    // Two conditions: the song switch must be on, and songBlock must have found a lit section
    // type. With the switch on and nothing lit, the prompt asks for no song.
    if (create.song)
        if (const auto song = songBlock (ask.lit, ask.energy); song.isNotEmpty ())
            prompt << "\n" << song;
    return prompt;
}
} // namespace kobu::ui
