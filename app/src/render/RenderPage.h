#pragma once

#include "kobu/KitSet.h"
#include "kobu/SampleData.h"
#include "kobu/StemSet.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kobu::ui
{
/** What a render asks for of a player. */
enum class RenderKind : int
{
    Bounce = 0, ///< the player's sound as a WAV file
    Copy = 1, ///< the file loaded on the player, byte for byte
    Midi = 2, ///< the player's roll as a MIDI file
};

/** The RENDER tab: plans a batch of renders, one job per player, and runs
    it on its worker thread. */
class RenderPage
{
public:
    /** One planned job, filled by the page and moved into the worker. */
    struct Job
    {
        int player = 0; ///< 0..23
        int kind = (int)RenderKind::Bounce; ///< a RenderKind
        std::shared_ptr<const SampleData> sample; ///< may be null
        std::shared_ptr<const KitSet> kit; ///< null unless the player is a KIT
        juce::File source; ///< the file loaded on the player; may be empty
        juce::String name; ///< the player's name as the page shows it
        /** Set only for a bounce of a player with a stem selection. */
        std::shared_ptr<const stems::StemSet> stems;

        // A TRACK player with a span.
        bool useSpan = false;
        double bpm = 0.0; ///< the track's own tempo
        double offsetSeconds = 0.0; ///< where bar 0 lies in the file
        int startBar = 0;
        double startSeconds = 0.0; ///< the start without a tempo
        double seconds = 0.0; ///< seconds of the song to render; 0: to its end
    };

    class Worker;
};
} // namespace kobu::ui
