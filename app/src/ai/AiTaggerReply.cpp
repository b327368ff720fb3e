// Reading a model's reply for one batch into one answer per file. The text
// comes from a remote model: it is read leniently (prose around the JSON, a
// comma before a closing bracket, keys in any case, short or long) and
// totally (any text gives answers or none, never a crash or an unbounded
// walk), through the project's own JSON reader.

#include "AiTagger.h"

#include "common/AiJson.h"

#include "kobu/NumberConversion.h"
#include "kobu/library/SampleTags.h"

#include <cctype>
#include <climits>
#include <cmath>

namespace kobu::ui
{
namespace
{
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isSpace (char c) { return std::isspace ((unsigned char) c) != 0; }

std::string_view trimmed (std::string_view s)
{
    while (! s.empty() && isSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

std::string lowered (std::string_view s)
{
    std::string out (s);
    for (auto& c : out)
        c = (char) std::tolower ((unsigned char) c);
    return out;
}

/** The decimal integer at the start of the text: leading blanks and a sign
    allowed, digits up to the first other character. 0 without digits or when
    it does not fit in 32 bits. */
int leadingInteger (std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isSpace (s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long value = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        any = true;
        value = value * 10 + (s[i] - '0');
        if (value > (long long) INT_MAX + 1)
            return 0;
    }
    if (! any)
        return 0;
    value = negative ? -value : value;
    return value < INT_MIN || value > INT_MAX ? 0 : (int) value;
}

/** A number truncated toward zero, when it is finite and inside the 32-bit
    range; a reply's 1e30 or 1e999 gives nothing. */
std::optional<int> truncated (double v) { return std::isfinite (v) ? toInt32 (std::trunc (v)) : std::nullopt; }

/** The value text of one string or number, as a field keeps it. */
std::optional<std::string> valueText (const json::Value& v)
{
    if (v.type == json::Value::Type::String)
    {
        const auto t = trimmed (v.stringOr());
        if (! t.empty())
            return std::string (t);
    }
    else if (v.type == json::Value::Type::Number)
    {
        if (const auto n = truncated (v.number))
            return std::to_string (*n);
    }
    return std::nullopt;
}

/** The end of the JSON value that opens at text[start] ('{' or '['), found
    by its brackets outside strings, and the value's text with every comma
    that directly precedes a closing bracket dropped. Empty when the value
    does not close, nests deeper than the reader allows or holds more values
    than any reply needs (each costs memory when read). */
std::optional<std::string> valueSlice (std::string_view text, std::size_t start)
{
    std::string out;
    out.reserve (std::min<std::size_t> (text.size() - start, 1 << 16));
    int depth = 0;
    int values = 0;
    std::size_t pendingComma = std::string::npos; // where a comma waits in out
    for (std::size_t i = start; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            pendingComma = std::string::npos;
            const std::size_t from = i++;
            for (; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            if (i >= text.size())
                return std::nullopt;
            out.append (text.substr (from, i - from + 1));
            continue;
        }
        if ((c == '{' || c == '[' || c == ',') && ++values > ai::kMaxJsonValues)
            return std::nullopt;
        if (c == '{' || c == '[')
        {
            if (++depth > AiTagger::kMaxReplyDepth)
                return std::nullopt;
        }
        else if (c == '}' || c == ']')
        {
            if (pendingComma != std::string::npos)
                out.erase (pendingComma, 1);
            out += c;
            pendingComma = std::string::npos;
            if (--depth == 0)
                return out;
            continue;
        }
        if (c == ',')
        {
            // Dropped only after a value: "[," and ",," stay and are refused.
            std::size_t back = out.size();
            while (back > 0 && isBlank (out[back - 1]))
                --back;
            const char before = back > 0 ? out[back - 1] : '\0';
            pendingComma = before == '[' || before == '{' || before == ',' || before == ':' ? std::string::npos
                                                                                              : out.size();
        }
        else if (! isBlank (c))
            pendingComma = std::string::npos;
        out += c;
    }
    return std::nullopt;
}

/** The first member of exactly that name, when it is an array. */
const json::Value* arrayMember (const json::Value& object, std::string_view name)
{
    const auto& m = object.member (name);
    return m.type == json::Value::Type::Array ? &m : nullptr;
}
} // namespace

std::optional<json::Value> AiTagger::firstJsonValue (std::string_view reply)
{
    const auto start = reply.find_first_of ("{[");
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto slice = valueSlice (reply, start);
    if (! slice)
        return std::nullopt;
    return json::parse (*slice);
}

AiTagger::ReplyItem AiTagger::itemFromValue (const json::Value& value, int number)
{
    ReplyItem item;
    item.number = number;
    if (value.type != json::Value::Type::Object)
        return item;
    for (const auto& [rawName, member] : value.members())
    {
        auto name = lowered (rawName);
        if (name == "n")
        {
            int n = 0;
            if (member.type == json::Value::Type::Number)
                n = truncated (member.number).value_or (0);
            else if (member.type == json::Value::Type::String)
                n = leadingInteger (member.stringOr());
            if (n > 0)
                item.number = n;
            continue;
        }
        std::vector<std::string> values;
        if (member.type == json::Value::Type::Array)
        {
            for (const auto& element : member.items())
                if (auto t = valueText (element))
                    values.push_back (std::move (*t));
        }
        else if (auto t = valueText (member))
            values.push_back (std::move (*t));
        if (! values.empty())
            item.fields.emplace_back (std::move (name), std::move (values));
    }
    return item;
}

std::vector<AiTagger::ReplyItem> AiTagger::replyItems (std::string_view reply)
{
    std::vector<ReplyItem> items;
    const auto root = firstJsonValue (reply);
    if (! root)
        return items;

    const json::Value* list = nullptr;
    if (root->type == json::Value::Type::Array)
        list = &*root;
    else if (root->type == json::Value::Type::Object)
    {
        list = arrayMember (*root, "items");
        if (list == nullptr)
            list = arrayMember (*root, "i");
    }

    if (list != nullptr)
    {
        long long previous = 0;
        for (const auto& element : list->items())
        {
            const int next = previous >= INT_MAX ? INT_MAX : (int) (previous + 1);
            items.push_back (itemFromValue (element, next));
            previous = items.back().number;
        }
        return items;
    }
    if (root->type == json::Value::Type::Object)
        for (const auto& [name, member] : root->members())
            if (const int n = leadingInteger (name); n > 0)
            {
                auto item = itemFromValue (member, n);
                item.number = n;
                items.push_back (std::move (item));
            }
    return items;
}

std::optional<std::string> AiTagger::fieldText (const ReplyItem& item, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        for (const auto& [key, values] : item.fields)
        {
            if (key != name)
                continue;
            const auto t = trimmed (values.front());
            const auto low = lowered (t);
            if (t.empty() || low == "null" || low == "unknown" || low == "none" || low == "-")
                return std::nullopt;
            return std::string (t);
        }
    return std::nullopt;
}

bool AiTagger::parseKeyText (std::string_view text, std::string& root, std::optional<std::string>& scale)
{
    const auto t = trimmed (text);
    if (t.empty())
        return false;
    const char letter = (char) std::toupper ((unsigned char) t[0]);
    if (letter < 'A' || letter > 'G')
        return false;
    std::string note (1, letter);
    std::size_t used = 1;
    if (t.size() > 1 && (t[1] == '#' || t[1] == 'b'))
        note += t[used++];
    auto rest = lowered (trimmed (t.substr (used)));
    for (auto& c : rest)
        if (c == '_' || c == '-')
            c = ' ';
    rest = std::string (trimmed (rest));
    std::optional<std::string> found;
    if (rest == "m" || rest == "min" || rest == "minor")
        found = "minor";
    else if (rest == "maj" || rest == "major")
        found = "major";
    else if (! rest.empty())
        return false;
    root = note;
    scale = found;
    return true;
}

int AiTagger::familyFromAnswer (std::string_view text)
{
    std::string word;
    for (const char c : text)
        word += c == ' ' || c == '-' || c == '/' ? '_' : (char) std::tolower ((unsigned char) c);
    while (! word.empty() && word.back() == '_')
        word.pop_back();
    const auto first = word.find_first_not_of ('_');
    word = first == std::string::npos ? std::string() : word.substr (first);
    for (int f = 0; f < library::kInstrumentCount; ++f)
        if (word == library::promptFamilyName (f))
            return f;
    return -1;
}

library::TagAnswer AiTagger::answerFromItem (const ReplyItem& item, const library::UserVocab& vocabulary)
{
    library::TagAnswer a;
    if (const auto k = fieldText (item, { "k", "kind" }))
    {
        const auto w = lowered (*k);
        if (w == "loop")
            a.kind = 0;
        else if (w == "oneshot" || w == "one-shot" || w == "one shot" || w == "one_shot" || w == "hit")
            a.kind = 1;
    }
    if (const auto b = fieldText (item, { "b", "bpm" }))
        if (const int bpm = leadingInteger (*b); bpm >= 50 && bpm <= 200)
            a.bpm = bpm;
    if (const auto key = fieldText (item, { "key" }))
    {
        std::string root;
        std::optional<std::string> scale;
        if (parseKeyText (*key, root, scale))
        {
            a.root = root;
            if (scale)
                a.scale = scale;
        }
    }
    if (const auto r = fieldText (item, { "r", "root" }))
    {
        std::string root;
        std::optional<std::string> scale;
        if (parseKeyText (*r, root, scale))
            a.root = root;
    }
    if (const auto sc = fieldText (item, { "sc", "scale" }))
        if (const auto w = lowered (*sc); w == "minor" || w == "major")
            a.scale = w;
    if (const auto v = fieldText (item, { "v", "voicing" }))
    {
        const auto w = lowered (*v);
        if (w == "mono")
            a.voicing = 0;
        else if (w == "poly")
            a.voicing = 1;
    }
    if (const auto in = fieldText (item, { "in", "instrument" }))
    {
        if (const int f = familyFromAnswer (*in); f >= 0)
            a.instrument = f;
        else if (const auto* own = vocabulary.findInstrument (library::vocabKey (*in)))
        {
            if (own->parent >= 0 && own->parent < library::kInstrumentCount)
            {
                a.instrument = own->parent;
                a.userInstrument = own->name;
            }
        }
    }
    if (auto g = fieldText (item, { "g", "genre" }))
        a.genre = std::move (*g);
    if (auto g2 = fieldText (item, { "g2", "genre2" }))
        a.genre2 = std::move (*g2);
    for (const char* name : { "s", "style" })
    {
        const auto field = std::find_if (item.fields.begin(), item.fields.end(),
                                         [name] (const auto& f) { return f.first == name; });
        if (field == item.fields.end())
            continue;
        for (const auto& value : field->second)
            library::forEachPiece (value, [] (char c) { return c == ' ' || c == ',' || c == ';'; },
                          [&a] (std::string_view word) { a.style.emplace_back (word); });
        break;
    }
    if (auto t = fieldText (item, { "t", "notes", "note" }))
        a.notes = std::move (*t);
    return a;
}

bool AiTagger::hasAnyField (const library::TagAnswer& a)
{
    return a.kind || a.bpm || a.root || a.scale || a.voicing || a.instrument || a.genre || a.genre2 || a.notes
        || ! a.style.empty();
}

std::vector<library::TagAnswer> AiTagger::parseReply (std::string_view reply, int count,
                                                      const library::UserVocab& vocabulary)
{
    std::vector<library::TagAnswer> answers;
    if (count <= 0)
        return answers;
    answers.resize ((std::size_t) count);
    for (const auto& item : replyItems (reply))
        if (item.number >= 1 && item.number <= count)
            answers[(std::size_t) item.number - 1] = answerFromItem (item, vocabulary);
    return answers;
}
} // namespace kobu::ui
