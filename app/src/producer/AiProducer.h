#pragma once

// The AI producer: the object that owns one AI build from brief to track. A
// thread "kobu-ai-producer" makes the executive-producer call and a pool of
// five threads runs the writers' calls; the object holds every input, digest
// and intermediate result those calls share, and the plan of the build: what
// the executive producer's reply decided and what the producer settles after
// it. The plan is a plain value, copied and moved member by member; the reply
// reader fills it, the writers' prompts are built from it and the main
// component lands it on the strips.

#include "JoinedPool.h"
#include "ProducerBand.h"
#include "ai/AiClient.h"
#include "ai/AiProviders.h"
#include "ai/AiTransport.h"
#include "kobu/Note.h"
#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/Groove.h"
#include "kobu/analysis/GrooveText.h"
#include "kobu/harmony/Arp.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/harmony/SongReply.h"
#include "kobu/harmony/SongSheet.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/Crates.h"
#include "kobu/library/Fills.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/LibraryFolders.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/ServedMemory.h"
#include "kobu/library/UserVocab.h"
#include "producer/CreateSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ai
{
class AiSettings;
}

namespace kobu::ui
{
class TagLibrary;

/** What sounds on a planned strip. */
enum SlotEngine : int32_t
{
    SampleEngine = 0,
    SynthEngine = 1,
    KitEngine = 2,
};

/** One AI build at a time. Held by value by its owner, never copied or moved.
    The message thread constructs and destroys it, calls the setters and
    start; the producer thread and the pool read what start filled. Results
    reach the message thread only through posted calls holding a copy of
    alive, so the destructor may run while calls are still queued. */
class AiProducer
{
public:
    static constexpr int kStrips = 8;
    static constexpr int kMaxLeadOptions = 9;
    static constexpr int kMinSwing = 50, kMaxSwing = 66;
    static constexpr int kMinEnergy = 1, kMaxEnergy = 5;
    /** Characters kept of an intent or an option's why. */
    static constexpr int kMaxIntent = 200;
    /** Characters kept of a kit's name as read (the kit file keeps fewer). */
    static constexpr int kMaxKitName = 40;

    /** One other way into the track the reply offers. */
    struct LeadOption
    {
        library::Anchor anchor = library::Anchor::Auto;
        int32_t slot = -1; ///< 0..7
        std::string pick; ///< a handle from the loops that could lead
        std::string pickPath; ///< the sample path of that handle, once checked
        std::string why;
    };

    /** The kit of one KIT strip. */
    struct KitPlan
    {
        std::string name;
        /** Per pad (kick, snare, clap, closed hat, open hat, perc, tom,
            cymbal) its ranked style words. */
        std::array<std::vector<std::string>, kStrips> pads {};
        /** Bit p set when pad p is lit. */
        uint8_t padMask = 0;
    };

    /** The plan of one build. */
    struct Sheet
    {
        library::SampleRequest request;
        std::array<library::SlotQuery, kStrips> slots {};
        std::string genreSheet;
        std::vector<harmony::Chord> progression;
        std::string progressionId;
        int32_t richness = -1; ///< 0 triads, 1 sevenths, 2 ninths, -1 not given
        std::string progressionFromBrief;
        bool progressionFromBriefFound = false;
        std::string progressionSource;
        harmony::ProgressionQuery progressionQuery;
        std::vector<LeadOption> options;
        /** Per chord of a progression spelled from the library, its tones,
            colour and avoid pitch classes in the track's key; empty for a
            progression from elsewhere. */
        std::vector<harmony::StepTones> melodyFacts;
        std::array<std::string, kStrips> picks {};
        std::array<std::string, kStrips> pickPaths {};
        /** The top loop's measured groove and its file name, when the band
            swing was measured from one. */
        std::optional<groove::Groove> groove;
        std::string grooveSource;
        /** The groove the band locks to and why. */
        groove::BandSwing bandSwing;
        int32_t swing = 50; ///< 50..66, 50 straight
        int32_t energy = 3; ///< 1..5
        int32_t master = -1; ///< the strip that leads, -1 none
        int32_t hero2 = -1; ///< the strip that supports the master, -1 none
        library::Anchor anchor = library::Anchor::Auto;
        int32_t seed = 0;
        /** Per strip: 0 drums, 1 bass, 2 chords, 3 melody, 4 other, -1 none. */
        std::array<int32_t, kStrips> writers = { -1, -1, -1, -1, -1, -1, -1, -1 };
        std::array<juce::String, kStrips> intents {};
        /** Per strip the band role code, 0 none, 1..10. */
        std::array<uint8_t, kStrips> roles {};
        bool bandFromBrief = false;
        std::string briefAsks;
        std::array<bool, kStrips> addedByBand {};
        std::vector<std::string> bandNotes;
        /** Per strip: 0 sample, 1 synth, 2 kit. */
        std::array<int32_t, kStrips> engines {};
        std::array<std::string, kStrips> presets {};
        std::array<KitPlan, kStrips> kits {};
        std::array<bool, kStrips> keep {};
        std::array<bool, kStrips> notesOnly {};
        library::SongSheet song;
        library::SongForm form;
        bool fromModel = false;
    };

