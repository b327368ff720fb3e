#include "ProducerBand.h"

#include <array>

namespace kobu::band
{
std::string rolesForPrompt ()
{
    std::string text;
    for (const auto& role : kRoles)
    {
        if (role.code == 0)
            continue;
        if (!text.empty ())
            text += ", ";
        text.append ("\"").append (role.word).append ("\"");
    }
    return text;
}

std::string_view roleName (Role role) noexcept
{
    return role < kRoles.size () ? kRoles[role].word : std::string_view {};
}

std::string roleKey (std::string_view text)
{
    std::string key;
    for (const char c : text)
    {
        if (c >= 'a' && c <= 'z')
            key += (char)(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            key += c;
    }
    return key;
}

std::optional<Role> roleFromWord (std::string_view text)
{
    const auto key = roleKey (text);
    if (key.empty ())
        return std::nullopt;
    for (const auto& role : kRoles)
        if (role.code != 0 && roleKey (role.word) == key)
            return role.code;
    struct Alias
    {
        std::string_view key;
        Role role;
    };
    static constexpr std::array<Alias, 6> aliases { {
        { "MELODY", 3 },
        { "PERCUSSION", 9 },
        { "PERCRHYTHM", 9 },
        { "LONGSTRING", 7 },
        { "AMBIENTLONGSTRING", 7 },
        { "SECONDDRUMLOOP", 8 },
    } };
    for (const auto& alias : aliases)
        if (alias.key == key)
            return alias.role;
    return std::nullopt;
}

std::string briefKey (std::string_view text)
{
    std::string key;
    bool pendingBlank = false;
    const auto separate = [&] { pendingBlank = !key.empty (); };
    const auto add = [&] (char c)
    {
        if (pendingBlank)
            key += ' ';
        pendingBlank = false;
        key += c;
    };
    for (size_t i = 0; i < text.size (); ++i)
    {
        const auto c = (unsigned char)text[i];
        if (c == 0xC2 && i + 1 < text.size () && (unsigned char)text[i + 1] == 0xA0)
        {
            separate ();
            ++i;
        }
        else if (c == 0xE2 && i + 2 < text.size () && (unsigned char)text[i + 1] == 0x80
            && (unsigned char)text[i + 2] >= 0x90 && (unsigned char)text[i + 2] <= 0x9F)
        {
            separate ();
            i += 2;
        }
        else if (c >= 128 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            add ((char)c);
        else if (c >= 'A' && c <= 'Z')
            add ((char)(c - 'A' + 'a'));
        else
            separate ();
    }
    return key;
}

bool briefSays (std::string_view brief, std::string_view words)
{
    const auto wanted = briefKey (words);
    if (wanted.size () <= 2)
        return false;
    bool letter = false;
    for (const char c : wanted)
        letter = letter || (c >= 'a' && c <= 'z');
    if (!letter)
        return false;
    const auto haystack = " " + briefKey (brief) + " ";
    return haystack.find (" " + wanted + " ") != std::string::npos;
}
} // namespace kobu::band
