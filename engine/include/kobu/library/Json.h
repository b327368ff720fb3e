#pragma once

#include "kobu/JsonNumber.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** The small JSON used by every analysis side file and by the producer's second
    reading of its replies.

    Reading builds a Value tree; writing never does. A Writer appends the
    text value by value in the caller's order, with no white space, every
    number through numberText and every string through quoted:

        kobu::json::Writer out;
        out.beginObject().member ("kind").text ("kobu-groove").member ("v").whole (1);
        out.member ("bpm").number (bpm).member ("from").text (from).endObject();
        const std::string text = out.take();

        const auto v = kobu::json::parse (text);
        const double bpm = v ? v->member ("tempo").member ("bpm").numberOr (0.0) : 0.0;

    Everything here is reentrant and may run on any thread at once. */
namespace kobu::json
{
/** Deepest nesting of arrays and objects that parse accepts; deeper text is
    refused instead of exhausting the stack. */
inline constexpr int kMaxDepth = 256;

struct Member;

/** A read-only run of elements or members, in place inside the value that
    holds them. */
template <typename T> class Run
{
public:
    Run() = default;
    Run (const T* first, std::size_t count) : first_ (first), count_ (count) {}
    const T* begin() const noexcept { return first_; }
    const T* end() const noexcept { return first_ + count_; }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const T& operator[] (std::size_t i) const noexcept { return first_[i]; }

private:
    const T* first_ = nullptr;
    std::size_t count_ = 0;
};

/** One JSON value of six kinds. `type` says which of `flag`, `number`, the
    text (stringOr), the elements (items) or the members (members) carry the
    value; the others keep their defaults. A string's text and an array's or
    object's entries lie in one block the value owns outright: copies are
    deep, and a moved-from value is null again. Values are built by parse
    and only read afterwards; 32 bytes each, so large files stay compact. */
struct Value
{
    enum class Type : std::int32_t
    {
        Null = 0,
        Bool = 1,
        Number = 2,
        String = 3,
        Array = 4,
        Object = 5
    };

    Type type = Type::Null;
    /** The value of a boolean. */
    bool flag = false;
    /** The value of a number (infinite when the text overflowed the double range). */
    double number = 0.0;

    Value() = default;
    Value (const Value& other);
    Value (Value&& other) noexcept;
    Value& operator= (const Value& other);
    Value& operator= (Value&& other) noexcept;
    ~Value();

    /** The elements of an array, in text order; none for any other value. */
    Run<Value> items() const noexcept;

    /** The members of an object, ordered by key byte for byte (a key written
        twice keeps its last value); none for any other value. */
    Run<Member> members() const noexcept;

    /** The member under `key`, or the shared null value when this is not an
        object or has no such member. Chains safely: member and item of the
        null value give the null value again. */
    const Value& member (std::string_view key) const;

    /** True when this is an object with a member under `key` (of any type, null included). */
    bool hasMember (std::string_view key) const;

    /** Element `index` of an array, or the shared null value when this is not
        an array or the index is out of range. */
    const Value& item (std::size_t index) const;

    /** The element count of an array, the member count of an object, 0 for
        any other value. */
    std::size_t size() const noexcept;

    /** A number rounded to the nearest integer, halves away from zero; 0 when
        that lies outside the 32-bit range (or the number is not finite). Any
        other type gives `fallback`. */
    std::int32_t intOr (std::int32_t fallback) const;

    /** A finite number as it is; any other type, and a number that overflowed
        to infinity, gives `fallback`. */
    double numberOr (double fallback) const;

    /** The text of a string (its bytes as read, escapes resolved to UTF-8),
        or the shared empty string for any other type. */
    const std::string& stringOr() const;

    /** The flag of a boolean; any other type (the number 1 and the string
        "true" too) gives `fallback`. */
    bool boolOr (bool fallback) const;

private:
    friend class Scanner;
    void release() noexcept;

    // A string's text (std::string), an array's elements (Value) or an
    // object's members (Member), `count` of the last two; null for every
    // other value and for an empty array or object.
    void* block = nullptr;
    std::size_t count = 0;
};

/** One member of an object: its key and its value. */
struct Member
{
    std::string key;
    Value value;
};

/** Reads `text` (which need not end with a zero byte) as exactly one JSON
    value with optional white space (space, tab, LF, CR) around it.

    Empty when the text is not one well-formed value: trailing bytes, a comma
    before a closing bracket, nesting beyond kMaxDepth, a leading byte-order
    mark. Beyond strict JSON it reads leading zeros (007), a point without
    digits on one side (1., .5) and an exponent letter without digits (1e);
    it refuses a leading plus sign, NaN and Infinity. Numbers do not depend on
    the C locale. Memory is linear in the text (under a hundred bytes per
    value), so callers cap what they read before parsing. */
std::optional<Value> parse (std::string_view text);

/** The object of a side file: `text` parsed, when it is one JSON object whose
    "kind" is the string `kind` and whose "v" is a finite number that rounds
    to `version`; empty otherwise. */
std::optional<Value> parseRecord (std::string_view text, std::string_view kind, std::int32_t version);

/** A byte string as a JSON string literal with its quotes: '"' and '\\' are
    escaped, tab, LF and CR as \t, \n, \r, every other byte below 0x20 as
    \u00XX; every other byte (UTF-8 included) passes unchanged. */
std::string quoted (std::string_view text);

/** Compact JSON text written value by value: the commas between members and
    elements come by themselves, a member's name comes before its value. The
    caller opens and closes what it writes in order; nothing is checked. */
class Writer
{
public:
    Writer& beginObject();
    Writer& endObject();
    Writer& beginArray();
    Writer& endArray();
    /** A member's quoted name and its colon; its value is what comes next. */
    Writer& member (std::string_view name);
    Writer& number (double x);
    Writer& whole (std::int64_t n);
    Writer& flag (bool b);
    Writer& null();
    Writer& text (std::string_view s);
    /** An array of numbers. */
    template <typename Range> Writer& numbers (const Range& values)
    {
        beginArray();
        for (const auto x : values)
            number (static_cast<double> (x));
        return endArray();
    }

    /** The text so far, handed over; the writer is empty afterwards. */
    std::string take();

private:
    /** Writes the comma a value needs before it. */
    void separate();

    std::string out;
    /** Per open object or array: whether a value was written in it yet. */
    std::vector<bool> filled;
    bool named = false;
};
} // namespace kobu::json