    /** The executive producer's system prompt: the body of "prompts/producer.md"
        with its nine placeholders filled from the closed vocabularies and the
        musician's own words. Reads only its argument and constant data, so
        any thread may build it. */
    static juce::String masterSystemPrompt (const library::UserVocab& vocab);

    /** The eighteen prompt words, then each own instrument's name as stored. */
    static juce::String instrumentsList (const library::UserVocab& vocab);
    /** The own instruments, each told as a kind of one of the eighteen; empty without any. */
    static juce::String ownInstrumentsLine (const library::UserVocab& vocab);
    /** The own words, each told as the bundle it stands for; empty without any. */
    static juce::String ownWordsLine (const library::UserVocab& vocab);

    static constexpr int kInstruments = 18;
    static constexpr int kPads = 8;
    static constexpr int kPoolThreads = 5;
    /** Folders and packs YOUR FOLDERS lists at most. */
    static constexpr int kMaxFolders = 60;
    /** Instruments from this index on are pitched. */
    static constexpr int kFirstPitched = 10;
    /** The chords instrument: a root heard on it says nothing of one note. */
    static constexpr int kChordsInstrument = 13;

    /** One strip's part as a writer wrote it. */
    struct SlotPart
    {
        std::vector<Note> notes;
        double lengthBeats = 16.0;
        harmony::DegreePart degrees;
        bool written = false;
        /** The writer asked for the part's chords to be unfolded. */
        bool strum = false;
    };

    /** One writer's answer for one wave. */
    struct SectionResult
    {
        int writer = -1;
        int wave = 0;
        std::array<SlotPart, kStrips> parts {};
        /** Per strip the writer's style words, ranked. */
        std::array<std::vector<std::string>, kStrips> styles {};
        /** The strips this result speaks for. */
        std::array<bool, kStrips> slots {};
        /** Empty on success, else why the writer gave nothing. */
        juce::String error;
    };

    /** One section's answer of an arranger for the eight strips. */
    struct SongSectionParts
    {
        std::array<SlotPart, kStrips> parts {};
        /** The reply gave a part for the strip in this section. */
        std::array<bool, kStrips> written {};
    };

    /** One arranger writer's answer: per section of the plan's song, in the
        song's section order, its parts and the variants of repeated visits. */
    struct SongResult
    {
        int writer = -1;
        std::vector<SongSectionParts> parts;
        std::vector<SongSectionParts> variants;
        /** The strips of this writer. */
        std::array<bool, kStrips> mySlots {};
        /** Empty, or why the song gave nothing. */
        juce::String error;
    };

    /** The fourth call's answer: the song's named fills for the fill band. */
    struct FillsResult
    {
        int writer = -1;
        /** In the reply's order, at most the fills count. */
        std::vector<library::Fill> fills;
        /** Per fill read from the reply, its strips as written in degrees
            (empty for strips read otherwise), so that a fill can follow the
            chords; none for the genre sheet's fills. */
        std::vector<std::array<harmony::DegreePart, kStrips>> degrees;
        /** The fills came from the writer, not from the genre sheet. */
        bool fromProducer = false;
        juce::String error;
    };
    /** The fifth call's answer: at most one transition per section. */
    struct TransResult
    {
        int writer = -1;
        std::vector<library::Transition> transitions;
        juce::String error;
    };

    /** The build's callbacks, all invoked on the message thread. */
    struct Callbacks
    {
        std::function<void (const Sheet&)> onSheet;
        std::function<void (const SectionResult&)> onSection;
        std::function<void (const SongResult&)> onSong;
        std::function<void (const FillsResult&)> onFills;
        std::function<void (const TransResult&)> onTrans;
        std::function<void (juce::String)> onFailed;
        std::function<void ()> onDone;
        /** The plan is on its way: the tokens that have come so far, now and
            then while the producer's reply streams in. */
        std::function<void (int tokens)> onPlanTokens;
    };

    /** A short handle THE CALCULATOR text showed and what it stands for. */
    struct Handle
    {
        std::string handle;
        std::string path;
        int instrument = -1;
        int leadVoicing = -1; ///< voicing of a loop that may lead, -1 when it may not
        bool loop = false;
        bool hasKick = false;
    };

    struct HeardLoopCount
    {
        int poly = 0, mono = 0;
    };

    /** Every model call goes to the hook instead of the service when it is
        set: (label, system, user, reply, error) → success. */
    using ModelHook = std::function<bool (const juce::String& label, const juce::String& system,
        const juce::String& user, juce::String& reply, juce::String& error)>;
    /** Waits ms before a model call is tried again, or until wake is
        signalled (the producer is going away); false when the wait was cut
        short. */
    using RetryWait = std::function<bool (int ms, juce::WaitableEvent& wake)>;
    using GrooveLookup = std::function<std::optional<groove::Groove> (const std::string&)>;
    /** How many times the lookup's memory has forgotten a path: while it
        stays the same, the lookup answers every path as it did before. */
    using GrooveGeneration = std::function<std::uint64_t ()>;
    using FxShapeLookup = std::function<std::optional<fx::FxShape> (const std::string&)>;

