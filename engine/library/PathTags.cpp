#include "kobu/library/PathTags.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/TempoKeyWords.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace kobu::library
{
namespace
{
constexpr float kSure = 0.95f;
constexpr float kMixedKind = 0.6f;
constexpr float kFolderInstrument = 0.7f;
constexpr float kLooseFileInstrument = 0.65f;
// Kept one step below the nearest float to 0.6 so it stays below every 0.6
// tag the name rules write elsewhere; the tag table still writes it as 0.60.
const float kLooseFolderInstrument = std::nextafter (0.6f, 0.0f);
constexpr float kFolderChords = 0.8f;
constexpr float kFolderGenre = 0.9f;
constexpr float kFileStyle = 0.85f;
constexpr float kFolderStyle = 0.7f;
constexpr float kPrefixedTempo = 0.6f;
constexpr float kKitHit = 0.7f;

struct Phrase
{
    const char* first;
    const char* second;
    int instrument;
};

constexpr Phrase kPhrases[] = {
    { "top", "loop", 8 },      { "top", "loops", 8 },   { "tops", "loop", 8 },    { "tops", "loops", 8 },
    { "drum", "loop", 9 },     { "drum", "loops", 9 },  { "drums", "loop", 9 },   { "drums", "loops", 9 },
    { "bass", "drum", 0 },     { "floor", "tom", 1 },   { "rim", "shot", 2 },     { "hand", "clap", 3 },
    { "open", "hat", 5 },      { "closed", "hat", 5 },  { "synth", "bass", 11 },  { "vocal", "chop", 15 },
    { "guitar", "solo", 14 },  { "808", "kick", 0 },    { "808", "kicks", 0 },    { "808", "tom", 1 },
    { "808", "snare", 2 },     { "808", "clap", 3 },    { "808", "claps", 3 },    { "808", "cowbell", 4 },
    { "808", "hat", 5 },       { "808", "hats", 5 },    { "808", "hihat", 5 },    { "808", "hihats", 5 },
    { "808", "crash", 7 },     { "808", "cymbal", 7 },
};

struct InstrumentWords
{
    int instrument;
    std::vector<const char*> words;
};

const std::vector<InstrumentWords>& instrumentWordTable()
{
    static const std::vector<InstrumentWords> table {
        { 0, { "kick", "kicks", "bd", "bassdrum", "bassdrums", "kik", "kck", "bdrum", "kickdrum" } },
        { 1, { "tom", "toms", "tomtom", "floortom", "racktom", "timbale", "timbales" } },
        { 2, { "snare", "snares", "sd", "snr", "sn", "rim", "rimshot", "sidestick" } },
        { 3, { "clap", "claps", "clp", "handclap", "handclaps", "snap", "snaps" } },
        { 4, { "perc", "percs", "percussion", "conga", "congas", "bongo", "bongos", "tabla", "cowbell", "woodblock",
               "guiro", "triangle", "shekere", "agogo", "clave", "claves", "cajon", "djembe", "darbuka" } },
        { 5, { "hihat", "hihats", "hh", "hat", "hats", "ch", "oh", "chh", "ohh", "hhc", "hho", "closedhat", "openhat",
               "pedalhat" } },
        { 6, { "shaker", "shakers", "shkr", "maraca", "maracas", "cabasa", "tamb", "tambourine" } },
        { 7, { "cymbal", "cymbals", "crash", "crashes", "ride", "rides", "splash", "china", "gong" } },
        { 8, { "toploop", "toploops" } },
        { 9, { "drumloop", "drumloops", "break", "breaks", "breakbeat", "kitloop", "fullkit" } },
        { 10, { "808", "808s" } },
        { 11, { "bass", "basses", "bassline", "basslines", "sub", "subs", "subbass", "303", "reese", "wobble" } },
        { 12, { "keys", "piano", "pianos", "rhodes", "wurli", "wurlitzer", "organ", "epiano", "clav", "clavinet",
                "keyboard", "harpsichord" } },
        { 13, { "chord", "chords", "chrd", "stab", "stabs", "progression", "strum", "strums", "strummed" } },
        { 14, { "lead", "leads", "arp", "arps", "pluck", "plucks", "melody", "melodies", "synth", "synths", "riff",
                "riffs" } },
        { 15, { "vocal", "vocals", "vox", "acapella", "acappella", "acapellas", "acappellas", "adlib", "adlibs",
                "chant", "chants", "phrase", "voice", "voices", "choir" } },
        { 16, { "pad", "pads", "ambient", "ambience", "atmos", "atmosphere", "drone", "drones", "texture",
                "textures", "swell" } },
        { 17, { "fx", "sfx", "riser", "risers", "rise", "sweep", "sweeps", "downlifter", "uplifter", "impact",
                "impacts", "whoosh", "foley", "transition", "boom" } },
    };
    return table;
}

using WordMap = std::unordered_map<std::string_view, int>;

// Word lookups are hashed; the first table entry of a word wins, as a walk of
// the table in its order would decide.
const WordMap& instrumentOfWordMap()
{
    static const WordMap map = [] {
        WordMap m;
        for (const auto& row : instrumentWordTable())
            for (const char* w : row.words)
                m.emplace (w, row.instrument);
        return m;
    }();
    return map;
}

struct LooseWord
{
    const char* word;
    int instrument;
};

// Words that usually, not surely, mean an instrument: a guitar is most often
// a line, strings most often a bed.
constexpr LooseWord kLooseWords[] = {
    { "guitar", kInstrumentLeads },   { "guitars", kInstrumentLeads }, { "gtr", kInstrumentLeads },
    { "brass", kInstrumentLeads },    { "trumpet", kInstrumentLeads }, { "sax", kInstrumentLeads },
    { "saxophone", kInstrumentLeads }, { "flute", kInstrumentLeads },  { "harmonica", kInstrumentLeads },
    { "whistle", kInstrumentLeads },  { "harp", kInstrumentLeads },    { "kalimba", kInstrumentLeads },
    { "marimba", kInstrumentLeads },  { "sitar", kInstrumentLeads },   { "ukulele", kInstrumentLeads },
    { "banjo", kInstrumentLeads },    { "violin", kInstrumentLeads },  { "strings", kInstrumentAmbient },
    { "cello", kInstrumentAmbient },  { "beat", kInstrumentDrumLoops }, { "beats", kInstrumentDrumLoops },
};

const WordMap& looseWordMap()
{
    static const WordMap map = [] {
        WordMap m;
        for (const auto& w : kLooseWords)
            m.emplace (w.word, w.instrument);
        return m;
    }();
    return map;
}

int lookUp (const WordMap& map, std::string_view w)
{
    const auto it = map.find (w);
    return it != map.end() ? it->second : -1;
}

// Packs number their files straight after the word ("kick01", "SN3",
// "Crash18"). A word that names nothing is looked up once more without its
// trailing digits, when at least two letters are left ("808" stays itself).
// The words themselves are kept as cut.
std::string_view numberedWordBase (std::string_view w) noexcept
{
    const auto base = withoutTrailingDigits (w);
    if (base.size() == w.size())
        return {};
    const auto letters = std::count_if (base.begin(), base.end(), [] (char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return letters >= 2 ? base : std::string_view();
}

// What a word list named, and whether only a numbered word's base named it.
struct WordMatch
{
    int value = -1;
    bool numbered = false;
};

template <typename Lookup>
WordMatch numberedMatch (std::string_view w, Lookup&& lookup)
{
    if (const int found = lookup (w); found >= 0)
        return { found, false };
    const auto base = numberedWordBase (w);
    return { base.empty() ? -1 : lookup (base), true };
}


bool isAnyOf (std::string_view w, std::initializer_list<std::string_view> set)
{
    return std::find (set.begin(), set.end(), w) != set.end();
}

bool isOneShotWord (std::string_view w)
{
    return isAnyOf (w, { "oneshot", "oneshots", "shot", "shots", "hit", "hits", "stab", "stabs", "fill", "fills" });
}

// The instrument word before "loop" or "loops" in one word ("bassloops",
// "vocalloop"); empty when the word is no such compound.
std::string_view loopCompoundStem (std::string_view w) noexcept
{
    for (const std::string_view end : { "loops", "loop" })
        if (w.size() > end.size() + 1 && w.compare (w.size() - end.size(), end.size(), end) == 0)
        {
            const auto stem = w.substr (0, w.size() - end.size());
            return instrumentOfNameWord (stem) >= 0 ? stem : std::string_view();
        }
    return {};
}

// An instrument word, or an instrument word glued to "loop" or "loops".
int instrumentOfWordOrLoop (std::string_view w)
{
    const int found = instrumentOfNameWord (w);
    if (found >= 0)
        return found;
    const auto stem = loopCompoundStem (w);
    return stem.empty() ? -1 : instrumentOfNameWord (stem);
}

// 0 for a loop word (an instrument's loops too: "bassloops", "drumloop"), 1
// for a one-shot word, -1 for neither.
int kindOfWord (std::string_view w)
{
    if (w == "loop" || w == "loops")
        return 0;
    if (isOneShotWord (w))
        return 1;
    const auto endsIn = [w] (std::string_view end) {
        return w.size() > end.size() && w.compare (w.size() - end.size(), end.size(), end) == 0;
    };
    return (endsIn ("loop") || endsIn ("loops")) && instrumentOfWordOrLoop (w) >= 0 ? 0 : -1;
}

// The kind the words name, from whole words only or with numbered words too.
TagValue<int> kindOfList (const std::vector<Word>& words, TagSource source, bool numbered)
{
    const auto match = [numbered] (std::string_view w, auto&& lookup) {
        const auto m = numberedMatch (w, lookup);
        return m.numbered && ! numbered ? -1 : m.value;
    };
    bool loop = false, oneShot = false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& w = words[i].lower;
        const int kind = match (w, kindOfWord);
        loop = loop || kind == 0;
        oneShot = oneShot || kind == 1
                  || (w == "one" && i + 1 < words.size()
                      && match (words[i + 1].lower, [] (std::string_view n) { return n == "shot" ? 1 : -1; }) == 1);
    }
    if (loop)
        return { 0, oneShot ? kMixedKind : kSure, source };
    if (oneShot)
        return { 1, kSure, source };
    return {};
}

// The first position holding an instrument phrase (tried first) or word, and
// whether it was read only through a numbered word's base; with `accept`,
// only instruments it accepts count.
WordMatch instrumentMatch (const std::vector<Word>& words, bool (*accept) (int) = nullptr)
{
    const auto take = [accept] (const WordMatch& m) { return m.value >= 0 && (accept == nullptr || accept (m.value)); };
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& w = words[i].lower;
        if (i + 1 < words.size())
        {
            const auto phrase = [&] (std::string_view second) {
                for (const auto& p : kPhrases)
                    if (w == p.first && second == p.second)
                        return p.instrument;
                return -1;
            };
            if (const auto m = numberedMatch (words[i + 1].lower, phrase); take (m))
                return m;
        }
        if (const auto m = numberedMatch (w, instrumentOfWordOrLoop); take (m))
            return m;
    }
    return {};
}

WordMatch anyInstrumentMatch (const std::vector<Word>& words) { return instrumentMatch (words); }

WordMatch looseInstrumentMatch (const std::vector<Word>& words)
{
    const auto loose = [] (std::string_view w) { return lookUp (looseWordMap(), w); };
    for (const auto& w : words)
        if (const auto m = numberedMatch (w.lower, loose); m.value >= 0)
            return m;
    return {};
}

bool isDrumFolderWord (std::string_view w) { return isAnyOf (w, { "drum", "drums", "drumkit", "drumkits" }); }

bool isKitWord (std::string_view w) { return isAnyOf (w, { "kit", "kits", "drumkit", "drumkits" }); }

// One hit of a kit: kick to cymbals.
bool isHit (int instrument) { return instrument >= 0 && instrument <= 7; }

// The instrument families a folder can name: drums, bass, harmony, melodies,
// and pads with effects.
int familyOf (int instrument)
{
    return instrument <= 9 ? 0 : instrument <= 11 ? 1 : instrument <= 13 ? 2 : instrument <= 15 ? 3 : 4;
}

// In a drum folder a numbered word is a drum: "clav01" there is a clave, not
// a clavinet. The first drum word (kick to cymbals) that begins with the
// word's base, of at least three letters; -1 when none does.
int drumOfNumberedWords (const std::vector<Word>& words)
{
    for (const auto& w : words)
    {
        const auto base = numberedWordBase (w.lower);
        if (base.size() < 3)
            continue;
        for (const auto& row : instrumentWordTable())
            if (row.instrument <= 7)
                for (std::string_view drum : row.words)
                    if (drum.size() > base.size() && drum.compare (0, base.size(), base) == 0)
                        return row.instrument;
    }
    return -1;
}

// The drum of a file in a drum folder whose name says another instrument
// (`named`): the first hit its words name, a drum its numbered words begin, a
// kick for a bass ("nasty_bass" in a kit is its bass drum), else percussion.
TagValue<int> drumInDrumFolder (const std::vector<Word>& fileWords, int named)
{
    if (const auto hit = instrumentMatch (fileWords, isHit); hit.value >= 0)
        return { hit.value, kSure, TagSource::filename };
    if (const int drum = drumOfNumberedWords (fileWords); drum >= 0)
        return { drum, kSure, TagSource::filename };
    return { familyOf (named) == 1 ? 0 : 4, kFolderInstrument, TagSource::folder };
}

// The instrument of the file words, else of the folders, one kind of match
// at a time: whole words beat a word read through its number, so a folder's
// own word beats a numbered word of the file name.
TagValue<int> instrumentOfLists (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords,
                                 WordMatch (*match) (const std::vector<Word>&), float fileConfidence,
                                 float folderConfidence)
{
    const auto inFile = match (fileWords), inFolders = match (folderWords);
    for (const bool numbered : { false, true })
    {
        if (inFile.value >= 0 && inFile.numbered == numbered)
            return { inFile.value, fileConfidence, TagSource::filename };
        if (inFolders.value >= 0 && inFolders.numbered == numbered)
            return { inFolders.value, folderConfidence, TagSource::folder };
    }
    return {};
}

template <typename T>
TagValue<T> withSource (TagValue<T> tag, TagSource source)
{
    if (tag.value)
        tag.source = source;
    return tag;
}
} // namespace

TagValue<std::string> makeTag (std::string text, float confidence, TagSource source)
{
    return { std::move (text), confidence, source };
}

const char* kindWord (int kind) noexcept { return kind == 1 ? "one-shot" : "loop"; }

TagValue<int> kindFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords)
{
    for (const bool numbered : { false, true })
    {
        if (auto kind = kindOfList (folderWords, TagSource::folder, numbered); kind.value)
            return kind;
        if (auto kind = kindOfList (fileWords, TagSource::filename, numbered); kind.value)
            return kind;
    }
    // A kit holds hits; a tempo labelled in the name still makes a loop.
    if (inKitFolder (folderWords))
        return { 1, kKitHit, TagSource::folder };
    return {};
}

