#pragma once

#include "ai/AiClient.h"
#include "ai/AiSettings.h"

#include "kobu/library/Json.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TagMerging.h"
#include "kobu/library/UserVocab.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** Tags the samples of a folder on its own thread, "kobu-ai-tagger".

    A run collects the audio files below the folder, gives each a row from its
    file and folder names (rows a model answered before stay as they were),
    listens to those whose kind the name left open (both on every core the
    process may use), and sends the rest to the
    language model of the AI settings: 60 files a request, at most 16 requests
    at once, each on a worker thread of the run. The model's answers complete
    the name parser's draft of each row.

    The run works on copies (settings, vocabulary, library rows) and reports on
    the message thread only, through the callbacks of start: while the names
    are read, the rows read so far (rowsRead, those the names settled at once,
    then about every kReadReportMs what was heard meanwhile, with the count,
    short of the last piece); the name-parsed rows once, all of them; then per batch a progress report when it is taken,
    the answered rows (answered batches only) and a progress report when it
    ends, and last the result, exactly once for every start that returned
    true. Every pause and every service call of a run can be cut short by
    cancel, so the destructor never waits long.

    The prompts and the reply reader are pure and static: the tag bench and
    the developer prompt dump use them without a run. */
class AiTagger : private juce::Thread
{
public:
    /** The counts of a run, passed by value. */
    struct Progress
    {
        int answered = 0;    ///< files the model answered so far
        int toSend = 0;      ///< files that need an answer; 0 without a key
        int files = 0;       ///< audio files under the folder
        int kept = 0;        ///< files whose library rows were kept whole
        int read = 0;        ///< files whose rows are read (names, and the sound where needed)
        int inFlight = 0;    ///< batches being worked on now
        int batchesDone = 0; ///< batches finished, answered or failed
        int batches = 0;     ///< batches in all (toSend / 60 rounded up); 0 without a key
        double seconds = 0;  ///< since the batch phase began; 0 before it
    };

    /** The final report of a run. */
    struct Result
    {
        std::vector<library::SampleTags> rows; ///< one per audio file, in file order, with its stamp
        juce::String message;   ///< the last batch error, only when a batch failed
        int answered = 0;       ///< files the model answered
        int sent = 0;           ///< files sent; 0 when no batch phase ran
        int kept = 0;           ///< rows kept whole from the library
        bool hadKey = false;    ///< the key was more than blanks
        int batches = 0;        ///< batches started
        int failed = 0;         ///< batches that failed
        int retried = 0;        ///< batches answered at their second attempt
        int rateLimitWaits = 0; ///< pauses made after a 429
        bool cancelled = false;
        bool gaveUp = false;    ///< three batches failed one after the other
        bool refused = false;   ///< the service refused the key, the account cannot pay, or the model is gone
        int stoppedAt = 0;      ///< send-list position up to which batches were started
        double seconds = 0;     ///< length of the batch phase
    };

    using RowsFn = std::function<void (std::vector<library::SampleTags>, Progress)>;
    using ProgressFn = std::function<void (Progress)>;
    using DoneFn = std::function<void (Result)>;

    /** Every pause of a run: waits on the event (signalled by cancel) for at
        most ms milliseconds. A test seam, so pauses of a minute take none. */
    using WaitFn = std::function<void (juce::WaitableEvent& wake, int ms)>;
    /** Milliseconds on a steady clock; a test seam for the run's seconds. */
    using ClockFn = std::function<double()>;

    /** While the names are read, the rows read so far reach rowsRead about
        this often. */
    static constexpr int kReadReportMs = 500;

    /** Files in one request, and requests at once. */
    static constexpr int kBatchSize = 60;
    static constexpr int kMaxWorkers = 16;

    AiTagger();
    /** Cancels a run (pauses and calls end at once) and waits for the thread. */
    ~AiTagger() override;