    AiProducer ();
    /** Drops every queued result, cancels the calls in flight and returns
        once the thread and every pool thread have ended and are joined. */
    ~AiProducer ();
    AiProducer (const AiProducer&) = delete;
    AiProducer& operator= (const AiProducer&) = delete;
    /** True from start until the producer thread's work has returned. */
    bool isThreadRunning () const noexcept { return threadRunning.load (); }
    /** The producer thread's name; Linux shows its first 15 bytes. */
    static juce::String getThreadName () { return "kobu-ai-producer"; }

    void setCalculator (std::optional<library::FitContext> context);
    /** With a generation, the grooves one build asked for are kept for the
        next one by row position and path while the generation stays the
        same (the next build asks the lookup only for rows that moved or
        changed their path); without one, every build asks afresh. */
    void setGrooveLookup (GrooveLookup lookup, GrooveGeneration generation = {});
    void setFxShapeLookup (FxShapeLookup lookup);
    /** Keeps a copy of the served-samples memory when one is given, and none
        otherwise. */
    void setSeed (int seed, const library::ServedMemory* servedMemory);
    void setModelHook (ModelHook hook);
    /** Replaces the producer's own wait between attempts (tests record the
        waits this way). An empty one restores it. Message thread, while no
        build runs. */
    void setRetryWait (RetryWait wait);

    /** The pad, one-shot, rooted one-shot and loop counts, the heard loops
        and the drum loops of the library. Message thread. */
    void countStock (const TagLibrary& library);

    /** Begins a build on the message thread: copies the brief, the provider,
        its key (none when the hook is set), its producer model, the request,
        the CREATE settings and the vocabulary, moves the callbacks in, builds
        every digest and count of the library and starts the thread, which
        makes the first call. False, destroying the callbacks and touching
        nothing else, while a build runs. */
    bool start (const juce::String& briefText, const TagLibrary& library, ai::AiSettings& settings,
        const library::SampleRequest& briefRequest, const CreateSettings& createSettings,
        const library::UserVocab& vocabulary, const std::vector<std::string>& folderPaths,
        Callbacks buildCallbacks);

    /** Attempts before a model call gives up. */
    static constexpr int kMaxAttempts = 3;
    /** The wait after a failure other than a rate limit. */
    static constexpr int kRetryWaitMs = 700;
    /** A rate limit's wait without Retry-After, and the bounds of any. */
    static constexpr int kRateLimitWaitMs = 4000;
    static constexpr int kMinRateLimitWaitMs = 2000, kMaxRateLimitWaitMs = 20000;

    /** The least growth of the plan's token count between two reports. */
    static constexpr int kPlanTokensStep = 100;

    /** One model call: to the hook when it is set; otherwise to the service,
        streamed, tried again after a rate limit (twice) or another failure
        (once), after an overloaded service with the waits of
        ai::overloadedWaitMs (then saying it stayed overloaded), once with the
        model's documented output limit when the reply was cut off at a
        smaller one, and given up at once on a refused key, no credit, a
        time-out, a model that is gone or the producer going away. Counts one
        in callCount whatever happens. reply and error are those of the last
        attempt; a time-out's error ends with afterTimeOut, what the build
        does without the answer. The "producer" call reports its tokens
        through onPlanTokens. Any thread but the message thread; several at
        once. */
    bool callModel (const juce::String& label, const juce::String& system, const juce::String& user,
        juce::String& reply, juce::String& error, const char* afterTimeOut);

    /** What the build does when a call of each kind timed out: the end of
        the time-out text. */
    static constexpr const char* kPlanAfterTimeOut
        = "a model that thinks before it writes can do this on a big library. The producer is not asked again "
          "for this build.";
    static constexpr const char* kWriterAfterTimeOut
        = "a model that thinks before it writes can do this on a long part. This writer is not asked again; its "
          "strips are picked by search and get no notes.";
    static constexpr const char* kArrangerAfterTimeOut
        = "a model that thinks before it writes can do this on a long song. This arranger is not asked again; its "
          "strips play the anchor's parts in every section.";
    static constexpr const char* kFillsAfterTimeOut
        = "a model that thinks before it writes can do this on a long song. The fills are not asked again; the "
          "genre sheet's fills stand in when it has some.";
    static constexpr const char* kTransitionsAfterTimeOut
        = "a model that thinks before it writes can do this on a long song. The transitions are not asked again; "
          "the song plays without them.";
    static constexpr const char* kLeaderAfterTimeOut
        = "a model that thinks before it writes can do this on a long part. This writer is not asked again; the "
          "option is planned another way or dropped.";

    /** How long to wait before the attempt after a failed one, or 0 when the
        call must give up: after the last attempt, a refused key, no credit, a
        time-out, a model that is gone, a reply cut off or declined or a
        cancelled call; a rate limit waits its Retry-After
        (4000 ms without one) held to 2000..20000 ms; another failure waits
        700 ms after the first attempt only. Pure. */
    static int retryWaitMs (int attempt, const ai::AiCallResult& outcome);

    /** The executive producer's user prompt from the texts start built:
        "BRIEF: " and the brief, then THE STRIPS AS THEY ARE, the library,
        heard loops, progressions, calculator, kit pads, synth presets and
        folders blocks and the SONG block, in that order; a block with nothing
        to say leaves no heading and no blank line behind. Producer thread. */
    juce::String masterUserPrompt () const;

