#include "ai/AiTagger.h"

#include "kobu/harmony/GenreWords.h"
#include "kobu/library/GenreStyleWords.h"

#include <gtest/gtest.h>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::UserVocab;
using kobu::ui::AiTagger;

juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++n;
    return n;
}

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();
    return lines;
}

UserVocab ownWords()
{
    UserVocab vocab;
    EXPECT_EQ (vocab.addInstrument ({ "mellowkeys", 12, { "mkeys", "softpiano" } }), "");
    UserVocab::Concept night;
    night.name = "nightdrive";
    night.aliases = { "nd" };
    night.genre = "disco";
    night.style = { "dark", "warm" };
    night.bpmLo = 100;
    night.bpmHi = 118;
    EXPECT_EQ (vocab.addConcept (night), "");
    return vocab;
}

/** Home for the scope: the folder lines compare with it. */
struct ScopedHome
{
    explicit ScopedHome (const char* path) { AiTagger::setHomeFolderForTesting (path); }
    ~ScopedHome() { AiTagger::setHomeFolderForTesting ({}); }
};

TEST (TaggerPrompt, TheSystemPromptHoldsItsFixedTextsAndItsLists)
{
    const auto prompt = AiTagger::systemPrompt ({});
    EXPECT_TRUE (prompt.startsWith ("You are a music sample librarian."));
    juce::String genres;
    for (const auto& g : kobu::library::kGenreWords)
        genres << (genres.isEmpty() ? "" : ",") << juce::String (std::string (g));
    const juce::String fixed[] = {
        "THE INSTRUMENTS.",
        "VOICING",
        "STYLE is the sample's character: up to 5 words, each EXACTLY one of the list below.",
        "The list: [" + juce::String (kobu::library::styleWordsText()) + "]",
        "INPUT.",
        "{...} are FACTS.",
        "?{...} are GUESSES made by a crude word-matcher, and correcting them is your job.",
        "OUTPUT. Reply with ONLY one JSON object keyed by file number: ",
        "[" + genres + "]",
        "\"in\" as exactly one of [" + juce::String (kobu::library::instrumentListText()) + "]",
        u8 ("NEVER answer a key shown as a FACT. NEVER repeat a guess you agree with. NEVER write null — leave "
            "the key out."),
    };
    for (const auto& text : fixed)
        EXPECT_TRUE (prompt.contains (text)) << text;
    EXPECT_EQ (occurrences (prompt, " 5 "), 2);
    EXPECT_EQ (kobu::library::styleWordList().size(), 138u);
    // The paragraphs come in their order.
    EXPECT_LT (prompt.indexOf ("THE INSTRUMENTS."), prompt.indexOf ("\n- kick: "));
    EXPECT_LT (prompt.indexOf ("\n- fx: "), prompt.indexOf ("VOICING"));
    EXPECT_LT (prompt.indexOf ("VOICING"), prompt.indexOf ("STYLE is"));
    EXPECT_LT (prompt.indexOf ("STYLE is"), prompt.indexOf ("INPUT."));
    EXPECT_LT (prompt.indexOf ("INPUT."), prompt.indexOf ("OUTPUT."));
    EXPECT_LT (prompt.indexOf ("OUTPUT."), prompt.indexOf ("NEVER answer"));
}

