#pragma once

#include "kobu/library/NameWords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
struct HeardFacts;
} // namespace kobu::harmony

namespace kobu::library
{
/** Where a tag came from. The numbers are stored; the texts are the names in
    the tag table. */
enum class TagSource : std::int32_t
{
    default_ = 0, ///< "default": no source recorded (an untagged field)
    folder = 1, ///< "folder": the words of the sample's folder names
    filename = 2, ///< "filename": the words of the sample's file name
    duration = 3, ///< "duration": judged from the length of the audio
    ai = 4, ///< "ai": a language model's answer
    user = 5, ///< "user": set by the user; survives every re-tagging
    audio = 6, ///< "audio": measured from the audio by an analysis pass
};

/** The text of a source ("default" ... "audio"); "?" for any other value. */
const char* tagSourceName (TagSource source) noexcept;

/** Reads one of the seven source texts, case-sensitive and whole; on anything
    else returns false and leaves source as it was. */
bool parseTagSource (std::string_view text, TagSource& source) noexcept;

/** A tag strong enough that no weaker witness replaces it: the user's, or one
    held with a confidence of 0.9 or more. */
inline constexpr float kHeldConfidence = 0.9f;

/** One tag: an optional value with a confidence 0..1 and its source. An
    absent value whose source is user means the user chose no value; it
    survives re-tagging like any user tag. */
template <typename T> struct TagValue
{
    std::optional<T> value;
    float confidence = 0.0f;
    TagSource source = TagSource::default_;

    bool isUser() const noexcept { return source == TagSource::user; }
    /** Set by the user or held at kHeldConfidence or more. */
    bool isHeld() const noexcept { return isUser() || confidence >= kHeldConfidence; }
    /** Present and equal to v. */
    bool is (const T& v) const { return value.has_value() && *value == v; }

    bool operator== (const TagValue& o) const
    {
        return value == o.value && confidence == o.confidence && source == o.source;
    }
    bool operator!= (const TagValue& o) const { return ! (*this == o); }
};

/** A tagged number: the value, set, with its confidence and source. */
inline TagValue<float> taggedNumber (float value, float confidence, TagSource source)
{
    return { value, confidence, source };
}

/** True when a file of this length is a song rather than a sample: longer than
    60 s and not surely a loop (kind loop from the user, or at kHeldConfidence
    or more). */
bool longAndNotSurelyLoop (double seconds, const TagValue<int>& kind);

/** The eighteen instruments; their words are the ones the tag table and the
    vocabulary file hold. */
inline constexpr int kInstrumentCount = 18;
inline constexpr std::array<std::string_view, kInstrumentCount> kInstrumentWords {
    "kick",
    "toms",
    "snare",
    "claps",
    "percussion",
    "hihat",
    "shakers",
    "cymbals",
    "top-loops",
    "drum-loops",
    "808",
    "bass",
    "keys/piano",
    "chords",
    "leads",
    "vocals",
    "ambient",
    "fx",
};

/** The word of an instrument 0..17; empty for any other number. */
std::string_view instrumentWord (int instrument) noexcept;

/** The word prompts give an instrument 0..17: its library word with every
    "/" and "-" turned into "_" ("keys_piano", "top_loops"); empty otherwise. */
std::string promptFamilyName (int instrument);

/** The eighteen prompt words in index order joined by "," with no blank. */
std::string instrumentListText();

/** The instrument whose word is exactly the text; -1 when none is. */
int instrumentOfWord (std::string_view word) noexcept;

/** One shelf of the samples panel: a run of neighbouring instruments. */
struct Shelf
{
    std::string_view name;
    int first; ///< first instrument, inclusive
    int last; ///< last instrument, inclusive
    int representative; ///< the instrument that stands for the shelf
};

inline constexpr int kShelfCount = 8;
inline constexpr std::array<Shelf, kShelfCount> kShelves { {
    { "Drums-Bass", 0, 1, 0 },
    { "Drums-Mid", 2, 4, 2 },
    { "Drums-High", 5, 7, 5 },
    { "Drums-Others", 8, 9, 8 },
    { "Bass", 10, 11, 11 }, // the bass, not the 808, stands for this shelf
    { "Harmony", 12, 13, 12 },
    { "Melodies", 14, 15, 14 },
    { "Others", 16, 17, 16 },
} };

/** The shelf 0..7 that holds the instrument; -1 for any other number. */
int shelfOfInstrument (int instrument) noexcept;

struct TagAnswer;
struct Levels;
struct UserVocab;
struct SampleRequest;
struct SlotQuery;

/** Everything the library knows about one sample file. A plain value: copies
    are independent, nothing points elsewhere. Background tasks work on copies
    and hand changed rows back to the message thread. */
struct SampleTags
{
    std::string path; ///< full path as the file system gave it; the row's key
    TagValue<int> kind; ///< 0 loop, 1 one-shot
    TagValue<int> bpm; ///< whole beats per minute
    TagValue<std::string> root; ///< root note name of the key
    TagValue<std::string> scale; ///< scale or mode word of the key
    TagValue<int> voicing; ///< 0 mono, 1 poly
    TagValue<int> instrument; ///< 0..17
    TagValue<std::string> userInstrument; ///< one of the user's own instruments
    TagValue<std::string> genre; ///< canonical genre
    TagValue<std::string> genre2; ///< a second canonical genre, not genre
    TagValue<std::string> style; ///< canonical style words, single blanks
    TagValue<std::string> notes; ///< a short free text from a language model
    TagValue<float> bright; ///< measured brightness
    TagValue<float> distorted; ///< measured distortion
    TagValue<float> seconds; ///< length in seconds
    TagValue<int> playAs; ///< 1 as a track, 2 as a sample; absent or 0: no choice
    std::int32_t asked = 0; ///< how far the AI tagger got; 0 not asked yet
    std::int32_t heard = 0; ///< 1 once the hear pass listened
    /** The file's key (kobu::fileKey: path, size, modification time) when the
        row was last checked against its file; empty until then. The measured
        tags hold while the file keeps this key. */
    std::string fileKey;