    /** THE STRIPS AS THEY ARE: the fixed tempo and key the musician keeps,
        then one line per strip the musician settled (switched off, in SLICE,
        kept, notes only, or a MUST BE of a kit, a synth preset, an
        instrument or a family). Empty when no line is written. */
    static juce::String constraintsForPrompt (
        const CreateSettings& createSettings, const library::SampleRequest& briefRequest);

    /** One line per candidate: "- id: numerals (mode)", its quoted name when
        it differs from the numerals, its moods, genres and commonness and,
        with a fixed key, its chords in that key. */
    static std::string progressionsText (
        const std::vector<harmony::Progression>& progressions, const std::optional<harmony::Scale>& fixedKey);

    /** The progression table's mood words the brief's runs of letters name,
        then those among the request's style and extra words, each once, in
        the order met. */
    static std::vector<std::string> briefMoods (
        const juce::String& briefText, const library::SampleRequest& briefRequest);

    /** The SONG block: the lit section types, the energies pinned on them
        and the song forms of the genre sheets that have one; empty when no
        type is lit. */
    static juce::String songBlock (const std::array<bool, library::kSectionTypeCount>& typesLit,
        const std::array<int32_t, library::kSectionTypeCount>& pinnedEnergy);

    /** THE CALCULATOR: the heard loops that could lead with their chords,
        the pitched samples that fit what stays on the strips, the loops with
        a measured groove and the FX samples with a measured shape, each with
        a handle appended to handles. Without a fit context whose door is set
        only the grooves and the FX; without their lookups neither of those.
        Names and numbers only, never a path. Reads what start copied; the
        caller's thread, inside start. */
    std::string calculatorFacts (const TagLibrary& library);

    /** A row's kind ("loop", "one-shot" or "kind unknown"), then its known
        tempo, key, genre and style words, joined by " · ". */
    static std::string sampleFacts (const library::SampleTags& row);
    /** " · FIT 80", then " · MOVE +3" when the row moves; empty without a FIT. */
    static std::string fitText (const library::RowFit& fit);
    /** The key the map the context's door gives for the row states, when the
        map can be fitted. */
    static std::optional<harmony::Scale> loopKey (
        const library::FitContext& context, const library::SampleTags& row);
    /** Appends one run of equal bar texts to a chords line: " | " between
        runs, " x" and the count for a run of two or more. */
    static void flushBarRun (std::string& line, const std::string& barText, int run);

    /** Reads the executive producer's reply into a fresh plan; the plan is
        usable only when fromModel is set. Touches nothing but its arguments
        (any of the pointers may be null); any thread. */
    static Sheet parseMasterReply (const juce::String& reply, const library::SampleRequest& briefRequest,
        const CreateSettings* createSettings, const library::UserVocab* vocabulary,
        const std::array<std::vector<std::string>, kInstruments>* heldStyles,
        const std::vector<library::LibraryFolder>* shownFolders, const std::array<int, kPads>* pads,
        const std::array<HeardLoopCount, kInstruments>* heardCounts, const juce::String& briefText,
        const band::StockTable* stock);

    /** The reply's second reading, with the program's own JSON reader: the
        fields a reply with prose after its object must not set. */
    struct V3Fields
    {
        /** Per strip, from the first entry that names it. */
        std::array<uint8_t, kStrips> roles {};
        std::array<std::string, kStrips> picks {};
        /** Per entry of "slots" by its position: the plan takes a strip's
            role and pick from the entry that planned it. */
        std::array<uint8_t, kStrips> entryRoles {};
        std::array<std::string, kStrips> entryPicks {};
        int masterSlot = -1;
        std::string masterPick;
        std::string briefAsks; ///< at most 400 bytes
        std::string progressionId; ///< at most 64 bytes
        int richness = -1; ///< -1..2
        std::string progressionFromBrief; ///< at most 400 bytes
        bool progressionWritten = false;
        /** The text was exactly one JSON object. */
        bool read = false;

        /** brief_asks is set and the brief says it. */
        bool bandAsked (std::string_view briefText) const;
        /** A progression was written, and the brief says the words the reply
            took it from. */
        bool chordsFromBrief (std::string_view briefText) const;
    };

    /** The fields of V3Fields from a reply that is exactly one JSON object;
        the defaults otherwise. Pure; any thread. */
    static V3Fields parseV3Fields (std::string_view reply);

    /** A reply progression: an array of chord tokens or chord names, as
        strings or {"chord", "beats"} objects; the first eight that read,
        roots over the key (-1: a name's root stays its pitch class). */
    static std::vector<harmony::Chord> parseChords (const juce::var& value, int key);
    /** The reply's "song" object as the song sheet is made from it; nothing
        clamped or checked here. */
    static library::SongReply parseSongSheet (const juce::var& value, int key);

