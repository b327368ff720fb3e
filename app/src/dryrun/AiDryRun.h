#pragma once

#include "common/HookValues.h"
#include "kobu/Note.h"
#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/Groove.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/ServedMemory.h"
#include "kobu/library/SideFileCache.h"
#include "kobu/library/TagLibrary.h"
#include "producer/AiProducer.h"
#include "producer/CreateSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
/** The headless run of the producer on a brief against a fake model that
    answers every call with a canned reply built from the call's prompt: no
    network, key, audio device or window. Everything the producer builds,
    is given and parses is printed as plain text, to standard output or to a
    file, and the run ends with an exit status for the process.

    Message thread: construction, start, the callbacks and destruction. The
    fake model runs on the producer's thread and its pool, several calls at
    once; it reads only the fake state built by start and prints through say.

        AiDryRun run;
        run.start (AiDryRun::brief(), "1", [] (int status) { quitWith (status); });
*/
class AiDryRun
{
public:
    /** The brief when KOBU_BUILD is unset or empty. */
    static constexpr const char* kDefaultBrief = "dark disco with a bass that leads";

    /** Exit status of a run whose producer refused to start. */
    static constexpr int kNotAvailable = 2;
    /** Exit status of a run that ended in the producer's fallback. */
    static constexpr int kFellBack = 3;

    /** What the canned replies read: fixed by start, then only read, from
        any thread. The developer switches are read once, with the rest. */
    struct FakeState
    {
        juce::String brief;
        library::SampleRequest request;
        CreateSettings::SongAsk songRequest;
        /** KOBU_AI_PROG, KOBU_AI_ANCHOR and KOBU_AI_BAND as given, empty when unset. */
        juce::String progression, anchor, band;
        /** KOBU_AI_CHORD_LOOP is set, to any value. */
        bool chordLoop = false;
    };

    /** A run that reads the process environment. */
    AiDryRun();
    /** A run that reads the given environment (tests give a table). */
    explicit AiDryRun (hooks::Environment environment);
    ~AiDryRun();
    AiDryRun (const AiDryRun&) = delete;
    AiDryRun& operator= (const AiDryRun&) = delete;

    /** True when KOBU_AI_DRY is set and not empty. */
    static bool requested();

    /** The brief: KOBU_BUILD when set and not empty, else the default. */
    static juce::String brief();

    /** Loads the library, prints the set-up lines, measures grooves and FX
        shapes when KOBU_GROOVE_MEASURE is set and starts the producer. flag
        "1" prints to standard output; any other text is a file path, emptied
        first. done gets the exit status on the message thread once the run
        ended: 0 after the closing reports, kFellBack after the producer's
        fallback, kNotAvailable when the producer refused to start. */
    void start (const juce::String& brief, const juce::String& flag, std::function<void (int status)> done);

    /** The one print: each call is one unbroken piece of the output. To
        standard output as it stands, or appended to the file with every LF
        written as CR LF (a CR LF already there unchanged); a file that cannot
        be opened drops the print. Any thread. */
    void say (const juce::String& text);

    /** Installed as the producer's model hook: prints the prompts, answers
        with the canned reply for the label and prints it. Producer threads. */
    bool fakeModel (const juce::String& label, const juce::String& system, const juce::String& user,
                    juce::String& reply, juce::String& error);

    /** The canned reply for a step label: the executive producer's plan for
        "producer", the arranger's song for a label ending "wave 3", the fills
        for "fills", the transitions for "transitions", and a writer's parts
        for every other label. */
    static juce::String fakeReply (const FakeState& fake, const juce::String& label, const juce::String& user);

    // The canned replies of the writers, the arranger, the fills and the
    // transitions, and the fixed grids they write.
    /** Parts for the strips YOUR STRIPS lists: lanes for a KIT, plain numbers
        where asked, a groove for a strip that plays itself, else the word's grid. */
    static juce::String fakeWriterReply (const juce::String& user);
    /** Every section the prompt lists at its energy, the anchor only for its
        variants, with variants for the sections the order visits again. */
    static juce::String fakeSongReply (const FakeState& fake, const juce::String& user);
    /** The fills the prompt asks for (3 for none, at most 6) for its band. */
    static juce::String fakeFillsReply (const juce::String& user);
    /** One transition per section the prompt lists, for its band. */
    static juce::String fakeTransitionsReply (const juce::String& user);
    /** A drum word's one-bar lane, another word's two-bar spaced grid; empty
        for vocals and an unknown word. */
    static juce::String fakeGrid (const juce::String& word);
    /** The plain-numbers line of a word: a bass line for "808" and "bass". */
    static juce::String plainNumbersLine (const juce::String& word);
    /** A JSON object of two-bar KIT lanes; the closed hat only from level 3. */
    static juce::String fakeKitLanes (int level);
    /** The word's grid at an energy: accented from 4, thinned at 2 and below. */
    static juce::String energyGrid (const juce::String& word, int energy);
    /** The grid with its last four steps emptied (bar lines kept). */
    static juce::String variantGrid (const juce::String& grid);

