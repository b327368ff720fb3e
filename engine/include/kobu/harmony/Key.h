#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::harmony
{
/** A key as chosen, stated or heard. */
struct Key
{
    int32_t tonic = -1;      ///< pitch class 0..11, -1 for no key
    int32_t minor = 1;       ///< 0 major; any other value minor
    float confidence = 0.0f; ///< 0..1
    int32_t source = 0;      ///< 0 none, 1 library tags, 2 folder tag, 3 heard

    constexpr bool isMinor() const noexcept { return minor != 0; }
};

/** The nine seven-note rows used to choose a scale for a chord: Ionian,
    Dorian, Phrygian, Lydian, Mixolydian, Aeolian, Locrian, harmonic minor,
    Phrygian dominant. */
inline constexpr std::array<std::array<int32_t, 7>, 9> kChordScaleModes = { {
    { 0, 2, 4, 5, 7, 9, 11 },
    { 0, 2, 3, 5, 7, 9, 10 },
    { 0, 1, 3, 5, 7, 8, 10 },
    { 0, 2, 4, 6, 7, 9, 11 },
    { 0, 2, 4, 5, 7, 9, 10 },
    { 0, 2, 3, 5, 7, 8, 10 },
    { 0, 1, 3, 5, 6, 8, 10 },
    { 0, 2, 3, 5, 7, 8, 11 },
    { 0, 1, 4, 5, 7, 8, 10 },
} };

/** The row of kChordScaleModes that is a key's scale: Ionian for a major key,
    Aeolian for a minor one. */
constexpr int keyScaleRow (const Key& key) noexcept { return key.isMinor() ? 5 : 0; }

/** Where a key's tonic sits as a strip pitch (semitones from C): t for 0..6,
    t - 12 for 7..11 (G at -5), 0 for anything else (no key). */
constexpr int32_t tonicOffset (int32_t tonic) noexcept
{
    if (tonic >= 0 && tonic <= 6)
        return tonic;
    if (tonic >= 7 && tonic <= 11)
        return tonic - 12;
    return 0;
}

/** A tonic with one of the six modes. */
struct Scale
{
    int32_t tonic = 0;              ///< 0..11
    int32_t mode = 0;               ///< 0..5
    std::array<int32_t, 7> pcs {};  ///< degrees 1..7: wrapped(tonic + step)
    std::string name;               ///< "A minor", "F# harmonic minor"

    /** The chord-scale row of the mode (0→0, 1→5, 2→1, 3→2, 4→4, 5→7); -1
        for a mode outside 0..5. */
    int chordScaleMode() const noexcept;
};

/** The Scale of a mode word read exactly ("major" … "harmonic"); nothing for
    any other word. The tonic is wrapped. */
std::optional<Scale> makeScale (int32_t tonic, std::string_view modeWord);

/** A name from the sharp table ("C#") or, with flats, the flat one ("Db"). */
std::string_view spellPitchClass (int32_t pc, bool flats) noexcept;

/** True for the flat keys: F, Bb, Eb, Ab, Db, Gb major and C, D, Eb, F, G, Bb
    minor; false without a tonic. */
bool keyUsesFlats (const Key& key) noexcept;

/** "D minor", "Eb major"; the empty text without a tonic. */
std::string keyName (const Key& key);
} // namespace kobu::harmony