    // The word readers of the plan, each on one text of the reply.
    /** The text trimmed when it starts with a note name; nothing otherwise. */
    static std::optional<std::string> rootWord (const juce::String& text);
    /** minor, major, dorian, phrygian or mixolydian, trimmed and lowered. */
    static std::optional<std::string> scaleWord (const juce::String& text);
    /** The shown folder of exactly that name, else the one folder whose name
        ends in "/" and the text; nothing otherwise. */
    static std::optional<library::LibraryFolder> folderNamed (
        const juce::String& text, const std::vector<library::LibraryFolder>& shown);
    /** The instrument 0..17 whose prompt word the text is; -1 otherwise. */
    static int instrumentIndexOf (const juce::String& text);
    static const library::UserVocab::Instrument* ownInstrumentNamed (
        const juce::String& text, const library::UserVocab& vocabulary);
    /** The factory preset the text names in any case, as it names itself;
        "" for INIT and unknown names. */
    static std::string factoryPresetName (const juce::String& text);
    /** The instrument a synth playing the preset stands for: a given pitched
        instrument (chords read as keys/piano, vocals as leads), else the
        instrument of the preset's category, keys/piano when none. */
    static int instrumentForPreset (const std::string& preset, int instrument);
    static SlotEngine engineOf (const juce::var& entry);
    /** The compiled-in sheet named after the genre, else the first in sorted
        order whose app genre is the genre; "" when none, nothing for no genre. */
    static std::optional<std::string> sheetForGenre (const std::optional<std::string>& genre);
    static int padIndexOfKey (const juce::String& key);
    /** Lights pad p unless the value is null or the text "null", with the
        value's style words for the pad's instrument. */
    static void readPadWords (KitPlan& kit, int pad, const juce::var& value,
        const std::array<std::vector<std::string>, kInstruments>* heldStyles);
    /** The strip back to a sample strip: no preset, an empty kit. */
    static void clearSlotEngine (Sheet& plan, int strip);
    /** The plan's key: the root's pitch class, minor unless the scale is
        major or mixolydian; tonic -1 without a root. */
    static harmony::Key sheetKey (const Sheet& plan);

    /** Fits the plan to the CREATE rows, one kit per track, the kit's pads
        and the two leads; counts the strips left planned. */
    static void applyStripRules (Sheet& plan, const CreateSettings* createSettings,
        const library::SampleRequest& briefRequest, const std::array<int, kStrips>& replyInstrument,
        const std::array<int, kPads>* pads, int& planned);
    /** Refits every role to its strip and adds the missing roles of the
        default band, with a note for every change. */
    static void runBandCheck (Sheet& plan, const CreateSettings* createSettings,
        const band::StockTable* stock, const std::array<int, kPads>* pads, int& planned);
    /** Settles the master's anchor against what the library can play. */
    static void checkAnchor (
        Sheet& plan, const std::array<HeardLoopCount, kInstruments>* heardCounts, int& planned);

    // The four steps that complete a landed plan on the message thread
    // before it is reported.
    /** The session progression and where it came from, and the NOTE ODDS. */
    void settleProgression ();
    /** The picks that name a handle of THE CALCULATOR, as files. */
    void resolvePicks ();
    /** The band swing: the groove of the first TOP LOOP strip's best drum
        loop (its resolved pick first, which the loop becomes when it had
        none), else the plan's swing. */
    void grooveFromTopLoop ();
    /** The master block every writer is told. */
    void writeMasterBlock ();

    /** Spells a table progression in the plan's key (on the relative key
        when the row is of the other family) into the plan; false without a
        root or for an id the table does not know. */
    bool applyProgressionId (const std::string& id);
    /** minor, dorian, phrygian and harmonic. */
    static bool isMinorMode (const std::string& mode);

    /** What a strip asks of a handle its pick names. */
    struct StripWant
    {
        std::string word;
        int instrument = -1;
        /** Not kept, not notes-only and on the sample engine. */
        bool free = false;
        std::optional<int32_t> voicing;
        bool playsNotes = false;
        bool topLoop = false;
    };
    static std::array<StripWant, kStrips> stripWants (const Sheet& plan);
    /** Per strip the path of the first handle its word names, when that
        handle fits the strip; empty otherwise. */
    static std::array<std::string, kStrips> matchHandles (
        const std::array<StripWant, kStrips>& strips, const std::vector<Handle>& shown);

    /** Moves the crate's row of the path to the front, the others keeping
        their order; a path the crate lacks is looked up in the library and
        put in front as a ranked pick; an empty path, or one neither holds,
        changes nothing. */
    static void putPickFirst (library::Crate& crate, const TagLibrary& library, const std::string& path);

    /** The eight crates of a KIT strip, one per pad in pad order: pads that
        share their words are ranked from one query, each taking its own
        pad's crate; unlit pads, and every pad of a strip that is not a kit,
        get an empty crate. Message thread. */
    static std::array<library::Crate, kPads> kitPadCrates (const TagLibrary& library, const Sheet& plan,
        int strip, int seed, const library::ServedMemory* served);
    /** What the strips ask of the library once a writer has answered: the
        plan's request and queries, the writer's style words on every sample
        strip the result covers, a one-shot wanted there unless a loop voicing
        is asked or a strip that plays no notes got none; every other strip
        (not covered, notes only, a synth or a kit) asks for nothing. */
    static library::StripsRequest withWriterStyles (const Sheet& plan, const SectionResult& result);
    /** Writes one option leader outside any build: for one writer call on
        the pool the plan leads (its strip the master, its anchor, no second
        hero, its pick, and the master block told of them); the completion
        puts the plan and the build's master block back and calls done on
        the message thread, unless the producer has gone. False, destroying
        done, while a build or another leader runs. Message thread. */
    bool writeLeader (const LeadOption& plan, std::function<void (SectionResult)> done);