    /** Starts a run over the folder with the provider, key and tagger model of
        the settings (a key still in the key store is read now); reAsk sends
        every file again, also those a model already answered. False, and the
        callbacks dropped without a call, while a run goes. Message thread. */
    bool start (const juce::File& folder, ai::AiSettings& settings, const library::UserVocab& vocabulary,
                const TagLibrary& library, bool reAsk, RowsFn namesParsed, RowsFn batchAnswered,
                ProgressFn progress, DoneFn done, RowsFn rowsRead = {});

    /** Ends pauses and calls in flight and starts no further batch; the run
        still delivers its result, marked cancelled. Any thread, also idle. */
    void cancel();
    bool running() const { return isThreadRunning(); }

    void setWaitForTesting (WaitFn wait);
    void setClockForTesting (ClockFn clock);

    /** Every audio file below the folder (".wav", ".aif", ".aiff", ".flac",
        ".mp3", ".ogg", ".m4a" in any case), searched recursively without
        entering a folder twice, as full paths sorted without regard to case.
        With recursive off, the folder's own files only. */
    static juce::StringArray collectAudioFiles (const juce::File& folder, bool recursive = true);

    /** True when the path's extension (after its last '.' that follows the
        last '/' or '\\') is one the tagger reads, in any case. */
    static bool isAudioPath (const juce::String& path);

    /** The row a run's name pass gives a file the library does not hold: its
        path words read by the name parser, a kit hit's family from the kit's
        own "drumkit.xml" where it names one, then the user's own words. */
    static library::SampleTags nameRow (const juce::String& path, const library::UserVocab& vocabulary);

    /** A developer measurement: the first 60 files of the folder in one
        request to the model (blank: the settings' tagger model), reported in
        one line that is also logged. Blocks for the whole call; no run, no
        cancel, no callbacks. Any thread but the message thread. */
    static juce::String bench (const juce::File& folder, ai::AiSettings& settings, const juce::String& model,
                               const library::UserVocab& vocabulary);

    // ---- prompts ----------------------------------------------------------------

    /** One file of a batch as the model sees it. */
    struct PromptLine
    {
        juce::String folderWords;
        juce::String nameWords;
        juce::String facts;   ///< "{...}" or empty
        juce::String guesses; ///< "?{...}" or empty
    };

    /** The system prompt of every request of a run: the instrument families
        with the user's own words, the style list and the reply format. */
    static juce::String systemPrompt (const library::UserVocab& vocabulary);

    /** The user text of one batch: one line per file (as many as both lists
        hold) under its folder lines. */
    static juce::String userPrompt (const juce::StringArray& paths, const std::vector<library::SampleTags>& rows,
                                    const juce::File& runFolder);

    /** The family lines of the system prompt, each with the words the name
        parser reads for it, then the user's own instruments and words. */
    static juce::String familyBlock (const library::UserVocab& vocabulary);

    /** The eighteen family names, then the user's own instrument names, ",". */
    static juce::String instrumentChoices (const library::UserVocab& vocabulary);

    /** The words of the file's name without its extension. */
    static juce::String fileNameWords (const juce::String& path);

    /** The words of a file's folder as a run over runFolder sends them:
        empty in the home folder, the run folder's own name words and the
        path below it otherwise (relative to home when the run is home). */
    static juce::String folderWords (const juce::String& parent, const juce::String& runFolder);

    /** The words a run over the folder would send for a path in it. */
    static juce::String wordsSentFor (const juce::String& path, const juce::String& folder);

    static juce::String factsText (const library::SampleTags& row);
    static juce::String guessesText (const library::SampleTags& row);
    /** The root with "m" for a minor scale, "maj" for another, nothing without one. */
    static juce::String keyText (const library::SampleTags& row);
    /** The facts as "{...}" and the guesses as "?{...}"; an empty one stays empty. */
    static std::pair<juce::String, juce::String> factsAndGuesses (const library::SampleTags& row);
    static juce::String batchText (const std::vector<PromptLine>& lines);