TEST (TaggerPrompt, TheFamilyBlockListsEveryFamilyWithTheWordsTheNameParserReads)
{
    const auto lines = linesOf (AiTagger::familyBlock ({}));
    ASSERT_EQ (lines.size(), 18);
    for (int f = 0; f < 18; ++f)
        EXPECT_TRUE (lines[f].startsWith ("- " + juce::String (kobu::library::promptFamilyName (f)) + ": "))
            << lines[f];
    EXPECT_TRUE (lines[0].endsWith (
        ". Also written: kick, kicks, bd, bassdrum, bassdrums, kik, kck, bdrum, kickdrum, bass drum, 808 kick, "
        "808 kicks"))
        << lines[0];
    EXPECT_TRUE (lines[14].endsWith ("banjo (usually), violin (usually)")) << lines[14];
    EXPECT_TRUE (lines[16].endsWith ("swell, strings (usually), cello (usually)")) << lines[16];
    EXPECT_TRUE (lines[12].startsWith (u8 ("- keys_piano: a keyboard sound that is ONE NOTE (mono) — ")));

    const auto prompt = AiTagger::systemPrompt ({});
    EXPECT_TRUE (prompt.contains ("[" + juce::String (kobu::library::instrumentListText()) + "]."));
}

TEST (TaggerPrompt, TheMusiciansOwnWordsJoinTheirFamilyAndTheInstrumentList)
{
    const auto vocab = ownWords();
    const auto lines = linesOf (AiTagger::familyBlock (vocab));
    ASSERT_EQ (lines.size(), 18 + 1 + 1 + 1);
    EXPECT_TRUE (lines[12].startsWith ("- keys_piano: "));
    EXPECT_EQ (lines[13], "- mellowkeys: the musician's own word for a kind of keys_piano (answer \"mellowkeys\" "
                          "for it). Also written: mkeys, softpiano");
    EXPECT_TRUE (lines[14].startsWith ("- chords: "));
    EXPECT_TRUE (lines[19].startsWith ("- the musician's own words, each a bundle of the genres and style words "
                                       "below; when the words say one, answer its parts, never the word itself:"));
    EXPECT_EQ (lines[20], "  nightdrive / nd = " + juce::String (vocab.concepts[0].describe()));
    EXPECT_TRUE (AiTagger::systemPrompt (vocab).contains (
        "[" + juce::String (kobu::library::instrumentListText()) + ",mellowkeys]."));
}

SampleTags bare (const char* path)
{
    SampleTags row;
    row.path = path;
    return row;
}

TEST (TaggerPrompt, EachFolderChangeStartsAFolderLine)
{
    const ScopedHome home ("/home/me");
    const char* paths[] = {
        "/home/me/Samples/Deep Pack/kick 01.wav",   // directly in the run folder
        "/home/me/Samples/Deep Pack/Drums/Snare_Tight.wav",
        "/home/me/Samples/Deep Pack/Drums/Sub/hat.wav",
        "/home/me/Samples/Deep Pack/Drums/tom.wav", // back from the subfolder
    };
    juce::StringArray list;
    std::vector<SampleTags> rows;
    for (const char* p : paths)
    {
        list.add (p);
        rows.push_back (bare (p));
    }
    EXPECT_EQ (AiTagger::userPrompt (list, rows, juce::File ("/home/me/Samples/Deep Pack")),
               "# Deep Pack\n1 kick 01\n"
               "# Deep Pack Drums\n2 Snare Tight\n"
               "# Deep Pack Drums Sub\n3 hat\n"
               "# Deep Pack Drums\n4 tom\n");

    // A run over the home folder: its own files are the root, the rest relative to it.
    list = { "/home/me/clap.wav", "/home/me/Loops/Dusty Keys.aif" };
    rows = { bare ("/home/me/clap.wav"), bare ("/home/me/Loops/Dusty Keys.aif") };
    EXPECT_EQ (AiTagger::userPrompt (list, rows, juce::File ("/home/me")),
               "# (root)\n1 clap\n# Loops\n2 Dusty Keys\n");

    // One line per file both lists hold.
    rows.pop_back();
    EXPECT_EQ (AiTagger::userPrompt (list, rows, juce::File ("/home/me")), "# (root)\n1 clap\n");

    // A file of the home folder is the root in any run, and the words sent
    // for a path follow the same rule as the folder lines.
    EXPECT_EQ (AiTagger::folderWords ("/home/me", "/home/me/Samples"), "");
    EXPECT_EQ (AiTagger::wordsSentFor ("/home/me/Samples/Deep Pack/Drums", "/home/me/Samples"),
               "Samples Deep Pack Drums");
    EXPECT_EQ (AiTagger::wordsSentFor ("/home/me/Samples/Deep Pack", "/home/me"), "Samples Deep Pack");
    // Names compare exactly: another case is another folder.
    EXPECT_EQ (AiTagger::folderWords ("/home/Me", "/home/me"), "home Me");
}

