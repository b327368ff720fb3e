/*
 * Builds seven-note scales from a tonic and a mode word, and names keys with sharps or flats.
 * keyName lets keyUsesFlats pick the spelling and hands it to spellPitchClass. makeScale takes its
 * tonic name straight from pitchClassName, so a scale on 10 reads A# where the major key reads Bb.
 */
#include "kobu/harmony/Key.h"

#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

namespace kobu::harmony
{
int Scale::chordScaleMode() const noexcept
{
    // Maps the mode number to its row of kChordScaleModes, so harmonic (5) gives row 7.
    constexpr int rows[kModeCount] = { 0, 5, 1, 2, 4, 7 };
    return mode >= 0 && mode < kModeCount ? rows[mode] : -1;
}

std::optional<Scale> makeScale (int32_t tonic, std::string_view modeWordText)
{
    const int mode = modeIndex (modeWordText);
    if (mode < 0)
        return std::nullopt;
    Scale s;
    s.tonic = wrapPitchClass (tonic);
    s.mode = mode;
    for (size_t i = 0; i < 7; ++i)
        s.pcs[i] = wrapPitchClass ((int64_t) s.tonic + modeSteps (mode)[i]);
    s.name = std::string (pitchClassName (s.tonic)) + " " + std::string (modeDisplayName (mode));
    return s;
}

std::string_view spellPitchClass (int32_t pc, bool flats) noexcept
{
    constexpr std::string_view flatNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return flats ? flatNames[wrapPitchClass (pc)] : pitchClassName (pc);
}

bool keyUsesFlats (const Key& key) noexcept
{
    if (key.tonic < 0)
        return false;
    const int32_t t = wrapPitchClass (key.tonic);
    // Bit t set: F, Bb, Eb, Ab, Db, Gb major; C, D, Eb, F, G, Bb minor.
    constexpr uint32_t flatMajors = 1386, flatMinors = 1197;
    return (((key.isMinor() ? flatMinors : flatMajors) >> t) & 1u) != 0;
}

std::string keyName (const Key& key)
{
    // Without this, a tonic of -1 would wrap to 11 and read as B.
    if (key.tonic < 0)
        return {};
    return std::string (spellPitchClass (key.tonic, keyUsesFlats (key))) + (key.isMinor() ? " minor" : " major");
}
} // namespace kobu::harmony
