// The two texts of every tagger request: the system prompt, built once per
// run from the library's word tables and the user's own words, and the user
// text of one batch, its files under their folder lines with what the name
// parser settled (facts) and guessed (guesses).

#include "AiTagger.h"

#include "kobu/harmony/GenreWords.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/PathTags.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace kobu::ui
{
namespace
{
juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

// One per family, in index order. The model reads them to pick a family, so
// each says what belongs there and what does not.
constexpr std::array<const char*, library::kInstrumentCount> kFamilyDescriptions {
    "the low drum on the downbeat",
    "tuned drum fills — floor tom, rack tom, timbale; never the kick",
    "the backbeat drum, including its rim and sidestick hits",
    "handclaps and finger snaps, layered on the backbeat",
    "ANY mid-range drum hit that is not a snare or a clap — conga, bongo, tabla, cowbell, woodblock, clave, "
    "cajon, and anything unusual in the mid range",
    "the closed or open hat keeping the eighths or sixteenths",
    "a sustained high rattle rather than a hit — shaker, maraca, cabasa, tambourine",
    "ANY other high metal — crash, ride, splash, china, gong",
    "a looped percussion groove with NO kick in it",
    "a looped full drum kit with the kick in it, or a break",
    "the tuned 808 boom that plays a bassline — long, sliding, sub-heavy",
    "any other bass — sub, bassline, 303, reese, wobble",
    "a keyboard sound that is ONE NOTE (mono) — a single piano, rhodes, wurlitzer, organ or clav key, or a "
    "played keyboard phrase; chords and lines get written ON it",
    "several notes at once already recorded as ONE sound (poly) — a chord, a stab, a strummed guitar, a chord "
    "progression; it is played one trigger per chord, never stacked",
    "the melodic top line, ONE NOTE at a time (mono) — lead, arp, pluck, riff, melodic synth, a guitar or flute "
    "line",
    "any voice — acapella, adlib, chop, chant, phrase",
    "a sustained bed with no rhythm of its own — pad, atmosphere, drone, texture",
    "a transition or one-off effect — riser, sweep, impact, whoosh, downlifter, foley",
};

std::mutex homeLock;
std::string homeOverride;

std::string_view withoutTrailingSeparators (std::string_view path)
{
    while (path.size() > 1 && library::isPathSeparator (path.back()))
        path.remove_suffix (1);
    return path;
}

/** The text after the last '/' or '\\' (the whole text without one). */
std::string_view lastName (std::string_view path)
{
    const auto cut = path.find_last_of ("/\\");
    return cut == std::string_view::npos ? path : path.substr (cut + 1);
}

/** The path relative to the folder when it lies below it, else the whole path. */
std::string_view below (std::string_view folder, std::string_view path)
{
    if (! folder.empty() && path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0
        && library::isPathSeparator (path[folder.size()]))
        return path.substr (folder.size() + 1);
    return path;
}

void join (std::string& out, const std::vector<std::string>& words, const char* between, const char* after = "")
{
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (i > 0)
            out += between;
        out += words[i];
        out += after;
    }
}

/** The sure tags (facts) or the unsure set ones (guesses) of a row. */
std::string tagEntries (const library::SampleTags& row, bool sure)
{
    std::string out;
    const auto add = [&out] (const char* key, const std::string& value) {
        if (! out.empty())
            out += ' ';
        out += key;
        out += ':';
        out += value;
    };
    const auto inGroup = [sure] (const auto& tag) { return tag.value.has_value() && tag.isHeld() == sure; };

    if (inGroup (row.kind))
        add ("k", *row.kind.value == 0 ? "loop" : "oneshot");
    if (inGroup (row.bpm))
        add ("b", std::to_string (*row.bpm.value));
    if (inGroup (row.root))
        add ("key", AiTagger::keyText (row).toStdString());
    if (inGroup (row.userInstrument) && ! row.userInstrument.value->empty())
        add ("in", *row.userInstrument.value);
    else if (inGroup (row.instrument))
        if (const auto family = library::promptFamilyName (*row.instrument.value); ! family.empty())
            add ("in", family);
    if (inGroup (row.genre) && ! row.genre.value->empty())
        add ("g", *row.genre.value);
    if (! sure)
    {
        std::string styles;
        join (styles, row.styleWords(), ",");
        if (! styles.empty())
            add ("s", styles);
    }
    return out;
}
} // namespace

void AiTagger::setHomeFolderForTesting (const juce::String& path)
{
    std::lock_guard<std::mutex> hold (homeLock);
    homeOverride = path.toStdString();
}

