#pragma once

#include "AiProviders.h"
#include "common/OpenExternally.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace kobu::ai
{
/** How long one request may take, and the most of a reply body that is read
    (error bodies too); the rest is never fetched. */
inline constexpr int kRequestTimeoutMs = 240000;
inline constexpr size_t kMaxReplyBytes = 2 * 1024 * 1024;

/** A streamed reply: the most silence between two pieces once it has begun,
    the bound on the whole call, and the most bytes of events read (each
    piece of text comes wrapped in an event several times its size). */
inline constexpr int kStreamSilenceMs = 60000;
inline constexpr int kStreamTotalMs = 600000;
inline constexpr size_t kMaxStreamBytes = 64 * 1024 * 1024;

/** The cancel handle of a run of service calls, owned by the caller and
    shared by every call of the run.

    cancel() (any thread, typically the message thread) closes the connection
    of every call in flight and makes every later call fail before it
    connects, until reset(). The handle's lock is always taken before a
    stream's own lock.

        CallCancel run;                 // one per tagging run
        // worker threads: callService (..., &run);
        run.cancel();                   // message thread: all calls return promptly
        run.reset();                    // before the next run */
class CallCancel
{
public:
    /** Lists a stream of a call in flight; cancels it at once when the handle
        is already cancelled. */
    void add (juce::WebInputStream* stream);

    /** Forgets every entry of that stream; after this cancel() never touches it. */
    void remove (juce::WebInputStream* stream);

    /** Empties the list and clears the cancelled state (before a new run). */
    void reset();

    /** Marks the handle cancelled, then cancels every listed stream. */
    void cancel();

    bool isCancelled() const { return cancelled.load(); }

private:
    std::atomic<bool> cancelled { false };
    std::mutex lock;
    std::vector<juce::WebInputStream*> streams;
};

/** True for an https address with a well-formed host, and for plain http only
    to 127.0.0.1, ::1 and localhost (a fake server of ours). Pure. */
bool isAllowedAddress (const juce::String& address);

/** What one HTTP exchange brought back. */
struct HttpOutcome
{
    bool responded = false;       ///< a real status line arrived before the deadline
    bool cancelledBefore = false; ///< the handle was cancelled before anything was sent
    bool cancelled = false;       ///< the handle was cancelled before or during the exchange
    bool overflowed = false;      ///< the body went on past the cap; only the capped part was read
    bool silenceAfterPieces = false; ///< a streamed body stopped coming for longer than its silence allows
    bool overTotal = false;       ///< a streamed exchange ran past its bound on the whole
    int status = 0;               ///< 0 unless responded
    juce::StringPairArray headers;
    juce::MemoryBlock body;
};

/** One blocking HTTP exchange, the layer under every call to a server.

    Follows no redirect (a caller that wants one checks the Location and asks
    again), keeps TLS verification on, gives up connecting after
    connectTimeoutMs and drops the whole exchange after deadlineMs (the
    framework only drops a peer slower than 100 bytes a second, so one that
    trickles would hold the call forever). A transfer that ends without a
    real status is no response. At most maxBytes of the body are read, the
    rest is never fetched. post sends postData as the body; otherwise a plain
    GET. extraHeaders are CR LF separated lines. The cancel handle, when set,
    closes the connection from another thread. Blocks the calling thread; any
    thread but the message thread. */
HttpOutcome exchange (const juce::String& address, bool post, const juce::MemoryBlock& postData,
                      const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs, size_t maxBytes,
                      CallCancel* cancel);

/** Where a streamed reply's body goes, piece by piece, on the thread that
    runs the exchange. Returning false stops the reading (the rest is not
    fetched). */
using BodyPieces = std::function<bool (const char* data, size_t size)>;

/** One blocking POST whose reply is read as it comes, for server-sent
    events. As exchange, with these limits: the status line must come within
    firstByteMs; after the first piece of the body, no more than silenceMs may
    pass between pieces; the whole exchange ends after totalMs however lively.
    A 2xx body goes to pieces as it arrives, up to maxReadBytes in all;
    whatever the status, the outcome's body keeps its first maxBytes. Running
    out of time gives no response, with silenceAfterPieces or overTotal set. */
HttpOutcome streamExchange (const juce::String& address, const juce::MemoryBlock& postData,
                            const juce::String& extraHeaders, int firstByteMs, int silenceMs, int totalMs,
                            size_t maxBytes, size_t maxReadBytes, CallCancel* cancel, const BodyPieces& pieces);

/** Progress of a body on its way up: bytes sent so far and in all. Returning
    false ends the exchange at once, as a cancel does. Called on the thread
    that runs the exchange. */
using SendProgress = std::function<bool (juce::int64 sent, juce::int64 total)>;

/** One blocking PUT of the body, the upload of a whole file, otherwise as
    exchange: no redirect, TLS verification on, at most maxBytes of the reply
    read, the cancel handle closes it from another thread. The time-out runs
    while connecting and while waiting for the reply, and starts again each
    time a piece of the body went out, so a large body on a slow link is not
    cut off while it moves. progress, when set, hears of every piece. Blocks
    the calling thread; any thread but the message thread. */
HttpOutcome putBody (const juce::String& address, const juce::MemoryBlock& body, const juce::String& extraHeaders,
                     int timeoutMs, size_t maxBytes, CallCancel* cancel, const SendProgress& progress);

/** A call whose reply is streamed: where the body goes, and whether the
    stream's time ran out (its silence or its bound on the whole). */
struct StreamedReply
{
    BodyPieces pieces;
    bool ranOutOfTime = false;
};

/** One blocking POST of the request. Follows no redirect (the key headers
    would travel to the new host), keeps TLS verification on, caps the body
    read at kMaxReplyBytes and gives up after the request time-out. A
    transfer that ends without a real status is no response.

    Sets status, retryAfterMs (the wait the reply asks for, askedWaitMs; 0
    when none came back) and cancelled; fills
    replyBody with whatever body came back, whatever the status; on failure
    sets errorText to the full sentence for the user, on success leaves it as
    it was; the text of a time-out ends with afterTimeOut, what the caller
    does next. True only for a status from 200 to 299.

    With streamed, the reply is streamed (streamExchange): a 2xx body goes to
    its pieces as it comes and replyBody keeps only its first kMaxReplyBytes; the
    status must come within the request time-out, then the stream may fall
    silent for at most the stream silence and lasts at most the stream total;
    ranOutOfTime tells the caller that one of those ended it.
    Blocks the calling thread; any thread but the message thread. */
bool postJson (const AiRequest& request, Provider provider, juce::String& replyBody, juce::String& errorText,
               int& status, int& retryAfterMs, const juce::String& afterTimeOut, CallCancel* cancel,
               bool& cancelled, StreamedReply* streamed = nullptr);

/** The extra header text of a request: "Content-Type: application/json" first,
    then the request's headers in order (a Content-Type of the request
    replaces the value in first place), lines joined by CR LF. Line breaks
    inside names or values are dropped so that no value can add a header. */
juce::String requestHeaderText (const AiRequest& request);

/** The first "Retry-After" header (any case) in milliseconds when its trimmed
    value is a whole number of seconds that fits; 0 for anything else (an HTTP
    date, a fraction, a sign, none). */
int retryAfterMs (const juce::StringPairArray& responseHeaders);

/** The request time-out in force: kRequestTimeoutMs unless a test set another. */
int requestTimeoutMs();

/** Elapsed time from which a call with no response counts as timed out rather
    than as refused: 238 s of the 240 s, scaled for a test's time-out. */
int timedOutAfterMs();

/** Test seam: a shorter request time-out (at least 100 ms) so that a silent
    server can be tested in a second; 0 restores kRequestTimeoutMs. Any thread. */
void setRequestTimeoutForTesting (int ms);

/** The silence allowed between the pieces of a streamed reply, and the
    bound on a whole streamed call: kStreamSilenceMs and kStreamTotalMs unless
    a test set others. */
int streamSilenceMs();
int streamTotalMs();

/** Test seam: shorter stream limits (each at least 100 ms) so that a stream
    that falls silent can be tested in a second; 0 restores the constants.
    Any thread. */
void setStreamLimitsForTesting (int silenceMs, int totalMs);
} // namespace kobu::ai