    /** The plan's progression spelled in its key; empty without one. */
    static harmony::ChordTrack sheetProgression (const Sheet& plan);
    /** "Am7 (4) | Fmaj7 (4) | N.C." */
    static juce::String chordsInBeats (const harmony::ChordTrack& track);
    /** The chords as the calculator's degrees of the scale, one line; empty
        without a scale or chords. */
    static juce::String degreesBlock (
        const std::optional<harmony::Scale>& scale, const harmony::ChordTrack& track);
    /** What leads the track, told the same to every writer: a loop's key,
        chords and line, or the session progression a written master goes
        over; empty without a master. */
    static juce::String masterBlock (
        const Sheet& plan, const library::SampleTags* masterSample, const harmony::Hearing* hearing);
    /** A mono loop's first four bars in semitones over the tonic. */
    static juce::String monoLoopLine (const harmony::Hearing& hearing, double tempo, int tonic);

    // The writers: their prompts, their replies and the waves they run in.

    /** "drums", "bass", "chords", "melody", "other" for writers 0..4 (also
        the role file's name and the call label's word); "?" otherwise. */
    static const char* writerName (int writer) noexcept;

    /** How the renderer plays octave marks; every writer is told it. */
    static constexpr const char* kOctavePolicy
        = "THE OCTAVE PLAYS AS WRITTEN, EVERYWHERE: `@8` and an `'` sound an octave up, a `,` an octave "
          "down, and a plain 12 an octave over 0 \xe2\x80\x94"
          " exactly where you put them, from an octave under the key's root to two octaves over it. So a "
          "jump to the octave is a real move \xe2\x80\x94"
          " and on a sample strip a note an octave from the root is the recording at double or half "
          "speed, so use it where the genre wants it and keep the line near the root everywhere else.";

    /** The system prompt of every call that writes notes: the body of
        "prompts/writer.md" filled for the writer (held to 0..4) with its role
        file's phrase and rules, the genre sheet of that name (or a sentence
        saying there is none), the octave policy, the style words and the
        musician's own words. Pure: up to five pool threads build it at once. */
    static juce::String writerSystemPrompt (
        int writer, const std::string& genreSheet, const library::UserVocab& vocab);
    /** A role file's body as its first line (the role phrase) and the rest
        (the rules) with its leading line ends removed; a body of one line is
        all phrase. */
    static std::pair<std::string, std::string> roleParts (const std::string& body);

    /** One writer's user prompt for wave 1 or 2: the session sheet, the NOTE
        ODDS (never for drums), the lead, YOUR STRIPS, ALSO PLAYING, in wave 2
        ALREADY WRITTEN, and what the library holds for its instruments. Pool
        threads, several at once: reads the plan and the digests, which stay
        put while the waves run, and the lead parts only under partsLock. */
    juce::String writerUserPrompt (int writer, int wave) const;
    /** THE SESSION SHEET block; also the head of the song, fills and
        transitions prompts. */
    juce::String sessionSheetText () const;
    /** "slot N: " and the strip's instrument word, then " — " and its intent
        when it has one. */
    juce::String heroLine (int slot) const;
    /** "KIT" for a kit strip; otherwise the instrument's word, for a synth
        strip followed by " on the SYNTH (" and the preset and ")". */
    juce::String slotKindText (int slot) const;
    /** A written part as later prompts show it: a kit's lanes each on its own
        line after a line feed and the indent, degrees as the writer wrote
        them (not for a written bass or melody master), else a drum lane or
        plain numbers from the root. */
    std::string writtenPartText (int slot, const SlotPart& part, int rootPitchClass, const char* indent) const;
    /** The instruments whose writer is this one, ascending. */
    static std::vector<int> writerInstruments (int writer);

    /** What a strip's pitched part is written over. */
    struct SlotHarmony
    {
        harmony::ChordTrack chords;
        int32_t pitchRole = 2; ///< 0 bass, 1 harmony, 2 line
        /** A written BASS or MAIN MELODY master: the key alone, no chords. */
        bool keyOnly = false;
        /** The strip is the MAIN MELODY or the ARP: its parts are read as
            melodies, whatever its instrument. */
        bool melody = false;
    };
    /** Nothing for a strip outside 0..7, an instrument outside 10..17 or a
        kit strip; otherwise the session progression (or, for a written bass
        or melody master, only the key) and the strip's pitch role. */
    static std::optional<SlotHarmony> slotHarmony (const Sheet& plan, int strip);

    /** The longest grid text the grid readers are given; a longer one is cut. */
    static constexpr int kMaxGridBytes = 64 * 1024;
    /** How far a strummed chord's notes are spread, in beats. */
    static constexpr double kStrumBeats = 0.035;

