#pragma once

#include "kobu/library/NameWords.h"
#include "kobu/library/SampleTags.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The key form of a word: its ASCII letters and digits, letters lowered;
    every other byte dropped ("Café Bass" gives "cafbass"). May be empty. */
std::string vocabKey (std::string_view text);

/** The refusal for a word, in key form, that the library already knows: one
    of the eighteen instruments, an instrument word of the name reader, a chord
    word, a genre, (for a concept) a style word, or a mode word. Empty when
    none applies. */
std::string builtInWordMessage (std::string_view key, bool forConcept);

/** What matching an entry's words against a row's path words found. */
struct WordMatch
{
    bool matched = false;
    TagSource source = TagSource::default_; ///< filename or folder when matched
    float confidence = 0.0f;                ///< 0.85 file name, 0.7 folders
};

/** True when the word equals the lower form of one word of the list, or of
    two neighbouring words written together ("darkpad" in "Dark Pad 01");
    false for an empty word. */
bool wordListHas (const std::vector<Word>& words, std::string_view word);

/** The first of the words found in the file-name words (0.85, filename), else
    in the folder words (0.7, folder). */
WordMatch matchWords (const PathWords& rowWords, const std::vector<std::string>& words);

/** An entry's name followed by its aliases. */
std::vector<std::string> entryWords (const std::string& name, const std::vector<std::string>& aliases);

/** The musician's own words: own instruments, each under one of the eighteen,
    and own concepts, each a bundle of genres, style words and a tempo range.
    A plain value, changed on the message thread only; other threads keep
    copies. Every refusal is a short sentence for the user. */
struct UserVocab
{
    enum class ConceptBand : int
    {
        genre = 0,
        style = 1,
    };

    struct Instrument
    {
        std::string name; ///< key form, unique in the vocabulary
        int parent = -1;  ///< 0..17
        std::vector<std::string> aliases;
    };

    struct Concept
    {
        std::string name;
        ConceptBand band = ConceptBand::genre;
        std::vector<std::string> aliases;
        std::optional<std::string> genre;
        std::optional<std::string> genre2;
        std::vector<std::string> style;
        std::optional<int> bpmLo;
        std::optional<int> bpmHi;

        /** True when the row carries every part of the bundle; a concept with
            nothing in it matches no row. */
        bool matches (const SampleTags& row) const;

        /** The bundle as text: "house + dark + warm, 120-128 bpm". */
        std::string describe() const;
    };

    std::vector<Instrument> instruments;
    std::vector<Concept> concepts;

    bool empty() const noexcept { return instruments.empty() && concepts.empty(); }

    /** Why the word may not be added (as an own instrument, or a concept), or
        an empty text when it may. */
    std::string checkWord (std::string_view word, bool forConcept) const;

    /** Adds an own instrument (name and aliases brought to key form, aliases
        cleaned); the refusal, or an empty text when added. */
    std::string addInstrument (Instrument instrument);

    /** Adds a concept (genres and style words made canonical, tempo bounds
        ordered, aliases cleaned); the refusal, or an empty text when added. */
    std::string addConcept (Concept entry);

    /** Removes every entry named by the word (aliases not looked at). */
    bool remove (std::string_view word);

    /** The entry whose name or alias equals the key; null when none. */
    const Instrument* findInstrument (std::string_view key) const;
    const Concept* findConcept (std::string_view key) const;

    /** The entry of exactly that name; null when none. */
    const Instrument* instrumentNamed (std::string_view name) const;
    const Concept* conceptNamed (std::string_view name) const;

    /** The own instruments under one of the eighteen, in order. */
    std::vector<std::reference_wrapper<const Instrument>> instrumentsUnder (int parent) const;

    /** The aliases in key form without empty ones, the entry's own name,
        repeats, built-in words and words the vocabulary already has. */
    std::vector<std::string> cleanAliases (const std::vector<std::string>& aliases, const std::string& ownName,
                                           bool forConcept) const;
};

/** The vocabulary of the text of "vocabulary.txt". Malformed lines are skipped
    and refused entries dropped; reading never fails. At most kMaxVocabEntries
    entries and kMaxVocabAliases aliases per entry are read. */
UserVocab parseVocabulary (std::string_view text);

/** The text of "vocabulary.txt": three comment lines, then one line per own
    instrument and per concept, lines ended by LF. */
std::string writeVocabulary (const UserVocab& vocab);

inline constexpr std::size_t kMaxVocabEntries = 2000;
inline constexpr std::size_t kMaxVocabAliases = 64;
} // namespace kobu::library