int matchInstrumentWords (const std::vector<Word>& words) { return instrumentMatch (words).value; }

namespace
{
// The text of each element `tag` in `text` from `from` to `to`, in order.
std::vector<std::string_view> elementTexts (std::string_view text, std::string_view tag)
{
    std::vector<std::string_view> out;
    const std::string open = "<" + std::string (tag) + ">", close = "</" + std::string (tag) + ">";
    for (std::size_t at = text.find (open); at != std::string_view::npos; at = text.find (open, at))
    {
        const auto begin = at + open.size(), end = text.find (close, begin);
        if (end == std::string_view::npos)
            break;
        out.push_back (text.substr (begin, end - begin));
        at = end + close.size();
    }
    return out;
}

std::string_view trimmed (std::string_view s)
{
    while (! s.empty() && std::isspace ((unsigned char) s.front()))
        s.remove_prefix (1);
    while (! s.empty() && std::isspace ((unsigned char) s.back()))
        s.remove_suffix (1);
    return s;
}
} // namespace

TagValue<int> kitFileFamily (std::string_view kitFileText, std::string_view fileName)
{
    if (fileName.empty())
        return {};
    for (const auto instrument : elementTexts (kitFileText, "instrument"))
    {
        const auto files = elementTexts (instrument, "filename");
        if (std::none_of (files.begin(), files.end(), [fileName] (std::string_view f) { return trimmed (f) == fileName; }))
            continue;
        const auto names = elementTexts (instrument, "name");
        if (names.empty())
            return {};
        const auto words = pathWords (trimmed (names.front())).fileWords;
        int family = instrumentMatch (words).value;
        // Kits name their effects after the sound too ("Zap 1").
        if (family < 0 && std::any_of (words.begin(), words.end(), [] (const Word& w) { return isAnyOf (w.lower, { "zap", "zaps" }); }))
            family = kInstrumentFx;
        // A hit is never a loop, whatever its kit calls it.
        if (family == kInstrumentDrumLoops || family == kInstrumentTopLoops)
            family = -1;
        return family >= 0 ? TagValue<int> { family, kSure, TagSource::folder } : TagValue<int> {};
    }
    return {};
}

