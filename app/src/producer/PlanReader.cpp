/*
 * Turns a reply's JSON text into a Sheet, the plan of tempo, key, genre, progression, strips,
 * leads and song. parseMasterReply drives it and reads the text twice: once as a juce::var for
 * most members, and once in parseV3Fields, which fills V3Fields with roles, picks, quotes from the
 * brief and a few others. The small word readers in between map free text to known names and
 * answer with nothing, -1, an empty string or a default when they find no match. Plan arrays are
 * indexed by strip number, so numbers from the reply are range-checked before they index anything.
 * Later steps read what earlier ones stored in the plan, so the order of the steps matters.
 */
#include "ReplyReading.h"
#include "kobu/Utf8.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/Json.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/Sheets.h"
#include "kobu/synth/PresetText.h"
#include "producer/AiProducer.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
// These limits count bytes, whereas firstCharacters below counts characters; both shorten a long
// value instead of refusing it.
constexpr std::size_t kMaxPickBytes = 8;
constexpr std::size_t kMaxBriefAsksBytes = 400;
constexpr std::size_t kMaxProgressionIdBytes = 64;
constexpr std::size_t kMaxProgressionFromBriefBytes = 400;

std::string lowerAscii (std::string text)
{
    // Touches ASCII letters alone. The bytes of a multi-byte UTF-8 character all lie outside A to
    // Z, so accented text passes through intact.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

std::string upperAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

std::string trimmed (const std::string& text)
{
    // Goes through juce::String so that blanks are judged on decoded characters and not on single
    // bytes.
    return juce::String::fromUTF8 (text.data (), (int)text.size ()).trim ().toStdString ();
}

/** An engine word lowered, '_' and '-' read as blanks, trimmed. */
SlotEngine engineFromWord (std::string word)
{
    for (auto& c : word)
        if (c == '_' || c == '-')
            c = ' ';
    word = lowerAscii (trimmed (word));
    // "Drum_Kit" arrives here as "drum kit" and matches.
    if (word == "kit" || word == "drum kit" || word == "drumkit")
        return KitEngine;
    if (word == "synth" || word == "synthesizer")
        return SynthEngine;
    // Unknown and empty words land here too, so a caller cannot tell a misspelt engine from a
    // stated sample engine.
    return SampleEngine;
}

/** The second reading's integer: memberInt's rule on the own reader's
    value (a finite number strictly inside ±1000000, cut toward zero). */
int ownInt (const json::Value& value, int fallback)
{
    if (value.type != json::Value::Type::Number)
        return fallback;
    const double d = value.number;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The test must precede the cast, because converting a double that int cannot hold is
    // undefined. -2.7 passes and becomes -2.
    if (!(d > -1000000.0 && d < 1000000.0))
        return fallback;
    return (int)std::trunc (d);
}

std::string pickOf (const json::Value& value)
{
    // Trimming comes before the cut, so leading blanks do not use up the eight bytes.
    return std::string (utf8Prefix (upperAscii (trimmed (value.stringOr())), kMaxPickBytes));
}

juce::String firstCharacters (const std::optional<juce::String>& text, int count)
{
    return text ? text->substring (0, count) : juce::String ();
}

std::string std8 (const juce::String& text) { return text.toStdString (); }
} // namespace

bool AiProducer::V3Fields::bandAsked (std::string_view briefText) const
{
    // An empty quote is settled here as not asked, without searching the brief for it.
    return !briefAsks.empty () && band::briefSays (briefText, briefAsks);
}

bool AiProducer::V3Fields::chordsFromBrief (std::string_view briefText) const
{
    // Needs all three: chords written in the reply, a quote given for them, and that quote found
    // in the brief. A quote without chords proves nothing about the plan.
    return progressionWritten && !progressionFromBrief.empty ()
        && band::briefSays (briefText, progressionFromBrief);
}