template <typename T> kobu::library::TagValue<T> tag (T v, float confidence, TagSource source)
{
    return { v, confidence, source };
}

TEST (TaggerPrompt, SureTagsAreFactsAndTheRestGuesses)
{
    struct Case
    {
        const char* what;
        std::function<void (SampleTags&)> set;
        const char* facts;
        const char* guesses;
    };
    const Case cases[] = {
        { "nothing set", [] (SampleTags&) {}, "", "" },
        { "kind from the user, tempo from the name at 0.5",
          [] (SampleTags& r) {
              r.kind = tag (0, 0.5f, TagSource::user);
              r.bpm = tag (124, 0.5f, TagSource::filename);
          },
          "{k:loop}", "?{b:124}" },
        { "a one-shot held by its confidence", [] (SampleTags& r) { r.kind = tag (1, 0.95f, TagSource::folder); },
          "{k:oneshot}", "" },
        { "a root without a scale", [] (SampleTags& r) { r.root = tag<std::string> ("F#", 0.6f, TagSource::filename); },
          "", "?{key:F#}" },
        { "a minor and a major key",
          [] (SampleTags& r) {
              r.root = tag<std::string> ("A", 0.95f, TagSource::filename);
              r.scale = tag<std::string> ("minor", 0.95f, TagSource::filename);
          },
          "{key:Am}", "" },
        { "major", [] (SampleTags& r) {
              r.root = tag<std::string> ("Bb", 0.5f, TagSource::filename);
              r.scale = tag<std::string> ("major", 0.5f, TagSource::filename);
          },
          "", "?{key:Bbmaj}" },
        { "a sure own instrument beside an unsure family",
          [] (SampleTags& r) {
              r.userInstrument = tag<std::string> ("mellowkeys", 1.0f, TagSource::user);
              r.instrument = tag (12, 0.6f, TagSource::folder);
          },
          "{in:mellowkeys}", "?{in:keys_piano}" },
        { "style words are only ever guesses",
          [] (SampleTags& r) {
              r.genre = tag<std::string> ("house", 0.9f, TagSource::folder);
              r.style = tag<std::string> ("warm dusty", 1.0f, TagSource::user);
          },
          "{g:house}", "?{s:warm,dusty}" },
        { "every key in its order",
          [] (SampleTags& r) {
              r.kind = tag (0, 0.6f, TagSource::duration);
              r.bpm = tag (90, 0.6f, TagSource::filename);
              r.root = tag<std::string> ("C", 0.6f, TagSource::filename);
              r.instrument = tag (0, 0.6f, TagSource::filename);
              r.genre = tag<std::string> ("trap", 0.6f, TagSource::folder);
              r.style = tag<std::string> ("dark", 0.6f, TagSource::folder);
          },
          "", "?{k:loop b:90 key:C in:kick g:trap s:dark}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto row = bare ("/x/a.wav");
        c.set (row);
        const auto [facts, guesses] = AiTagger::factsAndGuesses (row);
        EXPECT_EQ (facts, c.facts);
        EXPECT_EQ (guesses, c.guesses);
    }

    // Both groups follow the name words on the file's line.
    auto row = bare ("/p/k.wav");
    cases[1].set (row);
    EXPECT_EQ (AiTagger::userPrompt ({ "/p/k.wav" }, { row }, juce::File ("/p")), "# p\n1 k {k:loop} ?{b:124}\n");
}
} // namespace
