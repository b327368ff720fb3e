/*
 * Turns a kit into a short line-based text and back, tells whether a name is fit to store, and
 * picks the entries that fall past the thirty newest of a list of times. The writer brings gains
 * and drives into range before printing, and the reader does so again, so text edited by hand
 * can't bring in a wild value. Line ends separate the entries, which is why the writer gives up on
 * a name or path that holds one. The small parsing helpers keep no state.
 */
#include "kobu/KitText.h"

#include "kobu/StoredName.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>

namespace kobu
{
namespace
{
// Pads 0..7: 0 never ducks, 1 ducks when its flag is set, 2 always ducks.
constexpr int kDuckGroup[8] = { 0, 1, 1, 2, 2, 2, 2, 2 };

// std::to_chars prints a point whatever the locale, so the text reads back the same elsewhere. It
// adds no terminating zero, so the string ends at r.ptr. Callers clamp to 1.5 at most, which fits
// the buffer easily.
std::string fixed3 (float v)
{
    char buffer[32];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, 3);
    return std::string (buffer, r.ptr);
}

bool holdsLineBreak (std::string_view s) noexcept { return s.find_first_of ("\r\n") != std::string_view::npos; }

// The leading integer of a word, the way the C library's atoi reads it.
int leadingInt (std::string_view s) noexcept
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Reading stops once v reaches 1000000, so a long run of digits can't overflow; such a number
    // is far past the last pad anyway.
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000000)
        v = v * 10 + (s[i++] - '0');
    return (int) (negative ? -v : v);
}

// The leading number of a text; nothing readable gives 0, a value that is
// not finite gives no value.
std::optional<float> leadingNumber (std::string_view s) noexcept
{
    // std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over here.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    float v = 0.0f;
    const auto r = std::from_chars (s.data() + i, s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return std::nullopt;
    if (r.ec != std::errc())
        return 0.0f;
    if (! std::isfinite (v))
        return std::nullopt;
    return v;
}

// "n rest": the pad number (which must be followed by a space) as an index
// 0..7 and the text after that space; nothing for any other pad number.
std::optional<std::pair<size_t, std::string_view>> padAndRest (std::string_view text) noexcept
{
    const auto sp = text.find (' ');
    if (sp == std::string_view::npos)
        return std::nullopt;
    // "3 7 x.wav" gives index 2 and "7 x.wav"; "2 " gives index 1 and an empty rest. A word
    // without digits reads as 0 and is refused.
    const int n = leadingInt (text.substr (0, sp));
    if (n < 1 || n > 8)
        return std::nullopt;
    return std::make_pair ((size_t) n - 1, text.substr (sp + 1));
}

bool startsWith (std::string_view s, std::string_view prefix) noexcept
{
    return s.size() >= prefix.size() && s.substr (0, prefix.size()) == prefix;
}
} // namespace

bool kitfile::isStoreName (std::string_view name) noexcept
{
    // A name passes when cleanStoredName would hand it back unchanged, so nothing is repaired
    // here.
    return ! name.empty() && cleanStoredName (name, kMaxName) == name;
}

std::optional<std::string> writeKitText (const SessionData::Player::Kit& kit)
{
    if (holdsLineBreak (kit.name))
        return std::nullopt;
    for (const auto& p : kit.paths)
        if (holdsLineBreak (p))
            return std::nullopt;

    std::string t = "kobukit 1\nname " + kit.name + "\n";
    for (size_t i = 0; i < 8; ++i)
    {
        const float v = kit.volumes[i];
        t += "pad " + std::to_string (i + 1) + " " + fixed3 (std::isfinite (v) ? std::clamp (v, 0.0f, 1.5f) : 1.0f);
        if (! kit.paths[i].empty())
            t += " " + kit.paths[i];
        t += "\n";
    }
    for (size_t i = 0; i < 8; ++i)
    {
        const float d = std::isfinite (kit.drives[i]) ? std::clamp (kit.drives[i], 0.0f, 1.0f) : 0.0f;
        // Three decimals turn 0.0004 into 0.000, so a drive that small gets no line; 0.0005 is
        // printed as 0.001.
        if (d >= 0.0005f)
            t += "drive " + std::to_string (i + 1) + " " + fixed3 (d) + "\n";
    }
    t += std::string ("key ") + (kit.keySource == 1 ? "KIT" : kit.keySource == 2 ? "OFF" : "KICK") + "\n";
    // Only pads in duck group 1 have a choice to store; flags set on other pads are dropped.
    const bool snare = kDuckGroup[1] == 1 && kit.ducks[1];
    const bool clap = kDuckGroup[2] == 1 && kit.ducks[2];
    if (snare || clap)
        t += std::string ("duck") + (snare ? " snare" : "") + (clap ? " clap" : "") + "\n";
    return t;
}

