/*
 * Decides which waiting ARP slots may be written now and words the report of a written one.
 * arpsDue asks melodyWriter whom to wait for and checks that writer, then each slot's own, against
 * a bit mask of writers still at work. The functions keep no state, so a caller asks again when
 * the mask changes.
 */
#include "strips/EngineArp.h"

#include <algorithm>
#include <cctype>

namespace kobu::ui::building
{
namespace
{
constexpr uint8_t kMainMelodyRole = 3;

// Writer 3 is pending when bit 8 is set. A writer of -1 or above 4 is never pending, so nothing
// waits for it.
bool pending (int writer, uint8_t writersPending) noexcept
{
    return writer >= 0 && writer < 5 && (writersPending & (1u << writer)) != 0;
}
} // namespace

int melodyWriter (const AiProducer::Sheet& plan)
{
    // The found slot's writer is returned as it stands and may itself be -1.
    for (size_t s = 0; s < (size_t) AiProducer::kStrips; ++s)
        if (plan.roles[s] == kMainMelodyRole && plan.slots[s].instrument >= 0)
            return plan.writers[s];
    return -1;
}

std::vector<int> arpsDue (const AiProducer::Sheet& plan, const std::array<bool, AiProducer::kStrips>& waiting,
                          uint8_t writersPending, bool force)
{
    std::vector<int> due;
    if (! force && pending (melodyWriter (plan), writersPending))
        return due;
    for (int s = 0; s < AiProducer::kStrips; ++s)
        if (waiting[(size_t) s] && ! pending (plan.writers[(size_t) s], writersPending))
            due.push_back (s);
    return due;
}

bool guitarStyle (const std::optional<std::string>& style)
{
    if (! style)
        return false;
    std::string lower (*style);
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform (lower.begin(), lower.end(), lower.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return lower.find ("guitar") != std::string::npos;
}

juce::String arpLine (const ArpReport& report)
{
    auto line = "build: strip " + juce::String (report.slot + 1) + " ARP written by the engine: "
                + (report.brokenChord ? "broken chord" : "synth arp") + ", " + juce::String (report.notes)
                + " notes over " + juce::String (report.bars) + (report.bars == 1 ? " bar" : " bars");
    if (report.hand)
        line << ", hand at " << (int) *report.hand;
    if (! report.melody)
        line << ", no main melody to sit an octave from";
    line << (report.poly ? ", POLY" : ", MONO");
    return line;
}
} // namespace kobu::ui::building