std::string AiTagger::homeFolder()
{
    {
        std::lock_guard<std::mutex> hold (homeLock);
        if (! homeOverride.empty())
            return std::string (withoutTrailingSeparators (homeOverride));
    }
    const char* home = std::getenv ("HOME");
    return home != nullptr ? std::string (withoutTrailingSeparators (home)) : std::string();
}

juce::String AiTagger::familyBlock (const library::UserVocab& vocabulary)
{
    std::string out;
    for (int f = 0; f < library::kInstrumentCount; ++f)
    {
        const auto family = library::promptFamilyName (f);
        out += "\n- " + family + ": " + kFamilyDescriptions[(std::size_t) f];
        const auto known = library::instrumentNameWords (f);
        std::vector<std::string> written = known.words;
        written.insert (written.end(), known.phrases.begin(), known.phrases.end());
        for (const auto& word : known.usually)
            written.push_back (word + " (usually)");
        if (! written.empty())
        {
            out += ". Also written: ";
            join (out, written, ", ");
        }
        for (const library::UserVocab::Instrument& own : vocabulary.instrumentsUnder (f))
        {
            out += "\n- " + own.name + ": the musician's own word for a kind of " + family + " (answer \""
                 + own.name + "\" for it)";
            if (! own.aliases.empty())
            {
                out += ". Also written: ";
                join (out, own.aliases, ", ");
            }
        }
    }
    if (! vocabulary.concepts.empty())
    {
        out += "\n- the musician's own words, each a bundle of the genres and style words below; when the words "
               "say one, answer its parts, never the word itself:";
        for (const auto& entry : vocabulary.concepts)
        {
            out += "\n  " + entry.name;
            for (const auto& alias : entry.aliases)
                out += " / " + alias;
            out += " = " + entry.describe();
        }
    }
    return fromUtf8 (out);
}

juce::String AiTagger::instrumentChoices (const library::UserVocab& vocabulary)
{
    auto list = library::instrumentListText();
    for (const auto& own : vocabulary.instruments)
        list += "," + own.name;
    return fromUtf8 (list);
}

juce::String AiTagger::systemPrompt (const library::UserVocab& vocabulary)
{
    std::string genres;
    for (const auto& g : library::kGenreWords)
        genres += (genres.empty() ? "" : ",") + std::string (g);

    std::string out;
    out += "You are a music sample librarian. For each sample you get the words of its folder path and of its "
           "file name, never the audio: infer every attribute from those words alone. Folder words are strong "
           "evidence: a file under a folder of kick one-shots is a kick one-shot, and a pack's name can give the "
           "genre of every file in it.\n\n"
           "THE INSTRUMENTS. Every sample is exactly one instrument, never a blend. percussion and cymbals are "
           "catch-alls: use them rather than forcing an odd sound into a wrong family.";
    out += familyBlock (vocabulary).toStdString();
    out += "\n\nVOICING. keys_piano and leads are single-note sounds (mono); chords is a sound that is already "
           "several notes at once (poly), whatever instrument made it. Choose the instrument by that rule and "
           "the voicing follows it.";
    out += "\n\nSTYLE is the sample's character: up to 5 words, each EXACTLY one of the list below. The list "
           "holds four kinds of word: the specific INSTRUMENT inside the bucket (rhodes, guitar, 909), the "
           "PROCESSING (reversed, filtered, vinyl), the CHARACTER (dark, warm, punchy) and the VOICE or FEEL "
           "(female, swing, halftime). Give instrument and processing words first when the name carries them, "
           "and character words only where the words support them. The list: [";
    out += library::styleWordsText();
    out += "]";
    out += "\n\nINPUT. A batch is files grouped under their folders. A line starting with \"# \" is a folder: "
           "its words apply to every file under it until the next such line. Every other line is one file: its "
           "number, the words of its file name, and up to two groups in the answer keys (k kind, b bpm, key "
           "root+scale, in instrument, g genre, s style). {...} are FACTS. Never answer these keys for that "
           "file. ?{...} are GUESSES made by a crude word-matcher, and correcting them is your job. Answer a key "
           "only where the words disagree with the guess. Anything in neither group is open.";
    out += "\n\nOUTPUT. Reply with ONLY one JSON object keyed by file number: {\"1\":{...},\"2\":{...}}. For "
           "each file:\n- \"g\": the genre, the primary scene, exactly one of [";
    out += genres;
    out += "]. Give it for every file that does not have it as a fact; leave it out only when the path suggests "
           "nothing.\n- \"g2\": a second genre from the same list, only for a hybrid; most files have none.\n"
           "- \"s\": an array of style words to add from the style list, so that the guessed style words and the "
           "new ones are at most 5 together; never a word already shown for that file, never a word that is not "
           "on the list. Every file wants at least one.\n"
           "- \"t\": one or two free words for anything distinctive the style list has no word for (no pack "
           "names, producer names, catalogue codes or numbers the draft already holds); else leave it out.\n"
           "- for any key that is not a fact for that file, where the words support one: \"k\" as \"loop\" or "
           "\"oneshot\", \"b\" as an integer from 50 to 200, \"key\" written like \"Am\", \"F#\" or \"Bbmaj\", "
           "\"in\" as exactly one of [";
    out += instrumentChoices (vocabulary).toStdString();
    out += "].";
    out += "\n\nNEVER answer a key shown as a FACT. NEVER repeat a guess you agree with. NEVER write null — "
           "leave the key out. Every file number of the input must be in the reply. Almost every file carries "
           "a genre, a style word or both; an empty object is rare, and a reply where most files are empty is a "
           "wrong reply. Skip no file. No prose and no code fence: nothing but the object.";
    return fromUtf8 (out);
}

