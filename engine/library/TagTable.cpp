#include "kobu/library/TagTable.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/NumberText.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kobu::library
{
namespace
{
constexpr float kFixedReadConfidence = 0.8f;

// A number at the very start of the field: optional minus, digits, optional
// fraction; blanks or a plus sign before it read as none. Only finite values.
std::optional<double> leadingNumber (std::string_view field)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars (field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end == field.data() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// An integer at the very start of the field (optional minus, digits); what
// follows is ignored. Beyond 64 bits it saturates; nothing when the field
// does not start with one.
std::optional<std::int64_t> leadingInteger (std::string_view field)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars (field.data(), field.data() + field.size(), value);
    if (end == field.data())
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return field[0] == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return value;
}

std::int32_t counterValue (std::string_view text)
{
    return static_cast<std::int32_t> (std::clamp<std::int64_t> (leadingInteger (text).value_or (0),
                                                                std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max()));
}

// A measured trait: present whenever its field is not empty.
TagValue<float> traitTag (std::string_view value, std::string_view conf)
{
    if (value.empty())
        return {};
    const auto v = leadingNumber (value).value_or (0.0);
    const float c = confValue (conf);
    const bool fits = std::abs (v) <= std::numeric_limits<float>::max();
    return taggedNumber (fits ? static_cast<float> (v) : 0.0f, c > 0.0f ? c : 1.0f, TagSource::audio);
}

template <typename Row, typename Fn>
void forEachSourcedField (Row& r, Fn&& fn)
{
    fn ("kind", r.kind);
    fn ("bpm", r.bpm);
    fn ("root", r.root);
    fn ("scale", r.scale);
    fn ("instrument", r.instrument);
    fn ("genre", r.genre);
    fn ("genre2", r.genre2);
    fn ("style", r.style);
    fn ("notes", r.notes);
    fn ("voicing", r.voicing);
    fn ("user_instrument", r.userInstrument);
}

std::string sourcesText (const SampleTags& r)
{
    std::string out;
    auto entry = [&] (std::string_view key, const std::string& value) {
        if (! out.empty())
            out += ' ';
        out += key;
        out += ':';
        out += value;
    };
    forEachSourcedField (r, [&] (std::string_view key, const auto& tag) {
        if (tag.source != TagSource::default_)
            entry (key, tagSourceName (tag.source));
    });
    if (r.asked > 0)
        entry ("asked", decimalText (r.asked));
    if (r.heard > 0)
        entry ("heard", decimalText (r.heard));
    if (! r.fileKey.empty())
        entry ("file", r.fileKey);
    return out;
}

void readSources (std::string_view field, SampleTags& r)
{
    forEachPiece (
        field, [] (char c) { return c == ' '; },
        [&] (std::string_view entry) {
            const auto colon = entry.find (':');
            if (colon == std::string_view::npos)
                return;
            const auto key = entry.substr (0, colon);
            const auto value = entry.substr (colon + 1);
            if (key == "asked")
            {
                r.asked = value == "ai" ? 1 : counterValue (value);
                return;
            }
            if (key == "heard")
            {
                r.heard = std::max (0, counterValue (value));
                return;
            }
            if (key == "file")
            {
                r.fileKey = std::string (value);
                return;
            }
            TagSource source = TagSource::default_;
            if (! parseTagSource (value, source))
                return;
            forEachSourcedField (r, [&] (std::string_view name, auto& tag) {
                if (name != key)
                    return;
                tag.source = source;
                if (source == TagSource::user)
                    tag.confidence = 1.0f;
            });
        });
}

int instrumentOfTableWord (std::string_view w)
{
    if (w == "ride")
        return 7;
    if (w == "sub")
        return 11;
    return instrumentOfWord (w);
}

// A confidence column shared by two tags. The user's tag reads back at 1
// whatever the column holds, so when only one of them is the user's the
// other's confidence is written; otherwise the usual value. Reading what was
// read and written then gives the same rows.
template <typename A, typename B>
float sharedConfidence (const A& tag, const B& other, float usual)
{
    if (tag.isUser() && other.value && ! other.isUser() && other.confidence > 0.0f)
        return other.confidence;
    return usual;
}

// Every field after the first follows its comma, empty or not, so each
// value stays in its own column.
void appendField (std::string& line, std::string_view field)
{
    line += ',';
    line += field;
}
} // namespace

std::string csvField (std::string_view text)
{
    if (text.find_first_of (",\"\r\n") == std::string_view::npos)
        return std::string (text);
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string confText (float value) { return fixedText (value, 2); }
std::string levelText (float value) { return fixedText (value, 4); }

float confValue (std::string_view field)
{
    const auto v = leadingNumber (field);
    return v && *v >= 0.0 && *v <= 1.0 ? static_cast<float> (*v) : 0.0f;
}

std::array<std::string, kTagTableColumns> splitCsvRow (std::string_view line)
{
    std::array<std::string, kTagTableColumns> fields;
    std::size_t column = 0;
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size() && column < kTagTableColumns)
    {
        auto& field = fields[column];
        // Runs of ordinary bytes are copied at once.
        std::size_t end = i;
        while (end < line.size() && line[end] != '"' && (quoted || line[end] != ','))
            ++end;
        field.append (line.data() + i, end - i);
        if (end == line.size())
            break;
        i = end + 1;
        if (quoted && i < line.size() && line[i] == '"')
        {
            field += '"';
            ++i;
        }
        else if (quoted || line[end] == '"')
            quoted = ! quoted;
        else
            ++column;
    }
    return fields;
}

std::string tagTableLine (const SampleTags& r)
{
    auto conf = [] (const auto& tag) { return confText (tag.confidence); };
    auto text = [] (const TagValue<std::string>& tag) { return tag.value ? csvField (*tag.value) : std::string(); };

    std::string line = csvField (r.displayName());
    line.reserve (200);
    appendField (line, r.kind.value ? (*r.kind.value == 0 ? "Loop" : "OneShot") : "");
    appendField (line, conf (r.kind));
    // Root and scale are quoted like the other texts, so a stray comma from
    // a model's answer cannot shift the columns after them.
    appendField (line, text (r.root));
    appendField (line, text (r.scale));
    const float keyConf = r.scale.confidence > r.root.confidence ? r.scale.confidence : r.root.confidence;
    appendField (line, confText (sharedConfidence (r.root, r.scale, sharedConfidence (r.scale, r.root, keyConf))));
    appendField (line, r.bpm.value ? decimalText (*r.bpm.value) : "");
    appendField (line, conf (r.bpm));
    if (r.instrument.value)
    {
        const auto word = instrumentWord (*r.instrument.value);
        appendField (line, word.empty() ? "unknown" : word);
    }
    else
        appendField (line, "");
    appendField (line, confText (sharedConfidence (r.instrument, r.userInstrument, r.instrument.confidence)));
    appendField (line, text (r.genre));
    // genre2 has no column of its own and is read back with this one: a row
    // with only a second genre writes that genre's confidence here.
    const float genreConf = r.genre.value || ! r.genre2.value ? r.genre.confidence : r.genre2.confidence;
    appendField (line, confText (sharedConfidence (r.genre, r.genre2, genreConf)));
    appendField (line, csvField (r.path));
    appendField (line, r.voicing.value ? (*r.voicing.value == 0 ? "Mono" : "Poly") : "");
    appendField (line, text (r.style));
    appendField (line, conf (r.style));
    appendField (line, text (r.genre2));
    appendField (line, text (r.notes));
    appendField (line, sourcesText (r));
    appendField (line, text (r.userInstrument));
    appendField (line, r.bright.value ? levelText (*r.bright.value) : "");
    appendField (line, r.bright.value ? conf (r.bright) : "");
    appendField (line, r.distorted.value ? levelText (*r.distorted.value) : "");
    appendField (line, r.distorted.value ? conf (r.distorted) : "");
    appendField (line, r.seconds.value ? confText (*r.seconds.value) : "");
    appendField (line, r.playAs.value && *r.playAs.value != 0 ? (*r.playAs.value == 1 ? "track" : "sample") : "");
    return line;
}

SampleTags rowOfTagTableLine (std::string_view line)
{
    const auto f = splitCsvRow (line);
    SampleTags r;
    r.path = f[12];

    const auto kindWord = asciiLower (f[1]);
    const float kindConf = confValue (f[2]);
    if (kindWord == "loop")
        r.kind = csvTag (0, kindConf);
    else if (kindWord == "oneshot" || kindWord == "one-shot")
        r.kind = csvTag (1, kindConf);

    const float keyConf = confValue (f[5]);
    if (! f[3].empty())
        r.root = csvTag (f[3], keyConf);
    if (! f[4].empty())
        r.scale = csvTag (f[4], keyConf);

    if (const auto bpm = leadingInteger (f[6]); bpm && *bpm > 0 && *bpm <= std::numeric_limits<std::int32_t>::max())
        r.bpm = csvTag (static_cast<int> (*bpm), confValue (f[7]));

    if (const int instrument = instrumentOfTableWord (f[8]); instrument >= 0)
        r.instrument = csvTag (instrument, confValue (f[9]));

    const float genreConf = confValue (f[11]);
    if (auto genre = canonicalGenre (f[10]); ! genre.empty())
        r.genre = csvTag (std::move (genre), genreConf);
    if (auto genre2 = canonicalGenre (f[16]); ! genre2.empty() && ! r.genre.is (genre2))
        r.genre2 = csvTag (std::move (genre2), genreConf);

    const auto voicingWord = asciiLower (f[13]);
    if (voicingWord == "mono")
        r.voicing = csvTag (0, kFixedReadConfidence);
    else if (voicingWord == "poly")
        r.voicing = csvTag (1, kFixedReadConfidence);

    std::vector<std::string> styleWords;
    forEachPiece (
        f[14], [] (char c) { return c == ' ' || c == ','; },
        [&] (std::string_view w) { styleWords.emplace_back (w); });
    if (auto style = styleText (styleWords); ! style.empty())
        r.style = csvTag (std::move (style), confValue (f[15]));

    if (! f[17].empty())
        r.notes = csvTag (f[17], kFixedReadConfidence);
    if (r.instrument.value && ! f[19].empty())
        r.userInstrument = csvTag (f[19], r.instrument.confidence);

    r.bright = traitTag (f[20], f[21]);
    r.distorted = traitTag (f[22], f[23]);
    if (const auto seconds = leadingNumber (f[24]);
        seconds && *seconds > 0.0 && *seconds <= std::numeric_limits<float>::max())
        r.seconds = taggedNumber (static_cast<float> (*seconds), 1.0f, TagSource::audio);
    if (f[25] == "track")
        r.playAs = { 1, 1.0f, TagSource::user };
    else if (f[25] == "sample")
        r.playAs = { 2, 1.0f, TagSource::user };

    readSources (f[18], r);
    return r;
}
} // namespace kobu::library

