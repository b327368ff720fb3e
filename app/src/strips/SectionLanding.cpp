#include "strips/SectionLanding.h"

#include "players/StripLoading.h"
#include "producer/AiProducer.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui::building
{
int partBars (double beats) noexcept
{
    if (! std::isfinite (beats))
        return 1;
    // std::round takes halves away from zero: 30 beats are 7.5 bars, so 8.
    return (int) std::clamp (std::round (beats / 4.0), 1.0, 8.0);
}

bool isChordal (const std::vector<Note>& notes)
{
    std::vector<double> starts;
    starts.reserve (notes.size());
    for (const auto& note : notes)
        starts.push_back (note.start);
    std::sort (starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] - starts[i - 1] < 1.0 / 64.0)
            return true;
    return false;
}

std::optional<bool> turntableAfterPick (int mode, int instrument) noexcept
{
    if (mode != ModeLoop)
        return true;
    if (instrument < 0)
        return std::nullopt;
    return ! loading::loopKeepsTime (instrument);
}

std::vector<std::size_t> fxCrateOrder (std::size_t chosen, const std::vector<bool>& measured)
{
    std::vector<std::size_t> order;
    order.reserve (measured.size());
    if (measured.empty())
        return order;
    if (chosen >= measured.size())
        chosen = 0;
    order.push_back (chosen);
    for (const bool wantMeasured : { true, false })
        for (std::size_t i = 0; i < measured.size(); ++i)
            if (i != chosen && measured[i] == wantMeasured)
                order.push_back (i);
    return order;
}

int firstOnDisk (const std::vector<wholeplayer::CrateEntry>& crate)
{
    for (size_t i = 0; i < crate.size(); ++i)
        if (! crate[i].path.empty() && juce::File (juce::String::fromUTF8 (crate[i].path.c_str())).existsAsFile())
            return (int) i;
    return -1;
}

juce::String folderNote (const std::string& folder, int inFolder, int crateSize)
{
    return juce::String::fromUTF8 (" \xc2\xb7 folder ") + juce::String::fromUTF8 (folder.c_str()) + " "
           + juce::String (inFolder) + "/" + juce::String (crateSize);
}

juce::String nameBuildText (int filled, int sequenced, int parked, std::optional<int> tempo, int midiRows)
{
    auto text = juce::String (filled) + " of 8";
    if (sequenced > 0)
        text << ", " << sequenced << " sequenced";
    if (parked > 0)
        text << ", " << parked << " parked on loop strips";
    if (tempo)
        text << " at " << *tempo;
    text << juce::String::fromUTF8 (" \xe2\x80\x94 no model, name parser only");
    if (midiRows > 0)
        text << ", " << midiRows << " MIDI-only strips need a key";
    return text;
}

bool playsFromLanding (int mode, bool hasSound, bool hasNotes, bool loopsStart, int clipState) noexcept
{
    const bool sequenced = mode == ModeOneShot || mode == ModeSynth || mode == ModeKit;
    const bool plays = sequenced ? hasNotes : mode == ModeLoop && loopsStart;
    return plays && hasSound && clipState == 0;
}

LoudestMoment loudestMoment (const std::vector<Note>& part)
{
    LoudestMoment loudest;
    float most = 0.0f;
    for (const auto& at : part)
    {
        LoudestMoment moment;
        float sum = 0.0f;
        for (const auto& note : part)
            if (note.start <= at.start && at.start < note.start + note.length)
            {
                moment.notes.push_back ({ note.pitch, note.velocity, 0 });
                moment.beats = std::max (moment.beats, note.length);
                sum += note.velocity;
            }
        if (sum > most)
        {
            most = sum;
            loudest = std::move (moment);
        }
    }
    return loudest;
}

juce::String sectionLine (int writer, int wave, const juce::String& failure, const std::vector<SectionSlot>& slots)
{
    auto line = "build: " + juce::String (AiProducer::writerName (writer)) + " (wave " + juce::String (wave) + ")";
    if (failure.isNotEmpty())
        line << juce::String::fromUTF8 (" FAILED \xe2\x80\x94 ") << failure;
    else
        line << " landed";
    for (const auto& slot : slots)
    {
        line << juce::String::fromUTF8 (" \xc2\xb7 strip ") << (slot.slot + 1) << ": " << slot.notes << " notes";
        const char* state = slot.notes > 0 ? "playing" : slot.arpToCome ? "its ARP to come" : "silent";
        switch (slot.mode)
        {
            case ModeOneShot: line << " (1-shot, " << state << ")"; break;
            case ModeSynth: line << " (synth, " << state << ")"; break;
            case ModeKit: line << " (kit, " << state << ")"; break;
            default: line << " (loop strip, parked)"; break;
        }
        line << slot.folderNote;
    }
    return line;
}
} // namespace kobu::ui::building
