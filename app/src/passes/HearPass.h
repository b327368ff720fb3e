#pragma once

#include "passes/MasterListen.h"

#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/Groove.h"
#include "kobu/analysis/HeardFacts.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/listening/HarmonyMap.h"
#include "kobu/library/PassStamps.h"
#include "kobu/library/SideFileCache.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** The background pass ("kobu-hear-pass") that listens to the sample library
    once: it hears each pitched sample with the note model (tonal or not, mono
    or poly, key), makes each sample's harmony map, measures the groove and
    tempo of drum loops and the shape of FX samples. What it finds goes into side files of the hearing folder, valid
    while the audio file is unchanged, and in batches on the message thread
    into the library's rows (voicing, root, scale, tempo), which are then
    saved. In fake mode written answers stand in for hearing: no model, no
    files. It waits while the master listener is busy, so the two never run the
    note model at once.

        pass.setCaches (&grooves, &shapes, &maps);   // forgotten as their files are written
        if (! pass.running() && pass.pending (library) > 0)
            pass.start (library, &masterListen, [] (int heard, int toHear) { ... });

    Everything but run is for the message thread. */
class HearPass : private juce::Thread
{
public:
    /** One sample of a run's work list. */
    struct Item
    {
        std::string path;
        int instrument = -1; ///< the row's instrument 0..17, -1 when it has none
        bool hear = false;
        bool map = false; ///< cleared by the run once the map is settled
        bool mapAsked = false; ///< map as the list was built
        kobu::harmony::SampleIdentity identity; ///< filled when map is set
        kobu::harmony::TagTempo rowTempo; ///< filled when map is set
        bool groove = false;
        /** A loop that is not a drum loop and has no tempo: its tempo is
            measured as a groove's is, without a groove file. */
        bool tempo = false;
        std::optional<double> bpmHint; ///< the row's tempo unless it came from the audio
        kobu::groove::TempoTags tempoTags; ///< what settles the measured tempo, as the row was
        bool shape = false;
        /** The hearing key the stamp index holds for the file as it is; empty: read its bytes. */
        std::string knownKey;
        /** An older analysis settled the file: it is heard, mapped, timed and
            measured again once, its side files made anew. */
        bool again = false;
    };

    /** One sample's outcome, landed on the message thread. */
    struct Result
    {
        std::string path;
        bool hear = false; ///< the item wanted hearing
        bool heard = false; ///< summary holds what a hearing found
        bool failed = false; ///< the file could not be read or has no key
        kobu::harmony::HeardFacts summary;
        bool map = false; ///< the item asked for a map
        bool mapWritten = false; ///< a map file was written in this run
        bool grooveAsked = false;
        std::optional<kobu::groove::Groove> groove; ///< measured in this run, or read back
        bool grooveFromFile = false; ///< groove was read from a file an earlier run wrote
        bool grooveHasTempo = true; ///< the sound's onsets repeat, so the groove's tempo may be written
        bool tempoAsked = false; ///< the item's tempo: groove holds a loop's tempo, no groove file
        bool shapeAsked = false;
        bool shapeWritten = false;
        std::string fileKey; ///< the file's stamp, taken before its bytes were read
        std::string key; ///< the hearing key of its bytes; empty when none was read
        /** No instrument tag, and its sound is noise: a drum loop, not
            listened to for a key (whatever the audio gave it before goes). */
        bool drums = false;
    };

    /** Not started; listening until the note model turns out to be missing. */
    explicit HearPass (MasterListen::ModelMaker makeModel = {});
    /** Cancels the run and waits for the thread to see it (never killed: the
        step under way sees the cancel within its loop); batches not
        landed yet are dropped. */
    ~HearPass () override;
    /** Ends the run as the destructor does and returns once the thread has
        ended; a second call does nothing. For the owner's teardown, before
        the caches go whose grooves the run reads back. */
    void stop ();

    void setFake (bool shouldFake) noexcept { fake = shouldFake; }
    bool isFake () const noexcept { return fake; }

    /** The side-file caches whose paths are forgotten as their files are
        written; each may stay unset. They must outlive the pass. */
    void setCaches (kobu::SideFileCache<kobu::groove::Groove>* grooves,
        kobu::SideFileCache<kobu::fx::FxShape>* shapes,
        kobu::SideFileCache<kobu::harmony::SampleMap>* maps = nullptr) noexcept
    {
        grooveCache = grooves;
        shapeCache = shapes;
        mapCache = maps;
    }