namespace kobu::ui
{
std::string TagLibrary::toCsv() const
{
    std::string out;
    out.reserve (rows_.size() * 200 + 128);
    out += library::kTagTableHeader;
    out += '\n';
    for (const auto& r : rows_)
    {
        out += library::tagTableLine (r);
        out += '\n';
    }
    return out;
}

TagLibrary TagLibrary::fromCsv (std::string_view text)
{
    // The lines are found in one pass (a quoted field may hold a line end),
    // then read on every core: a big library's table is most of its start.
    std::vector<std::string_view> lines;
    lines.reserve (static_cast<std::size_t> (std::count (text.begin(), text.end(), '\n')) + 1);
    bool first = true;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size())
        {
            if (text[i] == '"')
                quoted = ! quoted;
            if (text[i] != '\n' || quoted)
                continue;
        }
        auto line = text.substr (start, i - start);
        start = i + 1;
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        const bool header = first && line.size() >= 5 && line.compare (0, 5, "name,") == 0;
        first = false;
        if (! header && ! line.empty())
            lines.push_back (line);
    }
    std::vector<Row> rows (lines.size());
    EveryCore (lines.size(), [&] (std::size_t k) { rows[k] = library::rowOfTagTableLine (lines[k]); }).join();
    rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const Row& r) { return r.path.empty(); }), rows.end());
    // A table as this program writes it names each file once: its rows are
    // taken as they are. One that names a file twice merges them as put does.
    TagLibrary library;
    library.rows_ = std::move (rows);
    library.rebuildIndex();
    if (library.index_.size() == library.rows_.size())
        return library;
    TagLibrary merged;
    merged.put (std::move (library.rows_));
    return merged;
}
} // namespace kobu::ui