    // The canned executive-producer reply and what it reads of the prompt.
    /** The whole plan, in the JSON the producer reads. */
    static juce::String fakeLeaderReply (const FakeState& fake, const juce::String& user);
    /** The "song" object for the lit section types of a genre sheet's form. */
    static juce::String fakeSongPlan (const FakeState& fake, const juce::String& sheetName);
    /** The folder names YOUR FOLDERS lists, in order. */
    static juce::StringArray promptFolders (const juce::String& user);
    /** The first instrument after "by instrument: ", with '/' and '-' as '_'. */
    static juce::String loopInstrument (const juce::String& line);
    /** The k-th folder (from 0) of those the brief's words and the genre
        words name, best first; empty when there are not that many. */
    static juce::String pickFolder (const juce::String& brief, const juce::StringArray& genreWords,
                                    const juce::StringArray& folders, int k);

    /** The callbacks the producer is started with; they print what it
        parsed and end the run. */
    AiProducer::Callbacks makeCallbacks();


    // The reports. Each returns its lines, every one ending in LF.
    /** The bars of a part: a quarter of its beats, rounded, halves away from zero. */
    static int partBars (double lengthBeats);
    /** Each part one writer wrote: its head line, then its grid in lanes
        (drums, KIT pads), plain numbers over the key, or its roles and their
        render; "(groove)" for a part without notes; then the crate report. */
    juce::String describeSection (const AiProducer::SectionResult& result) const;
    /** One arranger answer: its failure, then each section's parts and each
        variant, marked "' (variant)". */
    juce::String describeSongResult (const AiProducer::SongResult& result) const;
    /** What the build would pick for one writer's answer: the producer's
        picks, the crates of every KIT pad, and every strip's ranked crate
        with score and tags and, when the plan names a key, THE CALCULATOR's
        FIT and MOVE against what was picked before. Appends the first pick
        of every such strip to fitRefs, its one change. */
    juce::String describeCrates (const AiProducer::SectionResult& result) const;
    /** "FIT  62.5", "FIT     -" for a map without a FIT, "no map   ". */
    static juce::String fitColumn (const library::RowFit& fit);
    /** "+ 3", "  0", "-5", "+12". */
    static juce::String moveColumn (int move);
    /** Appends the parts one arranger entry wrote (by its written flags),
        named after the song's section of that index followed by the suffix;
        nothing for an index outside the song. */
    void describePart (juce::String& report, const AiProducer::SongSectionParts& entry, const juce::String& suffix,
                       int section) const;
    /** The song form: its sections with bars, energy, strips, intents and
        chords, and the play order with its repeat visits. */
    juce::String describeSong (const library::SongSheet& song) const;
    /** The scene row the song would fill: its cells, what each strip plays
        there and the launch order; empty without a song. */
    juce::String describeRow() const;
    /** The plan as parsed, field by field and strip by strip, with THE
        MASTER block and the song form. */
    juce::String describeSheet (const AiProducer::Sheet& plan) const;
    /** For each FX strip, the sample the build picks from its crate and where
        it lands on the song's seams; empty without a song. */
    juce::String describeFxSeams() const;
    /** The fourth call's fills: where they came from, then each fill's strips. */
    static juce::String describeFills (const AiProducer::FillsResult& result);
    /** The fifth call's transitions, each with its section of the song. */
    juce::String describeTransitions (const AiProducer::TransResult& result) const;
    /** For each ARP strip, the arpeggio the engine writes and how it sits
        over the session's chords and the table's candidates in the key. */
    juce::String describeArp() const;

    /** The measuring pass start runs when KOBU_GROOVE_MEASURE is set: every
        drum loop without a groove file gets one, every FX sample without a
        shape file gets one; prints what it did. Message thread. */
    void measureLibrary();

    // The run's state, in the order start fills it.
    TagLibrary library;
    juce::File outFile;
    bool toStdout = false;
    juce::CriticalSection printLock;
    juce::String briefText;
    library::SampleRequest request;
    AiProducer::Sheet sheet;
    std::unique_ptr<FakeState> fake;
    std::vector<AiProducer::SongResult> songResults;
    int32_t seed = 0;
    const library::ServedMemory* served = nullptr;
    CreateSettings::SongAsk songRequest;
    /** A memo: the crate report reads it too. */
    mutable SideFileCache<harmony::SampleMap> mapCache;
    /** The FIT references: the first picks of the crate reports so far. */
    mutable std::vector<library::FitContext::Strip> fitRefs;
    std::vector<Note> melodyNotes;
    SideFileCache<groove::Groove> grooveCache;
    /** A memo: the reports fill it too. */
    mutable SideFileCache<fx::FxShape> shapeCache;

    /** Test seam: when set, runs over every canned reply before it is
        printed and returned. Set it before start. */
    std::function<void (const juce::String& label, juce::String& reply)> replyEditForTests;

private:
    hooks::Environment environment;
    std::function<void (int)> done;
    bool ended = false;

public:
    /** Declared last, so that it is destroyed first: its destructor stops
        the thread and the pool, whose calls print through the members above. */
    AiProducer producer;

private:
    void openOutput (const juce::String& flag);
    CreateSettings createSettings() const;
    void printFolderLine();
    library::FitContext prepareCalculator();
    /** Calls done once, later, on the message thread. */
    void finish (int status);
};
} // namespace kobu::ui