    /** shelfOfInstrument of the instrument; -1 when it is absent. */
    int shelf() const noexcept;

    /** True when the row has an instrument on one of the pitched shelves
        (Bass, Harmony, Melodies, Others) and a root. */
    bool isPitchedWithRoot() const noexcept;

    /** The style text split at blanks, empty words dropped, in order. */
    std::vector<std::string> styleWords() const;

    /** Calls fn with each of the styleWords in order, copying none: the
        digests and the scoring read them for every row of a large library. */
    template <typename Fn> void forEachStyleWord (Fn&& fn) const
    {
        if (style.value)
            forEachPiece (*style.value, [] (char c) { return c == ' '; }, fn);
    }

    /** Called when this freshly tagged row replaces the stored row of the same
        sample: every user tag of the previous row that this row does not have
        as a user tag is taken over whole. Measured fields and the counters are
        left alone. */
    void keepUserTags (const SampleTags& previous);

    /** Copies every user tag of the other row over this row's field, whatever
        it holds; asked becomes the larger of the two. True when any tag was
        copied. */
    bool copyUserTags (const SampleTags& other);

    /** Takes the root the audio gave a heard row of the same sample when
        this row has none: only from a one-shot whose root came from the audio,
        that is not voiced poly and is not chords. The heard scale and voicing
        come along where this row has none. True when the root was taken. */
    bool adoptHeardRoot (const SampleTags& heard);

    /** Writes what a hearing found (kobu/analysis/HeardFacts.h): the voicing, then for a one-shot the
        root of its notes and no scale (a single hit is a note or one chord, never a key, and a scale the
        audio gave it before goes), for a root heard alone (one pitch class) that root only, dropping a
        scale the audio gave before, for anything else the key; never over a tag of the user, the folder,
        the file name or the AI tagger (a named root whose note is the heard tonic may gain the heard
        scale). True when any tag changed. */
    bool takeHeardFacts (const harmony::HeardFacts& facts);

