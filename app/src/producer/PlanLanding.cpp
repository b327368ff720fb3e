#include "producer/AiProducer.h"

// Completing a landed plan on the message thread, before it is reported. So
// far the plan keeps what the reply gave: the query its candidates came from
// is recorded, no pick is resolved to a file, the band swing is the plan's
// own and no master block is written.

namespace kobu::ui
{
void AiProducer::settleProgression ()
{
    sheet.progressionQuery = progressionQuery;
    noteOdds = {};
}

void AiProducer::resolvePicks ()
{
    sheet.pickPaths = {};
    for (auto& option : sheet.options)
        option.pickPath.clear ();
}

void AiProducer::grooveFromTopLoop () { }

void AiProducer::writeMasterBlock () { masterText = {}; }
} // namespace kobu::ui