int matchLooseInstrumentWords (const std::vector<Word>& words) { return looseInstrumentMatch (words).value; }

bool isChordWord (std::string_view w)
{
    return isAnyOf (w, { "chord", "chords", "chrd", "stab", "stabs", "progression", "strum", "strums", "strummed" });
}

bool hasChordWord (const std::vector<Word>& words)
{
    return std::any_of (words.begin(), words.end(), [] (const Word& w) { return isChordWord (w.lower); });
}

int instrumentOfNameWord (std::string_view w) { return lookUp (instrumentOfWordMap(), w); }

InstrumentNameWords instrumentNameWords (int instrument)
{
    InstrumentNameWords out;
    for (const auto& row : instrumentWordTable())
        if (row.instrument == instrument)
            out.words.assign (row.words.begin(), row.words.end());
    for (const auto& p : kPhrases)
        if (p.instrument == instrument)
            out.phrases.push_back (std::string (p.first) + ' ' + p.second);
    for (const auto& w : kLooseWords)
        if (w.instrument == instrument)
            out.usually.emplace_back (w.word);
    return out;
}

bool readsAsInstrument (std::string_view key)
{
    if (instrumentOfNameWord (key) >= 0 || lookUp (looseWordMap(), key) >= 0)
        return true;
    return std::any_of (std::begin (kPhrases), std::end (kPhrases), [&] (const Phrase& p) {
        const std::string_view first = p.first;
        return key.size() > first.size() && key.compare (0, first.size(), first) == 0
               && key.substr (first.size()) == p.second;
    });
}

