#include "kobu/library/Json.h"

#include "kobu/NumberConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kobu::json
{
// Exact in binary: a number of up to 15 significant digits times or divided by
// one of these is the correctly rounded double of its text.
const double kPowersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

namespace
{
constexpr int kFastDigits = 15;
constexpr int kFastExponent = 22;
constexpr std::int64_t kExponentCap = 100000;

const Value& sharedNull()
{
    static const Value null;
    return null;
}

const std::string& sharedEmpty()
{
    static const std::string empty;
    return empty;
}

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8 (std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char> (cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xC0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else if (cp <= 0xFFFF)
    {
        out += static_cast<char> (0xE0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

} // namespace

// -----------------------------------------------------------------------------

Value::Value (Value&& other) noexcept
    : type (other.type),
      flag (other.flag),
      number (other.number),
      text (std::move (other.text)),
      items (std::move (other.items)),
      members (std::move (other.members))
{
    other.type = Type::Null;
    other.flag = false;
    other.number = 0.0;
    other.text.clear();
    other.items.clear();
    other.members.clear();
}

// Through a temporary, so that assigning a value its own element (v = v.items[0])
// never destroys the source while it is still being read.
Value& Value::operator= (const Value& other)
{
    Value copy (other);
    swapWith (copy);
    return *this;
}

Value& Value::operator= (Value&& other) noexcept
{
    Value taken (std::move (other));
    swapWith (taken);
    return *this;
}

void Value::swapWith (Value& other) noexcept
{
    std::swap (type, other.type);
    std::swap (flag, other.flag);
    std::swap (number, other.number);
    text.swap (other.text);
    items.swap (other.items);
    members.swap (other.members);
}

const Value& Value::member (std::string_view key) const
{
    if (type != Type::Object)
        return sharedNull();
    const auto it = members.find (key);
    return it != members.end() ? it->second : sharedNull();
}

bool Value::hasMember (std::string_view key) const
{
    return type == Type::Object && members.find (key) != members.end();
}

const Value& Value::item (std::size_t index) const
{
    if (type != Type::Array || index >= items.size())
        return sharedNull();
    return items[index];
}

std::size_t Value::size() const noexcept
{
    if (type == Type::Array)
        return items.size();
    return type == Type::Object ? members.size() : 0;
}

std::int32_t Value::intOr (std::int32_t fallback) const
{
    if (type != Type::Number)
        return fallback;
    const double rounded = std::round (number);
    // Written so that NaN fails the test as well.
    if (! (rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return 0;
    return static_cast<std::int32_t> (rounded);
}

double Value::numberOr (double fallback) const
{
    return type == Type::Number && std::isfinite (number) ? number : fallback;
}

const std::string& Value::stringOr() const { return type == Type::String ? text : sharedEmpty(); }

bool Value::boolOr (bool fallback) const { return type == Type::Bool ? flag : fallback; }

// -----------------------------------------------------------------------------

class Scanner
{
public:
    explicit Scanner (std::string_view source) : text (source) {}

    bool scanValue (Value& out);
    void skipBlanks()
    {
        while (pos < text.size() && isBlank (text[pos]))
            ++pos;
    }
    bool atEnd() const { return pos >= text.size(); }

private:
    bool scanString (std::string& out);
    bool scanNumber (double& out);
    bool scanObject (Value& out);
    bool scanArray (Value& out);
    template <typename ScanElement>
    bool scanList (char close, ScanElement&& scanElement);
    bool readHex4 (std::uint32_t& out);
    bool next (char c) const { return pos < text.size() && text[pos] == c; }
    bool literal (std::string_view word)
    {
        if (text.substr (pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;
};

bool Scanner::scanValue (Value& out)
{
    if (++depth > kMaxDepth)
        return false;
    skipBlanks();
    if (atEnd())
        return false;

    bool ok = true;
    switch (text[pos])
    {
        case '{':
            ok = scanObject (out);
            break;
        case '[':
            ok = scanArray (out);
            break;
        case '"':
            out.type = Value::Type::String;
            ok = scanString (out.text);
            break;
        default:
            if (literal ("true"))
            {
                out.type = Value::Type::Bool;
                out.flag = true;
            }
            else if (literal ("false"))
            {
                out.type = Value::Type::Bool;
            }
            else if (literal ("null"))
            {
                out.type = Value::Type::Null;
            }
            else
            {
                out.type = Value::Type::Number;
                ok = scanNumber (out.number);
            }
            break;
    }
    --depth;
    return ok;
}

// The frame shared by objects and arrays: the opening byte, elements
// separated by commas, the closing byte; a comma right before it fails.
template <typename ScanElement>
bool Scanner::scanList (char close, ScanElement&& scanElement)
{
    ++pos;
    skipBlanks();
    if (next (close))
    {
        ++pos;
        return true;
    }
    for (;;)
    {
        if (! scanElement())
            return false;
        skipBlanks();
        if (next (','))
        {
            ++pos;
            continue;
        }
        if (next (close))
        {
            ++pos;
            return true;
        }
        return false;
    }
}

bool Scanner::scanObject (Value& out)
{
    out.type = Value::Type::Object;
    return scanList ('}', [this, &out] {
        skipBlanks();
        if (! next ('"'))
            return false;
        std::string key;
        if (! scanString (key))
            return false;
        skipBlanks();
        if (! next (':'))
            return false;
        ++pos;
        Value value;
        if (! scanValue (value))
            return false;
        out.members.insert_or_assign (std::move (key), std::move (value));
        return true;
    });
}

bool Scanner::scanArray (Value& out)
{
    out.type = Value::Type::Array;
    return scanList (']', [this, &out] { return scanValue (out.items.emplace_back()); });
}

bool Scanner::readHex4 (std::uint32_t& out)
{
    if (text.size() - pos < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int h = hexValue (text[pos + static_cast<std::size_t> (i)]);
        if (h < 0)
            return false;
        out = out * 16 + static_cast<std::uint32_t> (h);
    }
    pos += 4;
    return true;
}

bool Scanner::scanString (std::string& out)
{
    ++pos; // the opening quote
    for (;;)
    {
        // Plain bytes go over in runs, not one by one.
        const std::size_t runStart = pos;
        while (pos < text.size() && text[pos] != '"' && text[pos] != '\\')
            ++pos;
        out.append (text.data() + runStart, pos - runStart);
        if (atEnd())
            return false;
        if (text[pos] == '"')
        {
            ++pos;
            return true;
        }

        ++pos; // the backslash
        if (atEnd())
            return false;
        const char escape = text[pos++];
        switch (escape)
        {
            case '"':
            case '/':
            case '\\':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                std::uint32_t cp = 0;
                if (! readHex4 (cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && text.substr (pos, 2) == "\\u")
                {
                    pos += 2;
                    std::uint32_t low = 0;
                    if (! readHex4 (low))
                        return false;
                    // The low half is taken as it comes, in or out of DC00-DFFF;
                    // the sum stays below 0x120000 and so within four UTF-8 bytes.
                    cp = 0x10000 + (cp - 0xD800) * 0x400 + low - 0xDC00;
                }
                appendUtf8 (out, cp);
                break;
            }
            default:
                return false;
        }
    }
}

bool Scanner::scanNumber (double& out)
{
    const std::size_t begin = pos;
    const bool negative = next ('-');
    if (negative)
        ++pos;

    std::uint64_t mantissa = 0;
    int significant = 0;
    bool slow = false;
    std::int64_t fractionGathered = 0;
    std::int64_t integerDigits = 0; // from the first non-zero digit on
    std::int64_t leadingFractionZeros = 0;
    bool seenNonZero = false;
    std::size_t mantissaDigits = 0;

    const auto gather = [&] (int digit) {
        if (! seenNonZero && digit == 0)
            return;
        seenNonZero = true;
        if (significant == kFastDigits)
        {
            slow = true;
            return;
        }
        mantissa = mantissa * 10 + static_cast<std::uint64_t> (digit);
        ++significant;
    };

    while (pos < text.size() && isDigit (text[pos]))
    {
        const int digit = text[pos++] - '0';
        ++mantissaDigits;
        gather (digit);
        if (seenNonZero)
            ++integerDigits;
    }
    if (next ('.'))
    {
        ++pos;
        while (pos < text.size() && isDigit (text[pos]))
        {
            const int digit = text[pos++] - '0';
            ++mantissaDigits;
            if (! seenNonZero && digit == 0)
                ++leadingFractionZeros;
            gather (digit);
            if (! slow)
                ++fractionGathered;
        }
    }
    if (mantissaDigits == 0)
    {
        pos = begin;
        return false;
    }

    std::int64_t exponent = 0;
    if (next ('e') || next ('E'))
    {
        ++pos;
        bool negativeExponent = false;
        if (next ('+') || next ('-'))
            negativeExponent = text[pos++] == '-';
        while (pos < text.size() && isDigit (text[pos]))
            exponent = std::min (exponent * 10 + (text[pos++] - '0'), kExponentCap);
        if (negativeExponent)
            exponent = -exponent;
    }

    const std::int64_t effective = exponent - fractionGathered;
    if (! slow && effective >= -kFastExponent && effective <= kFastExponent)
    {
        const auto m = static_cast<double> (mantissa);
        const double value = effective >= 0 ? m * kPowersOfTen[effective] : m / kPowersOfTen[-effective];
        out = negative ? -value : value;
        return true;
    }

    // Long or far numbers: a correctly rounded conversion that ignores the C
    // locale. It reports the double range's overflow and underflow without a
    // value; the leading digit's power of ten tells which one happened.
    const char* first = text.data() + begin;
    const auto result = std::from_chars (first, text.data() + pos, out);
    if (result.ec == std::errc::result_out_of_range)
    {
        const std::int64_t leadingPower
            = integerDigits > 0 ? integerDigits - 1 + exponent : exponent - leadingFractionZeros - 1;
        const double magnitude = leadingPower > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        out = negative ? -magnitude : magnitude;
    }
    else if (result.ec != std::errc())
    {
        pos = begin;
        return false;
    }
    return true;
}

std::optional<Value> parse (std::string_view text)
{
    Scanner scanner (text);
    Value value;
    if (! scanner.scanValue (value))
        return std::nullopt;
    scanner.skipBlanks();
    if (! scanner.atEnd())
        return std::nullopt;
    return value;
}

// -----------------------------------------------------------------------------

std::string quoted (std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve (text.size() + 2);
    out += '"';
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        switch (c)
        {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20)
                {
                    const char escape[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF] };
                    out.append (escape, sizeof (escape));
                }
                else
                {
                    out += c;
                }
                break;
        }
    }
    out += '"';
    return out;
}
std::optional<Value> parseRecord (std::string_view text, std::string_view kind, std::int32_t version)
{
    auto value = parse (text);
    if (! value || value->type != Value::Type::Object)
        return std::nullopt;
    const auto& k = value->member ("kind");
    const auto& v = value->member ("v");
    if (k.type != Value::Type::String || k.text != kind || v.type != Value::Type::Number
        || toInt32 (v.number) != version)
        return std::nullopt;
    return value;
}
} // namespace kobu::json
