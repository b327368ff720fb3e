// The main component's side of the track pass: when it is fed in the
// background, which folders it is handed, and what each result changes.

#include "shell/MainComponent.h"

#include "browser/TracksPanel.h"
#include "hooks/HookValues.h"
#include "shell/SharedRoutines.h"

#include "kobu/Diagnostics.h"
#include "kobu/analysis/GrooveText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Log texts hold the middle dot: read as UTF-8, never as plain ASCII.
juce::String u8s (const char* text) { return juce::String::fromUTF8 (text); }

constexpr int kTrackPassDelaySteps = 96; // 4 s of slow ticks
// This many rows may wait: takeTrackResult compares with >, so the 25th changed row triggers the
// flush.
constexpr std::size_t kTrackRowsPerFlush = 24;

juce::String fixed (double value, int digits) { return kobu::groove::formatFixed (value, digits); }

juce::String fileNameOf (const std::string& path)
{
    // Either separator ends the folder part, and a path with neither is taken whole as the name.
    const auto slash = path.find_last_of ("/\\");
    return juce::String::fromUTF8 ((slash == std::string::npos ? path : path.substr (slash + 1)).c_str ());
}

// Two unset values count as the same, an unset and a set one never do, and two set ones may differ
// by less than 1e-9.
bool sameGridValue (const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value () != b.has_value ())
        return false;
    return !a.has_value () || std::abs (*a - *b) < 1e-9;
}

bool trackPassSwitchedOff ()
{
    // Only "off", in any case, switches the pass off. An unset variable, "0" or "no" leaves it on.
    return kobu::hooks::processEnvironment () ("KOBU_TRACK_PASS").value_or ("").equalsIgnoreCase ("off");
}
} // namespace

// Decides once whether the pass runs, then on later calls hands over whichever folders are new, so
// one added while the program runs is picked up by the next poll. The tick count keeps rising
// while the kind pass or the host holds the decision back, so the first poll after they let go
// decides without another delay.
void MainComponent::pollTrackPass ()
{
    if (!trackPassDecided)
    {
        // While the host owns the inputs the pass stays off; a later poll decides again.
        if (++trackPassTicks < kTrackPassDelaySteps || kindPass.running () || rig.hostOwnsInputs ())
            return;
        // Set before the switch is read, so that an off answer is final too and later changes to
        // the environment have no effect.
        trackPassDecided = true;
        trackPassOn = !trackPassSwitchedOff ();
        if (!trackPassOn)
            return;
        // The log line and the queueing below go through trackPass, so the workers have to be
        // started first.
        startTrackWorkers ();
        kobu::diagLog ("tracks: reading " + juce::String ((int)library.folders.size ())
            + u8s (" library folders for songs \xc2\xb7 ") + juce::String (trackPass->workerNames ().size ())
            + u8s (" threads \xc2\xb7 ") + juce::String (tracks ().rowCount ()) + " files indexed");
    }
    if (!trackPassOn)
        return;
    // insert tells whether the path is new, which keeps a folder from being queued again on every
    // poll. queueTrackFolder shares the set, so a folder on both lists under the same spelling
    // goes in once.
    for (const auto& folder : library.folders)
        if (queuedTrackFolders.insert (folder).second)
            trackPass->enqueueFolder (juce::File (juce::String::fromUTF8 (folder.c_str ())));
    for (const auto& folder : trackFolders)
        queueTrackFolder (folder, false);
}