AiProducer::V3Fields AiProducer::parseV3Fields (std::string_view reply)
{
    V3Fields fields;
    // Each early return hands back fields with read not yet set to true; that happens once the
    // text is within bounds, parses and has an object at its root.
    if (!replyWithinBounds (reply))
        return fields;
    const auto parsed = json::parse (reply);
    if (!parsed || parsed->type != json::Value::Type::Object)
        return fields;
    const auto& root = *parsed;
    fields.read = true;

    const auto& slots = root.member ("slots");
    if (slots.type == json::Value::Type::Array)
    {
        // Marks the strips already claimed, so the first entry to name a strip keeps it and later
        // ones are passed over.
        std::array<bool, kStrips> taken {};
        for (std::size_t n = 0; n < slots.size () && n < (std::size_t)kStrips; ++n)
        {
            const auto& entry = slots.item (n);
            if (entry.type != json::Value::Type::Object)
                continue;
            const auto& role = entry.member ("role");
            // Stored by the entry's position n, before the tests that may skip the entry, because
            // parseMasterReply looks roles and picks up by position. An unknown role word becomes
            // 0.
            if (role.type == json::Value::Type::String)
                fields.entryRoles[n] = band::roleFromWord (role.stringOr()).value_or (0);
            const auto& pick = entry.member ("pick");
            if (pick.type == json::Value::Type::String)
                fields.entryPicks[n] = pickOf (pick);
            const auto& instrument = entry.member ("instrument");
            const auto& engine = entry.member ("engine");
            // Same admission rule as in parseMasterReply: an entry needs an instrument word unless
            // its engine is the kit or the synth. Change both together.
            const bool counts = instrument.type == json::Value::Type::String
                || (engine.type == json::Value::Type::String && engineFromWord (engine.stringOr()) != SampleEngine);
            if (!counts)
                continue;
            // A missing or out-of-range slot falls back to the entry's position. The entry at
            // position 2 with slot 11 goes to strip 2, and is skipped if an earlier entry already
            // claimed strip 2.
            int slot = ownInt (entry.member ("slot"), (int)n);
            if (slot < 0 || slot >= kStrips)
                slot = (int)n;
            if (taken[(size_t)slot])
                continue;
            taken[(size_t)slot] = true;
            fields.roles[(size_t)slot] = fields.entryRoles[n];
            fields.picks[(size_t)slot] = fields.entryPicks[n];
        }
    }

    const auto& master = root.member ("master");
    if (master.type == json::Value::Type::Object)
    {
        // Kept as read, even when outside the strips, so each use has to check the range first, as
        // the pick below does.
        fields.masterSlot = ownInt (master.member ("slot"), -1);
        const auto& pick = master.member ("pick");
        if (pick.type == json::Value::Type::String && fields.masterSlot >= 0 && fields.masterSlot < kStrips)
        {
            fields.masterPick = pickOf (pick);
            // Runs after the slots loop, so the master's pick replaces the one its strip got from
            // its own entry.
            fields.picks[(size_t)fields.masterSlot] = fields.masterPick;
        }
    }

    const auto& bandValue = root.member ("band");
    // The quote is kept as written apart from the byte limit, neither trimmed nor lowered here;
    // bandAsked later compares it with the brief.
    if (bandValue.type == json::Value::Type::Object)
        fields.briefAsks
            = std::string (utf8Prefix (bandValue.member ("brief_asks").stringOr (), kMaxBriefAsksBytes));

    const auto& id = root.member ("progression_id");
    if (id.type == json::Value::Type::String)
        fields.progressionId
            = std::string (utf8Prefix (lowerAscii (trimmed (id.stringOr())), kMaxProgressionIdBytes));

    // -1 stands for no richness given and is also the lower clamp: a missing value gives -1, 7
    // gives 2 and -5 gives -1.
    fields.richness = juce::jlimit (-1, 2, ownInt (root.member ("richness"), -1));

    const auto& fromBrief = root.member ("progression_from_brief");
    if (fromBrief.type == json::Value::Type::String)
        fields.progressionFromBrief
            = std::string (utf8Prefix (fromBrief.stringOr(), kMaxProgressionFromBriefBytes));

    const auto& progression = root.member ("progression");
    // Looks at the form alone: a non-empty list or a non-blank string counts as written even if no
    // chord in it can be read. parseMasterReply therefore also checks its parsed progression.
    fields.progressionWritten = (progression.type == json::Value::Type::Array && progression.size () > 0)
        || (progression.type == json::Value::Type::String && !trimmed (progression.stringOr()).empty ());
    return fields;
}