    /** Test seam: the profile folder that folder lines compare with; empty
        goes back to $HOME. Any thread. */
    static void setHomeFolderForTesting (const juce::String& path);
    static std::string homeFolder();

    // ---- reply reader -----------------------------------------------------------

    /** One file's raw answer: its number (1 for the first file of the batch)
        and its keys (lower-cased) with their values, in reply order. */
    struct ReplyItem
    {
        int number = 0;
        std::vector<std::pair<std::string, std::vector<std::string>>> fields;
    };

    /** Deepest nesting a reply may have; a deeper one is unreadable. */
    static constexpr int kMaxReplyDepth = 64;

    /** Exactly count answers, the k-th for file k + 1 (none when count is not
        above 0). Never fails: an unreadable reply gives count empty answers. */
    static std::vector<library::TagAnswer> parseReply (std::string_view reply, int count,
                                                       const library::UserVocab& vocabulary);

    /** The items of the first JSON object or array in the text: an array's
        elements, those of an "items" or "i" array, or an object keyed by file
        number. A comma before a closing bracket is forgiven; text around the
        value is ignored. */
    static std::vector<ReplyItem> replyItems (std::string_view reply);

    /** The first JSON object or array in the text, read leniently; empty when
        there is none or it cannot be read. */
    static std::optional<json::Value> firstJsonValue (std::string_view reply);

    static ReplyItem itemFromValue (const json::Value& value, int number);
    static library::TagAnswer answerFromItem (const ReplyItem& item, const library::UserVocab& vocabulary);

    /** The first value of the first of the names the item holds, trimmed; absent
        when that is empty, "null", "unknown", "none" or "-". */
    static std::optional<std::string> fieldText (const ReplyItem& item, std::initializer_list<const char*> names);

    /** A key such as "Am", "F#" or "Bbmaj": its root, and its scale when it
        names one. False (both untouched) for anything else. */
    static bool parseKeyText (std::string_view text, std::string& root, std::optional<std::string>& scale);

    /** The family index a model's instrument word names ("Keys/Piano" and
        "keys piano" both give 12), or -1. */
    static int familyFromAnswer (std::string_view text);

    /** True when the answer carries any field at all. */
    static bool hasAnyField (const library::TagAnswer& answer);

private:
    struct Schedule;
    struct BatchOutcome
    {
        int code = 1; ///< 0 answered, 1 failed, 2 rate-limited, 3 refused, 4 overloaded
        int retryAfterMs = 0;
    };

    void run() override;
    void worker (Schedule& schedule);
    BatchOutcome callBatch (int startAt, int count, int attempt);
    void pause (int ms);
    double now() const;
    Progress snapshot(); ///< under progressLock
    void post (std::function<void()> call);
    void postProgress (const Progress& p);
    /** Posts rows read (none, for a count alone) with the read count. */
    void postRead (std::vector<library::SampleTags> rows, int readCount);
    void deliver (Result result);

    juce::File folder;
    ai::Provider provider = ai::Provider::OpenAI;
    juce::String key;
    juce::String model;
    library::UserVocab vocab;
    std::vector<library::SampleTags> libraryRows;
    std::unordered_map<std::string, std::size_t> libraryIndex;
    bool resendAll = false;
    RowsFn onParsed, onBatch, onRead;
    ProgressFn onProgress;
    DoneFn onResult;
    ai::CallCancel callCancel;
    std::atomic<bool> stopFlag { false }; ///< raised by cancel, for the audio pass
    std::atomic<bool> runEnded { true };  ///< the run has delivered its result
    juce::WaitableEvent wake { true };
    std::mutex progressLock;
    Progress counters;
    double phaseStartMs = 0;

    // The run's own state, shared by its workers.
    juce::String systemText;
    std::vector<int> sendList;
    Result result;
    juce::String lastError;

    WaitFn waitFn;
    ClockFn clockFn;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace kobu::ui
