/*
 * Turns a SampleMap into a single line of JSON and back, and does the same for a small record that
 * says why a sample has no map. Writing appends the members by hand in a fixed order through
 * Writer, while reading parses the text, checks kind and version, and then looks members up by
 * name. Past that check the reader does not reject a map: a member that is absent or of the wrong
 * type takes a default. The two directions share no table of members, so a new member has to be
 * added to both, with a default that suits files written before it.
 */
#include "kobu/library/SampleMapFile.h"

#include "kobu/library/ChordJson.h"
#include "kobu/library/Json.h"

#include "MapFields.h"

namespace kobu::harmony
{
namespace
{
// The two kinds differ so that each reader turns down the other's text; both are checked against
// the same version number.
constexpr std::string_view kMapKind = "kobu-meta";
constexpr std::string_view kNoMapKind = "kobu-meta-none";
// The dash is spelled as UTF-8 bytes, so it does not depend on the encoding of the source. The
// space after the last byte also ends the escape, which would otherwise take in any hex digit that
// follows. The reader does not look at this text.
constexpr std::string_view kMeterNote = "not 4/4 \xE2\x80\x94 kept out of FIT and the master (the app is 4/4 only)";
constexpr std::string_view kDisagreeRule
    = "the notes alone give the name's key under 10% (a hint for the listener, never used to pick the key)";

// Appends one JSON text piece by piece; every method returns the writer so a
// record reads as one chain in member order.
class Writer
{
public:
    // Appends the text unescaped, so it is meant for JSON syntax and for text that is already
    // JSON, such as the result of chordJson. Names, paths and other free text have to go through
    // str, or a quote in them would end the string early.
    Writer& raw (std::string_view s)
    {
        out += s;
        return *this;
    }
    Writer& str (std::string_view s)
    {
        out += json::quoted (s);
        return *this;
    }
    Writer& num (double x)
    {
        out += json::numberText (x);
        return *this;
    }
    Writer& integer (std::int64_t n)
    {
        fields::appendInteger (out, n);
        return *this;
    }
    Writer& boolean (bool b) { return raw (b ? "true" : "false"); }
    Writer& pcs (const std::array<std::int32_t, 7>& values)
    {
        fields::appendInts (out, values.data(), values.size());
        return *this;
    }

    std::string out;
};

// Writes only the items and the commas between them; the caller writes the brackets, so an empty
// list comes out as []. The item writer has to append to this same writer, or items and commas
// would land in different texts.
template <typename Item, typename WriteItem>
void writeList (Writer& w, const std::vector<Item>& list, WriteItem&& writeItem)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
            w.raw (",");
        writeItem (list[i]);
    }
}