    /** Merges a language model's answer: each answered field replaces a tag
        that is absent or not held, at 0.8 with source ai. Tempo, key and
        voicing measured from the audio are kept. */
    void retag (const TagAnswer& answer);

    /** The file changed: drops every tag measured from its audio (source
        audio or duration: kind, tempo, key, voicing, traits, length) and the
        heard counter, so the passes measure it again. The user's tags and
        those of the name, the folder and the AI tagger stay. True when
        anything was dropped. */
    bool forgetMeasures();

    /** Called on a row freshly tagged from its name: carries over what the
        audio measured on the old row of the same file (tempo unless the name is
        sure, length, voicing, a key the name does not give) and the larger
        heard counter. */
    void keepAudioTags (const SampleTags& old);

    /** True once the AI tagger has asked about this sample twice or more. */
    bool askedEnough() const noexcept { return asked >= 2; }

    /** Tops the row up from its path: newer style words, a missing instrument
        and the voicing it implies; a one-shot drops a tempo heard from its
        audio. User tags are left alone. True when the row
        changed; running it again changes nothing. */
    bool refreshFromPath();

    /** Sets a missing kind from the sound: under 1 s a one-shot; where its onsets were measured,
        a loop when they repeat (onsetsRepeat) and a one-shot otherwise, whatever the length or the
        end, and for a row whose instrument is a kit sound (kick to cymbals) a loop only where its
        onsets keep to their tempo's grid (kKitLoopOnGrid; 0.6 from audio); else over 4 s a loop; else by its end's level (30 dB or more under the
        peak a one-shot, else a loop, 0.6 from audio). */
    void kindFromLevels (const Levels& levels);

    /** The length rule alone: under 1 s a one-shot, over 4 s a loop (0.65 from duration). */
    void kindFromSeconds (double seconds);

    /** Tags the row from the user's own words found in its path: the first own
        instrument that matches (its parent, the user instrument and the
        voicing the parent implies) and every matching concept's genres and
        style words. Fields the user set are left alone. True when the row
        changed. */
    bool applyVocab (const UserVocab& vocab);

    /** Clears the user instrument unless an own instrument of that name exists
        and the row's instrument is its parent. True when it was cleared. */
    bool dropStaleUserInstrument (const UserVocab& vocab);

    /** True when the sample plays as a whole track: the user's play-as choice
        when made, else a length over 60 s unless the user or the name today
        surely calls it a loop. Changes nothing. */
    bool playsAsTrack() const;

    /** True when the word (callers pass it in lower case) occurs in the notes
        or, when they lack it, in the path, each with A to Z lowered. */
    bool mentions (std::string_view word) const;

    /** How well the row suits a strip of a brief; -1 when it is rejected (no
        path, no instrument, or a tempo more than 25 BPM off, also at double or
        half time). A row its tempo, key or genre mark down may score below 0
        too. */
    float score (const SampleRequest& request, const SlotQuery& query) const;

    /** score with a strip that asks nothing of its own. */
    float briefScore (const SampleRequest& request) const;

    /** True when the row is a fill, roll or riser by its style words ("fill",
        "roll") or a word of its file name. */
    bool nameSaysFill() const;

    /** True when a word of the file name names the instrument of another kit
        pad than pad 0..7 (false for any other pad). */
    bool nameSaysOtherPad (int pad) const;

    /** The nearest shift, -6..+5 semitones, that brings a pitched row's root
        (bass, harmony, melody or other shelf) to C; 0 for any other row or a
        root that is not a note name. */
    int rootPitchClass() const noexcept;

    /** The file name: the part of the path after its last '/' or '\\'. */
    std::string displayName() const;

    bool operator== (const SampleTags& o) const;
    bool operator!= (const SampleTags& o) const { return ! (*this == o); }
};
} // namespace kobu::library
