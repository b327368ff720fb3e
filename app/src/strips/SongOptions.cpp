#include "strips/SongOptions.h"
#include "strips/MasterProgression.h"

#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/library/KeyRelations.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
const char* optionKindName (int kind) noexcept
{
    switch (kind)
    {
        case 1: return "CHORD LOOP";
        case 2: return "MELODIC LOOP";
        case 3: return "SYNTH BASS";
        case 4: return "MELODY";
        case 5: return "MIDI CHORD PART";
        default: return "AS CREATED";
    }
}

std::vector<SessionData::OptionCell> optionCellParts (const std::vector<SessionData::OptionCell>& base, int leader,
                                                      const SessionData::Player& leaderPlayer, int oldMaster,
                                                      bool oldMasterWasLoop, bool written)
{
    auto cells = base;
    for (auto& cell : cells)
    {
        auto& p = cell.p;
        if (cell.player == leader)
        {
            if (written)
            {
                p.notes = leaderPlayer.notes;
                p.roles = leaderPlayer.roles;
                p.strum = leaderPlayer.strum;
                p.writtenOver = leaderPlayer.writtenOver;
                p.grooveLocked = leaderPlayer.grooveLocked;
                p.seqLengthBarsX100 = leaderPlayer.seqLengthBarsX100;
            }
            else
            {
                p.samplePath = leaderPlayer.samplePath;
                p.mode = leaderPlayer.mode;
                p.sampleBpm = leaderPlayer.sampleBpm;
                p.bpmManual = leaderPlayer.bpmManual;
                p.pitchSemitones = leaderPlayer.pitchSemitones;
                p.pitchMode = leaderPlayer.pitchMode;
                p.markerL = leaderPlayer.markerL;
                p.markerS = leaderPlayer.markerS;
                p.markerE = leaderPlayer.markerE;
                p.loopFollowsRoll = leaderPlayer.loopFollowsRoll;
                p.loopLengthBarsX100 = leaderPlayer.loopLengthBarsX100;
                p.loopSeat = leaderPlayer.loopSeat;
                p.loopSeatApplied = leaderPlayer.loopSeatApplied;
                p.notes.clear();
                p.roles = {};
                p.writtenOver = {};
            }
        }
        else if (cell.player == oldMaster && oldMaster != leader && oldMasterWasLoop)
            p.samplePath.clear();
    }
    return cells;
}
} // namespace kobu::ui

