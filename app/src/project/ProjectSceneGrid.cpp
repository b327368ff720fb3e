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

void names (ai::JsonSink& out, const char* key, const std::vector<std::string>& list)
{
    out.key (key);
    out.beginArray ();
    for (const auto& n : list)
        out.text (n);
    out.end ();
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

void strips (ai::JsonSink& out, const char* key, const std::array<bool, kStrips>& flags)
{
    out.key (key);
    out.beginArray ();
    for (int i = 0; i < kStrips; ++i)
        if (flags[(size_t)i])
            out.value (i);
    out.end ();
}

void readStrips (const juce::var& value, std::array<bool, kStrips>& flags)
{
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
            if (const int strip = intOf (e, -1); strip >= 0 && strip < kStrips)
                flags[(size_t)strip] = true;
}

/** A variant part's own length and strum, stored beside its notes. */
struct LaneShape
{
    std::array<double, kStrips>* beats = nullptr;
    std::array<bool, kStrips>* strum = nullptr;
};

// One object per strip with notes: {"player", "notes", "roles" when the part
// has notes, then for a variant "beats" when it has a length of its own and
// "strum" when set}.
void stripNotes (ai::JsonSink& out, const char* key, const std::array<std::vector<Note>, kStrips>& notes,
    const std::array<harmony::DegreePart, kStrips>& parts, const std::array<double, kStrips>* beats = nullptr,
    const std::array<bool, kStrips>* strum = nullptr)
{
    out.key (key);
    out.beginArray ();
    for (int i = 0; i < kStrips; ++i)
    {
        if (notes[(size_t)i].empty ())
            continue;
        out.beginObject ();
        out.member ("player", i);
        out.key ("notes");
        writeNotes (out, notes[(size_t)i]);
        if (!parts[(size_t)i].notes.empty ())
        {
            out.key ("roles");
            writePart (out, parts[(size_t)i]);
        }
        if (beats != nullptr && (*beats)[(size_t)i] > 0.0)
            out.member ("beats", (*beats)[(size_t)i]);
        if (strum != nullptr && (*strum)[(size_t)i])
            out.member ("strum", true);
        out.end ();
    }
    out.end ();
}

// An entry without "beats" or "strum" (every file before they were kept)
// plays the strip's own part length, unstrummed.
void readStripNotes (const juce::var& value, std::array<std::vector<Note>, kStrips>& notes,
    std::array<harmony::DegreePart, kStrips>& parts, LaneShape shape = {})
{
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
        {
            const int strip = intOr (e, "player", -1);
            if (strip < 0 || strip >= kStrips)
                continue;
            notes[(size_t)strip] = readNotes (e["notes"]);
            parts[(size_t)strip] = readPart (e["roles"]);
            if (shape.beats != nullptr)
                (*shape.beats)[(size_t)strip] = std::clamp (doubleOr (e, "beats", 0.0), 0.0, 4096.0); // as a degree part's
            if (shape.strum != nullptr)
                (*shape.strum)[(size_t)strip] = boolOr (e, "strum", false);
        }
}

void writeCell (ai::JsonSink& out, const SceneCell& c, int row, int col)
{
    out.beginObject ();
    out.member ("row", row);
    out.member ("col", col);
    out.textMember ("name", c.name);
    if (c.number > 0)
        out.member ("number", c.number);
    strips (out, "running", c.running);
    if (std::any_of (c.silent.begin (), c.silent.end (), [] (bool b) { return b; }))
        strips (out, "silent", c.silent);
    if (c.knobs)
        out.member ("knobs", true);
    if (c.fill)
        out.member ("fill", true);
    const auto anyNotes = [] (const auto& lists)
    { return std::any_of (lists.begin (), lists.end (), [] (const auto& l) { return !l.empty (); }); };
    if (anyNotes (c.variant))
        stripNotes (out, "variant", c.variant, c.variantParts, &c.variantBeats, &c.variantStrum);
    if (anyNotes (c.fills))
        stripNotes (out, "fills", c.fills, c.fillParts);
    out.key ("session");
    writeSession (out, c.session, false);
    out.end ();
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
    readStripNotes (e["variant"], c->variant, c->variantParts, { &c->variantBeats, &c->variantStrum });
    readStripNotes (e["fills"], c->fills, c->fillParts);
}
} // namespace

void writeSceneGrid (ai::JsonSink& out, const SceneGrid& g)
{
    out.beginObject ();
    names (out, "rows", g.rows);
    names (out, "cols", g.cols);
    out.member ("nextNumber", g.nextNumber);
    out.key ("cells");
    out.beginArray ();
    for (int r = 0; r < (int)g.rows.size (); ++r)
        for (int c = 0; c < (int)g.cols.size (); ++c)
            if (const auto* cell = g.cell (r, c); cell != nullptr && cell->used)
                writeCell (out, *cell, r, c);
    out.end ();
    const int songRows = (int)std::min (g.rows.size (), g.launchOrders.size ());
    const auto hasSong = [&g] (int r) { return !g.launchOrders[(size_t)r].empty (); };
    bool anySong = false;
    for (int r = 0; r < songRows && !anySong; ++r)
        anySong = hasSong (r);
    if (anySong)
    {
        out.key ("songs");
        out.beginArray ();
        for (int r = 0; r < songRows; ++r)
        {
            if (!hasSong (r))
                continue;
            out.beginObject ();
            out.member ("row", r);
            out.textMember ("plan", launchOrderToText (g.launchOrders[(size_t)r]));
            out.end ();
        }
        out.end ();
    }
    out.end ();
}

juce::var writeSceneGrid (const SceneGrid& g)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeSceneGrid (out, g); });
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