std::optional<std::string> AiProducer::rootWord (const juce::String& text)
{
    // The accepted word comes back trimmed but otherwise as written; later steps run
    // parsePitchClass on it again to get the number.
    auto word = text.trim ().toStdString ();
    if (library::parsePitchClass (word) < 0)
        return std::nullopt;
    return word;
}

std::optional<std::string> AiProducer::scaleWord (const juce::String& text)
{
    const auto word = lowerAscii (text.trim ().toStdString ());
    // A closed list: sheetKey sorts exactly these words into major and minor, so a scale added
    // here needs a place there too.
    for (const char* known : { "minor", "major", "dorian", "phrygian", "mixolydian" })
        if (word == known)
            return word;
    return std::nullopt;
}

std::optional<library::LibraryFolder> AiProducer::folderNamed (
    const juce::String& text, const std::vector<library::LibraryFolder>& shown)
{
    // Lowered with juce, not lowerAscii, so letters beyond ASCII also compare without regard to
    // case.
    const auto wanted = text.trim ().toLowerCase ();
    if (shown.empty () || wanted.isEmpty ())
        return std::nullopt;
    const auto lowered = [] (const std::string& name)
    { return juce::String::fromUTF8 (name.data (), (int)name.size ()).toLowerCase (); };
    // A full-name match wins at once, before the looser search on the last part of the path.
    for (const auto& folder : shown)
        if (lowered (folder.name) == wanted)
            return folder;
    // Second try: the text may be the tail of a path. "kicks" finds "drums/kicks", but if
    // "old/kicks" is shown as well the name is ambiguous and nothing is returned, rather than
    // whichever came first.
    const library::LibraryFolder* found = nullptr;
    for (const auto& folder : shown)
        if (lowered (folder.name).endsWith ("/" + wanted))
        {
            if (found != nullptr)
                return std::nullopt;
            found = &folder;
        }
    if (found == nullptr)
        return std::nullopt;
    return *found;
}

int AiProducer::instrumentIndexOf (const juce::String& text)
{
    // Slashes and hyphens become underscores, so "Hi-Hat" is looked up as "hi_hat". Blanks inside
    // the text are left as they are.
    const auto word
        = lowerAscii (text.trim ().replaceCharacter ('/', '_').replaceCharacter ('-', '_').toStdString ());
    if (word.empty ())
        return -1;
    for (int i = 0; i < kInstruments; ++i)
        if (lowerAscii (library::promptFamilyName (i)) == word)
            return i;
    return -1;
}

const library::UserVocab::Instrument* AiProducer::ownInstrumentNamed (
    const juce::String& text, const library::UserVocab& vocabulary)
{
    // The comparison runs on the normalised key; a text whose key comes out empty is not looked
    // up.
    const auto key = library::vocabKey (text.toStdString ());
    if (key.empty ())
        return nullptr;
    return vocabulary.findInstrument (key);
}

std::string AiProducer::factoryPresetName (const juce::String& text)
{
    const auto wanted = text.trim ();
    // Presets with an empty category are passed over. The result carries the table's own spelling,
    // not the reply's, so instrumentForPreset can find it again by name.
    for (const auto& preset : synth::factoryPresets ())
        if (*preset.category != 0 && wanted.equalsIgnoreCase (preset.name))
            return preset.name;
    return {};
}

