/*
 * Reads JSON text into a tree of Value objects, answers lookups in that tree, and writes JSON
 * text. parse() runs one Scanner over the text by recursive descent; lists under construction
 * share the scanner's vectors and move into blocks of their own when they close. Object members
 * end up sorted by key, and the binary search in Value::member depends on that order. A failed
 * lookup yields a shared static value, while malformed text yields an empty optional. Writer
 * appends its output call by call and relies on begin and end calls being paired.
 */
#include "kobu/library/Json.h"

#include "kobu/NumberConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace kobu::json
{
// Exact in binary: a number of up to 15 significant digits times or divided by
// one of these is the correctly rounded double of its text.
const double kPowersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

namespace
{
// The limits of the exact path in scanNumber. Fifteen digits stay below 2^53, so the mantissa
// converts to a double without rounding, and 22 is the last index of kPowersOfTen; a larger
// exponent limit would read past the table.
constexpr int kFastDigits = 15;
constexpr int kFastExponent = 22;
constexpr std::int64_t kExponentCap = 100000;

// One object for the whole program. Its address matters as well as its value: hasMember compares
// against it to tell an absent member from one that was written as null.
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

// The first eight bytes of a key as one number, zero bytes after a shorter
// key's end: numbers in the order of the keys' byte-wise comparison, equal
// only when those bytes are.
std::uint64_t keyPrefix (std::string_view key) noexcept
{
    // For example "ab" gives 0x6162000000000000. The cast to unsigned char keeps bytes from 0x80
    // up from being sign-extended, which would spoil the order. A key that itself ends in a zero
    // byte can share its prefix with a shorter one, so equal prefixes still need a full
    // comparison.
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char> (key[i]) : 0u);
    return prefix;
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

// Picks the shortest form that holds the code point, six bits to each continuation byte: 0xE9
// becomes C3 A9 and 0x20AC becomes E2 82 AC.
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

namespace
{
// Storage only: no T lives in the block until the caller constructs it. That is why release()
// destroys the entries itself and then frees the block with plain operator delete, not delete[].
template <typename T> T* newBlock (std::size_t count)
{
    return static_cast<T*> (::operator new (count * sizeof (T)));
}

// A block of `count` copies of `from`'s entries; nothing left behind when a copy fails.
template <typename T> void* copiedBlock (const void* from, std::size_t count)
{
    T* block = newBlock<T> (count);
    try
    {
        // When a copy throws, this call destroys the copies already made, so the handler has only
        // the raw storage left to free.
        std::uninitialized_copy_n (static_cast<const T*> (from), count, block);
    }
    catch (...)
    {
        ::operator delete (block);
        throw;
    }
    return block;
}
} // namespace

Value::Value (const Value& other) : type (other.type), flag (other.flag), number (other.number), count (other.count)
{
    // Scalars and empty lists own no block, so the members copied above are all there is to them.
    if (other.block == nullptr)
        return;
    if (type == Type::String)
        block = new std::string (*static_cast<const std::string*> (other.block));
    else if (type == Type::Array)
        block = copiedBlock<Value> (other.block, count);
    else
        block = copiedBlock<Member> (other.block, count);
}

Value::Value (Value&& other) noexcept
    : type (other.type), flag (other.flag), number (other.number), block (other.block), count (other.count)
{
    // The source becomes a plain null. Clearing its block is what keeps two destructors from
    // freeing the same memory.
    other.type = Type::Null;
    other.flag = false;
    other.number = 0.0;
    other.block = nullptr;
    other.count = 0;
}

Value::~Value() { release(); }

void Value::release() noexcept
{
    if (block == nullptr)
        return;
    // The type says what the block really is, so type and block must change together. Destroying
    // entries runs their own destructors, which release nested lists in turn.
    if (type == Type::String)
    {
        delete static_cast<std::string*> (block);
    }
    else
    {
        if (type == Type::Array)
            std::destroy_n (static_cast<Value*> (block), count);
        else
            std::destroy_n (static_cast<Member*> (block), count);
        ::operator delete (block);
    }
    // Cleared so that a second release, as by the destructor after an assignment, finds nothing to
    // free.
    block = nullptr;
    count = 0;
}

// Through a temporary, so that assigning a value its own element (v = v.item (0))
// never destroys the source while it is still being read.
Value& Value::operator= (const Value& other)
{
    Value copy (other);
    return *this = std::move (copy);
}

Value& Value::operator= (Value&& other) noexcept
{
    // The source may be an entry inside this value's own block. Taking its content out first keeps
    // it alive when release() destroys that block. Self-assignment works too: the content moves to
    // the temporary and back.
    Value taken (std::move (other));
    // Has to come before the new type is set, since release() chooses how to free the block by the
    // old one.
    release();
    type = taken.type;
    flag = taken.flag;
    number = taken.number;
    // After release() this side holds null and zero, so the temporary is left with nothing to
    // free.
    std::swap (block, taken.block);
    std::swap (count, taken.count);
    return *this;
}

Run<Value> Value::items() const noexcept
{
    // The type test guards the cast below: an object's block holds Member entries and must not be
    // read as Value entries. Other types give an empty run, so callers can loop without asking
    // first.
    if (type != Type::Array)
        return {};
    return { static_cast<const Value*> (block), count };
}

Run<Member> Value::members() const noexcept
{
    if (type != Type::Object)
        return {};
    return { static_cast<const Member*> (block), count };
}

const Value& Value::member (std::string_view key) const
{
    const auto all = members();
    // Works only on members sorted by key, as scanObject leaves them. A value that is not an
    // object has an empty run and ends at the shared null. The returned reference otherwise points
    // into this value's block and is good only as long as that block.
    const auto* found = std::lower_bound (all.begin(), all.end(), key,
                                          [] (const Member& m, std::string_view k) { return std::string_view (m.key) < k; });
    return found != all.end() && found->key == key ? found->value : sharedNull();
}

bool Value::hasMember (std::string_view key) const
{
    // Compares addresses, not types, so a member written as null counts as present.
    return &member (key) != &sharedNull();
}

const Value& Value::item (std::size_t index) const
{
    const auto all = items();
    return index < all.size() ? all[index] : sharedNull();
}

std::size_t Value::size() const noexcept
{
    // Counts entries, not characters: a string has size 0.
    return type == Type::Array || type == Type::Object ? count : 0;
}

std::int32_t Value::intOr (std::int32_t fallback) const
{
    if (type != Type::Number)
        return fallback;
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range is tested after
    // rounding, because converting an out-of-range double to an integer is undefined. A number out
    // of range gives 0, not the fallback: 3e9 reads as 0.
    const double rounded = std::round (number);
    // Written so that NaN fails the test as well.
    if (! (rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return 0;
    return static_cast<std::int32_t> (rounded);
}

double Value::numberOr (double fallback) const
{
    // scanNumber stores infinity for a number such as 1e999; here it turns into the fallback.
    return type == Type::Number && std::isfinite (number) ? number : fallback;
}

const std::string& Value::stringOr() const
{
    // Returns a reference to the stored string or to the static empty one, so nothing is copied,
    // but the caller must not keep it past the value's life.
    return type == Type::String && block != nullptr ? *static_cast<const std::string*> (block) : sharedEmpty();
}

bool Value::boolOr (bool fallback) const { return type == Type::Bool ? flag : fallback; }

// -----------------------------------------------------------------------------

class Scanner
{
public:
    explicit Scanner (std::string_view source) : text (source) {}

    // Expects a freshly built Value, since type and block are overwritten without a release. A
    // false result ends the whole parse: the depth and the shared vectors are not put back in
    // order for another try.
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
    // Checks the bounds itself, so callers can ask at the end of the text too.
    bool next (char c) const { return pos < text.size() && text[pos] == c; }
    bool literal (std::string_view word)
    {
        // Matches a prefix only. In "[truex]" the word true is consumed and the list then fails,
        // as neither a comma nor a bracket follows.
        if (text.substr (pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    std::string_view text;
    // Never passes text.size(); the substr calls and the subtraction in readHex4 rely on that.
    std::size_t pos = 0;
    int depth = 0;
    // The elements and members of the arrays and objects being read, nested
    // ones above their parents'; each list moves into a block of its exact
    // size when it closes, so no value grows by reallocation.
    std::vector<Value> elements;
    std::vector<Member> pending;
    struct Place
    {
        std::uint64_t prefix;
        // A position in pending counted from its very start, not from the start of the object
        // being closed.
        std::uint32_t index;
    };
    std::vector<Place> order; // the places of one object's members, by key
};

bool Scanner::scanValue (Value& out)
{
    // Scalars count as a level too, so "[1]" reaches depth 2. The limit bounds the recursion here
    // and, for parsed values, the recursion of their destructors.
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
        {
            std::string textOf;
            ok = scanString (textOf);
            out.type = Value::Type::String;
            out.block = new std::string (std::move (textOf));
            break;
        }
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
                // Whatever starts with no other known byte is tried as a number; scanNumber
                // refuses it when it finds no digit.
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
            // Going round again demands another element, and a closing byte is not one, so "[1,]"
            // fails there.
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
    // Members from here on belong to this object, those below to the objects around it. It is an
    // index and not a pointer because nested objects push onto the same vector and may reallocate
    // it.
    const std::size_t base = pending.size();
    const bool ok = scanList ('}', [this] {
        skipBlanks();
        if (! next ('"'))
            return false;
        // Built as a local and pushed only when complete: a nested object inside m.value pushes
        // and removes its own members first, so this object's members stay contiguous.
        Member m;
        if (! scanString (m.key))
            return false;
        skipBlanks();
        if (! next (':'))
            return false;
        ++pos;
        if (! scanValue (m.value))
            return false;
        pending.push_back (std::move (m));
        return true;
    });
    if (! ok)
        return false;

    // Ordered by key; of a key written twice the later member stays, which a
    // stable sort of the members' places puts last among its equals. The
    // places are sorted, not the members, each with its key's first eight
    // bytes as one big-endian number: most keys differ there already.
    const std::size_t written = pending.size() - base;
    // One vector serves all objects, because it is filled only after the member list has been read
    // and every nested object has finished with it.
    order.resize (written);
    for (std::size_t i = 0; i < written; ++i)
        order[i] = { keyPrefix (pending[base + i].key), static_cast<std::uint32_t> (base + i) };
    const auto before = [this] (const Place& a, const Place& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return pending[a.index].key < pending[b.index].key;
    };
    if (written <= 16)
    {
        // An insertion sort for small objects. It swaps only when one place is strictly before the
        // other, so equal keys stay in the order they were written, just as with the stable sort
        // below.
        for (std::size_t i = 1; i < written; ++i)
            for (std::size_t j = i; j > 0 && before (order[j], order[j - 1]); --j)
                std::swap (order[j], order[j - 1]);
    }
    else
    {
        std::stable_sort (order.begin(), order.end(), before);
    }
    // True for the last place in a group of equal keys. With {"a":1,"b":2,"a":3} the places sort
    // as 0, 2, 1; the first "a" is followed by an equal key and drops out, leaving a=3 and b=2.
    const auto last = [&] (std::size_t i) {
        return i + 1 == written || order[i + 1].prefix != order[i].prefix
            || pending[order[i + 1].index].key != pending[order[i].index].key;
    };
    // Counted in a pass of its own, so that the block can be allocated at its exact size.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < written; ++i)
        kept += last (i) ? 1 : 0;
    if (kept > 0)
    {
        auto* block = newBlock<Member> (kept);
        auto* to = block;
        // last (i) reads the keys at i and i + 1 before the member at i is moved, and nothing
        // later looks back, so no moved-out key is ever compared.
        for (std::size_t i = 0; i < written; ++i)
            if (last (i))
                new (to++) Member (std::move (pending[order[i].index]));
        out.block = block;
        out.count = kept;
    }
    // Drops the moved-out members and the overridden duplicates, leaving the vector as the
    // enclosing object knew it.
    pending.resize (base);
    return true;
}

bool Scanner::scanArray (Value& out)
{
    out.type = Value::Type::Array;
    // The same scheme as in scanObject: an index into a shared vector, with each element held in a
    // local until its nested arrays have taken their own entries off again.
    const std::size_t base = elements.size();
    const bool ok = scanList (']', [this] {
        Value element;
        if (! scanValue (element))
            return false;
        elements.push_back (std::move (element));
        return true;
    });
    if (! ok)
        return false;
    const std::size_t n = elements.size() - base;
    if (n > 0)
    {
        auto* block = newBlock<Value> (n);
        // Moves the elements into raw storage; the emptied ones left behind are destroyed by the
        // resize below.
        std::uninitialized_move (elements.begin() + static_cast<std::ptrdiff_t> (base), elements.end(), block);
        out.block = block;
        out.count = n;
    }
    elements.resize (base);
    return true;
}

bool Scanner::readHex4 (std::uint32_t& out)
{
    // Cannot wrap around, as pos is at most the size.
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
        // The run may be empty, as between two escapes in a row. Bytes from 0x80 up pass through
        // unchanged.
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
    // Kept for two uses: the slow path converts the text again from here, sign included, and a
    // failure puts pos back.
    const std::size_t begin = pos;
    const std::size_t end = text.size();
    const char* const bytes = text.data();
    const bool negative = next ('-');
    if (negative)
        ++pos;

    // Significant digits (from the first non-zero one on) gather into the
    // mantissa up to kFastDigits; one more sends the number to the slow path.
    std::uint64_t mantissa = 0;
    int significant = 0;
    bool slow = false;
    std::int64_t fractionGathered = 0;
    std::int64_t integerDigits = 0; // from the first non-zero digit on
    std::int64_t leadingFractionZeros = 0;
    const std::size_t digitsBegin = pos;

    // Leading zeros take none of the fifteen digits, but pos - digitsBegin still counts them, so a
    // plain "0" passes the test for at least one digit.
    while (pos < end && bytes[pos] == '0')
        ++pos;
    for (; pos < end && isDigit (bytes[pos]); ++pos, ++integerDigits)
    {
        if (significant == kFastDigits)
            slow = true;
        else
        {
            mantissa = mantissa * 10 + static_cast<std::uint64_t> (bytes[pos] - '0');
            ++significant;
        }
    }
    std::size_t mantissaDigits = pos - digitsBegin;
    if (next ('.'))
    {
        ++pos;
        const std::size_t fractionBegin = pos;
        // With no significant digit yet, fraction zeros only shift the exponent. In 0.00025 three
        // zeros are skipped, the mantissa is 25 and fractionGathered is 5, so the result is 25 /
        // 1e5.
        if (significant == 0)
            while (pos < end && bytes[pos] == '0')
                ++pos;
        leadingFractionZeros = static_cast<std::int64_t> (pos - fractionBegin);
        fractionGathered = leadingFractionZeros;
        for (; pos < end && isDigit (bytes[pos]); ++pos)
        {
            if (significant == kFastDigits)
                slow = true;
            else
            {
                mantissa = mantissa * 10 + static_cast<std::uint64_t> (bytes[pos] - '0');
                ++significant;
                ++fractionGathered;
            }
        }
        mantissaDigits += pos - fractionBegin;
    }
    // A lone sign or point has no digit on either side and is refused.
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
        // Capping at each step keeps a long run of exponent digits from overflowing the integer;
        // the cap is still far outside a double's range.
        while (pos < text.size() && isDigit (text[pos]))
            exponent = std::min (exponent * 10 + (text[pos++] - '0'), kExponentCap);
        if (negativeExponent)
            exponent = -exponent;
    }

    // The power of ten that the gathered integer still needs. For 12.5e3 the mantissa is 125, one
    // fraction digit was gathered, and 125 * 10^(3 - 1) gives 12500.
    const std::int64_t effective = exponent - fractionGathered;
    if (! slow && effective >= -kFastExponent && effective <= kFastExponent)
    {
        const auto m = static_cast<double> (mantissa);
        const double value = effective >= 0 ? m * kPowersOfTen[effective] : m / kPowersOfTen[-effective];
        // The sign goes on last, so "-0" gives negative zero.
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
        // The power of ten of the first non-zero digit. For 1e999 it is 999, giving infinity; for
        // 0.001e-400 it is -400 - 2 - 1 = -403, giving zero. Either way the number counts as read.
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
    // Only blanks may follow the one value, so "1 2" is refused as a whole.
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
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the test below; the unsigned copy lets UTF-8 through unchanged.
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
    // An absent member comes back as the shared null and fails the type tests below. Both
    // references point into *value, so they are used before it is returned.
    const auto& k = value->member ("kind");
    const auto& v = value->member ("v");
    if (k.type != Value::Type::String || k.stringOr() != kind || v.type != Value::Type::Number
        || toInt32 (v.number) != version)
        return std::nullopt;
    return value;
}
void Writer::separate()
{
    // A value right after its name takes no comma; the name already brought one if it was needed.
    // For {"a":1,"b":2} the name "a" finds the object unfilled and marks it, 1 only clears named,
    // and "b" then writes the comma.
    if (named)
        named = false;
    else if (! filled.empty() && filled.back())
        out += ',';
    if (! filled.empty())
        filled.back() = true;
}

Writer& Writer::beginObject()
{
    separate();
    out += '{';
    // One entry for each open container, false until something is written in it. separate() has
    // already marked the parent, so the next sibling gets its comma.
    filled.push_back (false);
    return *this;
}

Writer& Writer::endObject()
{
    out += '}';
    // Each end call needs its own begin call, since popping an empty vector is undefined. Nothing
    // here checks that the kinds of bracket match.
    filled.pop_back();
    return *this;
}

Writer& Writer::beginArray()
{
    separate();
    out += '[';
    filled.push_back (false);
    return *this;
}

Writer& Writer::endArray()
{
    out += ']';
    filled.pop_back();
    return *this;
}

Writer& Writer::member (std::string_view name)
{
    separate();
    out += quoted (name);
    out += ':';
    // Tells the next separate() that a value is due. A nested object or array clears it in the
    // same way as a scalar.
    named = true;
    return *this;
}

Writer& Writer::number (double x)
{
    separate();
    out += numberText (x);
    return *this;
}

Writer& Writer::whole (std::int64_t n)
{
    separate();
    // Written digit for digit without passing through a double. Reading it back does go through
    // one, which holds every integer only up to 2^53.
    out += std::to_string (n);
    return *this;
}

Writer& Writer::flag (bool b)
{
    separate();
    out += b ? "true" : "false";
    return *this;
}

Writer& Writer::null()
{
    separate();
    out += "null";
    return *this;
}

Writer& Writer::text (std::string_view s)
{
    separate();
    out += quoted (s);
    return *this;
}

std::string Writer::take()
{
    // Resets the nesting state along with the text, so the writer can start a new document
    // afterwards.
    filled.clear();
    named = false;
    return std::exchange (out, {});
}
} // namespace kobu::json