    /** One writer's reply read against the plan: per strip of this writer the
        part and the style words; entries for other strips, ARP and FX strips
        change nothing, and a loop master gets only its style words. A reply
        without an object holding a "slots" array sets error and leaves every
        part empty. Pure; the pool thread that made the call. */
    static SectionResult parseSectionReply (int writer, const juce::String& reply, const Sheet& plan,
        const std::array<std::vector<std::string>, kInstruments>* heldStyles);
    /** One strip's part from a reply entry: a groove (no notes) for loops and
        "mode" groove; else degrees over the harmony, then a drum lane or
        plain numbers, then (for the member "grid") explicit "notes". True
        when the part has notes. */
    static bool parsePart (const juce::var& entry, int instrument, int rootPitchClass, const char* gridMember,
        SlotPart& out, const SlotHarmony* harmony);
    /** A KIT strip's part from its named lanes; notes on dark pads are
        dropped. True when notes remain. */
    static bool parseKitPart (const juce::var& entry, const char* lanesMember, uint8_t padMask, SlotPart& out);
    /** Drops the notes on pads the mask leaves dark: they have no sample
        and would play silence. */
    static void dropDarkPads (std::vector<Note>& notes, uint8_t padMask);
    /** The (lane word, grid) pairs of an entry's member: an object of lanes,
        an array of lane lines or lane objects, or one text of lines split at
        line ends and semicolons; for "lanes" a "grid" of lane lines serves
        when the member gives none. */
    static std::vector<std::pair<std::string, std::string>> parseLanes (
        const juce::var& entry, const char* member);

    /** The arranger's user prompt: the session sheet, the anchor section,
        every other section with the writer's strips in it and its own chords,
        the order and its repeats, and the writer's anchor parts (read under
        partsLock). Pool threads. */
    juce::String songPrompt (int writer) const;
    /** An arranger's reply: per section the writer's parts (the anchor's
        only as variants), scaled to the section's energy. Pure. */
    static SongResult parseSongReply (int writer, const juce::String& reply, const Sheet& plan);
    /** The text with every letter upper-cased. */
    static juce::String upperText (const std::string& text);
    /** "NAME (type), 8 bars, energy 4" */
    static juce::String sectionHead (const library::SongSection& section);

    /** The fourth call's user prompt: the session sheet, the fills asked
        for, the song's seams, the fill band with its anchor parts (read
        under partsLock) and the reply's shape. Pool threads. */
    juce::String fillsPrompt () const;
    /** The fifth call's user prompt: the session sheet, the transitions
        asked for, where each goes, every section with its word, the fill
        band with its anchor parts and the reply's shape. Pool threads. */
    juce::String transitionsPrompt () const;
    /** One line per strip of the fill band: its written part, or a groove
        that takes no such bar. Reads the parts under partsLock. */
    juce::String fillBandText (const char* what) const;
    /** The fills reply: up to count fills (at least one) that give a band
        strip notes, in the reply's order. Pure. */
    static FillsResult parseFillsReply (
        const std::array<bool, kStrips>& band, const juce::String& reply, const Sheet& plan, int count);
    /** The transitions reply: per section the first element that gives a
        band strip notes; unnamed ones named from the form's seam. Pure. */
    static TransResult parseTransReply (
        const std::array<bool, kStrips>& band, const juce::String& reply, const Sheet& plan);
    /** "CUT" or "CRASH" when the form says so for the seam out of the
        section's first visit that has one after it, else "MOVE". */
    static std::string defaultTransitionName (const Sheet& plan, int section);
    /** A KIT strip's one bar from an entry's lanes, dark pads dropped. */
    static std::vector<Note> kitFillNotes (const juce::var& entry, uint8_t padMask);
    /** One bar in degrees over the progression's last bar; false, leaving
        notes and degrees alone, without a harmony, over the key alone, or
        when the grid gives no note. */
    static bool degreeFillNotes (
        const Sheet& plan, int strip, const juce::String& grid, std::vector<Note>& notes, harmony::DegreePart& degrees);

    /** Who writes in which wave, and what the song's third wave asks. */
    struct WavePlan
    {
        std::vector<int> waveOne, waveTwo, arrangers;
        /** The writers of the master and the second hero, written first;
            none under a loop master, which plays itself. */
        std::vector<int> leads;
        int fillsWriter = -1;
        int fillCount = 0;
        std::array<bool, kStrips> fillBand {};
    };
    /** The waves of a plan: wave 1 the writers of the master and the second
        hero (every writer under a loop master), wave 2 the rest, each in the
        order of its first strip; the arrangers, the fills writer, the fill
        count and the strips that play the fills. Pure. */
    static WavePlan planWaveWriters (const Sheet& plan, const CreateSettings& createSettings);
    /** True when some strip of the writer plays a role other than ARP and FX. */
    static bool hasWritableSlot (const Sheet& plan, int writer);
    /** True when the plan has a writer that is called (one with a writable
        strip) and every such writer's bit is set in `failed`. */
    static bool everyWriterFailed (const Sheet& plan, uint8_t failed);
    /** Plans the writer waves of the landed plan, empties the part stores
        and queues wave 1; false, queuing nothing, when no strip has a writer.
        Message thread, after onSheet, with running set. */
    bool planWaves ();

