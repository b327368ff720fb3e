#include "kobu/library/UserVocab.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/NumberText.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TempoKeyWords.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
constexpr float kFileMatch = 0.85f;
constexpr float kFolderMatch = 0.7f;

template <typename List>
bool contains (const List& list, std::string_view w)
{
    return std::find (list.begin(), list.end(), w) != list.end();
}

template <typename Entry>
const Entry* findIn (const std::vector<Entry>& entries, std::string_view key)
{
    for (const auto& e : entries)
        if (e.name == key || contains (e.aliases, key))
            return &e;
    return nullptr;
}

template <typename Entry>
const Entry* namedIn (const std::vector<Entry>& entries, std::string_view name)
{
    for (const auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool rowHasGenre (const SampleTags& row, const std::string& g) { return row.genre.is (g) || row.genre2.is (g); }

std::string decimal (int v) { return decimalText (v); }
} // namespace

std::string vocabKey (std::string_view text)
{
    std::string key;
    for (char c : text)
    {
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char> (c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
    }
    return key;
}

std::string builtInWordMessage (std::string_view key, bool forConcept)
{
    for (const auto word : kInstrumentWords)
        if (vocabKey (word) == key)
            return "that is one of the eighteen instruments";
    if (readsAsInstrument (key))
        return "the parser already reads that word as an instrument";
    if (isChordWord (key))
        return "that word already means a chord sample";
    if (! canonicalGenre (key).empty())
        return "that is already a genre";
    if (forConcept && ! canonicalStyleWord (key).empty())
        return "that is already a style word";
    if (isModeWord (key))
        return "that is a mood";
    return {};
}

bool wordListHas (const std::vector<Word>& words, std::string_view word)
{
    if (word.empty())
        return false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const std::string_view first = words[i].lower;
        if (first == word)
            return true;
        if (i + 1 < words.size() && word.size() > first.size() && word.compare (0, first.size(), first) == 0
            && word.substr (first.size()) == words[i + 1].lower)
            return true;
    }
    return false;
}

WordMatch matchWords (const PathWords& rowWords, const std::vector<std::string>& words)
{
    for (const auto& w : words)
        if (wordListHas (rowWords.fileWords, w))
            return { true, TagSource::filename, kFileMatch };
    for (const auto& w : words)
        if (wordListHas (rowWords.folderWords, w))
            return { true, TagSource::folder, kFolderMatch };
    return {};
}

std::vector<std::string> entryWords (const std::string& name, const std::vector<std::string>& aliases)
{
    std::vector<std::string> words { name };
    words.insert (words.end(), aliases.begin(), aliases.end());
    return words;
}

bool UserVocab::Concept::matches (const SampleTags& row) const
{
    if (! genre && ! genre2 && style.empty() && ! bpmLo && ! bpmHi)
        return false;
    if (genre && ! rowHasGenre (row, *genre))
        return false;
    if (genre2 && ! rowHasGenre (row, *genre2))
        return false;
    if (! style.empty())
    {
        const auto words = row.styleWords();
        for (const auto& s : style)
            if (! contains (words, s))
                return false;
    }
    if (bpmLo && ! (row.bpm.value && *row.bpm.value >= *bpmLo))
        return false;
    if (bpmHi && ! (row.bpm.value && *row.bpm.value <= *bpmHi))
        return false;
    return true;
}

std::string UserVocab::Concept::describe() const
{
    std::string text;
    auto add = [&] (const std::string& part) {
        if (! text.empty())
            text += " + ";
        text += part;
    };
    if (genre)
        add (*genre);
    if (genre2)
        add (*genre2);
    for (const auto& s : style)
        add (s);
    if (! bpmLo && ! bpmHi)
        return text;
    if (! text.empty())
        text += ", ";
    if (bpmLo && bpmHi)
        text += decimal (*bpmLo) + "-" + decimal (*bpmHi);
    else if (bpmHi)
        text += "up to " + decimal (*bpmHi);
    else
        text += "from " + decimal (*bpmLo);
    return text + " bpm";
}

std::string UserVocab::checkWord (std::string_view word, bool forConcept) const
{
    const auto key = vocabKey (word);
    if (key.empty())
        return "a word needs at least one letter or digit";
    if (auto message = builtInWordMessage (key, forConcept); ! message.empty())
        return message;
    if (findInstrument (key) != nullptr || findConcept (key) != nullptr)
        return "that word is already yours";
    return {};
}

std::vector<std::string> UserVocab::cleanAliases (const std::vector<std::string>& aliases, const std::string& ownName,
                                                  bool forConcept) const
{
    std::vector<std::string> cleaned;
    for (const auto& alias : aliases)
    {
        auto key = vocabKey (alias);
        if (key.empty() || key == ownName || contains (cleaned, key) || ! builtInWordMessage (key, forConcept).empty()
            || findInstrument (key) != nullptr || findConcept (key) != nullptr)
            continue;
        cleaned.push_back (std::move (key));
    }
    return cleaned;
}

std::string UserVocab::addInstrument (Instrument instrument)
{
    instrument.name = vocabKey (instrument.name);
    if (auto message = checkWord (instrument.name, false); ! message.empty())
        return message;
    if (instrument.parent < 0 || instrument.parent >= kInstrumentCount)
        return "an instrument of yours sits under one of the eighteen";
    instrument.aliases = cleanAliases (instrument.aliases, instrument.name, false);
    instruments.push_back (std::move (instrument));
    return {};
}

std::string UserVocab::addConcept (Concept entry)
{
    entry.name = vocabKey (entry.name);
    if (auto message = checkWord (entry.name, true); ! message.empty())
        return message;

    if (entry.genre)
    {
        entry.genre = canonicalGenre (*entry.genre);
        if (entry.genre->empty())
            entry.genre.reset();
    }
    if (entry.genre2)
    {
        entry.genre2 = canonicalGenre (*entry.genre2);
        if (entry.genre2->empty() || entry.genre2 == entry.genre)
            entry.genre2.reset();
    }
    std::vector<std::string> styles;
    for (const auto& s : entry.style)
    {
        auto word = canonicalStyleWord (s);
        if (! word.empty() && ! contains (styles, word))
            styles.push_back (std::move (word));
    }
    entry.style = std::move (styles);

    if (entry.bpmLo && entry.bpmHi && *entry.bpmLo > *entry.bpmHi)
        std::swap (entry.bpmLo, entry.bpmHi);
    if (entry.bpmLo && *entry.bpmLo <= 0)
        entry.bpmLo.reset();
    if (entry.bpmHi && *entry.bpmHi <= 0)
        entry.bpmHi.reset();

    if (! entry.genre && ! entry.genre2 && entry.style.empty() && ! entry.bpmLo && ! entry.bpmHi)
        return "a word of yours is made of at least one genre, style word or tempo";
    entry.aliases = cleanAliases (entry.aliases, entry.name, true);
    concepts.push_back (std::move (entry));
    return {};
}

bool UserVocab::remove (std::string_view word)
{
    const auto key = vocabKey (word);
    const auto before = instruments.size() + concepts.size();
    instruments.erase (std::remove_if (instruments.begin(), instruments.end(),
                                       [&] (const Instrument& i) { return i.name == key; }),
                       instruments.end());
    concepts.erase (
        std::remove_if (concepts.begin(), concepts.end(), [&] (const Concept& c) { return c.name == key; }),
        concepts.end());
    return instruments.size() + concepts.size() < before;
}

const UserVocab::Instrument* UserVocab::findInstrument (std::string_view key) const
{
    return findIn (instruments, key);
}

const UserVocab::Concept* UserVocab::findConcept (std::string_view key) const { return findIn (concepts, key); }

const UserVocab::Instrument* UserVocab::instrumentNamed (std::string_view name) const
{
    return namedIn (instruments, name);
}

const UserVocab::Concept* UserVocab::conceptNamed (std::string_view name) const { return namedIn (concepts, name); }

std::vector<std::reference_wrapper<const UserVocab::Instrument>> UserVocab::instrumentsUnder (int parent) const
{
    std::vector<std::reference_wrapper<const Instrument>> out;
    for (const auto& i : instruments)
        if (i.parent == parent)
            out.emplace_back (i);
    return out;
}

bool SampleTags::applyVocab (const UserVocab& vocab)
{
    if (vocab.empty() || path.empty())
        return false;
    const auto words = pathWords (path);
    bool changed = false;

    for (const auto& own : vocab.instruments)
    {
        const auto match = matchWords (words, entryWords (own.name, own.aliases));
        if (! match.matched)
            continue;
        if (! instrument.value && ! instrument.isUser())
        {
            instrument = { own.parent, match.confidence, match.source };
            changed = true;
            if (! voicing.value && ! voicing.isUser())
            {
                if (auto implied = voicingOfInstrument (own.parent); implied.value)
                    voicing = { *implied.value, implied.confidence, match.source };
            }
        }
        if (instrument.is (own.parent) && ! userInstrument.value && ! userInstrument.isUser())
        {
            userInstrument = { own.name, match.confidence, match.source };
            changed = true;
        }
        break;
    }

    for (const auto& entry : vocab.concepts)
    {
        const auto match = matchWords (words, entryWords (entry.name, entry.aliases));
        if (! match.matched)
            continue;
        if (entry.genre && ! genre.value && ! genre.isUser())
        {
            genre = { *entry.genre, match.confidence, match.source };
            changed = true;
        }
        if (entry.genre2 && ! genre2.value && ! genre2.isUser() && ! genre.is (*entry.genre2))
        {
            genre2 = { *entry.genre2, match.confidence, match.source };
            changed = true;
        }
        if (! entry.style.empty() && ! style.isUser())
        {
            auto merged = styleWords();
            merged.insert (merged.end(), entry.style.begin(), entry.style.end());
            auto text = styleText (merged);
            if (style.value && text != *style.value)
            {
                style.value = std::move (text);
                changed = true;
            }
            else if (! style.value && ! text.empty())
            {
                style = { std::move (text), match.confidence, match.source };
                changed = true;
            }
        }
    }
    return changed;
}

bool SampleTags::dropStaleUserInstrument (const UserVocab& vocab)
{
    if (! userInstrument.value)
        return false;
    const auto* own = vocab.instrumentNamed (*userInstrument.value);
    if (own != nullptr && instrument.is (own->parent))
        return false;
    userInstrument = {};
    return true;
}

std::string SampleTags::displayName() const
{
    const auto cut = path.find_last_of ("/\\");
    return cut == std::string::npos ? path : path.substr (cut + 1);
}
} // namespace kobu::library
