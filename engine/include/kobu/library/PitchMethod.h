#pragma once

#include <string_view>

namespace kobu::harmony
{
/** How the pitch of a listened sample was followed; stored in its sample map
    as the "ear". Lives with the map file because the library reads and writes
    the names; the listening code only chooses one. */
enum class PitchMethod : int
{
    None = 0,      ///< "none": not followed
    NoteModel = 1, ///< "bp": the note model's notes
    Crepe = 2,     ///< "crepe": the CREPE pitch track
    Pyin = 3       ///< "pyin27": the pYIN pitch track from 27.5 Hz
};

/** "none", "bp", "crepe" or "pyin27"; any value outside the four is "none". */
std::string_view pitchMethodName (PitchMethod method);

/** The method a name stands for: exactly "bp", "crepe" or "pyin27"; any other
    text (other letter case included) gives None. */
PitchMethod pitchMethodFromName (std::string_view name);
} // namespace kobu::harmony
