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

juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.data (), (int)s.size ()); }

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

juce::var optionJson (const SessionData::McpOption& option)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("id", text (option.id));
    o->setProperty ("name", text (option.name));
    o->setProperty ("fit", (double)option.fit);
    if (!option.why.empty ())
        o->setProperty ("why", text (option.why));
    o->setProperty ("track", writeChordTrack (option.track));
    return juce::var (o);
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

juce::var pickListJson (const std::vector<SessionData::LoopPick>& picks)
{
    juce::Array<juce::var> out;
    for (int strip = 0; strip < (int)picks.size (); ++strip)
    {
        const auto& pick = picks[(size_t)strip];
        if (pick.path.empty ())
            continue;
        auto* o = new juce::DynamicObject ();
        o->setProperty ("player", strip);
        o->setProperty ("path", text (pick.path));
        o->setProperty ("pitch", (double)pick.pitch);
        out.add (juce::var (o));
    }
    return out;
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

juce::var slotJson (const SessionData::OptionSlot& slot)
{
    const bool ready = slot.hasSession ();
    auto* o = new juce::DynamicObject ();
    o->setProperty (
        "state", ready ? (int)SessionData::OptionSlot::Ready : (int)SessionData::OptionSlot::Empty);
    o->setProperty ("anchor", slot.anchor);
    o->setProperty ("leader", slot.leader);
    o->setProperty ("name", text (slot.name));
    o->setProperty ("why", text (slot.why));
    o->setProperty ("pickPath", text (slot.pickPath));
    o->setProperty ("calls", slot.calls);
    if (!ready)
        return juce::var (o);

    // Option slots never nest: the nested session goes out without slots of
    // its own (copied only in the rare case that it holds some).
    if (slot.session->options.slots.empty () && slot.session->options.current == 0)
        o->setProperty ("session", writeSession (*slot.session, false));
    else
    {
        auto flat = *slot.session;
        flat.options = {};
        o->setProperty ("session", writeSession (flat, false));
    }
    if (!slot.cells.empty ())
    {
        juce::Array<juce::var> cells;
        cells.ensureStorageAllocated ((int)slot.cells.size ());
        for (const auto& c : slot.cells)
        {
            auto* cell = new juce::DynamicObject ();
            cell->setProperty ("kind", c.kind);
            cell->setProperty ("col", c.col);
            cell->setProperty ("player", c.player);
            cell->setProperty ("p", writePlayer (c.p, false));
            cells.add (juce::var (cell));
        }
        o->setProperty ("cells", cells);
    }
    return juce::var (o);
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

juce::var writeMaster (const SessionData::Master& m)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("slot", m.slot);
    juce::Array<juce::var> corrections;
    for (const auto& c : m.corrections)
    {
        auto* correction = new juce::DynamicObject ();
        correction->setProperty ("span", c.span);
        correction->setProperty ("chord", writeChordSpan (c.chord));
        corrections.add (juce::var (correction));
    }
    o->setProperty ("corrections", corrections);
    o->setProperty ("heardFrom", text (m.heardFrom));
    if (m.anchor != 0)
        o->setProperty ("anchor", m.anchor);
    if (!m.written.spans.empty ())
        o->setProperty ("written", writeChordTrack (m.written));
    return juce::var (o);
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

juce::var writeMcp (const SessionData::Mcp& m)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("source", m.source);
    o->setProperty ("chosen", m.chosen);
    o->setProperty ("track", writeChordTrack (m.track));
    juce::Array<juce::var> options;
    for (const auto& option : m.options)
        options.add (optionJson (option));
    o->setProperty ("options", options);
    if (!m.loopPick.empty ())
    {
        juce::Array<juce::var> lists;
        for (const auto& picks : m.loopPick)
            lists.add (pickListJson (picks));
        o->setProperty ("loopPick", lists);
    }
    return juce::var (o);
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

juce::var writeOptionSlots (const SessionData::OptionSlots& options)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("current", options.current);
    juce::Array<juce::var> slots;
    for (const auto& slot : options.slots)
        slots.add (slotJson (slot));
    o->setProperty ("slots", slots);
    return juce::var (o);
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
