#include "ProjectBlocks.h"

#include "ProjectChordTrack.h"
#include "ProjectPlayer.h"
#include "ProjectSession.h"
#include "ProjectValues.h"

#include <algorithm>

namespace kobu::projectfile
{
namespace
{
constexpr int kLastStrip = 23;
constexpr int kLastAnchor = 5; // CHORD PROGRESSION
constexpr int kPolyLoopAnchor = 1;
constexpr int kLastSource = 3;
constexpr int kMaxCorrectedSpan = kMaxChordSpans;
constexpr int kLastCellKind = 2;
constexpr int kMaxCalls = 99;

// The records `read` makes of the first `limit` objects of an array; other
// elements are skipped.
template <typename Read> auto readObjects (const juce::var& list, int limit, Read read)
{
    std::vector<decltype (read (list))> out;
    if (const auto* a = list.getArray ())
        for (const auto& e : *a)
        {
            if ((int)out.size () >= limit)
                break;
            if (e.getDynamicObject () != nullptr)
                out.push_back (read (e));
        }
    return out;
}

// The older form's progression: the chords saved before the progression
// block existed, offered as the one option there is.
SessionData::Mcp savedProgression (const harmony::ChordTrack& track, int anchor)
{
    SessionData::Mcp mcp;
    mcp.source = anchor == kPolyLoopAnchor ? 1 : 2;
    mcp.track = track;
    SessionData::McpOption saved;
    saved.id = "saved";
    saved.name = "SAVED";
    saved.track = track;
    saved.fit = 1.0f;
    saved.why = "the project's chords before the MCP";
    mcp.options.push_back (std::move (saved));
    mcp.chosen = 0;
    return mcp;
}

void writeOption (ai::JsonSink& out, const SessionData::McpOption& option)
{
    out.beginObject ();
    out.textMember ("id", option.id);
    out.textMember ("name", option.name);
    out.member ("fit", option.fit);
    if (!option.why.empty ())
        out.textMember ("why", option.why);
    out.key ("track");
    writeChordTrack (out, option.track);
    out.end ();
}

SessionData::McpOption readOption (const juce::var& v)
{
    SessionData::McpOption option;
    option.id = textOr (v, "id", {});
    option.name = textOr (v, "name", {});
    option.fit = floatOr (v, "fit", 0.0f);
    option.why = textOr (v, "why", {});
    option.track = readChordTrack (v["track"]);
    return option;
}

void writePickList (ai::JsonSink& out, const std::vector<SessionData::LoopPick>& picks)
{
    out.beginArray ();
    for (int strip = 0; strip < (int)picks.size (); ++strip)
    {
        const auto& pick = picks[(size_t)strip];
        if (pick.path.empty ())
            continue;
        out.beginObject ();
        out.member ("player", strip);
        out.textMember ("path", pick.path);
        out.member ("pitch", pick.pitch);
        out.end ();
    }
    out.end ();
}

std::vector<SessionData::LoopPick> readPickList (const juce::var& value)
{
    std::vector<SessionData::LoopPick> picks;
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
        {
            const int strip = intOr (e, "player", -1);
            if (strip < 0 || strip > kLastStrip)
                continue;
            if ((int)picks.size () <= strip)
                picks.resize ((size_t)strip + 1);
            picks[(size_t)strip] = { textOr (e, "path", {}), floatOr (e, "pitch", 0.0f) };
        }
    return picks;
}

void writeSlot (ai::JsonSink& out, const SessionData::OptionSlot& slot)
{
    const bool ready = slot.hasSession ();
    out.beginObject ();
    out.member ("state", ready ? (int)SessionData::OptionSlot::Ready : (int)SessionData::OptionSlot::Empty);
    out.member ("anchor", slot.anchor);
    out.member ("leader", slot.leader);
    out.textMember ("name", slot.name);
    out.textMember ("why", slot.why);
    out.textMember ("pickPath", slot.pickPath);
    out.member ("calls", slot.calls);
    if (ready)
    {
        // Option slots never nest: the nested session goes out without slots
        // of its own (copied only in the rare case that it holds some).
        out.key ("session");
        if (slot.session->options.slots.empty () && slot.session->options.current == 0)
            writeSession (out, *slot.session, false);
        else
        {
            auto flat = *slot.session;
            flat.options = {};
            writeSession (out, flat, false);
        }
        if (!slot.cells.empty ())
        {
            out.key ("cells");
            out.beginArray ();
            for (const auto& c : slot.cells)
            {
                out.beginObject ();
                out.member ("kind", c.kind);
                out.member ("col", c.col);
                out.member ("player", c.player);
                out.key ("p");
                writePlayer (out, c.p, false);
                out.end ();
            }
            out.end ();
        }
    }
    out.end ();
}

SessionData::OptionSlot readSlot (const juce::var& v)
{
    SessionData::OptionSlot slot;
    slot.anchor = clampedOr (v, "anchor", 0, 0, kLastAnchor);
    slot.leader = clampedOr (v, "leader", -1, -1, kLastStrip);
    slot.name = textOr (v, "name", {});
    slot.why = textOr (v, "why", {});
    slot.pickPath = textOr (v, "pickPath", {});
    slot.calls = clampedOr (v, "calls", 0, 0, kMaxCalls);

    // The stored "state" is not trusted: a slot is ready when its session reads.
    const auto& stored = v["session"];
    if (stored.getDynamicObject () == nullptr)
        return slot;
    auto session = std::make_shared<SessionData> ();
    juce::String refused;
    if (!readSession (stored, *session, refused))
        return slot;
    session->options = {};
    slot.session = std::move (session);
    slot.state = SessionData::OptionSlot::Ready;
    if (const auto* cells = v["cells"].getArray ())
        for (const auto& e : *cells)
        {
            if (e.getDynamicObject () == nullptr)
                continue;
            SessionData::OptionCell c;
            c.kind = clampedOr (e, "kind", 0, 0, kLastCellKind);
            c.col = intOr (e, "col", -1);
            c.player = clampedOr (e, "player", -1, -1, kLastStrip);
            c.p = readPlayer (e["p"]);
            slot.cells.push_back (std::move (c));
        }
    return slot;
}
} // namespace

void writeMaster (ai::JsonSink& out, const SessionData::Master& m)
{
    out.beginObject ();
    out.member ("slot", m.slot);
    out.key ("corrections");
    out.beginArray ();
    for (const auto& c : m.corrections)
    {
        out.beginObject ();
        out.member ("span", c.span);
        out.key ("chord");
        writeChordSpan (out, c.chord);
        out.end ();
    }
    out.end ();
    out.textMember ("heardFrom", m.heardFrom);
    if (m.anchor != 0)
        out.member ("anchor", m.anchor);
    if (!m.written.spans.empty ())
    {
        out.key ("written");
        writeChordTrack (out, m.written);
    }
    out.end ();
}

void readMaster (const juce::var& v, SessionData::Master& master, SessionData::Mcp& mcp)
{
    if (v.getDynamicObject () == nullptr)
        return;
    SessionData::Master m;
    if (const int slot = intOr (v, "slot", -1); slot >= 0 && slot <= kLastStrip)
        m.slot = slot;
    if (const auto* corrections = v["corrections"].getArray ())
        for (const auto& e : *corrections)
            if (e.getDynamicObject () != nullptr)
                m.corrections.push_back (
                    { clampedOr (e, "span", 0, 0, kMaxCorrectedSpan), readChordSpan (e["chord"]) });
    m.heardFrom = textOr (v, "heardFrom", {});
    m.anchor = clampedOr (v, "anchor", 0, 0, kLastAnchor);
    m.written = readChordTrack (v["written"]);
    if (const auto* older = memberOf (v, "track"))
        if (auto track = readChordTrack (*older); !track.spans.empty ())
            mcp = savedProgression (track, m.anchor);
    master = std::move (m);
}

void writeMcp (ai::JsonSink& out, const SessionData::Mcp& m)
{
    out.beginObject ();
    out.member ("source", m.source);
    out.member ("chosen", m.chosen);
    out.key ("track");
    writeChordTrack (out, m.track);
    out.key ("options");
    out.beginArray ();
    for (const auto& option : m.options)
        writeOption (out, option);
    out.end ();
    if (!m.loopPick.empty ())
    {
        out.key ("loopPick");
        out.beginArray ();
        for (const auto& picks : m.loopPick)
            writePickList (out, picks);
        out.end ();
    }
    out.end ();
}

SessionData::Mcp readMcp (const juce::var& v)
{
    SessionData::Mcp m;
    m.source = clampedOr (v, "source", 0, 0, kLastSource);
    m.track = readChordTrack (v["track"]);
    m.options = readObjects (v["options"], kMaxMcpOptions, readOption);
    m.chosen = m.options.empty () ? 0 : clampedOr (v, "chosen", 0, 0, (int)m.options.size () - 1);
    if (const auto* lists = v["loopPick"].getArray ())
    {
        m.loopPick.reserve ((size_t)lists->size ());
        for (const auto& e : *lists)
            m.loopPick.push_back (readPickList (e));
    }
    if (m.track.spans.empty () && !m.options.empty ())
        m.track = m.options[(size_t)m.chosen].track;
    return m;
}

void writeOptionSlots (ai::JsonSink& out, const SessionData::OptionSlots& options)
{
    out.beginObject ();
    out.member ("current", options.current);
    out.key ("slots");
    out.beginArray ();
    for (const auto& slot : options.slots)
        writeSlot (out, slot);
    out.end ();
    out.end ();
}

SessionData::OptionSlots readOptionSlots (const juce::var& v)
{
    SessionData::OptionSlots options;
    options.slots = readObjects (v["slots"], kMaxOptionSlots, readSlot);
    options.current
        = options.slots.empty () ? 0 : clampedOr (v, "current", 0, 0, (int)options.slots.size () - 1);
    return options;
}
} // namespace kobu::projectfile
