#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::ai
{
/** Limits of the reader: deeper nesting or more values than this refuse the
    whole text. They sit far above any service reply and keep a hostile one
    from exhausting the stack or the heap. */
inline constexpr int kMaxJsonDepth = 64;
inline constexpr int kMaxJsonValues = 200000;

/** Writes a JSON value as indented text, members in insertion order.

    Unlike the framework's writer, every control character in a string comes
    out as a valid JSON escape (\n, \t, ... or \u00XX), so texts holding BEL or
    other C0 bytes still make a body the services accept. Doubles are written
    with at most 15 decimals; non-finite numbers, void and values that have no
    JSON form are written as null. Pure; any thread. */
juce::String writeJson (const juce::var& value);

/** The same value as one line: no line breaks and no blanks between the
    pieces ({"a":1,"b":[true,null]}), for bodies and log lines that must stay
    on one line. */
juce::String writeJsonLine (const juce::var& value);

/** Where JSON goes one value at a time. A record written once against it
    comes out as text through JsonWriter or as a framework value through
    JsonBuilder, so a large file is written without building its tree first.
    Inside an object every value follows its key(); each beginObject or
    beginArray is closed by one end(). */
class JsonSink
{
public:
    virtual ~JsonSink() = default;

    virtual void beginObject() = 0;
    virtual void beginArray() = 0;
    /** Closes the object or array begun last. */
    virtual void end() = 0;
    /** Names the next value of the object being written (UTF-8, up to a
        NUL); the text must live until that value is written. */
    virtual void key (const char* name) = 0;
    virtual void value (bool v) = 0;
    virtual void value (int v) = 0;
    virtual void value (juce::int64 v) = 0;
    /** A number that is not finite is written as null. */
    virtual void value (double v) = 0;
    /** UTF-8 text, read up to its first NUL byte when it holds one. */
    virtual void text (std::string_view utf8) = 0;
    /** Text goes through text(): a pointer would be taken as a flag. */
    void value (const char*) = delete;

    template <typename T> void member (const char* name, T v)
    {
        key (name);
        value (v);
    }
    void textMember (const char* name, std::string_view utf8)
    {
        key (name);
        text (utf8);
    }
};

/** The text writeJson writes, written as the values come. */
class JsonWriter final : public JsonSink
{
public:
    /** `expectedBytes` is room taken at once, for a text of about that size.
        `room` is the memory of an earlier text, written over as it stands:
        a large text written again and again then lands in pages already in
        use instead of fresh ones. */
    explicit JsonWriter (std::size_t expectedBytes = 0, std::string room = {}, bool oneLine = false);

    void beginObject() override;
    void beginArray() override;
    void end() override;
    void key (const char* name) override;
    void value (bool v) override;
    void value (int v) override;
    void value (juce::int64 v) override;
    void value (double v) override;
    void text (std::string_view utf8) override;
    using JsonSink::value;

    /** A whole framework value, as writeJson writes it. */
    void write (const juce::var& v);

    /** The UTF-8 text written so far; the writer starts again empty. */
    std::string take();

private:
    struct Open
    {
        bool object = false;
        bool any = false;
    };

    char* room (std::size_t bytes);
    void newLine (bool first, char opening);
    void beforeValue();
    void begin (bool object);
    void putString (std::string_view utf8);

    std::string out;
    std::size_t used = 0;
    std::vector<Open> open;
    bool keyed = false;
    bool oneLine = false; ///< no line breaks, no indent, no blank after ':'
};

/** The framework value of the same values (objects keep their members in
    the order written; text becomes a string the way String::fromUTF8 reads
    it). */
class JsonBuilder final : public JsonSink
{
public:
    void beginObject() override;
    void beginArray() override;
    void end() override;
    void key (const char* name) override;
    void value (bool v) override;
    void value (int v) override;
    void value (juce::int64 v) override;
    void value (double v) override;
    void text (std::string_view utf8) override;
    using JsonSink::value;

    /** The value written; the builder starts again empty. */
    juce::var take();

private:
    void add (juce::var v);

    juce::var root;
    std::vector<juce::var> open;
    juce::Identifier name;
};

/** A fingerprint of the values written, in 128 bits, for telling cheaply
    whether a large text would come out as it did before: the same values
    give the same fingerprint, and any difference in a value, a key, a text
    or the nesting gives another one (values whose text is the same, such as
    int 1 and double 1.0, may still differ). Nothing is formatted, so it
    costs a fraction of writing the text. */
class JsonDigest final : public JsonSink
{
public:
    struct Value
    {
        std::uint64_t a = 0, b = 0;
        bool operator== (const Value& o) const noexcept { return a == o.a && b == o.b; }
        bool operator!= (const Value& o) const noexcept { return ! (*this == o); }
    };

    void beginObject() override;
    void beginArray() override;
    void end() override;
    void key (const char* name) override;
    void value (bool v) override;
    void value (int v) override;
    void value (juce::int64 v) override;
    void value (double v) override;
    void text (std::string_view utf8) override;
    using JsonSink::value;

    /** The fingerprint of everything written so far. */
    Value digest() const noexcept;

private:
    void mix (std::uint64_t word) noexcept;
    void mixBytes (std::string_view bytes) noexcept;

    Value state { 0x243f6a8885a308d3ull, 0x13198a2e03707344ull };
};

/** The framework value `write` puts into a sink: write (JsonSink&). */
template <typename Write> juce::var buildJson (Write&& write)
{
    JsonBuilder builder;
    write (builder);
    return builder.take();
}

/** Reads JSON text (UTF-8 bytes) into a framework value: objects keep their
    members in order, integers that fit become int or int64, other numbers
    double (non-finite ones null), strings are valid UTF-8 with invalid bytes
    and lone surrogates replaced by U+FFFD.

    Total: nesting deeper than kMaxJsonDepth, more than kMaxJsonValues values,
    a syntax error or trailing text gives false and leaves out void. Members
    with an empty name are skipped (the framework cannot name them); a repeated
    name keeps its first place and its last value. Pure; any thread. */
bool parseJson (const char* text, size_t numBytes, juce::var& out);

/** The same with the value limit of the caller's files: a refused text puts
    where and why in `error` ("line 3, column 7: expected ',' or '}'", lines
    and columns counted from 1 in characters); on success `error` keeps what
    it held. */
bool parseJson (const char* text, size_t numBytes, juce::var& out, juce::String& error, int maxValues);

/** The same for a framework string. */
bool parseJson (const juce::String& text, juce::var& out);

/** The bytes as a valid UTF-8 framework string: every byte that does not
    begin a well-formed sequence, and every NUL, becomes U+FFFD. Used on every
    text that comes from outside before it is searched or shown. */
juce::String utf8FromBytes (const char* data, size_t numBytes);

/** A small text file read whole as utf8FromBytes gives it; empty when it is
    missing, not a file, unreadable or larger than maxBytes. */
juce::String textOfFile (const juce::File& file, size_t maxBytes);
} // namespace kobu::ai