int AiProducer::instrumentForPreset (const std::string& preset, int instrument)
{
    // Folds 13 into 12 and 15 into 14; both the index from the reply and the one found by category
    // go through it.
    const auto settle = [] (int i) { return i == 13 ? 12 : i == 15 ? 14 : i; };
    // A pitched instrument named by the reply wins over the preset's category. Anything else,
    // including -1 for none, is worked out from the preset, with 12 as the last resort.
    if (instrument >= kFirstPitched && instrument < kInstruments)
        return settle (instrument);
    const auto* found = synth::findFactoryPreset (preset);
    if (found == nullptr)
        return 12;
    for (int i = kFirstPitched; i < kInstruments; ++i)
        if (synth::categoryOf (library::instrumentWord (i)) == found->category)
            return settle (i);
    return 12;
}

SlotEngine AiProducer::engineOf (const juce::var& entry)
{
    const auto word = memberText (entry, "engine");
    return word ? engineFromWord (word->toStdString ()) : SampleEngine;
}

std::optional<std::string> AiProducer::sheetForGenre (const std::optional<std::string>& genre)
{
    // Three outcomes: nothing when there is no genre, a sheet name on a match, and an empty string
    // when the genre has no sheet. parseMasterReply folds the first and last into an empty name.
    if (!genre)
        return std::nullopt;
    const auto names = library::genreSheetNames ();
    // The sheet named after the genre first: two sheets share the app genre
    // pop (pop, hyperpop) and two soul (soul, jazz), and the genre's own
    // sheet is the one meant.
    for (const auto& name : names)
        if (name == *genre)
            return name;
    for (const auto& name : names)
    {
        // Parses each sheet's text to reach its header, and the first sheet in list order whose
        // app genre matches is taken.
        const auto header = library::parseGenreSheet (library::genreSheetText (name));
        if (!header.appGenre.empty () && library::canonicalGenre (header.appGenre) == *genre)
            return name;
    }
    return std::string ();
}

int AiProducer::padIndexOfKey (const juce::String& key)
{
    // Lane words are tried before pad names. An unknown key gives -1, which readPadWords ignores,
    // so callers need no check of their own.
    const auto word = lowerAscii (key.trim ().replaceCharacter ('_', ' ').toStdString ());
    const int lane = library::padIndexForLane (word);
    if (lane >= 0)
        return lane;
    for (int p = 0; p < library::kKitPadCount; ++p)
        if (word == library::kKitPads[(size_t)p].name)
            return p;
    return -1;
}

void AiProducer::readPadWords (KitPlan& kit, int pad, const juce::var& value,
    const std::array<std::vector<std::string>, kInstruments>* heldStyles)
{
    // A null value leaves the pad unlit, and so does the word "null" written as a string. Testing
    // the pad here also guards the shift and the array index below.
    if (pad < 0 || pad >= kPads || value.isVoid () || value.isUndefined ())
        return;
    if (value.isString () && value.toString ().equalsIgnoreCase ("null"))
        return;
    // One bit per pad: pad 3 sets 0x08. The bit is set before the words are filtered, so a pad
    // whose words are all dropped is still lit and simply has no style.
    kit.padMask = (uint8_t)(kit.padMask | (1u << pad));
    kit.pads[(size_t)pad] = keepHeldStyleWords (
        canonicalStyleWords (valueWords (value)), library::kKitPads[(size_t)pad].instrument, heldStyles);
}

void AiProducer::clearSlotEngine (Sheet& plan, int strip)
{
    // Resets the engine, preset and kit together so that no preset or kit outlives its engine. The
    // strip's instrument, role, pick and intent are untouched.
    if (strip < 0 || strip >= kStrips)
        return;
    plan.engines[(size_t)strip] = SampleEngine;
    plan.presets[(size_t)strip].clear ();
    plan.kits[(size_t)strip] = KitPlan {};
}