void MainComponent::takeTrackResult (const kobu::ui::TrackPass::Result& r)
{
    // An empty key means no lookup, so such a result skips both the renumbering and the grid
    // comparison.
    const auto user = r.key.empty () ? trackUsers.end () : trackUsers.find (r.key);
    if (user != trackUsers.end () && user->second.numbering < 2 && r.user.numbering >= 2)
    {
        user->second = r.user;
        kobu::diagLog (
            "track: the player's cues on " + juce::String (r.key) + " renumbered from the song's start");
    }
    // A result answers the grid edit current when its job ran; the musician
    // may have moved the grid since.
    if (user != trackUsers.end () && r.isTrack
        && !(sameGridValue (user->second.bpm, r.user.bpm)
            && sameGridValue (user->second.firstDownbeatSec, r.user.firstDownbeatSec)))
        if (const auto old = trackResultOf.find (r.path); old != trackResultOf.end ())
        {
            // Starts from the new answer and puts the stored grid back. With 125 BPM stored, an
            // answer of 110 BPM and 222 s leaves 125 BPM and 222 s. The return below also skips
            // the panel, the song's log line and the library row. Without a stored result the
            // answer is taken whole.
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
    if (tracksPanel != nullptr) // a result that is no song takes it off the panel
        tracksPanel->updateSong (r.path, r.isTrack, r.seconds, r.hasBpm, r.bpm,
            r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1, r.keyMinor, r.notAnalysed);

    const auto name = fileNameOf (r.path);
    if (r.isTrack && r.analysed)
    {
        const juce::String beat = r.hasBpm ? fixed (r.bpm, 2) + u8s (" BPM \xc2\xb7 the 1 at ")
                + fixed (r.firstDownbeatSec, 3) + u8s (" s \xc2\xb7 ") + juce::String (r.cueCount) + " cues"
                                           : juce::String ("no beat found");
        kobu::diagLog ("track: " + name + u8s (" \xc2\xb7 ") + beat + u8s (" \xc2\xb7 analysed in ")
            + fixed (r.analysisSeconds, 2) + " s");
    }
    else if (r.isTrack && r.notAnalysed)
    {
        juce::String reason = "could not decode";
        // The length tells the two reasons apart. 1230 s is logged as 20.5 min, because %.6g drops
        // trailing zeros.
        if (r.seconds > kobu::ui::TrackPass::kMaxSeconds)
        {
            char minutes[32];
            std::snprintf (minutes, sizeof (minutes), "%.6g", r.seconds / 60.0);
            reason = juce::String (minutes) + " min, a mix";
        }
        kobu::diagLog ("track: " + name + u8s (" \xc2\xb7 not analysed (") + reason + ")");
    }

    if (r.forced)
        for (int s = 0; s < kPlayers; ++s)
        {
            // r.path is written with forward slashes, so the strip's path is converted before they
            // are compared. An empty path is a strip with nothing loaded.
            if (records[(size_t)s].path.isEmpty () || kobu::toForwardSlashes (records[(size_t)s].path) != r.path)
                continue;
            const juce::String what = !r.isTrack ? juce::String ("a sample")
                : !r.hasBpm                      ? juce::String ("a TRACK, no beat found")
                            : "a TRACK, its grid " + juce::String (r.kept ? "kept" : "ready") + " ("
                    + fixed (r.bpm, 2) + " BPM)";
            kobu::diagLog ("track: strip " + juce::String (s + 1) + " holds " + name + u8s (" \xc2\xb7 ")
                + what + (r.playAs != 0 ? u8s (" \xc2\xb7 the player's word") : ""));
        }

    const auto* row = library.find (r.path);
    if (row == nullptr)
        return;
    // The edits go into a copy that waits for the flush, so the library's own row stays as it is
    // until then and a row that learns nothing is never queued.
    auto copy = *row;
    bool changed = false;
    using kobu::library::TagSource;
    // The length must be above 60 s, and a stored one is replaced only when it is at least 0.005 s
    // off: 90.0 leaves 90.004 alone.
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
        // Kept are a tempo from the user at any confidence, one from a source other than audio
        // held at 0.9 or more, and an audio tempo that already equals the rounded one. An audio
        // 120 stays for 120.4 but becomes 121 for 120.6.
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

void MainComponent::takeTrackCounts (const kobu::ui::TrackPass::Counts& c)
{
    // Rows too few to trigger a flush are stored here, since no further result may come to push
    // them out.
    flushLibraryRows ();
    // The average is left out when nothing was analysed, which also avoids dividing by zero. 3.0 s
    // over 2 songs gives 1.50 s each.
    const juce::String each
        = c.analysed >= 1 ? " (" + fixed (c.analysisSeconds / c.analysed, 2) + " s each)" : juce::String ();
    const juce::String added = c.keysAdded >= 1
        ? u8s (" \xc2\xb7 ") + juce::String (c.keysAdded) + " old keys heard"
        : juce::String ();
    const double since = (juce::Time::getMillisecondCounterHiRes () - trackPassStartMs) / 1000.0;
    kobu::diagLog ("tracks: looked at " + juce::String (c.lookedAt) + u8s (" files \xc2\xb7 ")
        + juce::String (c.tracks) + u8s (" tracks \xc2\xb7 ") + juce::String (c.analysed) + " analysed" + each
        + u8s (" \xc2\xb7 ") + juce::String (c.kept) + u8s (" kept \xc2\xb7 ") + juce::String (c.notAnalysed)
        + " not analysed" + added + u8s (" \xc2\xb7 ") + fixed (since, 1)
        + u8s (" s since the start \xc2\xb7 ")
        + juce::String (trackPass != nullptr ? trackPass->workerNames ().size () : 0) + " threads");
}
