/*
 * Works out how many semitones to transpose material in one key so that it fits a project's scale,
 * and describes the result in words. moveToKey goes straight to the project's tonic when both
 * modes are minor or both major, and otherwise tries each shift from -6 to 5 and counts shared
 * notes. The helpers work on pitch classes 0 to 11; degreeName names the notes that differ by
 * their place in the project's scale, and noteNameList puts them in the text.
 */
#include "kobu/harmony/KeyMove.h"

#include "kobu/calculator/Calculator.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cstdlib>

namespace kobu::calculator
{
PitchClasses scalePitchClasses (int tonic, int mode)
{
    PitchClasses out {};
    for (size_t i = 0; i < 7; ++i)
        out[i] = harmony::wrapPitchClass ((int64_t) tonic + harmony::modeSteps (mode)[i]);
    return out;
}

bool isScaleTone (const PitchClasses& scale, int pitch)
{
    return std::find (scale.begin(), scale.end(), harmony::wrapPitchClass (pitch)) != scale.end();
}

int sharedNoteCount (const PitchClasses& own, const PitchClasses& project, int semitones)
{
    return (int) std::count_if (own.begin(), own.end(),
                                [&] (int32_t p) { return isScaleTone (project, (int64_t) p + semitones); });
}

// The result lies in -6 to 5, so a tritone goes down: 6 gives -6, and -7 wraps to 5.
int nearestMove (int semitones)
{
    const int w = harmony::wrapPitchClass (semitones);
    return w < 6 ? w : w - 12;
}

// Names a pitch by its degree in the scale, or as a sharpened or flattened neighbour. In C minor,
// 4 lies above step 3, the third degree, and gives #3; in C major, 3 lies below step 4 and gives
// b3.
std::string degreeName (int pitch, const harmony::Scale& scale)
{
    const auto& steps = harmony::modeSteps (std::clamp (scale.mode, 0, harmony::kModeCount - 1));
    const auto position = [&] (int32_t x) {
        const auto it = std::find (steps.begin(), steps.end(), x);
        return it == steps.end() ? -1 : (int) (it - steps.begin());
    };
    const int32_t b = harmony::wrapPitchClass ((int64_t) pitch - scale.tonic);
    if (const int at = position (b); at >= 0)
        return std::to_string (at + 1);
    const int below = position (harmony::wrapPitchClass (b - 1));
    const int above = position (harmony::wrapPitchClass (b + 1));
    const bool minorThird = harmony::modeIsMinor (scale.mode);
    // With no scale tone above, or only the tonic (index 0), a flat name would come out as b0 or
    // b1, so those cases go sharp.
    const bool sharp = (minorThird && (b == 4 || b == 6 || b == 9 || b == 11)) || (! minorThird && b == 6)
                       || above <= 0;
    if (sharp)
    {
        if (below >= 0)
            return "#" + std::to_string (below + 1);
        if (above <= 0)
            return "?";
    }
    return "b" + std::to_string (above + 1);
}

std::string noteNameList (const std::vector<harmony::NoteName>& names)
{
    std::vector<std::string> texts;
    for (const auto& n : names)
        texts.push_back (std::string (harmony::pitchClassName (n.pitchClass)) + " (" + n.degree + ")");
    return joinTexts (texts, ", ");
}

std::string joinTexts (const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (i > 0)
            out += separator;
        out += texts[i];
    }
    return out;
}

// Six modes shrink to two here: dorian becomes minor and mixolydian major.
harmony::Key keyOfScale (const harmony::Scale& scale)
{
    return harmony::Key { scale.tonic, harmony::modeIsMinor (scale.mode) ? 1 : 0, 1.0f, 1 };
}
} // namespace kobu::calculator

namespace kobu::harmony
{
KeyMove moveToKey (const std::optional<KeyReading>& reading, const Scale& project)
{
    using namespace kobu::calculator;
    KeyMove move;
    if (! reading || reading->mode < 0 || reading->mode >= kModeCount)
    {
        move.text = "no key \xe2\x80\x94 not moved";
        return move;
    }
    const auto own = scalePitchClasses (reading->tonic, reading->mode);
    const PitchClasses& proj = project.pcs;
    const bool ownMinor = modeIsMinor (reading->mode);
    if (ownMinor == modeIsMinor (project.mode))
        move.semitones = nearestMove (project.tonic - reading->tonic);
    else
    {
        // Across families the tonic aims at the project's relative key; the
        // move that shares the most notes wins, the target and then the
        // smaller move breaking ties.
        const int target = nearestMove (project.tonic - reading->tonic - (ownMinor ? 3 : 9));
        // For A minor into G major the target is 7 - 9 - 3 = -5, and that shift shares all seven
        // notes. Starting at 0 means staying put holds unless another shift beats it; between
        // equal distances such as -2 and 2 the downward one, met first, stays.
        int best = 0;
        for (int i = -6; i <= 5; ++i)
        {
            const int shared = sharedNoteCount (own, proj, i), bestShared = sharedNoteCount (own, proj, best);
            if (shared > bestShared)
                best = i;
            else if (shared == bestShared)
            {
                if ((i == target) != (best == target))
                    best = i == target ? i : best;
                else if (std::abs (i) < std::abs (best))
                    best = i;
            }
        }
        move.semitones = best;
    }

    PitchClasses moved {};
    for (size_t k = 0; k < 7; ++k)
        moved[k] = wrapPitchClass ((int64_t) own[k] + move.semitones);
    // Both lists use the project's degrees; when both scales hold seven different notes, the lists
    // come out equally long.
    for (const int32_t pc : moved)
        if (! isScaleTone (proj, pc))
            move.colour.push_back ({ pc, degreeName (pc, project) });
    for (const int32_t pc : proj)
        if (! isScaleTone (moved, pc))
            move.missing.push_back ({ pc, degreeName (pc, project) });
    move.sharedNotes = sharedNoteCount (own, proj, move.semitones);
    // project.tonic is compared as it stands, so it must already lie in 0 to 11, as makeScale
    // leaves it.
    move.homeOnProject = wrapPitchClass ((int64_t) reading->tonic + move.semitones) == project.tonic;

    std::string text = std::string (pitchClassName (reading->tonic)) + " " + std::string (modeDisplayName (reading->mode))
                       + ": ";
    if (move.semitones > 0)
        text += "up " + std::to_string (move.semitones);
    else if (move.semitones < 0)
        text += "down " + std::to_string (-move.semitones);
    else
        text += move.homeOnProject ? "home already on the project's" : "not moved";
    if (move.colour.empty())
        text += move.homeOnProject ? " \xe2\x80\x94 the same seven notes" : " \xe2\x80\x94 the same seven notes, its home elsewhere";
    else
        text += " \xe2\x80\x94 its colour: " + noteNameList (move.colour) + " where the project plays " + noteNameList (move.missing);
    move.text = std::move (text);
    return move;
}
} // namespace kobu::harmony