// Starts with a comma, so it can only follow another member. The three lists of alternatives carry
// different members: id for sets, pc for homes and neither for modes. What is left out here,
// readCandidate fills with its defaults.
void writeKey (Writer& w, const SampleMap::Key& key)
{
    w.raw (",\"key\":{\"set\":{\"id\":").str (key.set.id).raw (",\"pcs\":").pcs (key.setPcs);
    w.raw (",\"name\":").str (key.set.name).raw (",\"p\":").num (key.set.p).raw (",\"alt\":[");
    writeList (w, key.setAlt, [&w] (const SampleMap::Candidate& c) {
        w.raw ("{\"id\":").str (c.id).raw (",\"name\":").str (c.name).raw (",\"p\":").num (c.p).raw ("}");
    });

    w.raw ("]},\"home\":{\"pc\":").integer (key.home.pc).raw (",\"name\":").str (key.home.name);
    w.raw (",\"p\":").num (key.home.p).raw (",\"alt\":[");
    writeList (w, key.homeAlt, [&w] (const SampleMap::Candidate& c) {
        w.raw ("{\"pc\":").integer (c.pc).raw (",\"name\":").str (c.name).raw (",\"p\":").num (c.p).raw ("}");
    });

    // The tonic and the mode word come from the key itself. mode.id is not written, because the
    // reader fills it from the same word.
    w.raw ("]},\"mode\":{\"tonic\":").integer (key.tonic).raw (",\"mode\":").str (key.modeWord);
    w.raw (",\"name\":").str (key.mode.name).raw (",\"p\":").num (key.mode.p);
    w.raw (",\"pcs\":").pcs (key.modePcs).raw (",\"alt\":[");
    writeList (w, key.modeAlt, [&w] (const SampleMap::Candidate& c) {
        w.raw ("{\"name\":").str (c.name).raw (",\"p\":").num (c.p).raw ("}");
    });

    w.raw ("]},\"notesOnly\":{\"set\":{\"name\":").str (key.notesOnlySet.name);
    w.raw (",\"p\":").num (key.notesOnlySet.p);
    w.raw ("},\"home\":{\"name\":").str (key.notesOnlyHome.name).raw (",\"p\":").num (key.notesOnlyHome.p);
    w.raw ("},\"mode\":{\"name\":").str (key.notesOnlyMode.name).raw (",\"p\":").num (key.notesOnlyMode.p);
    w.raw ("}}");

    if (! key.name)
    {
        w.raw (",\"name\":null");
    }
    else
    {
        w.raw (",\"name\":{\"says\":").str (key.name->says).raw (",\"from\":").str (key.name->from);
        w.raw (",\"notesGiveIt\":");
        // Null keeps "no figure" apart from a figure of 0.
        if (key.name->notesGiveIt)
            w.num (*key.name->notesGiveIt);
        else
            w.raw ("null");
        w.raw ("}");
    }
    w.raw ("}");
}

void writeBar (Writer& w, const SampleMap::Bar& bar)
{
    w.raw ("{\"bar\":").integer (bar.bar).raw (",\"chord\":").str (bar.chord);
    w.raw (",\"root\":").integer (bar.root).raw (",\"q\":").str (bar.quality);
    w.raw (",\"bass\":").integer (bar.bass).raw (",\"numeral\":").str (bar.numeral);
    w.raw (",\"p\":").num (bar.p);
    // Written only when true, since the reader takes a missing member as false.
    if (bar.implied)
        w.raw (",\"implied\":true");
    w.raw (",\"beats\":[");
    writeList (w, bar.beats, [&w] (const SampleMap::Beat& beat) { w.raw (chordJson (beat)); });
    w.raw ("]}");
}

