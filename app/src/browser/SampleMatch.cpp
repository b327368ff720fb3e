/*
 * Scores how well a sample fits the key and tempo that play now and puts the result into words.
 * matchSample leads: it rates the key by the tuning move already held in the facts, rates the
 * tempo through nearestTempo, and joins the two texts. The tempo text uses nearestTempo as well,
 * so score and words agree on own, double or half tempo. The name ordering and key helpers work on
 * their own, and no function here keeps state between calls.
 */
#include "SampleMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kobu::ui
{
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Folds only ASCII capitals; other bytes pass unchanged and, being unsigned, those from 0x80 up
// sort after ASCII.
unsigned char folded (char c) noexcept
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char> (u - 'A' + 'a') : u;
}
} // namespace

// Digit runs compare as numbers, so "kick 2" comes before "kick 10". A result of 0 does not mean
// identical texts: "A01" and "a1" differ only in case and leading zeros and compare equal.
int naturalCompare (std::string_view a, std::string_view b) noexcept
{
    size_t i = 0, j = 0;
    while (i < a.size () && j < b.size ())
    {
        if (isDigit (a[i]) && isDigit (b[j]))
        {
            while (i < a.size () && a[i] == '0')
                ++i;
            while (j < b.size () && b[j] == '0')
                ++j;
            const size_t startA = i, startB = j;
            while (i < a.size () && isDigit (a[i]))
                ++i;
            while (j < b.size () && isDigit (b[j]))
                ++j;
            // Without leading zeros the longer run is the larger number, so nothing is parsed and
            // no count of digits can overflow.
            const size_t lengthA = i - startA, lengthB = j - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (size_t k = 0; k < lengthA; ++k)
                if (a[startA + k] != b[startB + k])
                    return a[startA + k] < b[startB + k] ? -1 : 1;
            continue;
        }
        const auto ca = folded (a[i]), cb = folded (b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size (), bLeft = j < b.size ();
    if (aLeft == bLeft)
        return 0;
    return aLeft ? 1 : -1;
}

// Seven semitones make one step round the wheel, counted from B major (11) and G sharp minor (8).
// C major gives (0 - 11) * 7 = -77, wrapped to 7, so index 15, which camelotName shows as 8B; A
// minor gives 14, shown as 8A.
int camelotIndex (int pitchClass, bool minor) noexcept
{
    if (static_cast<unsigned> (pitchClass) > 11u)
        return -1;
    const int n = (((pitchClass - (minor ? 8 : 11)) * 7) % 12 + 12) % 12;
    return 2 * n + (minor ? 0 : 1);
}

juce::String camelotName (int pitchClass, bool minor)
{
    const int index = camelotIndex (pitchClass, minor);
    if (index < 0)
        return {};
    return juce::String (index / 2 + 1) + ((index % 2) != 0 ? "B" : "A");
}

namespace
{
int roundHalfAway (double v) { return (int)std::lround (v); }

bool sameKeyAsNow (const MatchFacts& f, const SamplesNow& now)
{
    return now.rootPc == f.rootPc && now.minor == f.minor;
}

int keyScoreOf (const MatchFacts& f, const SamplesNow& now)
{
    switch (std::abs (f.move))
    {
    case 0:
        return sameKeyAsNow (f, now) ? 100 : 90;
    case 1:
        return 85;
    case 2:
        return 75;
    case 3:
        return 55;
    case 4:
        return 40;
    case 5:
        return 30;
    default:
        return 20;
    }
}

// The two slopes meet at 91 for 3 % off; 2 % gives 94, and 10 % gives 59.5, floored to 59. The
// 1e-9 keeps a whole result that rounding left a hair low from losing a point.
int tempoScoreOf (double percentOff)
{
    if (percentOff <= 0.5)
        return 100;
    if (percentOff <= 3.0)
        return (int)std::floor (100.0 - 3.0 * percentOff + 1e-9);
    const int s = (int)std::floor (91.0 - 4.5 * (percentOff - 3.0) + 1e-9);
    return s > 0 ? s : 0;
}
} // namespace

// A sample at 70 against 140 now is 100 % off at its own tempo but exact when doubled, so { 140,
// 0, 2 } comes back.
TempoFit nearestTempo (double sampleBpm, double nowBpm)
{
    if (sampleBpm <= 0.0 || nowBpm <= 0.0)
        return { 0.0, 0.0, 1 };
    const std::pair<double, int> candidates[]
        = { { sampleBpm, 1 }, { 2.0 * sampleBpm, 2 }, { 0.5 * sampleBpm, -2 } };
    TempoFit best { 0.0, 1e9, 1 };
    for (const auto& [tempo, ratio] : candidates)
    {
        const double off = std::abs (nowBpm / tempo - 1.0) * 100.0;
        // On a tie the earlier candidate stays: own tempo, then double, then half.
        if (best.percentOff - 1e-9 > off)
            best = { tempo, off, ratio };
    }
    return best;
}

std::string keyMatchText (const MatchFacts& f, const SamplesNow& now, bool shortForm)
{
    if (!f.tonal)
        return "any key";
    if (!f.hasKey)
        return f.heardKey ? "key heard - not tuned" : "key not read";
    if (f.move == 0)
        return sameKeyAsNow (f, now) ? "same key" : "same notes";
    const int n = std::abs (f.move);
    const std::string way = f.move > 0 ? "up" : "down";
    if (n <= 2)
        return "tuned " + way + " " + std::to_string (n);
    if (shortForm)
        return std::string ("tuned ") + (f.move > 0 ? "+" : "-") + std::to_string (n);
    return "tuned " + way + " " + std::to_string (n) + " - may sound processed";
}

std::string tempoMatchText (const MatchFacts& f, const SamplesNow& now)
{
    if (!f.notOneShot)
        return "any tempo";
    if (f.bpm <= 0.0)
        return "BPM not read";
    // The difference is taken from the chosen multiple: 69 against 140 now counts as 138, so the
    // text is "half time +2 BPM".
    const auto fit = nearestTempo (f.bpm, now.bpm);
    const int delta = roundHalfAway (now.bpm - fit.tempo);
    std::string deltaText;
    if (delta != 0)
        deltaText = (delta > 0 ? "+" : "") + std::to_string (delta) + " BPM";
    const auto with = [&deltaText] (const char* word)
    { return deltaText.empty () ? std::string (word) : std::string (word) + " " + deltaText; };
    if (fit.ratio == 2)
        return with ("half time");
    if (fit.ratio == -2)
        return with ("double time");
    return deltaText.empty () ? "same tempo" : deltaText;
}

SampleMatch matchSample (const MatchFacts& f, const SamplesNow& now)
{
    SampleMatch m;
    m.move = f.move;
    if (f.tonal && f.hasKey)
        m.keyScore = keyScoreOf (f, now);
    if (f.notOneShot && f.bpm > 0.0)
        m.tempoScore = tempoScoreOf (nearestTempo (f.bpm, now.bpm).percentOff);

    if (!f.tonal && !f.notOneShot)
    {
        m.text = m.shortText = "a hit fits anything";
        return m;
    }
    const bool keyMissing = f.tonal && m.keyScore < 0;
    const bool tempoMissing = f.notOneShot && m.tempoScore < 0;
    if (f.tonal && f.notOneShot)
    {
        if (keyMissing && tempoMissing)
            m.score = -1;
        else if (!keyMissing && !tempoMissing)
        {
            // The geometric mean lets a weak side pull harder than an average would: 20 and 100
            // give 45, not 60.
            m.score = roundHalfAway (std::sqrt ((double)m.keyScore * (double)m.tempoScore));
            m.both = true;
        }
        else
        {
            // One side stands alone: it cannot score as high as a full match.
            m.score = std::min (keyMissing ? m.tempoScore : m.keyScore, 69);
            m.partial = true;
        }
    }
    else
    {
        // The side that does not apply is left out, so the other counts in full, without the cap
        // of 69; a negative score here means it could not be read.
        const int side = f.tonal ? m.keyScore : m.tempoScore;
        m.score = side;
        m.partial = side < 0;
    }
    const auto tempo = tempoMatchText (f, now);
    m.text = keyMatchText (f, now, false) + std::string (kDot) + tempo;
    m.shortText = keyMatchText (f, now, true) + std::string (kDot) + tempo;
    return m;
}

std::string camelotMove (const MatchFacts& f, const SamplesNow& now)
{
    if (!f.hasKey)
        return {};
    return (camelotName (f.rootPc, f.minor) + juce::String::fromUTF8 (" \xe2\x86\x92 ")
        + camelotName (now.rootPc, now.minor))
        .toStdString ();
}

// Accidentals add up and other characters after the letter are skipped: "Bbm" gives 11 - 1 = 10,
// and "Cb" gives -1, wrapped to 11.
int keyPitchClass (std::string_view keyText)
{
    if (keyText.empty () || keyText[0] < 'A' || keyText[0] > 'G')
        return -1;
    static constexpr int letters[] = { 9, 11, 0, 2, 4, 5, 7 };
    int pc = letters[keyText[0] - 'A'];
    for (size_t i = 1; i < keyText.size (); ++i)
        pc += keyText[i] == '#' ? 1 : keyText[i] == 'b' ? -1 : 0;
    return ((pc % 12) + 12) % 12;
}

bool sameNow (const SamplesNow& a, const SamplesNow& b)
{
    // Tempos count as equal when they round to the same tenth: 120.01 and 120.04 match, 120.04 and
    // 120.06 do not.
    return std::lround (a.bpm * 10.0) == std::lround (b.bpm * 10.0) && a.rootPc == b.rootPc
        && a.minor == b.minor && a.mode == b.mode && a.keyFromTrack == b.keyFromTrack
        && a.trackStrip == b.trackStrip && a.keyPending == b.keyPending;
}
} // namespace kobu::ui
