// Whether a long sample plays as a whole track rather than as a loop or a
// one-shot. Kept apart because the kit-pad rules use it too.
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"

namespace kobu::library
{
bool SampleTags::playsAsTrack() const
{
    if (playAs.value && *playAs.value != 0)
        return *playAs.value == 1;
    if (! seconds.value || ! (*seconds.value > 60.0f))
        return false;
    // Only a kind the user gave, or one the name gives today, is trusted: a
    // kind from a model or from the audio might call a recording a loop.
    const auto judged = kind.isUser() ? kind : tagsFromPath (path).kind;
    return ! (judged.value && *judged.value == 0 && judged.isHeld());
}
} // namespace kobu::library
