#pragma once

// What the samples view and the tracks view do beside their panels: NOW (the
// bar's tempo and key, or the playing TRACK's key), the audition of a sample
// as it is or moved into NOW's key, the hearts file, adding a sample pack
// with its tagging, kinds and traits, forgetting a sample folder, and the
// musician's song folders in track-folders.txt with the song scan that lists
// them on a pool thread. The panels stay the window's: the Port says what
// they are to show, and reaches the decks and the settings window's list.

#include "browser/AuditionWatch.h"
#include "browser/PackSteps.h"
#include "browser/SampleMatch.h"
#include "browser/TrackSong.h"
#include "common/Asks.h"
#include "common/BarKey.h"
#include "common/Host.h"
#include "passes/PassesController.h"
#include "passes/TrackStore.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "project/SoundsController.h"

#include "kobu/Rig.h"
#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kobu::ui
{
class AiTagger;

class BrowserController
{
public:
    struct Port
    {
        // ---- what the samples view shows (nothing happens before it is built)
        /** Whether the samples view shows, and whether it shows its map. */
        std::function<bool()> samplesShowing;
        std::function<bool()> samplesMapShowing;
        /** The library's rows changed: the samples view reads them again. */
        std::function<void()> samplesRowsChanged;
        /** The samples view's status line; an empty text clears it. */
        std::function<void (const packs::Status&)> samplesStatus;
        /** The folder the samples view chooses in its tree. */
        std::function<void (const juce::String& folder)> samplesFolder;
        /** The sample auditioned now; empty for none. */
        std::function<void (const juce::String& path)> samplesPlaying;
        /** The hearted samples, handed over as they are read from the file. */
        std::function<void (const std::set<juce::String>& paths)> samplesHearts;
        /** NOW as the samples view has it, and NOW handed to it with the NOW
            row's label and tooltip; it re-ranks only when NOW changed. */
        std::function<SamplesNow()> samplesNow;
        std::function<void (const SamplesNow& now, const juce::String& label, const juce::String& tooltip)> showNow;
        /** What the last ranking took (ms) and what the cards show, for the log. */
        std::function<double()> rankMillis;
        std::function<juce::String()> cardsSummary;

        // ---- what the tracks view shows
        /** Whether the tracks view is built: the song scan lists songs only for it. */
        std::function<bool()> tracksBuilt;
        /** The folder the tracks view chooses in its tree; empty for none. */
        std::function<void (const juce::String& folder)> tracksFolder;
        /** The song folders now listed: the view keeps only their songs till the scan lands. */
        std::function<void (std::vector<juce::File> folders)> tracksKeepFolders;
        /** The folders and the songs the scan found in them. */
        std::function<void (std::vector<juce::File> folders, std::vector<TrackSong> songs)> tracksListed;
        /** The tracks view's status line; empty for none. */
        std::function<void (const juce::String& text)> tracksStatus;

        /** The master bar's key. */
        BarKey bar;
        /** The key of a strip's track: root -1 when none is known, above 11 when the track has none. */
        struct Key
        {
            int root = -1;
            bool minor = false;
        };
        std::function<Key (int strip)> playerKey;
        /** Whether the strip's deck holds a TRACK. */
        std::function<bool (int strip)> deckHoldsTrack;
        /** The deck steps of the samples poll: the decks brought in step with
            the strips, and the key links resolved after the track pass. */
        std::function<void()> syncDecks;
        std::function<void()> resolveKeyLinks;
        /** The tracks store, opened on first use. */
        std::function<tracks::TrackStore&()> tracks;
        /** The settings window's list of library rows reads them again. */
        std::function<void()> aiRowsChanged;
    };

    BrowserController (kobu::Rig& rig, const Players& records, PlayersController& players, SoundsController& sounds,
                       PassesController& passes, TagLibrary& library, Asks& asks, Host& host, Port port);
    ~BrowserController();

    // ---- the samples view --------------------------------------------------------
    /** The samples view's step of the slow tick: NOW, the traits pass, the
        hear pass's newest report, the audition. */
    void pollSamples();
    /** NOW handed to the samples panel, with its label and tooltip. */
    void showNow();
    /** A batch of the traits pass landed: the list and the pack status follow it. */
    void traitsProgress (int lookedAt, int total, bool final);
    /** The hear pass's progress in the line of the pack last added; all
        heard, the list reloads and the line clears 3 s later. */
    void samplesHearProgress (int done, int total);
    /** Fills NOW (the bar's tempo and key, or the playing TRACK's key); the
        label and tooltip of the NOW row only where asked. */
    void nowKeyAndTempo (SamplesNow& now, juce::String* label, juce::String* tooltip);
    /** The strip whose TRACK plays now (the key MASTER first), never the
        excluded one; -1 none or stopped. */
    int playingTrackStrip (int excluded) const;
    static juce::String trackLabel (int strip) { return "TRACK " + juce::String (strip + 1); }
    /** Plays a sample as it is (a loop synced to the transport when asked),
        or moved into NOW's key; the file is read on a short-lived thread. */
    void auditionSample (const juce::String& path, bool synced);
    void auditionSampleInKey (const juce::String& path, int semitones, bool oneShot);
    void stopAudition();
    /** A read audition lands: dropped when a newer request or a stop came meanwhile. */
    void landAudition (const juce::String& path, int generation, bool inKey, bool synced, bool oneShot, int semitones,
                       std::shared_ptr<const kobu::SampleData> sample);
    const juce::String& auditionedPath() const noexcept { return auditionPath; }
    /** "sample-hearts.txt" in the application data folder. */
    static juce::File heartsFile();
    /** Reads the hearts file and hands the hearts to the samples view. */
    void loadHearts();
    /** False when the file could not be written (the old one stays). */
    bool saveHearts();
    /** The samples view hearted or un-hearted the sample (it shows that
        itself): the hearts follow and are written. */
    void toggleHeart (const juce::String& path);
    const std::set<juce::String>& hearted() const noexcept { return hearts; }
    void removeFavorite (const juce::String& name);
    /** Drops the folder, its samples and their tags from the library. */
    void forgetSampleFolder (const juce::File& folder);
    /** "Add a sample pack": a folder chooser, then addPack. */
    void chooseAddPack();
    /** Registers the folder, tags its samples from their names, merges them and
        lets the kind pass settle loop or one-shot; one pack at a time. */
    void addPack (const juce::File& folder);
    /** The kind pass settled the pack's rows. */
    void packKindsDone (const juce::String& name, int settled, int lookedAt);
    /** Rows came into the library (a pack or ANALYZE tagged a folder): the
        kind pass settles loop or one-shot, then the traits pass measures them
        once the kind pass is idle, and the hear pass follows by its own poll.
        `kinds` (may be empty) gets the kind pass's counts, or (0, 0) at once
        when the pass runs already or has nothing to decide; rows that came
        while it ran are decided by a run started once it is idle. */
    void libraryGrew (std::function<void (int settled, int lookedAt)> kinds = {});

    // ---- the tracks view ---------------------------------------------------------
    /** The song folders read from track-folders.txt; a line that is no whole path is skipped. */
    void loadTrackFolders();
    /** "Add a folder of songs": the folder chooser behind + ADD FOLDER. */
    void chooseTrackFolder();
    /** A new song folder (one inside a listed one is only chosen in the panel). */
    void addTrackFolder (const juce::File& folder);
    void forgetTrackFolder (const juce::File& folder);
    /** Rescans one folder, or every folder for an empty one. */
    void rescanTracks (const juce::File& folder);
    void saveTrackFolders();
    /** Lists the songs of every song folder again on the scan thread; the
        target only names the status text and the folder chosen afterwards. */
    void scanTracks (const juce::File& target);
    static juce::File trackFoldersFile();
    const std::vector<juce::File>& trackFolderList() const noexcept { return trackFolders; }
    /** What a scan job carries to the scan thread. */
    struct TrackScan
    {
        juce::WeakReference<BrowserController> owner;
        int scan = 0;
        std::vector<juce::File> folders;
        tracks::TrackStore* store = nullptr;
        juce::File target;
    };
    /** What a finished scan posts back. */
    struct TrackListing
    {
        juce::WeakReference<BrowserController> owner;
        int scan = 0;
        std::vector<juce::File> folders;
        std::vector<TrackSong> songs;
        int audioFiles = 0;
        int headersOpened = 0;
        double milliseconds = 0.0;
        juce::File target;
    };
    /** The scan job's work; nothing when the pool asks it to stop. */
    static std::optional<TrackListing> readTrackHeaders (const TrackScan& scan, const std::function<bool()>& shouldStop);
    void tracksListed (TrackListing listing);

private:
    kobu::Engine& engine;
    kobu::Transport& transport;
    const Players& records;
    PlayersController& playersControl;
    SoundsController& soundsControl;
    PassesController& passesControl;
    TagLibrary& library;
    Asks& asks;
    Host& host;
    Port port;

    std::unique_ptr<AiTagger> packTagger; ///< the tagger of the last pack added
    std::unique_ptr<juce::FileChooser> packChooser;
    juce::String packFolder;       ///< the last pack added; kept until the program quits
    std::set<juce::String> hearts; ///< the hearted samples' paths, as in the hearts file
    int auditionGeneration = 0;    ///< raised by every audition request and stop
    juce::String auditionPath;     ///< the sample auditioned; empty none
    AuditionWatch auditionWatch;   ///< ends an audition whose voice fell silent
    double nowTakenAt = 0.0;       ///< when NOW was last handed to the panel, ms
    bool traitsStarted = false;    ///< the traits pass was tried since start-up or the last pack or ANALYZE
    bool kindsWaiting = false;     ///< rows came while the kind pass ran: it runs again once idle
    int samplesPolls = 0;          ///< samples polls counted while the traits pass was not tried
    int hearReportsShown = 0;      ///< the hear pass's reports shown so far

    std::vector<juce::File> trackFolders;
    std::unique_ptr<juce::FileChooser> trackFolderChooser;
    int trackScanGeneration = 0;
    /** Last, so it goes first: its end stops a running scan and waits. */
    std::unique_ptr<juce::ThreadPool> trackScanPool = std::make_unique<juce::ThreadPool> (1);

    JUCE_DECLARE_WEAK_REFERENCEABLE (BrowserController)
    JUCE_DECLARE_NON_COPYABLE (BrowserController)
};
} // namespace kobu::ui