bool inKitFolder (const std::vector<Word>& folderWords)
{
    return std::any_of (folderWords.begin(), folderWords.end(), [] (const Word& w) { return isKitWord (w.lower); });
}

bool pathInKitFolder (std::string_view path) { return inKitFolder (nearestPathWords (path).folderWords); }

PathWords nearestPathWords (std::string_view path)
{
    auto words = pathWords (path);
    auto& folders = words.folderWords;
    const auto levelWords = [&words] (std::size_t level) {
        const std::size_t begin = level == 0 ? 0 : words.folderEnds[level - 1];
        return std::vector<Word> (words.folderWords.begin() + (std::ptrdiff_t) begin,
                                  words.folderWords.begin() + (std::ptrdiff_t) words.folderEnds[level]);
    };
    const auto firstLevel = [&] (auto&& says) {
        // The nearest place that says it: the file's own name (0), else the
        // first folder that does (1 is the file's own); past the folders
        // when none does.
        if (says (words.fileWords))
            return std::size_t (0);
        for (std::size_t level = 0; level < words.folderEnds.size(); ++level)
            if (says (levelWords (level)))
                return level + 1;
        return words.folderEnds.size() + 1;
    };
    const auto namesTheSound = [] (const std::vector<Word>& list) {
        const int named = instrumentMatch (list).value;
        return named >= 0 && familyOf (named) != 0;
    };
    const auto namesAnInstrument = [] (const std::vector<Word>& list) {
        return instrumentMatch (list).value >= 0 || looseInstrumentMatch (list).value >= 0
               || std::any_of (list.begin(), list.end(), [] (const Word& w) { return isDrumFolderWord (w.lower) || isKitWord (w.lower); });
    };
    // Beyond the nearest place that names the sound outside the drums, and
    // above the file's own folder (whose files a kit's always are), a pack's
    // "kit" or "drums" says nothing of this sound; nor above the own folder
    // unless the file or its own folder names a hit ("Acoustic Kit/Kicks").
    // A "drumkits" or "kits" folder holds kits whatever their files are
    // called.
    const std::size_t keepLevels = std::max<std::size_t> (firstLevel (namesTheSound), 1);
    const auto own = words.folderEnds.empty() ? std::vector<Word> {} : levelWords (0);
    const bool loops = kindOfList (words.fileWords, TagSource::filename, true).is (0)
                       || kindOfList (own, TagSource::folder, true).is (0);
    const bool hits = ! loops
                      && (instrumentMatch (words.fileWords, isHit).value >= 0 || instrumentMatch (own, isHit).value >= 0
                          || std::any_of (own.begin(), own.end(), [] (const Word& w) { return isDrumFolderWord (w.lower) || isKitWord (w.lower); }));
    // A pack's instrument gives way to one a nearer folder or the name says
    // ("Ambient Textures/Beats" holds drum loops).
    const std::size_t instrumentLevels = std::max<std::size_t> (firstLevel (namesAnInstrument), 1);
    std::vector<Word> kept;
    std::vector<std::size_t> ends;
    for (std::size_t level = 0; level < words.folderEnds.size(); ++level)
    {
        const auto list = levelWords (level);
        for (const auto& word : list)
        {
            const auto& w = word.lower;
            const bool packWord = (isKitWord (w) || isDrumFolderWord (w)) && w != "drumkit" && w != "drumkits";
            const bool packKit = w == "kit" || w == "drum" || w == "drums";
            const bool farInstrument = level >= instrumentLevels && ! isKitWord (w) && ! isDrumFolderWord (w)
                                       && namesAnInstrument ({ word });
            if (! ((packWord && level >= keepLevels) || (packKit && level >= 1 && ! hits) || farInstrument))
                kept.push_back (word);
        }
        ends.push_back (kept.size());
    }
    folders = std::move (kept);
    words.folderEnds = std::move (ends);
    words.ownFolderWords = words.folderEnds.empty() ? 0 : words.folderEnds.front();
    return words;
}