    /** The stamp index that says what earlier runs settled, and learns what
        this pass settles (its file read once, by the first count or start).
        May stay unset; it must outlive the pass. */
    void setStamps (kobu::library::PassStamps* index) noexcept { stamps = index; }

    /** How many rows start would make an item for. Counted again only when
        the library's rows or this pass's own record of what it did changed
        since the last count: a library at rest is not walked each poll. */
    int pending (const TagLibrary& library) const;

    /** Builds the work list (pitched samples to hear first) and starts the
        thread at low priority; onProgress (heard, toHear) runs on the message
        thread after each batch that heard something or changed rows, and after
        the last one.
        False, dropping onProgress, while a run goes on or when no row gives
        an item. master may be null; it must outlive the pass. */
    bool start (
        TagLibrary& library, MasterListen* master, std::function<void (int heard, int toHear)> onProgress);

    bool running () const { return isThreadRunning (); }

    /** Samples heard so far in this run and samples it has to hear. Any thread. */
    std::pair<int, int> progress () const noexcept { return { heardSoFar.load (), toHear.load () }; }

    /** The work list of the current (or last) run. */
    const std::vector<Item>& workList () const noexcept { return items; }

    /** What the map survey found before any audio is read. */
    struct MapSurvey
    {
        int want = 0; ///< samples whose name asks for a map
        int made = 0; ///< of those, with a map file already
        std::vector<std::string> keys; ///< per item, the key computed (else empty)
        std::vector<std::string> fileKeys; ///< per item whose key was computed, its stamp taken first
        std::vector<std::size_t> settled; ///< items settled that want nothing else
    };
    /** Settles every map item whose name asks for no map, whose file has no
        key or whose map file exists (clearing its map); stops early when
        stop says so. Any thread; touches no audio. */
    static MapSurvey surveyMaps (std::vector<Item>& items, const std::function<bool ()>& stop);

private:
    void run () override;
    struct MapCounts
    {
        int made = 0, noMap = 0, already = 0;
        int measured = 0, lookedUp = 0; ///< items whose audio was read, and the rest
    };
    void runReal (std::vector<Result>& queued, int& listened, int& fromCache, MapCounts& maps);
    void runFake (std::vector<Result>& queued, int& listened);
    /** True to stop: an exit was asked while the master listener was busy. */
    bool waitForMaster ();
    /** Waits until the master listener lets this pass's model run begin; false to
        stop (an exit was asked meanwhile). Each true is followed by endModelRun. */
    bool beginModelRun ();
    void endModelRun ();
    std::optional<Item> itemFor (const kobu::library::SampleTags& row) const;
    void land (std::vector<Result> batch, bool final);
    void landOnMessageThread (std::vector<Result>& batch, bool final);

    MasterListen::ModelMaker makeModel;
    bool fake = false;
    std::atomic<bool> listening { true };
    TagLibrary* library = nullptr;
    MasterListen* master = nullptr;
    std::vector<Item> items;
    kobu::SideFileCache<kobu::groove::Groove>* grooveCache = nullptr;
    kobu::SideFileCache<kobu::fx::FxShape>* shapeCache = nullptr;
    kobu::SideFileCache<kobu::harmony::SampleMap>* mapCache = nullptr;
    std::set<std::string> mapDone, grooveDone, shapeDone, givenUp;
    kobu::library::PassStamps* stamps = nullptr;
    double stampsSavedMs = 0.0; ///< message thread: when this run last wrote the stamp index
    /** Message thread: bumped whenever the sets above change. */
    std::uint64_t doneVersion = 0;
    /** The last count of pending, and what it was counted on. */
    struct PendingCount
    {
        std::uint64_t rows = 0, done = 0;
        bool listening = false, fake = false, counted = false;
        int count = 0;
    };
    mutable PendingCount lastPending;
    std::atomic<bool> cancel { false };
    bool saveFailLogged = false; ///< message thread: the failed save of this run was logged
    std::function<void (int, int)> onProgress;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::atomic<int> heardSoFar { 0 }, toHear { 0 };
    std::atomic<int> mapsMade { 0 }, mapsToMake { 0 };
};
} // namespace kobu::ui
