// Whether a long sample plays as a whole track rather than as a loop or a
// one-shot. Kept apart because the kit-pad rules use it too.
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"

namespace kobu::library
{
bool longAndNotSurelyLoop (double seconds, const TagValue<int>& kind)
{
    if (! (seconds > 60.0))
        return false;
    return ! (kind.is (0) && kind.isHeld());
}

bool SampleTags::playsAsTrack() const
{
    if (playAs.value && *playAs.value != 0)
        return *playAs.value == 1;
    // A short sample never plays as a track, whatever its kind: the kind is
    // not read from the path again for it (the table asks this of every row).
    if (! seconds.value || ! longAndNotSurelyLoop (*seconds.value, {}))
        return false;
    // Only a kind the user gave, or one the name gives today, is trusted: a
    // kind from a model or from the audio might call a recording a loop.
    return longAndNotSurelyLoop (*seconds.value, kind.isUser() ? kind : tagsFromPath (path).kind);
}
} // namespace kobu::library