// Sizes and times are whole numbers in the file, but a damaged one may hold
// anything: only values that fit the 64-bit range convert, the rest read as 0.
std::int64_t wholeNumber (const json::Value& v)
{
    const double x = v.numberOr (0.0);
    // The test is negated so that NaN, which fails every comparison, also ends up at 0. The lower
    // bound is included and the upper one is not: -2^63 fits the type, 2^63 is one too many, and
    // converting a value outside the range is undefined.
    if (! (x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return 0;
    // Cuts toward zero, so 1234.9 gives 1234 and -5.7 gives -5.
    return static_cast<std::int64_t> (x);
}

// Serves all the shapes writeKey produces: a member that one shape lacks gets its default, an
// empty id or a pc of -1.
SampleMap::Candidate readCandidate (const json::Value& v)
{
    SampleMap::Candidate c;
    c.id = v.member ("id").stringOr();
    c.pc = fields::pitchClass (v.member ("pc"), -1);
    c.name = v.member ("name").stringOr();
    c.p = fields::number (v.member ("p"));
    return c;
}

std::vector<SampleMap::Candidate> readCandidates (const json::Value& list)
{
    std::vector<SampleMap::Candidate> out;
    out.reserve (list.items().size());
    for (const auto& item : list.items())
        out.push_back (readCandidate (item));
    return out;
}

// Gives seven values whatever the list holds: entries past the seventh are ignored, and missing or
// unusable ones become 0. So [1,2,3] reads as 1, 2, 3, 0, 0, 0, 0. Unlike a single root or tonic,
// an entry here has no -1 for unknown.
std::array<std::int32_t, 7> readPitchClasses (const json::Value& list)
{
    std::array<std::int32_t, 7> pcs {};
    for (std::size_t i = 0; i < pcs.size(); ++i)
        pcs[i] = fields::pitchClass (list.item (i), 0);
    return pcs;
}

SampleMap::Key readKey (const json::Value& v)
{
    SampleMap::Key key;
    const auto& set = v.member ("set");
    key.set = readCandidate (set);
    key.setPcs = readPitchClasses (set.member ("pcs"));
    key.setAlt = readCandidates (set.member ("alt"));

    const auto& home = v.member ("home");
    key.home = readCandidate (home);
    key.homeAlt = readCandidates (home.member ("alt"));

    const auto& mode = v.member ("mode");
    key.modeWord = mode.member ("mode").stringOr();
    // The mode is not read with readCandidate because its word sits under "mode" and not under
    // "id". Both fields take the one word so that they agree after a read.
    key.mode.id = key.modeWord;
    key.mode.name = mode.member ("name").stringOr();
    key.mode.p = fields::number (mode.member ("p"));
    key.tonic = fields::pitchClass (mode.member ("tonic"), -1);
    key.modePcs = readPitchClasses (mode.member ("pcs"));
    key.modeAlt = readCandidates (mode.member ("alt"));

    const auto& notesOnly = v.member ("notesOnly");
    key.notesOnlySet = readCandidate (notesOnly.member ("set"));
    key.notesOnlyHome = readCandidate (notesOnly.member ("home"));
    key.notesOnlyMode = readCandidate (notesOnly.member ("mode"));

    // A null name counts as not present, so the null that writeKey puts out comes back as an empty
    // optional.
    if (fields::present (v, "name"))
    {
        const auto& name = v.member ("name");
        SampleMap::NameReading reading;
        reading.says = name.member ("says").stringOr();
        reading.from = name.member ("from").stringOr();
        if (fields::present (name, "notesGiveIt"))
            reading.notesGiveIt = fields::number (name.member ("notesGiveIt"));
        key.name = std::move (reading);
    }
    return key;
}

SampleMap::Bar readBar (const json::Value& v)
{
    SampleMap::Bar bar;
    // A bar without a usable number becomes bar 1, not 0.
    bar.bar = v.member ("bar").intOr (1);
    bar.chord = v.member ("chord").stringOr();
    bar.root = fields::pitchClass (v.member ("root"), -1);
    bar.quality = v.member ("q").stringOr();
    bar.bass = fields::pitchClass (v.member ("bass"), -1);
    bar.numeral = v.member ("numeral").stringOr();
    bar.p = fields::number (v.member ("p"));
    bar.implied = v.member ("implied").boolOr (false);
    const auto& beats = v.member ("beats").items();
    bar.beats.reserve (beats.size());
    for (const auto& beat : beats)
        bar.beats.push_back (readChord (beat));
    return bar;
}

} // namespace

// The version is part of the name, so raising it also changes which file is looked for: key "x-v1"
// gives "x-map-v1.json" at map version 1, whatever version the key itself ends in.
std::string sampleMapFileName (std::string_view key)
{
    std::string name (key);
    name += "-map-v";
    fields::appendInteger (name, kSampleMapVersion);
    name += ".json";
    return name;
}

// Every number other than 1 and 2 gives DRUMS, and the reader turns that word into 0. An odd value
// such as 3 is therefore 0 after one round trip.
std::string_view verdictName (std::int32_t verdict)
{
    if (verdict == 2)
        return "POLY";
    if (verdict == 1)
        return "MONO";
    return "DRUMS";
}

std::string writeSampleMap (const SampleMap& map)
{
    Writer w;
    w.raw ("{\"kind\":").str (kMapKind).raw (",\"v\":").integer (kSampleMapVersion);
    w.raw (",\"id\":").str (map.id).raw (",\"name\":").str (map.name).raw (",\"path\":").str (map.path);
    // Both 64-bit values pass through a double, which is exact up to 2^53, about 9.0e15.
    // Millisecond times of today are near 1.7e12, far below that.
    w.raw (",\"size\":").num (static_cast<double> (map.size));
    w.raw (",\"mtimeMs\":").num (static_cast<double> (map.mtimeMs));
    w.raw (",\"instrument\":").str (map.instrument).raw (",\"sampleKind\":").str (map.sampleKind);
    w.raw (",\"made\":").str (map.made);
    w.raw (",\"ear\":").str (pitchMethodName (map.ear)).raw (",\"verdict\":").str (verdictName (map.verdict));
    w.raw (",\"seconds\":").num (map.seconds);

    const auto& tempo = map.tempo;
    w.raw (",\"tempo\":{\"bpm\":").num (tempo.bpm).raw (",\"from\":").str (tempo.from);
    w.raw (",\"barsExact\":").num (tempo.barsExact).raw (",\"bars\":").integer (tempo.bars);
    w.raw (",\"beats\":").integer (tempo.beats).raw (",\"lengthOk\":").boolean (tempo.lengthOk);
    // The two optional members are left out and not written as null, because the reader asks
    // whether they exist at all: a null here would come back as a set false or 0.
    if (tempo.whole)
        w.raw (",\"whole\":").boolean (*tempo.whole);
    if (tempo.barsInMeter)
        w.raw (",\"barsInMeter\":").num (*tempo.barsInMeter);
    // A missing downbeat reads as 0, so leaving out a 0 loses nothing.
    if (tempo.downbeat > 0.0)
        w.raw (",\"downbeat\":").num (tempo.downbeat);
    w.raw ("}");

    if (map.key)
        writeKey (w, *map.key);
    else
        w.raw (",\"key\":null");

    if (map.meter)
    {
        w.raw (",\"meter\":{\"says\":").str (map.meter->says).raw (",\"beats\":").integer (map.meter->beats);
        // The reader takes only says, beats and unit from this block; fourFour and note are the
        // same in every file that has a meter.
        w.raw (",\"unit\":").integer (map.meter->unit).raw (",\"fourFour\":false,\"note\":").str (kMeterNote);
        w.raw ("}");
    }
    else
    {
        w.raw (",\"meter\":null");
    }

    w.raw (",\"flag\":{\"disagree\":").boolean (map.disagree).raw (",\"outOfKey\":").num (map.outOfKey);
    w.raw (",\"outOfKeyBeforeSlides\":").num (map.outOfKeyBeforeSlides);
    w.raw (",\"slides\":").integer (map.slides).raw (",\"rule\":").str (kDisagreeRule).raw ("}");

    w.raw (",\"bars\":[");
    writeList (w, map.bars, [&w] (const SampleMap::Bar& bar) { writeBar (w, bar); });
    w.raw ("],\"chord\":");
    if (map.chord)
        w.raw (chordJson (*map.chord));
    else
        w.raw ("null");

    w.raw (",\"notes\":[");
    // A note is an array and not an object, so its four numbers are known by position alone and
    // must keep this order. The last field of MapPoint is not stored.
    writeList (w, map.notes, [&w] (const MapPoint& note) {
        w.raw ("[").num (note.start).raw (",").num (note.length).raw (",").integer (note.pitch);
        w.raw (",").num (note.velocity).raw ("]");
    });
    w.raw ("]}\n");
    // The text is a member of a local and not a local itself, so without the move it would be
    // copied.
    return std::move (w.out);
}

// Gives no map only when the text does not parse as a record of this kind and version. Damage
// inside an accepted record shows as default values, so callers cannot take a returned map as
// complete.
std::optional<SampleMap> readSampleMap (std::string_view text)
{
    const auto root = json::parseRecord (text, kMapKind, kSampleMapVersion);
    if (! root)
        return std::nullopt;
    const auto& v = *root;

    SampleMap map;
    map.id = v.member ("id").stringOr();
    map.name = v.member ("name").stringOr();
    map.path = v.member ("path").stringOr();
    map.instrument = v.member ("instrument").stringOr();
    map.sampleKind = v.member ("sampleKind").stringOr();
    map.made = v.member ("made").stringOr();
    map.size = wholeNumber (v.member ("size"));
    map.mtimeMs = wholeNumber (v.member ("mtimeMs"));
    map.ear = pitchMethodFromName (v.member ("ear").stringOr());
    const auto& verdict = v.member ("verdict").stringOr();
    // The words match in exact case; "poly" reads as 0 just like DRUMS.
    map.verdict = verdict == "POLY" ? 2 : verdict == "MONO" ? 1 : 0;
    map.seconds = fields::number (v.member ("seconds"));

    const auto& tempo = v.member ("tempo");
    map.tempo.bpm = fields::number (tempo.member ("bpm"));
    map.tempo.from = tempo.member ("from").stringOr();
    map.tempo.barsExact = fields::number (tempo.member ("barsExact"));
    map.tempo.bars = tempo.member ("bars").intOr (0);
    map.tempo.beats = tempo.member ("beats").intOr (0);
    map.tempo.lengthOk = tempo.member ("lengthOk").boolOr (false);
    // Asks for existence, not for a value: a null member is set here, to false or 0.
    if (tempo.hasMember ("whole"))
        map.tempo.whole = tempo.member ("whole").boolOr (false);
    if (tempo.hasMember ("barsInMeter"))
        map.tempo.barsInMeter = fields::number (tempo.member ("barsInMeter"));
    // A map written before maps kept the downbeat starts its bars at 0 s; so
    // does one whose downbeat lies outside its own beats.
    const double downbeat = fields::number (tempo.member ("downbeat"));
    // Needs tempo.beats, so that has to be read first. With 16 beats a downbeat of 1 is kept,
    // while 16 and -1 become 0; without a beat count it is 0 and no downbeat passes.
    map.tempo.downbeat = downbeat > 0.0 && downbeat < map.tempo.beats ? downbeat : 0.0;

    if (fields::present (v, "key"))
        map.key = readKey (v.member ("key"));

    // A meter of the wrong type, such as a plain "7/8", still makes a block, with no text and
    // zeros.
    if (fields::present (v, "meter"))
    {
        const auto& meter = v.member ("meter");
        map.meter = SampleMap::Meter { meter.member ("says").stringOr(), meter.member ("beats").intOr (0),
                                       meter.member ("unit").intOr (0) };
    }

    const auto& flag = v.member ("flag");
    map.disagree = flag.member ("disagree").boolOr (false);
    map.outOfKey = fields::number (flag.member ("outOfKey"));
    map.outOfKeyBeforeSlides = fields::number (flag.member ("outOfKeyBeforeSlides"));
    map.slides = flag.member ("slides").intOr (0);

    const auto& bars = v.member ("bars").items();
    map.bars.reserve (bars.size());
    for (const auto& bar : bars)
        map.bars.push_back (readBar (bar));

    if (fields::present (v, "chord"))
        map.chord = readChord (v.member ("chord"));

    const auto& notes = v.member ("notes").items();
    map.notes.reserve (notes.size());
    // Each entry gives one note, even one that is no array, so the count is kept. A short entry
    // such as [1.5] has its start and zeros for the rest; a pitch outside the range is moved to
    // its nearest end, 300 to 127.
    for (const auto& n : notes)
        map.notes.push_back (MapPoint { fields::number (n.item (0)), fields::number (n.item (1)),
                                        fields::midiPitch (n.item (2)), fields::number (n.item (3)), 0 });
    return map;
}

std::string writeNoMap (std::string_view why)
{
    Writer w;
    w.raw ("{\"kind\":").str (kNoMapKind).raw (",\"v\":").integer (kSampleMapVersion);
    w.raw (",\"why\":").str (why).raw ("}\n");
    return std::move (w.out);
}

// A record without a usable reason still gives a value, with no text in it; only a text of another
// kind or version, or one that does not parse, gives nullopt.
std::optional<std::string> readNoMap (std::string_view text)
{
    const auto root = json::parseRecord (text, kNoMapKind, kSampleMapVersion);
    if (! root)
        return std::nullopt;
    return root->member ("why").stringOr();
}
} // namespace kobu::harmony
