#include "render/SharePlan.h"

#include "kobu/DryClipKey.h"
#include "kobu/JsonNumber.h"
#include "kobu/PlayerState.h"
#include "kobu/library/Json.h"
#include "kobu/library/SampleTags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace kobu::share
{
namespace
{
constexpr double kShareRate = 48000.0;
constexpr int64_t kMaxBytes = 62914560; // 60 MiB
constexpr int64_t kMaxFileBytes = 52428800; // 50 MiB
constexpr int kMaxLoops = 64, kMaxFiles = 200, kMaxSections = 256;
constexpr uint64_t kTailMultiplier = 0xBF58476D1CE4E5B9ull, kTailOffset = 0x298BEE3B93798BD3ull;
const char* const kDefaultColour = "#8b7cff";
const char* const kArrow = "\xe2\x86\x92";
const char* const kAbout = "\xe2\x89\x88";

std::string upperCaseWord (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

/** The words of the 18 instruments' families in family order: each family's first instrument. */
constexpr int kFamilyFirstInstrument[8] = { 0, 2, 5, 8, 11, 12, 14, 16 };

bool validPlayer (const SectionPlan& s, int p)
{
    return p >= 0 && p < SceneCell::kStrips && (size_t)p < s.session.players.size ();
}

std::string quoted (const std::string& text) { return json::quoted (text); }
} // namespace

// ---- sections -------------------------------------------------------------------

std::string songSectionName (const SceneGrid& grid, int row)
{
    if (row >= 0 && (size_t)row < grid.rows.size () && !grid.rows[(size_t)row].empty ())
        return grid.rows[(size_t)row];
    return "SONG " + std::to_string (row + 1);
}

std::vector<SectionPlan> planPackage (const SceneGrid& grid, What what, int index, double tempo)
{
    if (what == What::Row)
        return planSections (grid, cellsOfRow (grid, index), tempo);
    if (what != What::Column)
        return planSong (grid, index, tempo);

    auto sections = planSections (grid, cellsOfColumn (grid, index), tempo);
    std::vector<bool> ownName (sections.size ());
    for (size_t i = 0; i < sections.size (); ++i)
    {
        auto& s = sections[i];
        const auto* cell = grid.cell (s.row, s.column);
        ownName[i] = cell != nullptr && !cell->name.empty ();
        if (!ownName[i])
            s.name = songSectionName (grid, s.row);
    }
    const auto counted = [&sections]
    {
        std::map<std::string, int> counts;
        for (const auto& s : sections)
            ++counts[upperCaseWord (s.name)];
        return counts;
    };
    auto counts = counted ();
    for (size_t i = 0; i < sections.size (); ++i)
        if (ownName[i] && counts[upperCaseWord (sections[i].name)] > 1)
            sections[i].name += " (" + songSectionName (grid, sections[i].row) + ")";
    counts = counted ();
    std::map<std::string, int> seen;
    for (auto& s : sections)
    {
        const auto word = upperCaseWord (s.name);
        if (counts[word] > 1)
            s.name += " " + std::to_string (++seen[word]);
    }
    return sections;
}

// ---- loops and MIDI files -----------------------------------------------------

RenderLength loopLength (const SectionPlan& section, int player, const SampleData* sample)
{
    if (!validPlayer (section, player))
        return {};
    const auto& record = section.session.players[(size_t)player];
    PlayerState state;
    state.applyPlayer (record, true, false);
    const auto length = renderLength (state, sample, record.notes, section.session.bpm, kShareRate);
    if (!(length.samples >= 1.0))
        return {};
    return length;
}

namespace
{
/** What the tail test can tell without the earlier section's sample: the
    player plays in both, rolls nothing now after a roll before, on the same
    sample. */
bool mayTakeTail (const SectionPlan& section, const SectionPlan& before, int player)
{
    if (!validPlayer (section, player) || !validPlayer (before, player) || !section.plays[(size_t)player]
        || !before.plays[(size_t)player])
        return false;
    const auto& now = section.session.players[(size_t)player];
    const auto& then = before.session.players[(size_t)player];
    return now.notes.empty () && !then.notes.empty () && now.samplePath == then.samplePath;
}
} // namespace

bool takesTail (const SectionPlan& section, const SectionPlan& before, int player, const SampleData* sampleBefore)
{
    if (!mayTakeTail (section, before, player))
        return false;
    const auto& then = before.session.players[(size_t)player];
    const double bars = loopLength (before, player, sampleBefore).bars;
    if (!(bars > 0.0))
        return false;
    const double end = 4.0 * bars + 1e-6;
    return std::any_of (then.notes.begin (), then.notes.end (),
        [end] (const Note& n) { return n.start + n.length > end; });
}

Plan collectClips (std::vector<SectionPlan> sections, const SampleLookup& sampleOf)
{
    Plan plan;
    plan.sections = std::move (sections);
    plan.clipOf.resize (plan.sections.size ());
    std::array<bool, SceneCell::kStrips> used {};
    std::array<int32_t, SceneCell::kStrips> nextNumber {};
    std::map<std::pair<int, uint64_t>, int32_t> made;
    // The keys of the section before, for the tails; 0 where it had none.
    DryClipKeys keyOf;
    std::array<uint64_t, SceneCell::kStrips> keys {}, keysBefore {};

    for (size_t si = 0; si < plan.sections.size (); ++si)
    {
        const auto& s = plan.sections[si];
        auto& row = plan.clipOf[si];
        row.fill (-1);
        keysBefore = keys;
        keys.fill (0);
        if (si == 0)
            plan.tempo = s.session.bpm;
        else if (plan.oneTempo && std::abs (s.session.bpm - plan.tempo) > 1e-6)
        {
            plan.oneTempo = false;
            plan.otherTempo = s.session.bpm;
        }

        for (int p = 0; p < SceneCell::kStrips; ++p)
        {
            if (!s.plays[(size_t)p] || !validPlayer (s, p))
                continue;
            const auto& record = s.session.players[(size_t)p];
            const auto sample = sampleOf ? sampleOf ((int)si, p) : nullptr;
            const bool synthOrKit = record.mode == ModeSynth || record.mode == ModeKit;
            if (!synthOrKit && (sample == nullptr || sample->frames < 1))
            {
                plan.missing.push_back ({ (int32_t)si, p });
                continue;
            }

            keys[(size_t)p] = keyOf (s.session, p);
            uint64_t key = keys[(size_t)p];
            int32_t tail = -1;
            if (si > 0 && mayTakeTail (s, plan.sections[si - 1], p))
            {
                const auto& before = plan.sections[si - 1];
                const auto sampleBefore = sampleOf ? sampleOf ((int)si - 1, p) : nullptr;
                if (takesTail (s, before, p, sampleBefore.get ()))
                {
                    tail = (int32_t)si - 1;
                    const auto earlier = keysBefore[(size_t)p] != 0 ? keysBefore[(size_t)p] : keyOf (before.session, p);
                    key ^= earlier * kTailMultiplier - kTailOffset;
                }
            }

            int32_t index = -1;
            if (const auto found = made.find ({ p, key }); found != made.end ())
                index = found->second;
            else
            {
                const auto length = loopLength (s, p, sample.get ());
                if (!(length.samples >= 1.0))
                    continue;
                Clip clip;
                clip.player = p;
                clip.number = nextNumber[(size_t)p]++;
                clip.section = (int64_t)si;
                clip.key = key;
                clip.file = "p" + std::to_string (p) + "-c" + std::to_string (clip.number) + ".wav";
                clip.frames = length.samples;
                clip.bars = length.bars;
                clip.tailFrom = tail;
                index = (int32_t)plan.clips.size ();
                plan.clips.push_back (std::move (clip));
                made[{ p, key }] = index;
            }
            row[(size_t)p] = index;
            used[(size_t)p] = true;

            if (record.playsNotes ())
                plan.midis.push_back ({ p, (int32_t)si,
                    "p" + std::to_string (p) + "-s" + std::to_string (si) + ".mid", (int32_t)record.notes.size () });
        }
    }
    for (int p = 0; p < SceneCell::kStrips; ++p)
        if (used[(size_t)p])
            plan.players.push_back (p);
    return plan;
}

// ---- sizes and limits -------------------------------------------------------

int64_t wavSizeEstimate (double frames)
{
    const double whole = std::isfinite (frames) ? std::max (0.0, std::round (frames)) : 0.0;
    return 104 + 4 * (int64_t)std::min (whole, 1.0e15);
}

int64_t midiSizeEstimate (int notes) { return 62 + 8 * (int64_t)std::max (0, notes); }

Counts countPlan (const Plan& plan)
{
    Counts c;
    c.sections = (int32_t)plan.sections.size ();
    c.players = (int32_t)plan.players.size ();
    c.loops = (int32_t)plan.clips.size ();
    c.midiFiles = (int32_t)plan.midis.size ();
    c.files = c.loops + c.midiFiles;
    const auto add = [&c] (int64_t bytes)
    {
        c.bytes += bytes;
        c.largestFile = std::max (c.largestFile, bytes);
    };
    for (const auto& clip : plan.clips)
        add (wavSizeEstimate (clip.frames));
    for (const auto& midi : plan.midis)
        add (midiSizeEstimate (midi.notes));
    return c;
}

std::string megabytesText (int64_t bytes)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.1f", (double)bytes / 1048576.0);
    std::string s (text);
    if (s.size () >= 2 && s.compare (s.size () - 2, 2, ".0") == 0)
        s.resize (s.size () - 2);
    return s;
}

std::string checkLimits (const Plan& plan, const Counts& c)
{
    if (c.bytes > kMaxBytes)
        return std::string ("Too big to share: ") + kAbout + " " + megabytesText (c.bytes)
               + " MB, and a share can be 60. Turn a player off in a snap, or use shorter loops.";
    if (c.largestFile > kMaxFileBytes)
        return std::string ("One loop is too long to share: ") + kAbout + " " + megabytesText (c.largestFile)
               + " MB, and one file can be 50. Use a shorter loop.";
    if (c.loops > kMaxLoops)
        return "Too many loops: " + std::to_string (c.loops) + ", and a share can have 64.";
    if (c.files > kMaxFiles)
        return "Too many files: " + std::to_string (c.files) + ", and a share can have 200.";
    if (c.sections > kMaxSections)
        return "Too many sections: " + std::to_string (c.sections) + ", and a share can have 256.";
    if (!plan.oneTempo)
        return "Two tempos here (" + jsonNumber (plan.tempo, 2) + " " + kArrow + " " + jsonNumber (plan.otherTempo, 2)
               + " BPM), and a share plays at one. Give its snaps one tempo to share it.";
    return {};
}

// ---- texts ------------------------------------------------------------------

std::string cleanText (const std::string& text, int maxCharacters)
{
    std::string out;
    bool blank = false;
    for (const char ch : text)
    {
        const auto b = (unsigned char)ch;
        if (b <= 32 || b == 127)
        {
            blank = true;
            continue;
        }
        if (blank && !out.empty ())
            out += ' ';
        blank = false;
        out += ch;
    }
    int characters = 0;
    for (size_t i = 0; i < out.size (); ++i)
        if (((unsigned char)out[i] & 0xC0) != 0x80 && ++characters > maxCharacters)
        {
            out.resize (i);
            break;
        }
    while (!out.empty () && out.back () == ' ')
        out.pop_back ();
    return out;
}

std::string jsonNumber (double x, int decimals)
{
    if (!std::isfinite (x))
        return "0";
    decimals = std::clamp (decimals, 0, 6);
    const double scale = std::pow (10.0, decimals);
    const double rounded = std::abs (x) < 1.0e15 ? std::round (x * scale) / scale : x;
    return json::numberText (rounded);
}

std::string upperCase (const std::string& text) { return upperCaseWord (text); }

std::string playerLabel (const SessionData::Player& player)
{
    std::string word;
    if (player.mode == ModeSynth)
        word = std::string (player.synth.nameText ());
    else if (player.mode == ModeKit)
        word = player.kit.name.empty () ? std::string ("DRUM KIT") : player.kit.name;
    else if (player.instrument >= 0 && player.instrument < 18)
        word = std::string (library::instrumentWord (player.instrument));
    else if (player.family >= 0 && player.family < 8)
        word = std::string (library::instrumentWord (kFamilyFirstInstrument[player.family]));
    word = cleanText (upperCaseWord (word), 32);
    if (word.empty ())
        return player.mode == ModeSynth ? "SYNTH" : "PLAYER";
    return word;
}

std::string engineName (int32_t mode)
{
    switch (mode)
    {
    case ModeOneShot:
        return "oneshot";
    case ModeSlice:
        return "slice";
    case ModeSynth:
        return "synth";
    case ModeKit:
        return "kit";
    default:
        return "loop";
    }
}

std::string partSectionName (const SectionPlan& section)
{
    auto name = cleanText (section.name, 32);
    return name.empty () ? "PART " + std::to_string (section.column + 1) : name;
}

int clampShareBars (double bars)
{
    if (!std::isfinite (bars))
        return 1;
    return (int)std::clamp (std::round (bars), 1.0, 1024.0);
}

bool isPackageFileName (const std::string& name)
{
    size_t i = 0;
    const auto digits = [&] (size_t most)
    {
        size_t n = 0;
        while (i < name.size () && name[i] >= '0' && name[i] <= '9')
            ++i, ++n;
        return n >= 1 && n <= most;
    };
    if (name.empty () || name[i++] != 'p' || !digits (2) || i >= name.size () || name[i++] != '-')
        return false;
    if (i >= name.size () || (name[i] != 'c' && name[i] != 's'))
        return false;
    ++i;
    if (!digits (3))
        return false;
    const auto rest = name.substr (i);
    return rest == ".wav" || rest == ".mid";
}

std::string keyText (const SessionData& snapshot)
{
    static const char* const roots[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const modes[] = { "minor", "major", "dorian", "phrygian", "mixolydian" };
    const int root = ((snapshot.root % 12) + 12) % 12;
    const int mode = std::clamp (snapshot.mode, 0, 4);
    return std::string (roots[root]) + " " + modes[mode];
}

std::string sectionsText (const Plan& plan)
{
    std::string text;
    for (const auto& s : plan.sections)
    {
        if (!text.empty ())
            text += std::string (" ") + kArrow + " ";
        text += partSectionName (s) + " " + std::to_string (s.bars);
    }
    return text.empty () ? text : text + " bars";
}

void addTail (RenderedClip& loop, const RenderedClip& longer, size_t offset)
{
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        auto& out = c == 0 ? loop.left : loop.right;
        const auto& in = c == 0 ? longer.left : longer.right;
        for (size_t i = 0; i < out.size (); ++i)
        {
            if (offset + i < in.size ())
                out[i] += in[offset + i];
            peak = std::max (peak, std::abs (out[i]));
        }
    }
    loop.peak = peak;
}

// ---- the manifest -------------------------------------------------------------

std::string manifestJson (const Plan& plan, const ShareTexts& texts)
{
    std::string m = "{\n  \"v\": 1,\n";
    m += "  \"title\": " + quoted (cleanText (texts.title, 80)) + ", \"artist\": " + quoted (cleanText (texts.artist, 60))
         + ",\n";
    m += "  \"bpm\": " + jsonNumber (plan.tempo, 4) + ", \"beatsPerBar\": 4";
    if (const auto key = cleanText (texts.key, 32); !key.empty ())
        m += ", \"key\": " + quoted (key);
    m += ",\n  \"players\": [";

    bool firstPlayer = true;
    for (const int p : plan.players)
    {
        const SessionData::Player* record = nullptr;
        for (size_t si = 0; si < plan.sections.size () && record == nullptr; ++si)
            if (si < plan.clipOf.size () && plan.clipOf[si][(size_t)p] >= 0 && validPlayer (plan.sections[si], p))
                record = &plan.sections[si].session.players[(size_t)p];
        if (record == nullptr)
            continue;
        m += firstPlayer ? "\n" : ",\n";
        firstPlayer = false;
        const float scale = plan.scale[(size_t)p];
        const double gain = scale > 0.0f && std::isfinite (scale) ? (double)record->volume / (double)scale : 0.0;
        const auto& colour = texts.colours[(size_t)p];
        m += "    { \"i\": " + std::to_string (p) + ", \"name\": " + quoted (playerLabel (*record))
             + ", \"colour\": " + quoted (colour.empty () ? std::string (kDefaultColour) : colour)
             + ", \"engine\": " + quoted (engineName (record->mode))
             + ", \"gain\": " + jsonNumber (std::clamp (std::isfinite (gain) ? gain : 0.0, 0.0, 4.0), 4) + ",\n";

        m += "      \"clips\": {";
        bool any = false;
        for (const auto& clip : plan.clips)
            if (clip.player == p)
            {
                m += any ? ", " : " ";
                any = true;
                m += quoted ("c" + std::to_string (clip.number)) + ": { \"file\": " + quoted (clip.file)
                     + ", \"bars\": " + std::to_string (clampShareBars (clip.bars)) + " }";
            }
        m += any ? " },\n" : "},\n";

        m += "      \"midi\": {";
        any = false;
        for (const auto& midi : plan.midis)
            if (midi.player == p)
            {
                m += any ? ", " : " ";
                any = true;
                m += quoted (std::to_string (midi.section)) + ": " + quoted (midi.file);
            }
        m += any ? " } }" : "} }";
    }
    m += "\n  ],\n  \"sections\": [";

    for (size_t si = 0; si < plan.sections.size (); ++si)
    {
        const auto& s = plan.sections[si];
        m += si == 0 ? "\n" : ",\n";
        m += "    { \"name\": " + quoted (partSectionName (s)) + ", \"bars\": " + std::to_string (clampShareBars (s.bars))
             + ", \"plays\": {";
        bool any = false;
        for (int p = 0; p < SceneCell::kStrips && si < plan.clipOf.size (); ++p)
        {
            const int index = plan.clipOf[si][(size_t)p];
            if (index < 0 || (size_t)index >= plan.clips.size ())
                continue;
            m += any ? ", " : " ";
            any = true;
            m += quoted (std::to_string (p)) + ": " + quoted ("c" + std::to_string (plan.clips[(size_t)index].number));
        }
        m += any ? " } }" : "} }";
    }
    m += "\n  ]\n}\n";
    return m;
}
} // namespace kobu::share
