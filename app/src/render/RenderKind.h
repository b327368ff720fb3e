#pragma once

namespace kobu::ui
{
/** What a render asks for of a player. Its own header, so that the panels
    that ask for renders do not pull in the render page. */
enum class RenderKind : int
{
    Bounce = 0, ///< the player's sound as a WAV file
    Copy = 1, ///< the file loaded on the player, byte for byte
    Midi = 2, ///< the player's roll as a MIDI file
};
} // namespace kobu::ui
