#include "ProjectSession.h"

#include "ProjectBlocks.h"
#include "ProjectPlayer.h"
#include "ProjectValues.h"
#include "kobu/Transport.h"
#include "kobu/analysis/GrooveFile.h"

#include <algorithm>

namespace kobu::projectfile
{
void writeSessionMembers (ai::JsonSink& out, const SessionData& s, bool full)
{
    const auto set = [&out] (const char* key, auto v) { out.member (key, v); };
    const auto num = set;


    set ("version", s.version);
    set ("bpm", s.bpm);
    set ("root", s.root);
    set ("writtenRoot", s.writtenRoot);
    set ("minor", s.minor);
    set ("mode", s.mode);
    if (s.keyAuto)
        set ("keyAuto", true);
    if (s.bandGroove)
        out.textMember ("bandGroove", groove::grooveJson (*s.bandGroove));
    num ("masterVolume", s.masterVolume);
    num ("filterPos", s.filterPos);
    num ("filterRes", s.filterRes);
    num ("delayTimeNorm", s.delayTimeNorm);
    set ("delaySync", s.delaySync);
    set ("delayFeel", s.delayFeel);
    num ("delayFeedback", s.delayFeedback);
    set ("delayPingPong", s.delayPingPong);
    num ("delayReturn", s.delayReturn);
    num ("delayDrive", s.delayDrive);
    num ("delayWow", s.delayWow);
    out.key ("delayColour");
    writeColour (out, s.delayColour);
    num ("reverbSize", s.reverbSize);
    num ("reverbDecay", s.reverbDecay);
    num ("reverbDamp", s.reverbDamp);
    num ("reverbReturn", s.reverbReturn);
    num ("reverbPreDelayMs", s.reverbPreDelayMs);
    num ("reverbWidth", s.reverbWidth);
    out.key ("reverbColour");
    writeColour (out, s.reverbColour);
    set ("sidechainOn", s.sidechainOn);
    num ("scThresholdDb", s.scThresholdDb);
    num ("scRatio", s.scRatio);
    num ("scAttackMs", s.scAttackMs);
    num ("scReleaseMs", s.scReleaseMs);
    set ("clipOn", s.clipOn);
    num ("clipDriveDb", s.clipDriveDb);
    num ("clipCeilingDb", s.clipCeilingDb);
    num ("clipSoft", s.clipSoft);
    set ("compOn", s.compOn);
    num ("compThresholdDb", s.compThresholdDb);
    num ("compRatio", s.compRatio);
    num ("compAttackMs", s.compAttackMs);
    num ("compReleaseMs", s.compReleaseMs);
    num ("compMakeupDb", s.compMakeupDb);
    num ("compMix", s.compMix);
    set ("limitOn", s.limitOn);
    num ("limitCeilingDb", s.limitCeilingDb);
    if (s.limitGainDb != 0.0f)
        num ("limitGainDb", s.limitGainDb);
    num ("limitReleaseMs", s.limitReleaseMs);
    out.key ("players");
    out.beginArray ();
    for (const auto& p : s.players)
        writePlayer (out, p, full);
    out.end ();
    if (!masterIsEmpty (s.master))
    {
        out.key ("master");
        writeMaster (out, s.master);
    }
    if (!mcpIsEmpty (s.mcp))
    {
        out.key ("mcp");
        writeMcp (out, s.mcp);
    }
    if (!s.options.slots.empty ())
    {
        out.key ("options");
        writeOptionSlots (out, s.options);
    }
}

void writeSession (ai::JsonSink& out, const SessionData& s, bool full)
{
    out.beginObject ();
    writeSessionMembers (out, s, full);
    out.end ();
}

juce::var writeSession (const SessionData& s, bool full)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeSession (out, s, full); });
}

