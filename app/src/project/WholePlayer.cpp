/*
 * Turns a saved player into the texts the list shows, finds unused names for favourites and
 * compares two cards. summaryLine reads the player's mode first, because that decides where the
 * name comes from and whether a tempo is shown, then appends the insert count and, where one can
 * be told, a length. freeName tries numbered candidates against the names it is handed. No
 * function here keeps state, so each result depends on the arguments alone.
 */
#include "WholePlayer.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleLoader.h"

#include <cmath>

namespace kobu::ui::wholeplayer
{
namespace
{
// A name of 23 characters or more is cut to 21 plus the ellipsis, so the result is again 22 long.
constexpr int kShownChars = 22;
constexpr int kCutChars = 21;
constexpr int kMaxNumber = 999;

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

juce::String bars (double n)
{
    // The tolerance lets a value a rounding error away from a whole number print without decimals:
    // 1.0 gives "1 bar", 1.5 gives "1.50 bars".
    const bool whole = std::abs (n - std::round (n)) < 1e-9;
    const auto number = whole ? juce::String ((int64_t) std::llround (n)) : juce::String (n, 2);
    return number + (whole && std::llround (n) == 1 ? " bar" : " bars");
}

// Order matters: the same entries in a different sequence count as different.
bool sameEntries (const std::vector<CrateEntry>& a, const std::vector<CrateEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].transpose != b[i].transpose || a[i].wild != b[i].wild)
            return false;
    return true;
}
} // namespace

juce::String summaryLine (const Preset& favourite)
{
    const auto& p = favourite.player;
    juce::StringArray parts;
    juce::String plays;
    if (p.mode == ModeSynth)
        plays = text (std::string (p.synth.nameText()));
    else if (p.mode == ModeKit)
        plays = p.kit.name.empty() ? juce::String ("NEW KIT") : text (p.kit.name);
    else
        plays = text (sampleNameOfPath (p.samplePath));
    if (plays.length() > kShownChars)
        plays = plays.substring (0, kCutChars) + juce::String::fromUTF8 ("\xe2\x80\xa6");
    parts.add (plays);
    if (p.mode != ModeSynth && p.mode != ModeKit && ! p.samplePath.empty())
        parts.add (juce::String (juce::roundToInt (p.sampleBpm)) + " BPM");
    int inserts = 0;
    for (const auto& slot : p.fx)
        inserts += slot.kind != 0 ? 1 : 0;
    parts.add ("FX " + juce::String (inserts));
    // A set sequence length wins over the notes, and the notes over the loop length; a loop below
    // 100 (one bar) adds no length at all.
    if (p.seqLengthBarsX100 > 0)
        parts.add (bars (p.seqLengthBarsX100 / 100.0));
    else if (! p.notes.empty())
    {
        double end = 0.0;
        for (const auto& n : p.notes)
            end = std::max (end, (double) n.start + (double) n.length);
        // The last note's end is rounded up to the next listed size: 9 beats give 16, shown as 4
        // bars. Notes ending past 128 stay at 128, so 32 bars is the longest length derived this
        // way.
        double beats = 128.0;
        for (const double b : { 4.0, 8.0, 16.0, 32.0, 64.0, 128.0 })
            if (end <= b)
            {
                beats = b;
                break;
            }
        parts.add (bars (beats / 4.0));
    }
    else if (p.loopLengthBarsX100 >= 100)
        parts.add (bars (p.loopLengthBarsX100 / 100.0));
    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

std::optional<juce::String> freeName (const juce::String& base, const juce::StringArray& taken)
{
    auto name = FavoriteStore::cleanName (base);
    for (int k = 2; taken.contains (name); ++k)
    {
        if (k > kMaxNumber)
            return std::nullopt;
        // The number must survive the 24-character cut, or the names of
        // k = 10..99 would come round again for k = 100 on.
        const auto suffix = " " + juce::String (k);
        // " 99" leaves room for 21 characters of the base, " 100" for only 20.
        const int keep = std::min (kCutChars, 24 - suffix.length());
        name = FavoriteStore::cleanName (base.substring (0, keep) + suffix);
    }
    return name;
}

bool sameCard (const Card& a, const Card& b)
{
    if (a.name != b.name || a.child != b.child || ! sameEntries (a.crate, b.crate) || a.pick != b.pick
        || a.padPick != b.padPick || a.synthChosen != b.synthChosen || a.modeBeforeSynth != b.modeBeforeSynth
        || a.modeBeforeKit != b.modeBeforeKit || a.handLoaded != b.handLoaded)
        return false;
    for (size_t i = 0; i < a.padCrates.size(); ++i)
        if (! sameEntries (a.padCrates[i], b.padCrates[i]))
            return false;
    return true;
}
} // namespace kobu::ui::wholeplayer
