#include "producer/AiProducer.h"

namespace kobu::ui
{
// The rules that fit a read plan to the CREATE rows, the band and the
// library. So far they leave the plan as the reply made it.
void AiProducer::applyStripRules (Sheet&, const CreateSettings*, const std::array<int, kStrips>&,
    const std::array<int, kPads>*, const std::array<std::vector<std::string>, kInstruments>*, int&)
{
}

void AiProducer::runBandCheck (
    Sheet&, const CreateSettings*, const band::StockTable*, const std::array<int, kPads>*, int&)
{
}

void AiProducer::checkAnchor (Sheet&, const std::array<HeardLoopCount, kInstruments>*, int&) { }
} // namespace kobu::ui