TagValue<int> instrumentFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords,
                                   std::size_t ownFolderWords)
{
    auto tag = instrumentOfLists (fileWords, folderWords, anyInstrumentMatch, kSure, kFolderInstrument);
    if (! tag.value)
    {
        tag = instrumentOfLists (fileWords, folderWords, looseInstrumentMatch, kLooseFileInstrument,
                                 kLooseFolderInstrument);
        // A kit's hits cut from a beat ("beats_06-12") are no drum loop: their sound tells.
        if (tag.is (kInstrumentDrumLoops) && inKitFolder (folderWords))
            return {};
    }
    if (tag.source == TagSource::filename && *tag.value > 10 && instrumentMatch (fileWords).numbered
        && std::any_of (folderWords.begin(), folderWords.end(), [] (const Word& w) { return isDrumFolderWord (w.lower); }))
        if (const int drum = drumOfNumberedWords (fileWords); drum >= 0)
            tag = { drum, kSure, TagSource::filename };

    // Keys, leads and pads beside a chord word play chords.
    if (tag.value && (*tag.value == kInstrumentKeys || *tag.value == kInstrumentLeads || *tag.value == kInstrumentAmbient))
    {
        if (hasChordWord (fileWords))
            tag = { kInstrumentChords, kSure, TagSource::filename };
        else if (hasChordWord (folderWords))
            tag = { kInstrumentChords, kFolderChords, TagSource::folder };
    }

    // The file's own folder sorts it by family: what it names decides over a
    // word of another family elsewhere ("basses/synth_acid01" is a bass), and
    // in a drum folder a file stays a drum.
    if (! tag.value)
        return tag;
    const std::vector<Word> own (folderWords.begin(),
                                 folderWords.begin() + (std::ptrdiff_t) std::min (ownFolderWords, folderWords.size()));
    const int ownInstrument = instrumentMatch (own).value;
    if (ownInstrument >= 0 && familyOf (ownInstrument) != familyOf (*tag.value))
        tag = { ownInstrument, kFolderInstrument, TagSource::folder };
    else if (ownInstrument < 0 && familyOf (*tag.value) != 0
             && std::any_of (own.begin(), own.end(), [] (const Word& w) { return isDrumFolderWord (w.lower) || isKitWord (w.lower); }))
        tag = drumInDrumFolder (fileWords, *tag.value);
    // Every file of a kit is one of its hits.
    if (! isHit (*tag.value) && inKitFolder (folderWords))
        tag = drumInDrumFolder (fileWords, *tag.value);
    return tag;
}

