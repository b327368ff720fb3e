#include "ProjectFile.h"

#include "ProjectPlayer.h"
#include "ProjectRecords.h"
#include "ProjectSceneGrid.h"
#include "ProjectSession.h"
#include "ProjectValues.h"
#include "common/AiJson.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace kobu::projectfile
{
namespace
{
constexpr int kExtraSlots = 32;
constexpr const char* kNotAProject = "not a project file: ";

std::vector<ExtraChannel> readExtras (const juce::var& value)
{
    std::vector<ExtraChannel> extras;
    std::set<int> seen;
    if (const auto* a = value.getArray ())
        for (const auto& e : *a)
        {
            const int slot = intOr (e, "slot", -1);
            if (slot < 0 || slot >= kExtraSlots || !seen.insert (slot).second)
                continue;
            extras.push_back ({ slot, readPlayer (e) });
        }
    return extras;
}

bool parseBytes (const char* bytes, std::size_t size, SessionData& session, juce::String& error,
    SceneGrid* grid, std::vector<ExtraChannel>* extras)
{
    juce::var root;
    juce::String where;
    if (!ai::parseJson (bytes, size, root, where, kMaxProjectValues))
    {
        error = kNotAProject + where;
        return false;
    }
    if (root.getDynamicObject () == nullptr)
    {
        error = kNotAProject;
        return false;
    }

    // Everything is read into locals first, so that a refusal changes nothing
    // of the caller's. What was brought into range is said once a key.
    const RangeNotes clamps;
    SessionData s;
    if (!readSession (root, s, error))
        return false;
    std::optional<SceneGrid> g;
    if (grid != nullptr)
    {
        g.emplace ();
        if (const auto& scenes = root["scenes"]; scenes.getDynamicObject () != nullptr)
            readSceneGrid (scenes, *g);
    }
    std::vector<ExtraChannel> x;
    if (extras != nullptr)
        x = readExtras (root["extras"]);

    session = std::move (s);
    if (grid != nullptr)
        *grid = std::move (*g);
    if (extras != nullptr)
        *extras = std::move (x);
    return true;
}

std::string utf8Path (const juce::File& file) { return file.getFullPathName ().toStdString (); }

// The hidden name a save writes before it moves the file into place.
std::string temporaryFor (const juce::File& file)
{
    return utf8Path (file.getParentDirectory ().getChildFile ("." + file.getFileName () + ".saving"));
}
} // namespace

void writeExtra (ai::JsonSink& out, int slot, const SessionData::Player& p)
{
    out.beginObject ();
    out.member ("slot", slot);
    out.member ("volume", p.volume);
    out.member ("pan", p.pan);
    out.member ("mute", p.mute);
    out.member ("solo", p.solo);
    if (holdsAnEffect (p.fx))
    {
        out.key ("fx");
        writeFxRack (out, p.fx);
    }
    writeSendsAndEq (out, p);
    out.end ();
}

juce::var writeExtra (int slot, const SessionData::Player& p)
{
    return ai::buildJson ([&] (ai::JsonSink& out) { writeExtra (out, slot, p); });
}

bool isDefaultGrid (const SceneGrid& g)
{
    const auto unnamed = [] (const std::vector<std::string>& names, std::size_t count)
    {
        return names.size () == count
            && std::all_of (names.begin (), names.end (), [] (const std::string& n) { return n.empty (); });
    };
    return unnamed (g.rows, (std::size_t)SceneGrid::kDefaultRows)
        && unnamed (g.cols, (std::size_t)SceneGrid::kDefaultCols)
        && std::none_of (g.cells.begin (), g.cells.end (), [] (const SceneCell& c) { return c.used; })
        && std::all_of (
            g.launchOrders.begin (), g.launchOrders.end (), [] (const LaunchOrder& o) { return o.empty (); })
        && g.nextNumber <= 1;
}

namespace
{
void writeProject (ai::JsonSink& out, const SessionData& session, const SceneGrid* grid,
    const std::vector<ExtraChannel>* extras)
{
    out.beginObject ();
    writeSessionMembers (out, session, true);
    if (grid != nullptr && !isDefaultGrid (*grid))
    {
        out.key ("scenes");
        writeSceneGrid (out, *grid);
    }
    if (extras != nullptr && !extras->empty ())
    {
        out.key ("extras");
        out.beginArray ();
        for (const auto& e : *extras)
            writeExtra (out, e.slot, e.p);
        out.end ();
    }
    out.end ();
}
} // namespace

std::string projectJson (const SessionData& session, const SceneGrid* grid,
    const std::vector<ExtraChannel>* extras, std::string room)
{
    // Room for a little more than the last text of this thread: autosave and
    // the unsaved-work test write the same project again and again, and the
    // text is then put down once instead of being copied as it grows.
    thread_local std::size_t lastSize = 0;
    ai::JsonWriter out (lastSize + lastSize / 16, std::move (room));
    writeProject (out, session, grid, extras);
    auto text = out.take ();
    lastSize = text.size ();
    return text;
}

ai::JsonDigest::Value projectDigest (
    const SessionData& session, const SceneGrid* grid, const std::vector<ExtraChannel>* extras)
{
    ai::JsonDigest digest;
    writeProject (digest, session, grid, extras);
    return digest.digest ();
}

bool parseProject (std::string_view text, SessionData& session, juce::String& error, SceneGrid* grid,
    std::vector<ExtraChannel>* extras)
{
    return parseBytes (text.data (), text.size (), session, error, grid, extras);
}

bool loadProject (const juce::File& file, SessionData& session, juce::String& error, SceneGrid* grid,
    std::vector<ExtraChannel>* extras)
{
    const auto path = utf8Path (file);
    if (file.getFullPathName ().isEmpty () || !library::pathExists (path) || file.isDirectory ())
    {
        error = "no such project: " + file.getFullPathName ();
        return false;
    }
    // Checked before anything is opened, so a pipe cannot stall the caller
    // and a huge file is never read; the reader checks both again.
    if (!library::isFile (path))
    {
        error = juce::String (kNotAProject)
            + "it is a pipe, device or other special file, not a saved project.";
        return false;
    }
    if (file.getSize () > (juce::int64)kMaxProjectBytes)
    {
        error = juce::String (kNotAProject) + "it is larger than "
            + juce::String ((juce::int64) (kMaxProjectBytes >> 20)) + " MB, far more than any project.";
        return false;
    }
    const auto bytes = library::readWholeFile (path, kMaxProjectBytes);
    if (!bytes)
    {
        error = juce::String (kNotAProject) + "it could not be read.";
        return false;
    }
    return parseBytes (bytes->data (), bytes->size (), session, error, grid, extras);
}

bool saveProject (const juce::File& file, const SessionData& session, juce::String& error,
    const SceneGrid* grid, const std::vector<ExtraChannel>* extras)
{
    const auto path = utf8Path (file);
    // The backup goes through a temporary of its own like every save; when
    // it fails the save still goes on. Both follow the user's umask, as the
    // takes and renders beside them do.
    if (library::isFile (path))
        if (const auto previous = library::readWholeFile (path, kMaxProjectBytes))
        {
            const auto backup = file.getFullPathName () + ".bak";
            library::writeFileReplacing (
                backup.toStdString (), *previous, temporaryFor (juce::File (backup)), true);
        }

    if (file.getFullPathName ().isEmpty ()
        || !library::writeFileReplacingWithCrLf (path, projectJson (session, grid, extras), temporaryFor (file), true))
    {
        // The system's own reason says what to do ("No space left on device").
        const int reason = file.getFullPathName ().isEmpty () ? EINVAL : errno;
        error = "could not write " + file.getFullPathName () + ": " + juce::String (std::strerror (reason));
        return false;
    }
    return true;
}
} // namespace kobu::projectfile
