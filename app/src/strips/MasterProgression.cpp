#include "strips/MasterProgression.h"
#include "players/StripLoading.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/library/Anchors.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace kobu::ui::building
{
namespace
{
using library::Anchor;

std::string twoDecimals (float value) { return juce::String (value, 2).toStdString(); }

SessionData::McpOption option (std::string id, std::string name, harmony::ChordTrack track, float fit, std::string why)
{
    SessionData::McpOption o;
    o.id = std::move (id);
    o.name = std::move (name);
    o.track = std::move (track);
    o.fit = fit;
    o.why = std::move (why);
    return o;
}

harmony::Key movedKey (harmony::Key key, int semitones)
{
    if (key.tonic >= 0)
        key.tonic = ((key.tonic + semitones) % 12 + 12) % 12;
    return key;
}

/** The chords of a chord loop with the user's corrections in their places. */
harmony::ChordTrack corrected (harmony::ChordTrack track, const std::vector<SessionData::Correction>& corrections)
{
    for (const auto& c : corrections)
        if (c.span >= 0 && (size_t) c.span < track.spans.size())
        {
            auto& span = track.spans[(size_t) c.span];
            span.root = c.chord.root;
            span.quality = c.chord.quality;
            span.bass = c.chord.bass;
        }
    return track;
}

void fromRealEars (const MasterEars& ears, MasterChoice& out)
{
    const auto& heard = *ears.hearing;
    const auto& w = ears.window;
    out.masterKey = ! ears.written || ears.stated.source != 0 ? harmony::loopKey (heard, w, ears.stated)
                                                              : ears.written->key;
    auto& list = out.options;
    const bool line = ears.anchor == (int) Anchor::MonoLoop || ears.anchor == (int) Anchor::BassMelody
                   || ears.anchor == (int) Anchor::MainMelody;
    if (ears.anchor == (int) Anchor::ChordProgression)
    {
        if (ears.hasOptions)
            return;
        auto part = harmony::heardProgression (heard, w, out.masterKey);
        if (harmony::hasNoChords (part))
            return;
        list.source = 2;
        out.why = "the chord part's own chords";
        list.options.push_back (option ("part", "THE PART", std::move (part), 1.0f, out.why));
        return;
    }
    if (! line)
    {
        out.masterChords = harmony::heardProgression (heard, w, out.masterKey);
        auto chords = corrected (out.masterChords, ears.corrections);
        if (harmony::hasNoChords (chords))
            return;
        const float fit = harmony::chromaFit (heard, w, chords);
        if (fit < kLockedLoopFit)
        {
            list.source = 2;
            list.options = asOptions (harmony::lineFitOptions (heard, w, out.masterKey, ears.genre, 5));
            out.why = "a chord loop heard at " + twoDecimals (fit) + " (floor " + twoDecimals (kLockedLoopFit)
                    + "): fitted, not locked";
            return;
        }
        list.source = 1;
        const auto name = ears.samplePath.empty() ? std::string ("HEARD") : loading::fileNameOf (juce::String::fromUTF8 (ears.samplePath.c_str())).upToLastOccurrenceOf (".", false, false).toStdString();
        list.options.push_back (option (ears.samplePath, name, std::move (chords), fit, "the loop's own chords"));
        std::vector<SessionData::LoopPick> picks { { ears.samplePath, ears.pitch } };
        if (ears.fakeHearings.empty() && ears.crateLoops)
        {
            auto walk = chordLoopOptions (ears.crateLoops());
            for (auto& o : walk.options)
                list.options.push_back (std::move (o));
            picks.insert (picks.end(), walk.picks.begin(), walk.picks.end());
        }
        // One row per option, entry `player` its pick for the master.
        for (auto& pick : picks)
        {
            std::vector<SessionData::LoopPick> row ((size_t) ears.player + 1);
            row[(size_t) ears.player] = std::move (pick);
            list.loopPick.push_back (std::move (row));
        }
        out.why = "the chord loop's own chords, sure " + twoDecimals (fit) + ": locked, "
                + std::to_string (list.options.size()) + " chord loops to walk";
        return;
    }
    list.source = 2;
    list.options = asOptions (harmony::lineFitOptions (heard, w, out.masterKey, ears.genre, 5));
    if (ears.written)
    {
        const auto& written = *ears.written;
        list.options.erase (harmony::removeSameProgression (list.options.begin(), list.options.end(), written),
                            list.options.end());
        list.options.insert (list.options.begin(),
                             option ("sheet", "WRITTEN OVER", written, 1.0f, "the chords the line was written over"));
        if (list.options.size() > 5)
            list.options.resize (5);
    }
    out.why = "fitted to the leader's line, " + std::to_string (list.options.size()) + " options";
}

void fromFakeEars (const MasterEars& ears, MasterChoice& out)
{
    std::vector<harmony::ChordTrack> moved;
    for (auto track : ears.fakeHearings)
        moved.push_back (harmony::transposeTrack (std::move (track), -ears.keyOffset));
    out.masterKey = ears.stated.source != 0 ? movedKey (ears.stated, ears.window.semitones) : moved.front().key;
    auto& list = out.options;
    const bool line = ears.anchor == (int) Anchor::MonoLoop || ears.anchor == (int) Anchor::BassMelody
                   || ears.anchor == (int) Anchor::MainMelody;
    if (! line && ears.anchor != (int) Anchor::ChordProgression)
    {
        out.masterChords = moved.front();
        list.source = 1;
        list.options.push_back (option ("heard", "HEARD", out.masterChords, 1.0f, "the shots' fake ears"));
        out.why = "the fake ears, a chord loop: locked";
        return;
    }
    list.source = 2;
    for (size_t i = 0; i < moved.size() && i < 5; ++i)
        list.options.push_back (option ("fake" + std::to_string (i), "FAKE " + std::to_string (i + 1), moved[i],
                                        1.0f - 0.1f * (float) i, "the shots' fake ears"));
    out.why = "the fake ears, " + std::to_string (list.options.size()) + " options";
}

bool sameSpans (const harmony::ChordTrack& a, const harmony::ChordTrack& b)
{
    if (a.beats != b.beats || a.spans.size() != b.spans.size() || a.key.tonic != b.key.tonic
        || a.key.isMinor() != b.key.isMinor())
        return false;
    for (size_t i = 0; i < a.spans.size(); ++i)
    {
        const auto& x = a.spans[i];
        const auto& y = b.spans[i];
        if (x.start != y.start || x.beats != y.beats || x.root != y.root || x.quality != y.quality || x.bass != y.bass)
            return false;
    }
    return true;
}
} // namespace

MasterChoice chooseMasterOptions (const MasterEars& ears)
{
    MasterChoice out;
    const bool fakeEars = ! ears.fakeHearings.empty() && ! ears.listening;
    if (fakeEars)
        fromFakeEars (ears, out);
    else if (ears.hearing)
        fromRealEars (ears, out);
    for (auto& o : out.options.options)
        if (! harmony::hasNoChords (o.track))
            o.track.key = out.masterKey;
    return out;
}

bool sameOptionList (const SessionData::Mcp& a, const SessionData::Mcp& b)
{
    if (a.source != b.source || a.options.size() != b.options.size())
        return false;
    for (size_t i = 0; i < a.options.size(); ++i)
        if (a.options[i].id != b.options[i].id || ! sameSpans (a.options[i].track, b.options[i].track))
            return false;
    return true;
}

int chooserGenre (std::string_view genre) noexcept
{
    static constexpr std::array<std::string_view, 19> genres { "house",   "techno",    "trance", "drum-and-bass",
                                                               "garage",  "hip-hop",   "lo-fi",  "pop",
                                                               "rock",    "ambient",   "cinematic", "world",
                                                               "trap",    "afrobeat",  "reggaeton", "disco",
                                                               "funk",    "soul",      "dubstep" };
    const auto it = std::find (genres.begin(), genres.end(), genre);
    return it == genres.end() ? -1 : (int) (it - genres.begin());
}

std::vector<SessionData::McpOption> asOptions (std::vector<harmony::ProgressionOption> options)
{
    std::vector<SessionData::McpOption> out;
    out.reserve (options.size());
    for (auto& o : options)
        out.push_back (option (std::move (o.id), std::move (o.name), std::move (o.track), o.strength, std::move (o.why)));
    return out;
}
} // namespace kobu::ui::building
