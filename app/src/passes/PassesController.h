#pragma once

// The background passes over the library and the songs: the listener of the
// MASTER strip, the hear pass (keys and voicings), the kind pass (loop or
// one-shot) and the traits pass, and the track pass with its results. It
// decides when the hear pass and the track pass run on the slow tick, which
// folders the track pass is handed, and what each of its results changes:
// the per-path result the decks and the tracks view read, the player's
// cached song record, and the library rows stored in batches. The tracks
// store, the song folders and the lists that show the rows are reached
// through its Port.

#include "look/DelayedCalls.h"
#include "passes/HearPass.h"
#include "passes/KindPass.h"
#include "passes/MasterListen.h"
#include "passes/TrackPass.h"
#include "passes/TrackStore.h"
#include "passes/TrackUser.h"
#include "passes/TraitsPass.h"
#include "players/Players.h"

#include "kobu/Rig.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kobu::ui
{
class PassesController
{
public:
    using Result = TrackPass::Result;
    using Counts = TrackPass::Counts;

    struct Port
    {
        /** The tracks store, opened on first use. */
        std::function<tracks::TrackStore&()> tracks;
        /** The player's record of the song key when it is already read; null otherwise. */
        std::function<tracks::TrackUser* (const std::string& key)> cachedUser;
        /** The musician's song folders. */
        std::function<const std::vector<juce::File>&()> songFolders;
        /** A result of the track pass for the tracks panel. */
        std::function<void (const Result&)> showSong;
        /** Batches of the hear pass were heard: the lists show their keys and
            voicings. Told at once for the first batch and the last, and at
            most once every kRowsHeardSpacingMs between them. */
        std::function<void()> rowsHeard;
        /** Library rows were stored: the lists that show them read them again. */
        std::function<void()> rowsStored;
    };

    /** The caches the hear pass forgets a file from as it writes the file's side files. */
    struct Caches
    {
        kobu::SideFileCache<kobu::groove::Groove>& grooves;
        kobu::SideFileCache<kobu::fx::FxShape>& shapes;
        kobu::SideFileCache<kobu::harmony::SampleMap>& maps;
    };

    PassesController (const kobu::Rig& rig, const Players& players, TagLibrary& library,
                      MasterListen::ModelMaker listenModel, Caches caches, Port port);

    /** The hear pass off or faked as the start-up switches say; the caches handed to it. */
    void setUpHearPass (bool off, bool fake);
    /** The slow tick's hearing step: every 120th call, unless the hear pass
        is off or busy or the kind pass is rewriting rows, starts the hear
        pass when some row is still pending. */
    void pollHearing();
    bool hearingOff() const noexcept { return hearPassOff; }
    /** Ends the hear pass's run and joins its thread: the owner's teardown
        calls it before the caches go, which the run reads grooves back through. */
    void stopHearing() { hearPass.stop(); }
    /** The caches the hear pass was handed (tests reach their seams here). */
    Caches& hearCaches() noexcept { return caches; }
    /** The hear pass's last report: samples heard so far in its run and
        samples it has to hear; `reports` counts the reports since start-up. */
    struct HearReport
    {
        int done = 0, total = 0;
        int reports = 0;
    };
    const HearReport& lastHearReport() const noexcept { return hearReport; }
    /** Whether the hear pass counts as running. */
    bool hearPassRunning() const { return hearRunning(); }
    /** Tests: whether the hear pass counts as running. */
    void setHearPassRunningForTests (std::function<bool()> running) { hearRunning = std::move (running); }
    const HearPass& getHearPass() const noexcept { return hearPass; }
    HearPass& getHearPass() noexcept { return hearPass; }
    KindPass& getKindPass() noexcept { return kindPass; }
    bool kindPassRunning() const { return kindPass.running(); }
    TraitsPass& getTraitsPass() noexcept { return traitsPass; }
    /** The stamp index the hear and traits passes share. */
    kobu::library::PassStamps& passStamps() noexcept { return stamps; }
    MasterListen& getMasterListen() noexcept { return masterListen; }

    /** The track pass's workers, started once. */
    void startTrackWorkers();
    /** Hands a song folder to the track pass once per run, again when forced;
        nothing while background feeding is off. */
    void queueTrackFolder (const juce::File& folder, bool force);
    /** Queues a job for the path at the front of the track pass, started first. */
    void queueTrackJob (const std::string& path, int playAs, bool setPlayAs);
    /** A library row that waits for the next flushLibraryRows. */
    void queueLibraryRow (library::SampleTags row) { libraryRowsWaiting.push_back (std::move (row)); }
    /** Merges the queued library rows into the library and saves its tag table. */
    void flushLibraryRows();
    /** The newest track pass result of each path. */
    std::map<std::string, Result>& trackResults() noexcept { return trackResultOf; }
    const std::map<std::string, Result>& trackResults() const noexcept { return trackResultOf; }
    /** The track pass's step of the slow tick: decides once, about 4 s after
        start-up and with the kind pass idle, whether the pass is fed in the
        background; then hands it every new library folder and song folder. */
    void pollTrackPass();
    /** Takes one track pass result: kept for the decks and the tracks panel,
        logged, and what it teaches about the song's library row queued. */
    void takeTrackResult (const Result& r);
    /** Takes the track pass's totals when it has run dry: the waiting library
        rows are stored and the totals logged. */
    void takeTrackCounts (const Counts& c);
    bool trackPassIsDecided() const noexcept { return trackPassDecided; }
    bool trackPassIsOn() const noexcept { return trackPassOn; }

private:
    const kobu::Rig& rig;
    const Players& records;
    TagLibrary& library;
    Caches caches;
    Port port;
    /** What the passes settled for each file, beside tags.csv; before the passes that use it. */
    kobu::library::PassStamps stamps;
    bool stampsTold = false; ///< the first count of the hear pass's rows was logged
    /** Before the hear pass, which reads its busy flag. */
    MasterListen masterListen;
    HearPass hearPass;
    bool hearPassOff = false;
    int hearPollCalls = 0;
    HearReport hearReport;
    std::function<bool()> hearRunning = [this] { return hearPass.running(); };
    KindPass kindPass;
    TraitsPass traitsPass;
    std::map<std::string, Result> trackResultOf;
    std::unique_ptr<TrackPass> trackPass; ///< made by startTrackWorkers
    std::vector<library::SampleTags> libraryRowsWaiting;
    int trackPassTicks = 0;
    bool trackPassDecided = false;
    double trackPassStartMs = 0.0;
    bool trackPassOn = false; ///< background feeding of the track pass
    std::set<std::string> queuedTrackFolders;
    /** Rebuilding the lists of a large library takes the message thread a
        while: a long pass shows its batches this often, not each one. */
    static constexpr int kRowsHeardSpacingMs = 1000;
    double rowsHeardToldMs = -1.0e12;
    bool rowsHeardWaiting = false;
    DelayedCalls rowsHeardLater;
    /** Tells the port of heard rows now, or once the spacing since the last time has passed. */
    void tellRowsHeard (bool last);

    JUCE_DECLARE_WEAK_REFERENCEABLE (PassesController)
    JUCE_DECLARE_NON_COPYABLE (PassesController)
};
} // namespace kobu::ui