bool readSession (const juce::var& v, SessionData& into, juce::String& error)
{
    // A version beyond the int range is as new as any other above 1.
    if (doubleOr (v, "version", 0.0) > 1.0)
    {
        error = kNewerVersionText;
        return false;
    }
    SessionData s;
    s.version = intOr (v, "version", 0);
    const auto f = [&v] (const char* key, float& field) { field = floatOr (v, key, field); };
    const auto b = [&v] (const char* key, bool& field) { field = boolOr (v, key, field); };

    s.bpm = clampedOr (v, "bpm", s.bpm, Transport::kMinBpm, Transport::kMaxBpm);
    s.root = inRangeOr (v, "root", s.root, 0, 11);
    s.writtenRoot = inRangeOr (v, "writtenRoot", s.writtenRoot, -1, 11);
    b ("minor", s.minor);
    s.mode = clampedOr (v, "mode", s.minor ? 0 : 1, 0, 4);
    b ("keyAuto", s.keyAuto);
    if (const auto* g = memberOf (v, "bandGroove"))
        s.bandGroove = groove::parseGroove (textOf (*g));
    f ("masterVolume", s.masterVolume);
    f ("filterPos", s.filterPos);
    f ("filterRes", s.filterRes);
    f ("delayTimeNorm", s.delayTimeNorm);
    b ("delaySync", s.delaySync);
    s.delayFeel = clampedOr (v, "delayFeel", s.delayFeel, 0, 2);
    f ("delayFeedback", s.delayFeedback);
    b ("delayPingPong", s.delayPingPong);
    f ("delayReturn", s.delayReturn);
    f ("delayDrive", s.delayDrive);
    f ("delayWow", s.delayWow);
    s.delayColour = readColour (v["delayColour"], s.delayColour);
    f ("reverbSize", s.reverbSize);
    f ("reverbDecay", s.reverbDecay);
    f ("reverbDamp", s.reverbDamp);
    f ("reverbReturn", s.reverbReturn);
    f ("reverbPreDelayMs", s.reverbPreDelayMs);
    f ("reverbWidth", s.reverbWidth);
    s.reverbColour = readColour (v["reverbColour"], s.reverbColour);
    b ("sidechainOn", s.sidechainOn);
    f ("scThresholdDb", s.scThresholdDb);
    f ("scRatio", s.scRatio);
    f ("scAttackMs", s.scAttackMs);
    f ("scReleaseMs", s.scReleaseMs);
    b ("clipOn", s.clipOn);
    f ("clipDriveDb", s.clipDriveDb);
    f ("clipCeilingDb", s.clipCeilingDb);
    f ("clipSoft", s.clipSoft);
    b ("compOn", s.compOn);
    f ("compThresholdDb", s.compThresholdDb);
    f ("compRatio", s.compRatio);
    f ("compAttackMs", s.compAttackMs);
    f ("compReleaseMs", s.compReleaseMs);
    f ("compMakeupDb", s.compMakeupDb);
    f ("compMix", s.compMix);
    b ("limitOn", s.limitOn);
    f ("limitCeilingDb", s.limitCeilingDb);
    s.limitGainDb = std::clamp (floatOr (v, "limitGainDb", 0.0f), 0.0f, 12.0f);
    f ("limitReleaseMs", s.limitReleaseMs);
    if (const auto* players = v["players"].getArray ())
    {
        // Far more than the strips and extra channels any project holds: a
        // file of millions of empty players would not fit in memory.
        constexpr int kMaxPlayers = 64;
        if (players->size () > kMaxPlayers)
            RangeNotes::note ("players", juce::String (players->size ()) + " players",
                "are more than a project holds", "the first " + juce::String (kMaxPlayers));
        s.players.reserve ((size_t)std::min (players->size (), kMaxPlayers));
        for (int i = 0; i < std::min (players->size (), kMaxPlayers); ++i)
            s.players.push_back (readPlayer (players->getReference (i)));
    }
    readMaster (v["master"], s.master, s.mcp);
    if (const auto& mcp = v["mcp"]; mcp.getDynamicObject () != nullptr)
        s.mcp = readMcp (mcp);
    if (const auto& options = v["options"]; options.getDynamicObject () != nullptr)
        s.options = readOptionSlots (options);
    into = std::move (s);
    return true;
}
} // namespace kobu::projectfile