    /** The settings of the ARP on a strip: the arpeggiator's preset for the
        plan's genre and what the strip plays (a synth, a guitar when the
        caller says so, else its instrument), seeded by the build and the
        strip so that one build writes the same ARP on the same strip and two
        ARP strips of it differ. Pure. */
    static harmony::ArpSettings arpSettingsFor (const Sheet& plan, int slot, bool guitar, uint32_t buildSeed);
    /** The ARP part in degrees, seated an octave away from the main melody
        (its lower median pitch over the plan's root), or on the
        arpeggiator's own seat without a melody; hand, when given, gets the
        pitch it was centred on (none on its own seat). Pure. */
    static harmony::DegreePart writeArp (const harmony::ArpSettings& settings, const Sheet& plan,
        const std::vector<Note>* mainMelody, std::optional<int32_t>* hand = nullptr);

    /** Posts fn to the message thread; it runs only while the producer lives. */
    void post (std::function<void ()> fn);

    // Members, in the order the build fills and reads them.
    juce::String brief;
    juce::String libraryText;
    juce::String apiKey;
    juce::String model;
    std::array<juce::String, kInstruments> instrumentIndex {};
    std::array<std::vector<std::string>, kInstruments> instrumentStyles {};
    std::vector<library::LibraryFolder> folders;
    juce::String foldersText;
    juce::String kitText;
    juce::String presetsText;
    std::array<int, kPads> padStock {};
    std::array<int, kInstruments> oneShotStock {};
    std::array<int, kInstruments> rootedOneShotStock {};
    std::array<int, kInstruments> loopStock {};
    int padsWithStock = 0;
    juce::String heardText;
    int seed = 0;
    std::optional<library::ServedMemory> served;
    std::array<HeardLoopCount, kInstruments> heardLoopCounts {};
    std::vector<library::SampleTags> heardLoops;
    juce::String masterText;
    std::vector<harmony::Progression> candidates;
    std::atomic<int> callCount { 0 };
    harmony::ProgressionQuery progressionQuery;
    juce::String progressionLines;
    std::optional<library::FitContext> calculator;
    std::vector<Handle> handles;
    GrooveLookup grooveLookup;
    GrooveGeneration grooveGeneration;
    /** A library row's groove as the calculator last asked it: the row's path
        then, and the index of its groove in keptGrooves (-1 never measured). */
    struct KeptGroove
    {
        std::string path;
        int32_t slot = -2; ///< -2: not asked
    };
    std::vector<KeptGroove> keptGrooveRows;
    std::vector<groove::Groove> keptGrooves;
    std::optional<std::uint64_t> keptGeneration;
    FxShapeLookup fxShapeLookup;
    std::vector<library::SampleTags> drumLoops;
    juce::String calculatorText;
    juce::String noteOdds;
    std::shared_ptr<std::atomic<bool>> alive;
    ai::Provider provider = ai::Provider::OpenAI;
    library::SampleRequest request;
    CreateSettings create;
    library::UserVocab vocab;
    Sheet sheet;
    Callbacks callbacks;
    ModelHook modelHook;
    RetryWait retryWait;
    std::vector<int> waveOneWriters;
    std::vector<int> waveTwoWriters;
    std::vector<int> arrangerWriters;
    int fillsWriter = -1;
    int fillCount = 0;
    std::array<bool, kStrips> fillBand {};
    /** Guards the two part stores; the prompts read them under it. */
    mutable std::mutex partsLock;
    std::array<SlotPart, kStrips> firstWaveParts {};
    std::array<SlotPart, kStrips> writtenParts {};
    /** Shared by every call of the thread and the pool; the destructor
        cancels it so that no call outlives the object. */
    ai::CallCancel calls;
    /** Signalled by the destructor: ends every wait between attempts at once. */
    juce::WaitableEvent cancelWake { true };
    JoinedPool pool { "kobu-ai-pool", kPoolThreads };
    std::atomic<bool> running { false };
    std::atomic<bool> cancelled { false };
    std::atomic<int> pending { 0 };
    /** Bit w set once writer w's call of this build failed. */
    std::atomic<uint8_t> failedWriters { 0 };

private:
    /** The rows version and the vocabulary text the library's digests and
        counts were made from. */
    std::optional<std::pair<std::uint64_t, std::string>> digestsOf;

    /** The producer thread, joined by start's next build and by the destructor. */
    std::thread producerThread;
    std::atomic<bool> threadRunning { false };

    void run ();
    /** The plan's message-thread step, posted by run: completes the plan,
        reports it and starts the writers, or ends the build. */
    void finishOnMessageThread ();
    /** Sets the pending count to the writers' number, then queues one
        runSection job per writer, in order. */
    void launchWave (int wave, const std::vector<int>& writers);
    /** One writer's call of a wave on a pool thread: stores its parts, posts
        onSection and counts the wave down. */
    void runSection (int writer, int wave);
    /** Counts one finished job of the wave down; the last starts the next
        wave or ends the build. */
    void finishOne (int wave);
    // The song's third wave: each posts its result and counts down.
    void runArranger (int writer);
    void runFills (int writer);
    void runTrans (int writer);
    /** The leader's call on a pool thread, then its completion posted. */
    void writeLeaderJob (int writer, std::shared_ptr<const Sheet> kept, juce::String keptMaster,
        std::function<void (SectionResult)> done);
    /** Waits before the next attempt; false when cut short by cancellation. */
    bool waitBeforeRetry (int ms);
    /** Posts onDone with a copy of the callbacks. */
    void postDone ();
};
} // namespace kobu::ui