juce::String AiTagger::fileNameWords (const juce::String& path)
{
    // The library's tokenizer drops the extension itself.
    const auto text = path.toStdString();
    return fromUtf8 (library::pathWordsText (lastName (text)));
}

juce::String AiTagger::folderWords (const juce::String& parentPath, const juce::String& runFolderPath)
{
    const auto home = homeFolder();
    const auto parentText = parentPath.toStdString(), runText = runFolderPath.toStdString();
    const auto parent = withoutTrailingSeparators (parentText), run = withoutTrailingSeparators (runText);
    if (! home.empty() && parent == home)
        return {};
    if (home.empty() || run != home)
    {
        if (parent != run)
            return fromUtf8 (library::wordsBelowFolder (run, parent));
        return fromUtf8 (library::pathWordsText (lastName (run)));
    }
    return fromUtf8 (library::pathWordsText (below (home, parent)));
}

juce::String AiTagger::wordsSentFor (const juce::String& path, const juce::String& folder)
{
    const auto home = homeFolder();
    const auto pathText = path.toStdString(), folderText = folder.toStdString();
    const auto f = withoutTrailingSeparators (folderText);
    if (home.empty() || f != home)
        return fromUtf8 (library::wordsBelowFolder (f, pathText));
    return fromUtf8 (library::pathWordsText (below (home, pathText)));
}

juce::String AiTagger::keyText (const library::SampleTags& row)
{
    if (! row.root.value)
        return {};
    std::string text = *row.root.value;
    if (row.scale.value)
        text += *row.scale.value == "minor" ? "m" : "maj";
    return fromUtf8 (text);
}

juce::String AiTagger::factsText (const library::SampleTags& row) { return fromUtf8 (tagEntries (row, true)); }

juce::String AiTagger::guessesText (const library::SampleTags& row) { return fromUtf8 (tagEntries (row, false)); }

std::pair<juce::String, juce::String> AiTagger::factsAndGuesses (const library::SampleTags& row)
{
    const auto facts = tagEntries (row, true), guesses = tagEntries (row, false);
    return { facts.empty() ? juce::String() : fromUtf8 ("{" + facts + "}"),
             guesses.empty() ? juce::String() : fromUtf8 ("?{" + guesses + "}") };
}

juce::String AiTagger::batchText (const std::vector<PromptLine>& lines)
{
    juce::String out;
    out.preallocateBytes (lines.size() * 96);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (i == 0 || line.folderWords != lines[i - 1].folderWords)
            out << "# " << (line.folderWords.isEmpty() ? juce::String ("(root)") : line.folderWords) << "\n";
        out << juce::String ((int) i + 1) << " " << line.nameWords;
        if (line.facts.isNotEmpty())
            out << " " << line.facts;
        if (line.guesses.isNotEmpty())
            out << " " << line.guesses;
        out << "\n";
    }
    return out;
}

juce::String AiTagger::userPrompt (const juce::StringArray& paths, const std::vector<library::SampleTags>& rows,
                                   const juce::File& runFolder)
{
    const auto run = runFolder.getFullPathName();
    const auto count = std::min ((std::size_t) paths.size(), rows.size());
    std::vector<PromptLine> lines;
    lines.reserve (count);
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto& path = paths[(int) k];
        const int cut = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        auto [facts, guesses] = factsAndGuesses (rows[k]);
        lines.push_back ({ folderWords (cut >= 0 ? path.substring (0, cut) : juce::String(), run),
                           fileNameWords (path), std::move (facts), std::move (guesses) });
    }
    return batchText (lines);
}
} // namespace kobu::ui
