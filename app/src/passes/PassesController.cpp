#include "passes/PassesController.h"

#include "common/HookValues.h"
#include "common/SharedRoutines.h"
#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/listening/CrepeModel.h"
#include "kobu/listening/NoteModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Log texts hold the middle dot: read as UTF-8, never as plain ASCII.

constexpr int kTrackPassDelaySteps = 96; // 4 s of slow ticks
constexpr std::size_t kTrackRowsPerFlush = 24;

juce::String fixed (double value, int digits) { return kobu::groove::formatFixed (value, digits); }

juce::String fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return juce::String::fromUTF8 ((slash == std::string::npos ? path : path.substr (slash + 1)).c_str ());
}

bool sameGridValue (const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value () != b.has_value ())
        return false;
    return !a.has_value () || std::abs (*a - *b) < 1e-9;
}

std::string stampsFileBeside (const std::string& tags)
{
    const auto slash = tags.find_last_of ('/');
    return slash == std::string::npos ? std::string () : tags.substr (0, slash + 1) + kobu::library::PassStamps::kFileName;
}

bool trackPassSwitchedOff ()
{
    return kobu::hooks::processEnvironment () ("KOBU_TRACK_PASS").value_or ("").equalsIgnoreCase ("off");
}
} // namespace

namespace kobu::ui
{
PassesController::PassesController (const kobu::Rig& r, const Players& players, TagLibrary& lib,
                                    MasterListen::ModelMaker listenModel, Caches c, Port p)
    : rig (r), records (players), library (lib), caches (c), port (std::move (p)),
      stamps (stampsFileBeside (lib.tagsFile ())), masterListen (std::move (listenModel))
{
    hearPass.setStamps (&stamps);
    traitsPass.setStamps (&stamps);
    kindPass.setStamps (&stamps);
}

void PassesController::setUpHearPass (bool off, bool fake)
{
    hearPassOff = off;
    hearPass.setFake (fake);
    hearPass.setCaches (&caches.grooves, &caches.shapes, &caches.maps);
    // A build without the published weights links a stand-in: what it hears
    // is no music, and whoever reads the log should know why.
    if (kobu::harmony::noteModelIsStandIn ())
        kobu::diagLog ("listening: notes are heard by the stand-in note model, not the published weights "
                       "(scripts/setup fetches them; rebuild after it)");
    // Nor is the pitch model's stand-in ever run: every line goes to pYIN.
    if (kobu::harmony::crepeModelIsStandIn ())
        kobu::diagLog ("listening: pitch is tracked by pYIN; the linked-in pitch model is the build's stand-in "
                       "(cmake -DKOBU_CREPE_MODEL names real weights)");
}

void PassesController::queueTrackFolder (const juce::File& folder, bool force)
{
    if (! trackPassOn)
        return;
    const bool isNew = queuedTrackFolders.insert (folder.getFullPathName().toStdString()).second;
    if (isNew || force)
    {
        startTrackWorkers();
        trackPass->enqueueFolder (folder);
    }
}

void PassesController::pollHearing ()
{
    if (hearPassOff)
        return;
    if (++hearPollCalls < 120)
        return;
    hearPollCalls = 0;
    // The kind pass rewrites rows in the background: the hear pass waits for it.
    if (hearPass.running () || kindPass.running () || library.size () == 0)
        return;
    if (hearPass.pending (library) == 0)
    {
        // A start with nothing changed: every row was looked up, none measured.
        if (!std::exchange (stampsTold, true))
            kobu::diagLog ("hear pass: measured 0, looked up " + juce::String ((juce::int64)library.size ())
                + utf8 (" \xc2\xb7 nothing changed since the passes last looked"));
        return;
    }
    stampsTold = true;
    const auto safe = juce::WeakReference<PassesController> (this);
    hearPass.start (library, &masterListen,
        [safe] (int done, int total)
        {
            auto* self = safe.get ();
            if (self == nullptr)
                return;
            self->hearReport = { done, total, self->hearReport.reports + 1 };
            self->tellRowsHeard (done >= total);
        });
}

void PassesController::tellRowsHeard (bool last)
{
    const double now = juce::Time::getMillisecondCounterHiRes ();
    const double wait = rowsHeardToldMs + kRowsHeardSpacingMs - now;
    if (last || wait <= 0.0)
    {
        rowsHeardWaiting = false;
        rowsHeardLater.cancelAll ();
        rowsHeardToldMs = now;
        port.rowsHeard ();
        return;
    }
    if (rowsHeardWaiting)
        return;
    rowsHeardWaiting = true;
    rowsHeardLater.after ((int)std::ceil (wait), [this] { tellRowsHeard (true); });
}

void PassesController::pollTrackPass ()
{
    if (!trackPassDecided)
    {
        // While the host owns the inputs the pass stays off; a later poll decides again.
        if (++trackPassTicks < kTrackPassDelaySteps || kindPass.running () || rig.hostOwnsInputs ())
            return;
        trackPassDecided = true;
        trackPassOn = !trackPassSwitchedOff ();
        if (!trackPassOn)
            return;
        startTrackWorkers ();
        kobu::diagLog ("tracks: reading " + juce::String ((int)library.folders.size ())
            + utf8 (" library folders for songs \xc2\xb7 ") + juce::String (trackPass->workerNames ().size ())
            + utf8 (" threads \xc2\xb7 ") + juce::String (port.tracks ().rowCount ()) + " files indexed");
    }
    if (!trackPassOn)
        return;
    for (const auto& folder : library.folders)
        if (queuedTrackFolders.insert (folder).second)
            trackPass->enqueueFolder (juce::File (juce::String::fromUTF8 (folder.c_str ())));
    for (const auto& folder : port.songFolders ())
        queueTrackFolder (folder, false);
}

void PassesController::takeTrackResult (const TrackPass::Result& r)
{
    auto* const user = r.key.empty () ? nullptr : port.cachedUser (r.key);
    if (user != nullptr && user->numbering < 2 && r.user.numbering >= 2)
    {
        *user = r.user;
        kobu::diagLog (
            "track: the player's cues on " + juce::String (r.key) + " renumbered from the song's start");
    }
    // A result answers the grid edit current when its job ran; the musician
    // may have moved the grid since.
    if (user != nullptr && r.isTrack
        && !(sameGridValue (user->bpm, r.user.bpm) && sameGridValue (user->firstDownbeatSec, r.user.firstDownbeatSec)))
        if (const auto old = trackResultOf.find (r.path); old != trackResultOf.end ())
        {
            auto taken = r;
            taken.hasBpm = old->second.hasBpm;
            taken.bpm = old->second.bpm;
            taken.firstDownbeatSec = old->second.firstDownbeatSec;
            taken.cues = old->second.cues;
            taken.barsEnd = old->second.barsEnd;
            old->second = std::move (taken);
            kobu::diagLog ("track: an answer for an older GRID edit, its grid not taken");
            return;
        }
    trackResultOf[r.path] = r;
    port.showSong (r); // a result that is no song takes it off the panel

    const auto name = fileNameOf (r.path);
    if (r.isTrack && r.analysed)
    {
        const juce::String beat = r.hasBpm ? fixed (r.bpm, 2) + utf8 (" BPM \xc2\xb7 the 1 at ")
                + fixed (r.firstDownbeatSec, 3) + utf8 (" s \xc2\xb7 ") + juce::String (r.cueCount) + " cues"
                                           : juce::String ("no beat found");
        kobu::diagLog ("track: " + name + utf8 (" \xc2\xb7 ") + beat + utf8 (" \xc2\xb7 analysed in ")
            + fixed (r.analysisSeconds, 2) + " s");
    }
    else if (r.isTrack && r.notAnalysed)
    {
        juce::String reason = "could not decode";
        if (r.seconds > TrackPass::kMaxSeconds)
        {
            char minutes[32];
            std::snprintf (minutes, sizeof (minutes), "%.6g", r.seconds / 60.0);
            reason = juce::String (minutes) + " min, a mix";
        }
        kobu::diagLog ("track: " + name + utf8 (" \xc2\xb7 not analysed (") + reason + ")");
    }

    if (r.forced)
        for (int s = 0; s < Players::kPlayers; ++s)
        {
            if (records[(size_t)s].path.isEmpty () || kobu::toForwardSlashes (records[(size_t)s].path) != r.path)
                continue;
            const juce::String what = !r.isTrack ? juce::String ("a sample")
                : !r.hasBpm                      ? juce::String ("a TRACK, no beat found")
                            : "a TRACK, its grid " + juce::String (r.kept ? "kept" : "ready") + " ("
                    + fixed (r.bpm, 2) + " BPM)";
            kobu::diagLog ("track: strip " + juce::String (s + 1) + " holds " + name + utf8 (" \xc2\xb7 ")
                + what + (r.playAs != 0 ? utf8 (" \xc2\xb7 the player's word") : ""));
        }

    const auto* row = library.find (r.path);
    if (row == nullptr)
        return;
    auto copy = *row;
    bool changed = false;
    using kobu::library::TagSource;
    if (r.seconds > 60.0
        && (!copy.seconds.value || std::abs (*copy.seconds.value - (float)r.seconds) >= 0.005f))
    {
        copy.seconds = { (float)r.seconds, 1.0f, TagSource::audio };
        changed = true;
    }
    if (r.playAs != 0 && !copy.playAs.is (r.playAs))
    {
        copy.playAs = { r.playAs, 1.0f, TagSource::user };
        changed = true;
    }
    if (r.isTrack && r.hasBpm && r.tempoConfidence >= 0.75)
    {
        const int b = (int)std::lround (r.bpm);
        const auto& bpm = copy.bpm;
        const bool keep = bpm.isUser ()
            || (bpm.value && bpm.confidence >= 0.9f && bpm.source != TagSource::audio)
            || (bpm.is (b) && bpm.source == TagSource::audio);
        if (!keep)
        {
            copy.bpm = { b, 0.9f, TagSource::audio };
            changed = true;
        }
    }
    if (!changed)
        return;
    libraryRowsWaiting.push_back (std::move (copy));
    if (libraryRowsWaiting.size () > kTrackRowsPerFlush)
        flushLibraryRows ();
}

void PassesController::takeTrackCounts (const TrackPass::Counts& c)
{
    flushLibraryRows ();
    const juce::String each
        = c.analysed >= 1 ? " (" + fixed (c.analysisSeconds / c.analysed, 2) + " s each)" : juce::String ();
    const juce::String added = c.keysAdded >= 1
        ? utf8 (" \xc2\xb7 ") + juce::String (c.keysAdded) + " old keys heard"
        : juce::String ();
    const double since = (juce::Time::getMillisecondCounterHiRes () - trackPassStartMs) / 1000.0;
    kobu::diagLog ("tracks: looked at " + juce::String (c.lookedAt) + utf8 (" files \xc2\xb7 ")
        + juce::String (c.tracks) + utf8 (" tracks \xc2\xb7 ") + juce::String (c.analysed) + " analysed" + each
        + utf8 (" \xc2\xb7 ") + juce::String (c.kept) + utf8 (" kept \xc2\xb7 ") + juce::String (c.notAnalysed)
        + " not analysed" + added + utf8 (" \xc2\xb7 ") + fixed (since, 1)
        + utf8 (" s since the start \xc2\xb7 ")
        + juce::String (trackPass != nullptr ? trackPass->workerNames ().size () : 0) + " threads");
}

void PassesController::startTrackWorkers ()
{
    if (trackPass == nullptr)
    {
        trackPass = std::make_unique<TrackPass> (&port.tracks ());
        trackPass->onResult = [this] (const TrackPass::Result& r) { takeTrackResult (r); };
        trackPass->onCounts = [this] (const TrackPass::Counts& c) { takeTrackCounts (c); };
        trackPassStartMs = juce::Time::getMillisecondCounterHiRes ();
    }
    trackPass->startWorkers ();
}

void PassesController::flushLibraryRows ()
{
    if (libraryRowsWaiting.empty ())
        return;
    const auto count = libraryRowsWaiting.size ();
    library.put (std::move (libraryRowsWaiting));
    libraryRowsWaiting.clear ();
    // On a failed save the rows stay put in the library: the next save that works carries them.
    if (library.saveTags ())
        kobu::diagLog ("tracks: " + juce::String ((int)count)
            + " library rows took a length, the player's word or a measured BPM");
    else
        kobu::diagLog ("tracks: " + juce::String (TagLibrary::kTagsNotWritten));
    port.rowsStored ();
}

void PassesController::queueTrackJob (const std::string& path, int playAs, bool setPlayAs)
{
    startTrackWorkers ();
    TrackPass::Job job;
    job.file = juce::File (juce::String::fromUTF8 (path.c_str ()));
    job.playAs = playAs;
    job.setPlayAs = setPlayAs;
    job.force = true;
    trackPass->enqueue (std::move (job), true);
}
} // namespace kobu::ui