bool readKitText (std::string_view text, SessionData::Player::Kit& out)
{
    // Lines fill a local kit, and out is replaced only after a usable pad line was found, so a
    // failed read leaves the caller's kit alone. Lines that match no branch, such as the header,
    // are passed over.
    SessionData::Player::Kit kit;
    bool found = false;
    while (! text.empty())
    {
        const auto eol = text.find ('\n');
        std::string_view line = text.substr (0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr (eol + 1);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        if (startsWith (line, "name "))
        {
            kit.name = std::string (line.substr (5));
        }
        else if (startsWith (line, "key "))
        {
            // "KIT" and "OFF" make the line exactly 7 long. Any other length, "key KICK" included,
            // leaves the word empty and gives 0.
            const auto word = line.size() == 7 ? line.substr (4) : std::string_view();
            kit.keySource = word == "KIT" ? 1 : word == "OFF" ? 2 : 0;
        }
        else if (line == "duck" || startsWith (line, "duck "))
        {
            std::string_view rest = line.substr (4);
            while (! rest.empty())
            {
                // Drops the space in front of the next word; the substr at the end of the loop
                // keeps that space for this step. Two spaces in a row give an empty word, which
                // matches nothing.
                rest.remove_prefix (1);
                const auto sp = rest.find (' ');
                const auto word = rest.substr (0, sp);
                if (word == "snare")
                    kit.ducks[1] = true;
                else if (word == "clap")
                    kit.ducks[2] = true;
                if (sp == std::string_view::npos)
                    break;
                rest = rest.substr (sp);
            }
        }
        else if (startsWith (line, "drive ") && line.size() > 6)
        {
            const auto pad = padAndRest (line.substr (6));
            if (! pad)
                continue;
            const auto v = leadingNumber (pad->second);
            kit.drives[pad->first] = v ? std::clamp (*v, 0.0f, 1.0f) : 0.0f;
        }
        else if (startsWith (line, "pad ") && line.size() > 4)
        {
            const auto pad = padAndRest (line.substr (4));
            if (! pad)
                continue;
            const auto afterNumber = pad->second;
            const auto gainEnd = afterNumber.find (' ');
            const auto gain = leadingNumber (afterNumber.substr (0, gainEnd));
            // A gain that isn't finite falls back to 1, one that can't be read becomes 0, and 7 is
            // cut to 1.5.
            kit.volumes[pad->first] = gain ? std::clamp (*gain, 0.0f, 1.5f) : 1.0f;
            // The path is all that follows the gain's space, so spaces inside it survive.
            kit.paths[pad->first] = gainEnd == std::string_view::npos ? std::string()
                                                                      : std::string (afterNumber.substr (gainEnd + 1));
            found = true;
        }
    }
    if (found)
        out = std::move (kit);
    return found;
}

std::vector<int> indicesPastNewest (const std::vector<int64_t>& times)
{
    std::vector<int> order (times.size());
    std::iota (order.begin(), order.end(), 0);
    // Newest first; the stable sort keeps equal times in index order, so the later of them drop
    // out first.
    std::stable_sort (order.begin(), order.end(), [&times] (int a, int b) { return times[(size_t) a] > times[(size_t) b]; });
    // Must come before the return below, since begin() + 30 would run past the end of a shorter
    // list.
    if (order.size() <= 30)
        return {};
    return std::vector<int> (order.begin() + 30, order.end());
}
} // namespace kobu
