#include "TrackFunctions.h"

#include "kobu/SampleLoader.h"
#include "kobu/harmony/Key.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace kobu::harmony
{
juce::String keyLabel (int pitchClass, bool minor)
{
    if (pitchClass < 0)
        return juce::String (juce::CharPointer_UTF8 ("\xE2\x80\x94"));
    Key key;
    key.tonic = pitchClass % 12;
    key.minor = minor ? 1 : 0;
    const auto name = spellPitchClass (key.tonic, keyUsesFlats (key));
    auto label = juce::String (juce::CharPointer_UTF8 (name.data()), name.size());
    return minor ? label + "m" : label;
}
} // namespace kobu::harmony

namespace kobu::ui
{
std::string durationText (double seconds)
{
    if (! (seconds > 0.0))
        return {};
    // Far beyond any song, but it keeps the conversion defined.
    const auto s = static_cast<long long> (std::round (std::min (seconds, 1.0e15)));
    char text[64];
    if (s < 3600)
        std::snprintf (text, sizeof (text), "%lld:%02lld", s / 60, s % 60);
    else
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

juce::String bpmText (double tempo)
{
    if (! std::isfinite (tempo))
        return {};
    const double tenths = std::round (tempo * 10.0) / 10.0;
    const double whole = std::round (tenths);
    char text[400];
    if (std::abs (tenths - whole) < 0.05)
        std::snprintf (text, sizeof (text), "%.0f", whole);
    else
        std::snprintf (text, sizeof (text), "%.1f", tenths);
    return text;
}
} // namespace kobu::ui

namespace kobu
{
namespace
{
constexpr std::string_view kDash = " - ";
constexpr std::string_view kEnDash = " \xE2\x80\x93 ";

// Characters counted as UTF-8 lead bytes, so a stray byte counts as one.
std::size_t characterCount (std::string_view text)
{
    return static_cast<std::size_t> (
        std::count_if (text.begin(), text.end(), [] (char c) { return (static_cast<unsigned char> (c) & 0xC0) != 0x80; }));
}

std::string_view trimmed (std::string_view text, std::string_view blanks)
{
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (blanks) - first + 1);
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isNumberTail (char c) { return c == ' ' || c == '.' || c == '-' || c == ')'; }

// The text after the first separator that is neither at the very start nor
// at the very end, or nothing.
std::string_view afterSeparator (std::string_view text, std::string_view separator)
{
    for (auto at = text.find (separator, 1); at != std::string_view::npos; at = text.find (separator, at + 1))
        if (at + separator.size() < text.size())
            return text.substr (at + separator.size());
    return {};
}
} // namespace

std::pair<std::string, std::string> titleArtistFromFileName (std::string_view fileName)
{
    std::string_view name = fileName;
    if (const auto dot = name.rfind ('.'); dot != std::string_view::npos && dot > 0
                                           && characterCount (name.substr (dot)) <= 6)
        name = name.substr (0, dot);

    std::string text (name);
    std::replace (text.begin(), text.end(), '_', ' ');
    text = std::string (trimmed (text, " "));

    std::size_t digits = 0;
    while (digits < text.size() && digits < 3 && isDigit (text[digits]))
        ++digits;
    if ((digits == 1 || digits == 2) && digits < text.size() && isNumberTail (text[digits]))
    {
        auto rest = digits;
        while (rest < text.size() && isNumberTail (text[rest]))
            ++rest;
        if (rest < text.size())
            text.erase (0, rest);
    }

    std::string whole;
    whole.reserve (text.size());
    for (const char c : text)
        if (c != ' ' || whole.empty() || whole.back() != ' ')
            whole += c;

    auto after = afterSeparator (whole, kDash);
    if (after.empty())
        after = afterSeparator (whole, kEnDash);
    auto second = std::string (trimmed (after, " "));
    return { std::move (whole), std::move (second) };
}

std::pair<std::string, std::string> songTitleArtist (std::string_view fileName, std::string_view artistTag,
                                                     std::string_view titleTag)
{
    auto [whole, after] = titleArtistFromFileName (fileName);
    std::string title, artist;
    if (! after.empty() && characterCount (whole) > characterCount (after) + 3)
    {
        std::string_view before (whole);
        before = before.substr (0, before.size() - after.size());
        for (const auto separator : { kDash, kEnDash })
            if (before.size() >= separator.size() && before.substr (before.size() - separator.size()) == separator)
            {
                before.remove_suffix (separator.size());
                break;
            }
        artist = std::string (trimmed (before, " \t"));
        title = std::move (after);
    }
    else
        title = std::move (whole);

    if (const auto tag = trimmed (artistTag, " \t"); ! tag.empty())
        artist = std::string (tag);
    if (const auto tag = trimmed (titleTag, " \t"); ! tag.empty())
        title = std::string (tag);
    if (title.empty())
        title = std::string (fileName);
    return { std::move (title), std::move (artist) };
}

namespace
{
std::atomic<int> wildcardBuilds { 0 };
}

const juce::String& audioFileWildcard()
{
    static const juce::String wildcard = [] {
        juce::AudioFormatManager formats;
        registerSampleFormats (formats);
        wildcardBuilds.fetch_add (1);
        return formats.getWildcardForAllFormats();
    }();
    return wildcard;
}

int audioFileWildcardBuilds() noexcept { return wildcardBuilds.load(); }

void clearMuteSolo (SessionData::Player& player)
{
    const SessionData::Player fresh;
    player.mute = fresh.mute;
    player.solo = fresh.solo;
}
} // namespace kobu