harmony::Key AiProducer::sheetKey (const Sheet& plan)
{
    harmony::Key key;
    if (!plan.request.root)
        return key;
    key.tonic = library::parsePitchClass (*plan.request.root);
    const auto scale = plan.request.scale.value_or ("minor");
    // Mixolydian counts as major; dorian, phrygian, minor and a missing scale count as minor.
    key.minor = (scale == "major" || scale == "mixolydian") ? 0 : 1;
    key.confidence = 1.0f;
    key.source = 1;
    return key;
}

namespace
{
/** The kit of a kit entry: its name, and its pads lit and worded. */
AiProducer::KitPlan readKit (
    const juce::var& entry, const std::array<std::vector<std::string>, AiProducer::kInstruments>* heldStyles)
{
    AiProducer::KitPlan kit;
    const auto kitValue = entry.getProperty ("kit", {});
    kit.name = std8 (firstCharacters (memberText (kitValue, "name"), AiProducer::kMaxKitName));
    const auto pads
        = kitValue.getDynamicObject () != nullptr ? kitValue.getProperty ("pads", {}) : juce::var ();
    // Pads come as a list read by position, or as an object read by pad or lane name. With
    // neither, all eight bits are lit and no words are set. An empty list is still a list and
    // lights nothing.
    if (const auto* array = pads.getArray ())
    {
        for (int j = 0; j < AiProducer::kPads && j < array->size (); ++j)
            AiProducer::readPadWords (kit, j, array->getReference (j), heldStyles);
    }
    else if (auto* object = pads.getDynamicObject ())
    {
        for (const auto& property : object->getProperties ())
            AiProducer::readPadWords (
                kit, AiProducer::padIndexOfKey (property.name.toString ()), property.value, heldStyles);
    }
    else
        kit.padMask = 0xFF;
    return kit;
}
} // namespace

