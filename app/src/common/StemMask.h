#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The stem mask arithmetic shared by the picker's cells and its menu. Stems
    are k = 1..4 (DRUMS, BASS, VOCALS, MUSIC) with bits 1, 2, 4, 8; mask 0 is
    the whole sample and a mask of all four is never produced (it becomes 0).
    flag is "memory full or failed": while it is set a press adds a stem
    instead of toggling it, so pressing again asks for the stems once more. */
namespace stemmask
{
inline constexpr int kAll = 15;
constexpr int bit (int k) noexcept { return k >= 1 && k <= 4 ? 1 << (k - 1) : 0; }

/** The mask after choosing stem k (0 chooses ALL and gives 0). */
int choose (int mask, int k, bool flag) noexcept;

/** The stems that sound: all of them for mask 0 or while a flag is set. */
int audible (int mask, bool flag) noexcept;

/** The mask after muting stem k; unchanged when it is the only stem playing. */
int mute (int mask, int k, bool flag) noexcept;

/** A mute that changes something and leaves a stem playing. */
bool mutePossible (int mask, int k, bool flag) noexcept;

/** "ALL", one long name, "DRM+VOX" for two, "3 STEMS" for three or four. */
juce::String label (int mask);

/** "DRUMS", "BASS", "VOCALS", "MUSIC" for k = 1..4, "ALL" for 0. */
juce::String longName (int k);
} // namespace stemmask
} // namespace kobu::ui
