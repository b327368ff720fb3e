#include "ProducerBand.h"

#include "kobu/library/SampleTags.h"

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

namespace kobu::band
{
namespace
{
std::string_view instrumentName (int instrument) { return library::instrumentWord (instrument); }

SlotPlan sampleOf (int instrument, Role role) { return { instrument, kSampleEngine, role, 1, {} }; }
SlotPlan synthOf (int instrument, Role role, const char* preset)
{
    return { instrument, kSynthEngine, role, 1, preset };
}
} // namespace

bool roleFits (Role role, int instrument, int engine)
{
    if (engine == kKitEngine)
        return role == 5;
    if (instrument < 0 || instrument >= 18)
        return false;
    const bool synth = engine == kSynthEngine;
    const auto is = [instrument] (std::initializer_list<int> list)
    {
        for (const int i : list)
            if (i == instrument)
                return true;
        return false;
    };
    switch (role)
    {
    case 1:
        return is ({ 12, 13 });
    case 2:
        return is ({ 10, 11 });
    case 3:
        return is ({ 12, 14, 15 });
    case 4:
        return is ({ 12, 14 }) || (synth && instrument == 16);
    case 5:
        return !synth && is ({ 0, 1, 2, 3, 5, 7 });
    case 6:
        return !synth && is ({ 8, 4, 5, 6 });
    case 7:
        return instrument == 16 || (synth && instrument == 12);
    case 8:
        return !synth && instrument == 9;
    case 9:
        return !synth && is ({ 1, 4, 6 });
    case 10:
        return instrument == 17;
    default:
        return false;
    }
}

Role roleForInstrument (int instrument, int engine)
{
    if (engine == kKitEngine)
        return 5;
    static constexpr std::array<Role, 18> byInstrument { 5, 5, 5, 5, 9, 5, 9, 5, 6, 8, 2, 2, 1, 1, 3, 3, 7,
        10 };
    return instrument >= 0 && instrument < 18 ? byInstrument[(size_t)instrument] : Role { 0 };
}

int writerOfRole (Role role)
{
    static constexpr std::array<int, 11> writers { -1, 2, 1, 3, 4, 0, 0, 4, 0, 0, 4 };
    return role < writers.size () ? writers[role] : -1;
}

int pitchRoleOfRole (Role role)
{
    switch (role)
    {
    case 1:
        return 1;
    case 2:
        return 0;
    case 3:
    case 4:
        return 2;
    default:
        return -1;
    }
}

bool isExtra (Role role)
{
    for (const auto extra : kExtras)
        if (extra == role)
            return true;
    return false;
}

bool isLineInstrument (int instrument) { return instrument == 12 || instrument == 14 || instrument == 15; }

bool isWrittenRole (Role role) { return role != 4 && role != 10; }

std::string defaultIntent (Role role)
{
    switch (role)
    {
    case 1:
        return "CHORDS: the progression, voiced, the harmony bed";
    case 2:
        return "BASS: simple, in the genre's rhythm, the notes follow the chords";
    case 3:
        return "MAIN MELODY: the hook";
    case 4:
        return "ARP: the second melody, an octave away from the main melody";
    case 5:
        return "DRUM KIT: the skeleton, kick, snare or clap, a basic hat";
    case 6:
        return "TOP LOOP: a hat or percussion loop with no kick, the groove";
    default:
        return {};
    }
}

int countRole (const std::array<SlotPlan, 8>& strips, Role role)
{
    int n = 0;
    for (const auto& strip : strips)
        n += strip.role == role ? 1 : 0;
    return n;
}

std::optional<SlotPlan> candidateFor (
    Role role, const StockTable& stock, const std::array<SlotPlan, 8>& strips)
{
    switch (role)
    {
    case 1:
        return stock.followers[12] > 0 ? sampleOf (12, role) : synthOf (12, role, "POLY STAB");
    case 2:
        if (stock.followers[11] > 0)
            return sampleOf (11, role);
        if (stock.followers[10] > 0)
            return sampleOf (10, role);
        return synthOf (11, role, "HOUSE BASS");
    case 3:
        return stock.followers[14] > 0 ? sampleOf (14, role) : synthOf (14, role, "SQUARE LEAD");
    case 4:
        for (const auto& strip : strips)
            if (strip.role == 3 && strip.engine == kSampleEngine
                && (strip.instrument == 12 || strip.instrument == 14)
                && stock.followers[(size_t)strip.instrument] > 0)
                return sampleOf (strip.instrument, role);
        return synthOf (12, role, "TRANCE PLUCK");
    case 5:
        if (stock.padsWithStock > 0)
            return SlotPlan { 0, kKitEngine, role, 1, {} };
        return std::nullopt;
    case 6:
        for (const int instrument : { 8, 4, 6 })
            if (stock.loops[(size_t)instrument] > 0)
                return sampleOf (instrument, role);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

BandPlan checkBand (const std::array<SlotPlan, 8>& strips, bool briefAsks, const StockTable& stock)
{
    BandPlan plan;
    plan.slots = strips;
    plan.briefAsks = briefAsks;
    const auto word = [] (Role role) { return std::string (roleName (role)); };

    for (size_t i = 0; i < plan.slots.size (); ++i)
    {
        auto& strip = plan.slots[i];
        if (strip.instrument < 0 && strip.engine != kKitEngine)
        {
            strip.role = 0;
            continue;
        }
        if (roleFits (strip.role, strip.instrument, strip.engine))
            continue;
        const Role old = strip.role;
        strip.role = roleForInstrument (strip.instrument, strip.engine);
        if (old != 0)
            plan.notes.push_back ("strip " + std::to_string (i) + ": " + word (old) + " does not fit "
                + (strip.engine == kKitEngine ? std::string ("a KIT")
                                              : std::string (instrumentName (strip.instrument)))
                + ", plays " + word (strip.role));
    }
    if (briefAsks)
    {
        plan.notes.push_back ("the brief asked for its own band: the default six are not enforced");
        return plan;
    }

    int free = 0;
    for (const auto& strip : plan.slots)
        free += strip.movable ? 1 : 0;
    std::vector<Role> missing;
    for (const auto role : kDefaultSix)
    {
        bool fixed = false;
        for (const auto& strip : plan.slots)
            fixed = fixed || (!strip.movable && strip.role == role);
        if (!fixed)
            missing.push_back (role);
    }
    if ((int)missing.size () > free)
    {
        for (size_t k = (size_t)free; k < missing.size (); ++k)
            plan.notes.push_back ("only " + std::to_string (free) + " strips free: no " + word (missing[k]));
        missing.resize ((size_t)free);
    }

    for (const auto role : missing)
    {
        if (countRole (plan.slots, role) > 0)
            continue;
        int taker = -1;
        for (int i = 0; i < 8 && taker < 0; ++i)
            if (plan.slots[(size_t)i].movable && plan.slots[(size_t)i].role == 0)
                taker = i;
        for (int i = 0, extras = 0; i < 8 && taker < 0; ++i)
            if (isExtra (plan.slots[(size_t)i].role) && ++extras >= 3 && plan.slots[(size_t)i].movable)
                taker = i;
        for (int i = 7; i >= 0 && taker < 0; --i)
        {
            const auto& strip = plan.slots[(size_t)i];
            if (strip.movable && strip.role != 0 && countRole (plan.slots, strip.role) >= 2)
                taker = i;
        }
        for (int i = 0; i < 8 && taker < 0; ++i)
            if (plan.slots[(size_t)i].movable && isExtra (plan.slots[(size_t)i].role))
                taker = i;
        if (taker < 0)
        {
            plan.unplaced.push_back (role);
            plan.notes.push_back ("no free strip for " + word (role));
            continue;
        }
        const auto candidate = candidateFor (role, stock, plan.slots);
        if (!candidate)
        {
            plan.unplaced.push_back (role);
            plan.notes.push_back ("nothing in the library can play " + word (role));
            continue;
        }
        auto& strip = plan.slots[(size_t)taker];
        const Role old = strip.role;
        strip = *candidate;
        strip.movable = 1;
        plan.added[(size_t)taker] = true;
        const std::string what = candidate->engine == kKitEngine ? std::string ("a KIT")
            : candidate->engine == kSynthEngine                  ? "the SYNTH, " + candidate->preset
                                                : std::string (instrumentName (candidate->instrument));
        plan.notes.push_back ("strip " + std::to_string (taker) + ": " + word (role) + " added (" + what
            + (old != 0 ? ", in place of " + word (old) + ")" : std::string (", on an empty strip)")));
    }
    return plan;
}
} // namespace kobu::band