namespace kobu::ui::options
{
int nextToBuild (const std::vector<SessionData::OptionSlot>& slots, int current, int building)
{
    const int count = (int) slots.size();
    if (building >= 0 || count < 2)
        return -1;
    for (int j = 1; j < count; ++j)
    {
        if (slots[(size_t) j].state != SessionData::OptionSlot::Empty)
            continue;
        // The nearest live option before j: dropped ones are passed over.
        int k = j - 1;
        while (k > 1 && slots[(size_t) k].state == SessionData::OptionSlot::Failed)
            --k;
        if (j <= 3 || current >= k)
            return j;
    }
    return -1;
}

harmony::Key statedKey (const library::SampleTags& row)
{
    harmony::Key key;
    const int tonic = row.root.value ? library::parsePitchClass (*row.root.value) : -1;
    if (tonic < 0)
    {
        key.tonic = -1;
        key.minor = 1;
        key.confidence = 0.0f;
        key.source = 0;
        return key;
    }
    key.tonic = tonic;
    key.minor = row.scale.value && *row.scale.value == "major" ? 0 : 1;
    key.confidence = 1.0f;
    key.source = 1;
    return key;
}

double loopBeats (const harmony::Hearing& hearing, double rowBpm)
{
    const double beats = hearing.beats ? hearing.length : rowBpm * hearing.length / 60.0;
    const double bars = std::isfinite (beats) ? std::round (beats / 4.0) : 0.0;
    return std::max (4.0, bars * 4.0);
}

std::optional<HeardLoop> heardLoop (const std::string& path, const library::SampleTags& row,
                                    const harmony::SampleMap* map, harmony::Hearing hearing,
                                    const harmony::Scale& scale, int keyOffset)
{
    if (! row.bpm.value)
        return std::nullopt;
    HeardLoop loop;
    loop.path = path;
    loop.name = sampleNameOfPath (path);
    const double bpm = (double) *row.bpm.value;
    const int move = library::rowKeyMove (row, map, scale);
    loop.span = { 0.0, 1.0, bpm, loopBeats (hearing, bpm), move - keyOffset };
    loop.stated = statedKey (row);
    loop.pitch = (float) move;
    loop.hearing = std::move (hearing);
    return loop;
}

int32_t barsX100 (double beats)
{
    const double bars = std::isfinite (beats) ? std::round (beats / 4.0) : 1.0;
    return (int32_t) std::clamp (bars, 1.0, 8.0) * 100;
}

void writeLoopLeader (SessionData::Player& p, const std::string& path, double rowBpm, int keyMove, double lengthBeats)
{
    p.samplePath = path;
    p.mode = 0; // LOOP
    p.sampleBpm = (float) rowBpm;
    p.bpmManual = false;
    p.pitchSemitones = (float) keyMove;
    p.pitchMode = false;
    p.markerL = 0.0f;
    p.markerS = 0.0f;
    p.markerE = 1.0f;
    p.loopFollowsRoll = false;
    p.loopSeat = 0;
    p.loopSeatApplied = 0;
    p.notes.clear();
    p.roles = {};
    p.writtenOver = {};
    p.loopLengthBarsX100 = barsX100 (lengthBeats);
}

void resetMaster (SessionData::Master& master) { master = {}; }

SessionData::Mcp loopOptionBlock (bool chordLoop, const HeardLoop& chosen, const harmony::Key& key,
                                  const std::vector<HeardLoop>& others, int genre, int leader)
{
    SessionData::Mcp block;
    const auto row = [leader] (const std::string& path, float pitch) {
        std::vector<SessionData::LoopPick> picks ((size_t) std::max (0, leader) + 1);
        picks[(size_t) std::max (0, leader)] = { path, pitch };
        return picks;
    };
    if (chordLoop)
    {
        auto own = harmony::heardProgression (chosen.hearing, chosen.span, key);
        const float fit = harmony::hasNoChords (own) ? 0.0f : harmony::chromaFit (chosen.hearing, chosen.span, own);
        if (! harmony::hasNoChords (own) && fit >= kFitting)
        {
            block.source = 1;
            SessionData::McpOption first;
            first.id = chosen.path;
            first.name = chosen.name;
            first.track = std::move (own);
            first.fit = fit;
            first.why = "its own chords";
            block.options.push_back (std::move (first));
            block.loopPick.push_back (row (chosen.path, chosen.pitch));
            auto walk = chordLoopOptions (others);
            for (size_t i = 0; i < walk.options.size(); ++i)
            {
                block.options.push_back (std::move (walk.options[i]));
                block.loopPick.push_back (row (walk.picks[i].path, walk.picks[i].pitch));
            }
        }
    }
    if (block.options.empty())
    {
        block.source = 2;
        block.options = building::asOptions (harmony::lineFitOptions (chosen.hearing, chosen.span, key, genre, 5));
        for (auto& option : block.options)
            option.track.key = key;
    }
    if (block.options.empty())
        return {};
    block.chosen = 0;
    block.track = block.options.front().track;
    block.track.key = key;
    return block;
}

std::vector<int> kindsToTry (int current, const std::vector<SessionData::OptionSlot>& slots)
{
    std::vector<int> kinds { current };
    for (int m = 1; m <= 5; ++m)
        if (m != current
            && std::none_of (slots.begin(), slots.end(), [m] (const auto& slot) { return slot.anchor == m; }))
            kinds.push_back (m);
    for (const int m : { 2, 1, 4, 3, 5 })
        kinds.push_back (m);
    return kinds;
}

bool writtenKindSuits (int kind, int pitchRole) noexcept
{
    switch (kind)
    {
        case 3: return pitchRole == 0;
        case 5: return pitchRole == 1;
        case 4: return pitchRole == 2;
        default: return false;
    }
}

std::optional<std::pair<int, int>> replanPair (const std::vector<SessionData::OptionSlot>& slots, int n,
                                               const std::vector<StripFacts>& bank, int bankStart, bool createPlan)
{
    if (n < 0 || n >= (int) slots.size())
        return std::nullopt;
    const auto& option = slots[(size_t) n];
    for (const int kind : kindsToTry (option.anchor, slots))
        for (int at = 0; at < (int) bank.size(); ++at)
        {
            const int strip = bankStart + at;
            const auto& facts = bank[(size_t) at];
            if (strip == option.leader || ! facts.candidate)
                continue;
            const bool taken = std::any_of (slots.begin(), slots.end(), [kind, strip] (const auto& s) {
                return s.state != SessionData::OptionSlot::Failed && s.anchor == kind && s.leader == strip;
            });
            if (taken)
                continue;
            const bool fits = kind == 1 || kind == 2
                                  ? facts.mode != 3 && facts.mode != 4 // no SYNTH, no KIT
                                  : createPlan && ! facts.playsItself && writtenKindSuits (kind, facts.pitchRole)
                                        && facts.bandRole != 4 && facts.bandRole != 10;
            if (fits)
                return std::pair<int, int> { kind, strip };
        }
    return std::nullopt;
}

std::vector<size_t> fittingFirst (const std::vector<float>& fits)
{
    std::vector<size_t> order (fits.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_partition (order.begin(), order.end(), [&fits] (size_t i) { return fits[i] >= kFitting; });
    return order;
}
} // namespace kobu::ui::options