std::vector<std::string> genresOfWords (const std::vector<Word>& words)
{
    std::vector<std::string> genres;
    for (const auto& w : words)
    {
        auto g = canonicalGenre (w.lower);
        if (! g.empty() && std::find (genres.begin(), genres.end(), g) == genres.end())
            genres.push_back (std::move (g));
    }
    return genres;
}

TagValue<std::string> genreFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords)
{
    auto inFile = genresOfWords (fileWords);
    if (inFile.size() == 1)
        return makeTag (std::move (inFile[0]), kSure, TagSource::filename);
    if (! inFile.empty())
        return {};
    auto inFolders = genresOfWords (folderWords);
    if (inFolders.size() == 1)
        return makeTag (std::move (inFolders[0]), kFolderGenre, TagSource::folder);
    return {};
}

void styleWordsOf (const std::vector<Word>& words, std::vector<std::string>& out)
{
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (words[i].lower == "lo" && i + 1 < words.size() && words[i + 1].lower == "fi")
        {
            out.emplace_back ("lo-fi");
            ++i;
            continue;
        }
        if (auto style = canonicalStyleWord (words[i].text); ! style.empty())
            out.push_back (std::move (style));
    }
}

TagValue<std::string> styleFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords)
{
    std::vector<std::string> words;
    styleWordsOf (fileWords, words);
    const bool fromFile = ! words.empty();
    styleWordsOf (folderWords, words);
    auto text = styleText (words);
    if (text.empty())
        return {};
    return fromFile ? makeTag (std::move (text), kFileStyle, TagSource::filename)
                    : makeTag (std::move (text), kFolderStyle, TagSource::folder);
}