// The steps run in a fixed order: the head (tempo, key, genre, sheet), the
// feel, the progression, the strips, the leads and the band, then the rules
// that fit the plan to what the musician settled and the library holds, and
// last the song. A word the program does not know is dropped and a number out
// of range clamped or ignored, mostly without a word.
AiProducer::Sheet AiProducer::parseMasterReply (const juce::String& reply,
    const library::SampleRequest& briefRequest, const CreateSettings* createSettings,
    const library::UserVocab* vocabulary,
    const std::array<std::vector<std::string>, kInstruments>* heldStyles,
    const std::vector<library::LibraryFolder>* shownFolders, const std::array<int, kPads>* pads,
    const std::array<HeardLoopCount, kInstruments>* heardCounts, const juce::String& briefText,
    const band::StockTable* stock)
{
    Sheet plan;
    // Starts from the brief's request, so a head value the reply omits, or gives in a form that is
    // refused, keeps what the brief said; the folder is the exception.
    plan.request = briefRequest;
    const auto value = parseReplyValue (reply);
    if (value.getDynamicObject () == nullptr)
        return plan;
    const auto replyText = reply.toStdString ();
    const auto v3 = parseV3Fields (replyText);
    auto& head = plan.request;

    // "bpm" is the fallback for a missing "tempo". A value outside 50 to 200 is ignored, not
    // clamped: 300 leaves the brief's tempo in place, while 92.5 rounds to 93.
    const double tempo = memberNumber (value, "tempo", memberNumber (value, "bpm", 0.0));
    if (tempo >= 50.0 && tempo <= 200.0)
        head.bpm = (int32_t)std::lround (tempo);

    if (const auto text = memberText (value, "root"))
        if (auto root = rootWord (*text))
            head.root = std::move (root);
    if (const auto text = memberText (value, "scale"))
        if (auto scale = scaleWord (*text))
            head.scale = std::move (scale);
    // The mood can supply the scale while that is unset or still equals the brief's. With a brief
    // in minor, a reply scale of "dorian" keeps a mood of "major" out.
    if (!head.scale || head.scale == briefRequest.scale)
        if (const auto text = memberText (value, "mood"))
            if (auto scale = scaleWord (*text))
                head.scale = std::move (scale);

    if (const auto text = memberText (value, "genre"))
    {
        auto genre = library::canonicalGenre (text->toStdString ());
        if (!genre.empty ())
            head.genre = std::move (genre);
    }
    if (const auto text = memberText (value, "genre2"))
    {
        auto genre2 = library::canonicalGenre (text->toStdString ());
        // Compared after the main genre is settled, so a second genre equal to the first is
        // dropped.
        if (!genre2.empty () && (!head.genre || genre2 != *head.genre))
            head.genre2 = std::move (genre2);
    }

    // The brief's folder is not carried over; a folder has to be named in the reply and be among
    // those shown.
    head.folder.reset ();
    if (shownFolders != nullptr)
        if (const auto text = memberText (value, "folder"))
            head.folder = folderNamed (*text, *shownFolders);

    if (const auto text = memberText (value, "genre_sheet"))
    {
        const auto name = lowerAscii (text->trim ().toStdString ());
        for (const auto& known : library::genreSheetNames ())
            if (known == name)
                plan.genreSheet = name;
    }
    if (plan.genreSheet.empty ())
        plan.genreSheet = sheetForGenre (head.genre).value_or ("");
    const auto sheetText = library::genreSheetText (plan.genreSheet);
    const auto sheetHeader = library::parseGenreSheet (sheetText);
    // With no genre from the brief or the reply, the sheet the reply named supplies one. This has
    // to follow the choice of sheet.
    if (!head.genre && !plan.genreSheet.empty ())
    {
        auto genre = library::canonicalGenre (sheetHeader.appGenre);
        if (!genre.empty ())
            head.genre = std::move (genre);
    }
    // With no tempo, genre or sheet there is nothing to build on. The brief's values count, since
    // head began as a copy of them.
    if (!head.bpm && !head.genre && plan.genreSheet.empty ())
        return plan;

    // The sheet's own swing is the default when there is a sheet, otherwise 50. The clamp covers
    // the sheet's value as well as the reply's.
    plan.swing = juce::jlimit (
        kMinSwing, kMaxSwing, memberInt (value, "swing", plan.genreSheet.empty () ? 50 : sheetHeader.swing));
    plan.energy = juce::jlimit (kMinEnergy, kMaxEnergy, memberInt (value, "energy", 3));

    const int key = head.root ? library::parsePitchClass (*head.root) : -1;
    plan.progression = parseChords (value.getProperty ("progression", {}), key);
    plan.progressionId = v3.progressionId;
    plan.richness = v3.richness;
    plan.progressionFromBrief = v3.progressionFromBrief;
    // Three checks: a brief exists, chords were really parsed, and the quote offered for them
    // stands in the brief.
    plan.progressionFromBriefFound = briefText.isNotEmpty () && !plan.progression.empty ()
        && v3.chordsFromBrief (briefText.toStdString ());

    const auto slots = value.getProperty ("slots", {});
    const auto* entries = slots.getArray ();
    // Without a list of strips the plan keeps its head, feel and progression, and the master, band
    // and song are not read.
    if (entries == nullptr)
        return plan;

    int planned = 0;
    int padTotal = 0;
    if (pads != nullptr)
        for (const int count : *pads)
            padTotal += std::max (0, count);
    // Holds the instrument each entry itself named, before a preset or kit replaces it, for
    // applyStripRules. The eight values must match kStrips: any further element would start at 0,
    // a real instrument index, not at -1.
    std::array<int, kStrips> replyInstrument = { -1, -1, -1, -1, -1, -1, -1, -1 };
    for (int n = 0; n < kStrips && n < entries->size (); ++n)
    {
        const auto& entry = entries->getReference (n);
        const auto instrumentText = memberText (entry, "instrument");
        auto engine = engineOf (entry);
        // An entry says what it plays by its instrument, or by being the kit
        // or the synth (whose preset then names what it plays).
        if (!instrumentText && engine == SampleEngine)
            continue;
        int slot = memberInt (entry, "slot", n);
        if (slot < 0 || slot >= kStrips)
            slot = n;
        const auto s = (size_t)slot;
        // An instrument of 0 or more marks a filled strip. Every accepted entry stores one, so the
        // first accepted entry keeps the strip.
        if (plan.slots[s].instrument >= 0)
            continue;

        int h = instrumentText ? instrumentIndexOf (*instrumentText) : -1;
        std::string own;
        // The built-in names come first; the user's vocabulary is asked when they fail. A match
        // plays as its parent instrument, and its own name is kept beside it.
        if (h < 0 && instrumentText && vocabulary != nullptr)
            if (const auto* found = ownInstrumentNamed (*instrumentText, *vocabulary))
            {
                h = found->parent;
                own = found->name;
            }
        replyInstrument[s] = h;

        std::string preset;
        KitPlan kit;
        if (engine == SynthEngine)
        {
            // An unknown or missing preset turns the entry into a sample strip with the instrument
            // it named; if it named none, it is dropped below.
            preset = factoryPresetName (memberText (entry, "preset").value_or (""));
            if (!preset.empty ())
            {
                h = instrumentForPreset (preset, h);
                own.clear ();
            }
            else
                engine = SampleEngine;
        }
        else if (engine == KitEngine)
        {
            bool kitTaken = false;
            for (const auto e : plan.engines)
                kitTaken = kitTaken || e == KitEngine;
            // A plan holds one kit, so a later kit entry becomes a sample strip. Pad counts that
            // add up to zero also rule the kit out, while a null pads pointer means no counts were
            // given and does not.
            if (kitTaken || (pads != nullptr && padTotal == 0))
                engine = SampleEngine;
            else
            {
                kit = readKit (entry, heldStyles);
                // A kit strip is filed under instrument 0, whatever instrument its entry named.
                h = 0;
                own.clear ();
            }
        }
        // Dropping the entry leaves the strip free for a later one, though parseV3Fields has
        // already marked it taken. That is why its roles and picks are read by position and not by
        // strip.
        if (engine == SampleEngine && h < 0)
            continue;

        plan.engines[s] = engine;
        plan.presets[s] = preset;
        plan.kits[s] = std::move (kit);
        // The role and the pick come from the same entry only: the second
        // reading keeps them by the entry's position.
        plan.roles[s] = v3.entryRoles[(size_t)n];
        plan.picks[s] = v3.entryPicks[(size_t)n];
        auto& query = plan.slots[s];
        query.instrument = h;
        query.userInstrument = own;
        // A kit keeps its style words per pad and a synth strip plays a preset, so neither gets
        // them here.
        if (engine == SampleEngine)
            query.styleWords = stripStyleWords (entry, h, heldStyles);
        plan.writers[s] = library::writerOfInstrument (h);
        if (shownFolders != nullptr)
            if (const auto text = memberText (entry, "folder"))
                query.folder = folderNamed (*text, *shownFolders);
        auto intent = memberText (entry, "intent");
        if (!intent)
            intent = memberText (entry, "brief");
        plan.intents[s] = firstCharacters (intent, kMaxIntent);
        ++planned;
    }

    const auto master = value.getProperty ("master", {});
    if (master.getDynamicObject () != nullptr)
    {
        plan.master = memberInt (master, "slot", -1);
        // The pick is used when both readings agree on the strip, and the range test comes first
        // because plan.master is still the raw number here.
        if (plan.master >= 0 && plan.master < kStrips && plan.master == v3.masterSlot
            && !v3.masterPick.empty ())
            plan.picks[(size_t)plan.master] = v3.masterPick;
        const auto word = memberText (master, "anchor");
        plan.anchor = word ? library::anchorFromWord (word->toStdString ()).value_or (library::Anchor::Auto)
                           : library::Anchor::Auto;
        // A master object ends up with a definite anchor: a missing, unknown or automatic word
        // becomes the main melody.
        if (plan.anchor == library::Anchor::Auto)
            plan.anchor = library::Anchor::MainMelody;
    }
    else
        plan.master = memberInt (value, "hero", -1);
    plan.hero2 = memberInt (value, "hero2", -1);
    // Strip numbers index the plan's arrays: one outside 0..7 is no strip.
    if (plan.master < 0 || plan.master >= kStrips)
        plan.master = -1;
    if (plan.hero2 < 0 || plan.hero2 >= kStrips)
        plan.hero2 = -1;

    if (const auto* options = value.getProperty ("options", {}).getArray ())
        for (const auto& option : *options)
        {
            // The limit counts accepted options, so malformed entries do not use up places.
            if ((int)plan.options.size () >= kMaxLeadOptions)
                break;
            if (option.getDynamicObject () == nullptr)
                continue;
            const int slot = memberInt (option, "slot", -1);
            const auto word = memberText (option, "anchor");
            const auto anchor = word
                ? library::anchorFromWord (word->toStdString ()).value_or (library::Anchor::Auto)
                : library::Anchor::Auto;
            // Unlike a strip entry, an option has no position to fall back on: without a valid
            // strip and a definite anchor it is dropped.
            if (slot < 0 || slot >= kStrips || anchor == library::Anchor::Auto)
                continue;
            LeadOption lead;
            lead.anchor = anchor;
            lead.slot = slot;
            lead.pick = memberText (option, "pick").value_or ("").toStdString ();
            lead.why = std8 (firstCharacters (memberText (option, "why"), kMaxIntent));
            plan.options.push_back (std::move (lead));
        }

    plan.briefAsks = v3.briefAsks;
    plan.bandFromBrief = briefText.isNotEmpty () && !plan.briefAsks.empty ()
        && band::briefSays (briefText.toStdString (), plan.briefAsks);
    // A quote the brief does not contain leaves a note in the plan; a reply that quoted nothing
    // leaves none.
    if (!plan.briefAsks.empty () && !plan.bandFromBrief)
        plan.bandNotes.push_back ("the reply said the brief asked for \"" + plan.briefAsks
            + "\" and the brief does not say it: the default band stands");

    applyStripRules (plan, createSettings, briefRequest, replyInstrument, pads, planned);
    runBandCheck (plan, createSettings, stock, pads, planned);
    checkAnchor (plan, heardCounts, planned);

    plan.form = plan.genreSheet.empty () ? library::SongForm {} : library::sheetForm (sheetText);

    // The song is built after the strip rules, so a strip left without an instrument by then is
    // not allowed to play in it.
    if (createSettings != nullptr && createSettings->song)
    {
        // Read from head again instead of reusing key: head refers to plan.request, which the
        // calls above receive within the plan, so a root changed there is the one used.
        const int songKey = head.root ? library::parsePitchClass (*head.root) : -1;
        std::array<bool, library::kSongStrips> mayPlay {};
        for (int i = 0; i < kStrips && i < library::kSongStrips; ++i)
            mayPlay[(size_t)i] = plan.slots[(size_t)i].instrument >= 0;
        const auto songReply = parseSongSheet (value.getProperty ("song", {}), songKey);
        plan.song = library::makeSongSheet (
            songReply, createSettings->songLit, createSettings->songEnergy, plan.form, mayPlay);
        // One progression serves the whole song; the landing settles it.
        for (auto& section : plan.song.sections)
            section.progression.clear ();
    }

    // True when at least one strip was planned. The early returns above leave the flag at its
    // initial value.
    plan.fromModel = planned > 0;
    return plan;
}
} // namespace kobu::ui
