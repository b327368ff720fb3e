#pragma once

#include "kobu/library/NameWords.h"
#include "kobu/library/SampleTags.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** A fresh row for the sample at path, tagged from its file name and folder
    words alone: kind, instrument, tempo, key, style, genre and voicing. The
    file itself is not read. Pure; any thread. */
SampleTags tagsFromPath (const std::string& path);

/** Loop or one-shot from kind words, folders first (source folder), then the
    file name (source filename), whole words before numbered ones ("loop01");
    loop and one-shot words together give a loop at 0.6. With no kind word, a
    file below a kit folder is a one-shot at 0.7 (source folder). */
TagValue<int> kindFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords);

/** The instrument named by the words: instrument words and phrases before
    loose words, whole words before words read without their number, and at
    each of those steps the file name before the folders ("basses/synth01" is
    a bass); an instrument glued to "loop(s)" counts ("bassloops"). In a drum
    folder a numbered word is read as a drum ("clav01" a clave). The first
    `ownFolderWords` folder words, those of the file's own folder (all of them
    by default), sort by family: the instrument they name decides over one of
    another family named elsewhere ("basses/synth_acid01" is a bass), and in
    a drum or kit folder a file stays a drum. Every file below a kit folder is
    a hit, kick to cymbals: the first its name says, a kick for a bass word,
    else percussion. Keys, leads and ambient turn into chords beside a chord
    word. */
TagValue<int> instrumentFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords,
                                   std::size_t ownFolderWords = std::size_t (-1));

/** True when a folder word is "kit", "kits", "drumkit" or "drumkits" (letter
    case aside): the folder holds the hits of a drum kit. */
bool inKitFolder (const std::vector<Word>& folderWords);

/** inKitFolder for the folders above a path as nearestPathWords reads them. */
bool pathInKitFolder (std::string_view path);

/** The words of a path as its tags read them, the word nearest the file
    deciding: pathWords, but where the file's name or a folder nearer than a
    pack's names an instrument outside the drums, the "kit" and "drums" words
    of the folders above it and above the file's own folder are left out
    ("drumkit", "drumkits" and "kits" stay); so are those above the file's own
    folder when neither the name nor that folder names a hit. So
    "pack_004_acoustic_kit/Bassloops/synth02.ogg" holds a bass loop,
    "pack_004_acoustic_kit/Pads/pad_01.wav" a pad and "Acoustic Kit/Beats/
    break01.ogg" or "Acoustic Kit/Stringsnpads/chorus01.ogg" whatever its
    sound says, while "Electro Kit/Bass.wav" and "Acoustic Kit/Kicks/k1.wav"
    stay kit hits. A pack's instrument words give way the same way to an
    instrument the name or a nearer folder names ("Ambient Textures/Beats/
    break01.ogg" is a drum loop, not ambient): a pack's name only fills what
    nothing nearer says. The own folder's word count follows what is kept. */
PathWords nearestPathWords (std::string_view path);

/** The family a kit's own file ("drumkit.xml" beside its hits) gives one of
    its hits: the instrument the words of the <name> say of the <instrument>
    whose <filename> (of any of its layers) is `fileName`, any family ("FX" is
    an effect, "Zap 2" says none); source folder at 0.95. Nothing where the
    text names no such hit or its name says no instrument. The text is only
    scanned for those elements, never nested: any text, however broken, gives
    an answer. Pure; any thread. */
TagValue<int> kitFileFamily (std::string_view kitFileText, std::string_view fileName);

/** The tempo the words of a path name: the file name's bpmFromWords, else the
    folders' (source folder), else a tempo glued to a short word in the file
    name, then the folders (0.6, `glued`). Below a kit folder only a labelled
    number counts ("beats_06-50" has no tempo, "fill_120bpm" has one). */
struct PathTempo
{
    TagValue<int> bpm;
    bool glued = false;
};
PathTempo tempoFromPathWords (const PathWords& words);

/** The instrument of the first position holding an instrument phrase (tried
    first) or word; -1 when none. */
int matchInstrumentWords (const std::vector<Word>& words);

/** The instrument of the first loose instrument word ("guitar", "strings" ...);
    -1 when none. */
int matchLooseInstrumentWords (const std::vector<Word>& words);

/** The instrument of one of the 176 instrument words (lower case); -1 when
    the word is none of them. */
int instrumentOfNameWord (std::string_view lowerWord);

/** The words the name reader knows for one instrument, each list in the
    reader's own table order: its single words, its two-word phrases (the two
    words joined by a blank), and the words that usually, not surely, mean it.
    All empty for a number outside 0..17. */
struct InstrumentNameWords
{
    std::vector<std::string> words;
    std::vector<std::string> phrases;
    std::vector<std::string> usually;
};
InstrumentNameWords instrumentNameWords (int instrument);

/** True when the name reader takes the key as an instrument: an instrument
    word, a loose instrument word, or an instrument phrase written as one word
    ("808kick", "vocalchop"). */
bool readsAsInstrument (std::string_view key);

/** True for one of the nine chord words ("chord", "stab", "strum" ...). */
bool isChordWord (std::string_view lowerWord);

/** True when a word is a chord word ("chord", "stab", "strum" ...). */
bool hasChordWord (const std::vector<Word>& words);

/** The single genre of the file name (0.95), else of the folders (0.9); more
    than one distinct genre in a list gives none. */
TagValue<std::string> genreFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords);

/** The distinct canonical genres of the words, in order. */
std::vector<std::string> genresOfWords (const std::vector<Word>& words);

/** Style words of the file name then the folders, at most five: 0.85 from the
    file name when it gave one, else 0.7 from the folders. */
TagValue<std::string> styleFromWords (const std::vector<Word>& fileWords, const std::vector<Word>& folderWords);

/** Appends the canonical style word of each word ("lo" then "fi" gives
    "lo-fi"); repeats are kept. */
void styleWordsOf (const std::vector<Word>& words, std::vector<std::string>& out);

/** A found text tag. */
TagValue<std::string> makeTag (std::string text, float confidence, TagSource source);

/** "one-shot" for 1, "loop" for anything else. */
const char* kindWord (int kind) noexcept;

/** The voicing an instrument implies: chords poly at 0.85, keys and leads mono
    at 0.7, source filename; absent for any other instrument. */
TagValue<int> voicingOfInstrument (int instrument);

/** The instrument indices the tagger gives special treatment. */
inline constexpr int kInstrumentTopLoops = 8;
inline constexpr int kInstrumentDrumLoops = 9;
inline constexpr int kInstrumentKeys = 12;
inline constexpr int kInstrumentChords = 13;
inline constexpr int kInstrumentLeads = 14;
inline constexpr int kInstrumentAmbient = 16;
inline constexpr int kInstrumentFx = 17;
} // namespace kobu::library
