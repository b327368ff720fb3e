#include "ProjectSceneGrid.h"

#include "ProjectPlayer.h"
#include "ProjectRecords.h"
#include "ProjectSession.h"
#include "ProjectValues.h"
#include "kobu/LaunchOrderText.h"

#include <algorithm>
#include <limits>

namespace kobu::projectfile
{
namespace
{
constexpr int kStrips = SceneCell::kStrips;

juce::var names (const std::vector<std::string>& list)
{
    juce::Array<juce::var> out;
    for (const auto& n : list)
        out.add (juce::String::fromUTF8 (n.c_str ()));
    return out;
}

// The names of an array, at most `limit` of them and at least one; the
// defaults when the value is no array.
void readNames (const juce::var& value, std::vector<std::string>& into, int limit)
{
    const auto* a = value.getArray ();
    if (a == nullptr)
        return;
    into.clear ();
    for (int i = 0; i < std::min (a->size (), limit); ++i)
        into.push_back (textOf (a->getReference (i)));
    if (into.empty ())
        into.emplace_back ();
}

juce::var strips (const std::array<bool, kStrips>& flags)
{
    juce::Array<juce::var> out;
    for (int i = 0; i < kStrips; ++i)
        if (flags[(size_t)i])
            out.add (i);
    return out;
}

void readStrips (const juce::var& value, std::array<bool, kStrips>& flags)
{
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
            if (const int strip = intOf (e, -1); strip >= 0 && strip < kStrips)
                flags[(size_t)strip] = true;
}

// One object per strip with notes: {"player", "notes", "roles" when the part has notes}.
juce::var stripNotes (const std::array<std::vector<Note>, kStrips>& notes,
    const std::array<harmony::DegreePart, kStrips>& parts)
{
    juce::Array<juce::var> out;
    for (int i = 0; i < kStrips; ++i)
    {
        if (notes[(size_t)i].empty ())
            continue;
        auto* o = new juce::DynamicObject ();
        o->setProperty ("player", i);
        o->setProperty ("notes", writeNotes (notes[(size_t)i]));
        if (!parts[(size_t)i].notes.empty ())
            o->setProperty ("roles", writePart (parts[(size_t)i]));
        out.add (juce::var (o));
    }
    return out;
}

void readStripNotes (const juce::var& value, std::array<std::vector<Note>, kStrips>& notes,
    std::array<harmony::DegreePart, kStrips>& parts)
{
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
        {
            const int strip = intOr (e, "player", -1);
            if (strip < 0 || strip >= kStrips)
                continue;
            notes[(size_t)strip] = readNotes (e["notes"]);
            parts[(size_t)strip] = readPart (e["roles"]);
        }
}

juce::var cellJson (const SceneCell& c, int row, int col)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("row", row);
    o->setProperty ("col", col);
    o->setProperty ("name", juce::String::fromUTF8 (c.name.c_str ()));
    if (c.number > 0)
        o->setProperty ("number", c.number);
    o->setProperty ("running", strips (c.running));
    if (std::any_of (c.silent.begin (), c.silent.end (), [] (bool b) { return b; }))
        o->setProperty ("silent", strips (c.silent));
    if (c.knobs)
        o->setProperty ("knobs", true);
    if (c.fill)
        o->setProperty ("fill", true);
    const auto anyNotes = [] (const auto& lists)
    { return std::any_of (lists.begin (), lists.end (), [] (const auto& l) { return !l.empty (); }); };
    if (anyNotes (c.variant))
        o->setProperty ("variant", stripNotes (c.variant, c.variantParts));
    if (anyNotes (c.fills))
        o->setProperty ("fills", stripNotes (c.fills, c.fillParts));
    o->setProperty ("session", writeSession (c.session, false));
    return juce::var (o);
}

void readCell (const juce::var& e, SceneGrid& g)
{
    const int rows = (int)g.rows.size (), cols = (int)g.cols.size ();
    const int row = std::clamp (intOr (e, "row", 0), 0, rows - 1);
    const int col = std::clamp (intOr (e, "col", 0), 0, cols - 1);
    auto* c = g.cell (row, col);
    if (c == nullptr)
        return;
    juce::String refused;
    if (!readSession (e["session"], c->session, refused))
        return;
    c->used = true;
    c->name = textOf (e["name"]);
    c->number = std::max (intOr (e, "number", 0), 0);
    c->knobs = boolOr (e, "knobs", false);
    c->fill = boolOr (e, "fill", false);
    readStrips (e["running"], c->running);
    readStrips (e["silent"], c->silent);
    readStripNotes (e["variant"], c->variant, c->variantParts);
    readStripNotes (e["fills"], c->fills, c->fillParts);
}
} // namespace

juce::var writeSceneGrid (const SceneGrid& g)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("rows", names (g.rows));
    o->setProperty ("cols", names (g.cols));
    o->setProperty ("nextNumber", g.nextNumber);
    juce::Array<juce::var> cells;
    for (int r = 0; r < (int)g.rows.size (); ++r)
        for (int c = 0; c < (int)g.cols.size (); ++c)
            if (const auto* cell = g.cell (r, c); cell != nullptr && cell->used)
                cells.add (cellJson (*cell, r, c));
    o->setProperty ("cells", cells);
    juce::Array<juce::var> songs;
    for (int r = 0; r < (int)std::min (g.rows.size (), g.launchOrders.size ()); ++r)
    {
        const auto& order = g.launchOrders[(size_t)r];
        if (order.empty ())
            continue;
        auto* song = new juce::DynamicObject ();
        song->setProperty ("row", r);
        song->setProperty ("plan", juce::String (launchOrderToText (order)));
        songs.add (juce::var (song));
    }
    if (!songs.isEmpty ())
        o->setProperty ("songs", songs);
    return juce::var (o);
}

void readSceneGrid (const juce::var& v, SceneGrid& into)
{
    SceneGrid g;
    readNames (v["rows"], g.rows, kMaxGridRows);
    readNames (v["cols"], g.cols, kMaxGridCols);
    static_assert ((size_t)kMaxGridRows <= std::numeric_limits<size_t>::max () / (size_t)kMaxGridCols);
    g.cells.assign (g.rows.size () * g.cols.size (), SceneCell {});
    g.launchOrders.assign (g.rows.size (), LaunchOrder {});

    if (const auto* cells = v["cells"].getArray ())
        for (const auto& e : *cells)
            readCell (e, g);

    if (const auto* songs = v["songs"].getArray ())
        for (const auto& e : *songs)
            if (const int row = intOr (e, "row", -1); row >= 0 && row < (int)g.rows.size ())
                g.launchOrders[(size_t)row] = launchOrderFromText (textOf (e["plan"]).c_str ());

    g.nextNumber = std::max (intOr (v, "nextNumber", 1), 1);
    g.repairNumbers ();
    into = std::move (g);
}
} // namespace kobu::projectfile