TagValue<int> voicingOfInstrument (int instrument)
{
    if (instrument == kInstrumentChords)
        return { 1, 0.85f, TagSource::filename };
    if (instrument == kInstrumentKeys || instrument == kInstrumentLeads)
        return { 0, 0.7f, TagSource::filename };
    return {};
}

PathTempo tempoFromPathWords (const PathWords& words)
{
    // A kit numbers its hits ("beats_06-50"): there only a number labelled as a
    // tempo is one.
    const bool kit = inKitFolder (words.folderWords);
    const auto labelledOnly = [kit] (TagValue<int> bpm) {
        return kit && bpm.confidence < kHeldConfidence ? TagValue<int> {} : bpm;
    };
    PathTempo tempo;
    tempo.bpm = labelledOnly (bpmFromWords (words.fileWords));
    if (! tempo.bpm.value)
        tempo.bpm = labelledOnly (withSource (bpmFromWords (words.folderWords), TagSource::folder));
    if (tempo.bpm.value || kit)
        return tempo;
    if (const int b = prefixedBpm (words.fileWords); b > 0)
        tempo.bpm = { b, kPrefixedTempo, TagSource::filename };
    else if (const int c = prefixedBpm (words.folderWords); c > 0)
        tempo.bpm = { c, kPrefixedTempo, TagSource::folder };
    tempo.glued = tempo.bpm.value.has_value();
    return tempo;
}

SampleTags tagsFromPath (const std::string& path)
{
    SampleTags row;
    row.path = path;
    const auto words = nearestPathWords (path);
    const auto& file = words.fileWords;
    const auto& folders = words.folderWords;

    row.kind = kindFromWords (file, folders);
    row.instrument = instrumentFromWords (file, folders, words.ownFolderWords);

    row.bpm = tempoFromPathWords (words).bpm;
    if (row.bpm.value && row.bpm.confidence >= kHeldConfidence
        && (! row.kind.value || row.kind.confidence < kHeldConfidence))
        row.kind = { 0, kSure, row.bpm.source };

    auto key = keyFromWords (file);
    if (! key.root.value)
    {
        key = keyFromWords (folders);
        key.root = withSource (std::move (key.root), TagSource::folder);
        key.scale = withSource (std::move (key.scale), TagSource::folder);
    }
    row.root = std::move (key.root);
    row.scale = std::move (key.scale);

    row.style = styleFromWords (file, folders);
    row.genre = genreFromWords (file, folders);
    if (row.instrument.value)
        row.voicing = voicingOfInstrument (*row.instrument.value);
    return row;
}
} // namespace kobu::library
