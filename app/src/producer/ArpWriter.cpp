#include "producer/AiProducer.h"

#include "kobu/harmony/GenreWords.h"
#include "kobu/library/KeyRelations.h"

// The ARP strip is never written by a model: once the main melody is known
// the track builder asks for its settings and lets the arpeggiator write it.

namespace kobu::ui
{
harmony::ArpSettings AiProducer::arpSettingsFor (const Sheet& plan, int slot, bool guitar, uint32_t buildSeed)
{
    const int genre = plan.request.genre ? library::genreIndex (*plan.request.genre) : -1;
    int kind = -1;
    if (slot >= 0 && slot < kStrips)
    {
        if (plan.engines[(size_t) slot] == SynthEngine)
            kind = -3;
        else if (guitar)
            kind = -2;
        else
            kind = plan.slots[(size_t) slot].instrument;
    }
    auto settings = harmony::arpSettingsForGenre (genre, kind);
    settings.seed = (uint64_t) buildSeed * 256u + (uint64_t) ((unsigned) slot & 255u);
    return settings;
}

harmony::DegreePart AiProducer::writeArp (const harmony::ArpSettings& settings, const Sheet& plan,
    const std::vector<Note>* mainMelody, std::optional<int32_t>* hand)
{
    std::optional<int32_t> centre;
    if (mainMelody != nullptr && ! mainMelody->empty())
    {
        int root = plan.request.root ? library::parsePitchClass (*plan.request.root) : 0;
        if (root < 0 || root > 11)
            root = 0;
        // The root folded to the nearer side of the tonic, as the arpeggiator
        // counts its seat.
        if (root >= 7)
            root -= 12;
        centre = harmony::medianPitch (*mainMelody) - root;
    }
    if (hand != nullptr)
        *hand = centre;
    return harmony::arp (settings, centre);
}
} // namespace kobu::ui
