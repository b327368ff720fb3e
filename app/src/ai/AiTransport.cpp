#include "AiTransport.h"

#include "AiReply.h"
#include "common/AiJson.h"
#include "look/Glyphs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <thread>

namespace kobu::ai
{
namespace
{
constexpr size_t kStreamReadStep = 32;

std::atomic<int> testTimeoutMs { 0 };
std::atomic<int> testSilenceMs { 0 };
std::atomic<int> testTotalMs { 0 };

/** Cancels a stream when its time runs out. The framework's curl stream
    only drops a transfer slower than 100 bytes a second, so a peer that
    trickles headers or a body would otherwise hold the call forever. The
    span starts again on restart (a body that is still moving); with a total,
    the whole exchange is also held to that many ms from the start, however
    lively. Declared after the stream it watches, so it is joined before the
    stream goes. */
class StreamDeadline
{
public:
    StreamDeadline (juce::WebInputStream& s, int spanMs, int totalMs = 0)
        : stream (s), start (std::chrono::steady_clock::now()), from (start), span (spanMs)
    {
        worker = std::thread ([this, totalMs] {
            std::unique_lock<std::mutex> hold (lock);
            const auto end = start + std::chrono::milliseconds (totalMs);
            for (;;)
            {
                auto until = from + std::chrono::milliseconds (span);
                if (totalMs > 0 && end < until)
                    until = end;
                if (wake.wait_until (hold, until, [this] { return done || changed; }))
                {
                    if (done)
                        return;
                    // A new span: work out the time to wait for again.
                    changed = false;
                    continue;
                }
                const auto now = std::chrono::steady_clock::now();
                if (totalMs > 0 && now >= end)
                {
                    firedTotal = true;
                    break;
                }
                // Started again meanwhile: wait out the new span.
                if (now < from + std::chrono::milliseconds (span))
                    continue;
                break;
            }
            fired = true;
            hold.unlock();
            stream.cancel();
        });
    }

    ~StreamDeadline() { finish(); }

    /** The span starts again from now, as spanMs when that is above 0. */
    void restart (int spanMs = 0)
    {
        {
            std::lock_guard<std::mutex> hold (lock);
            from = std::chrono::steady_clock::now();
            if (spanMs <= 0 || spanMs == span)
                return;
            span = spanMs;
            changed = true;
        }
        wake.notify_all();
    }

    void finish()
    {
        {
            std::lock_guard<std::mutex> hold (lock);
            done = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    bool hasFired()
    {
        std::lock_guard<std::mutex> hold (lock);
        return fired;
    }

    bool hasFiredOnTotal()
    {
        std::lock_guard<std::mutex> hold (lock);
        return firedTotal;
    }

private:
    juce::WebInputStream& stream;
    std::mutex lock;
    std::condition_variable wake;
    const std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point from;
    int span;
    bool done = false;
    bool changed = false;
    bool fired = false;
    bool firedTotal = false;
    std::thread worker;
};

/** Hears the body go out: each piece starts the deadline again and is
    passed on; a false from the caller's progress aborts the transfer. */
class BodyProgress final : public juce::WebInputStream::Listener
{
public:
    BodyProgress (StreamDeadline& d, const SendProgress& p) : deadline (d), progress (p) {}

    bool postDataSendProgress (juce::WebInputStream&, int sent, int total) override
    {
        deadline.restart();
        if (progress && ! progress ((juce::int64) sent, (juce::int64) total))
        {
            aborted = true;
            return false;
        }
        return true;
    }

    bool aborted = false;

private:
    StreamDeadline& deadline;
    const SendProgress& progress;
};

/** The host of "scheme://host[:port]" with the checks the seam needs, or an
    empty text when the address has any other shape. */

juce::String withoutLineBreaks (const juce::String& text)
{
    return text.removeCharacters ("\r\n");
}

juce::int64 wholeMsSince (double startMs)
{
    return (juce::int64) std::max (0.0, juce::Time::getMillisecondCounterHiRes() - startMs);
}
} // namespace

bool isAllowedAddress (const juce::String& address)
{
    const auto host = addressHost (address);
    if (host.isEmpty())
        return false;
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const bool loopback = host == "127.0.0.1" || host == "::1" || host == "localhost";
    return scheme == "https" || (scheme == "http" && loopback);
}

void CallCancel::add (juce::WebInputStream* stream)
{
    std::lock_guard<std::mutex> hold (lock);
    streams.push_back (stream);
    if (cancelled.load())
        stream->cancel();
}

void CallCancel::remove (juce::WebInputStream* stream)
{
    std::lock_guard<std::mutex> hold (lock);
    streams.erase (std::remove (streams.begin(), streams.end(), stream), streams.end());
}

void CallCancel::reset()
{
    std::lock_guard<std::mutex> hold (lock);
    streams.clear();
    cancelled.store (false);
}

void CallCancel::cancel()
{
    cancelled.store (true);
    std::lock_guard<std::mutex> hold (lock);
    // The stream's cancel takes the stream's own lock and closes its handles,
    // so a connect or read blocked in another thread returns.
    for (auto* stream : streams)
        stream->cancel();
}

int requestTimeoutMs()
{
    const int test = testTimeoutMs.load();
    return test > 0 ? test : kRequestTimeoutMs;
}

int timedOutAfterMs()
{
    const int timeout = requestTimeoutMs();
    return timeout - timeout / 120;
}

void setRequestTimeoutForTesting (int ms) { testTimeoutMs.store (ms <= 0 ? 0 : std::max (100, ms)); }

int streamSilenceMs()
{
    const int test = testSilenceMs.load();
    return test > 0 ? test : kStreamSilenceMs;
}

int streamTotalMs()
{
    const int test = testTotalMs.load();
    return test > 0 ? test : kStreamTotalMs;
}

void setStreamLimitsForTesting (int silenceMs, int totalMs)
{
    testSilenceMs.store (silenceMs <= 0 ? 0 : std::max (100, silenceMs));
    testTotalMs.store (totalMs <= 0 ? 0 : std::max (100, totalMs));
}

juce::String requestHeaderText (const AiRequest& request)
{
    juce::StringPairArray headers (true);
    headers.set ("Content-Type", "application/json");
    headers.addArray (request.headers);
    juce::StringArray lines;
    for (int i = 0; i < headers.size(); ++i)
        lines.add (withoutLineBreaks (headers.getAllKeys()[i]) + ": "
                   + withoutLineBreaks (headers.getAllValues()[i]));
    return lines.joinIntoString ("\r\n");
}

int retryAfterMs (const juce::StringPairArray& responseHeaders)
{
    const auto& names = responseHeaders.getAllKeys();
    for (int i = 0; i < names.size(); ++i)
    {
        if (! names[i].trim().equalsIgnoreCase ("Retry-After"))
            continue;
        const auto value = responseHeaders.getAllValues()[i].trim();
        if (value.isEmpty() || value.length() > 10 || ! value.containsOnly ("0123456789"))
            return 0;
        const auto ms = value.getLargeIntValue() * 1000;
        return ms <= std::numeric_limits<int>::max() ? (int) ms : 0;
    }
    return 0;
}

namespace
{
/** How a streamed body is read: the silence allowed between pieces once
    the first arrived, the bound on the whole exchange, the most bytes read
    in all and where each piece goes. */
struct StreamReading
{
    int silenceMs = 0;
    int totalMs = 0;
    size_t maxReadBytes = 0;
    const BodyPieces* pieces = nullptr;
};

/** The one exchange under exchange, streamExchange and putBody. method is
    "GET", "POST" or "PUT"; a body goes with POST and PUT. With restartOnBody
    the deadline starts again whenever a piece of the body went out. With
    streaming, every piece of the reply's body goes to its sink as it comes,
    and the deadline is the silence between pieces. */
HttpOutcome run (const juce::String& address, const juce::String& method, const juce::MemoryBlock& body,
                 const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs, size_t maxBytes,
                 CallCancel* cancel, const SendProgress& progress, bool restartOnBody,
                 const StreamReading* streaming = nullptr)
{
    HttpOutcome out;
    const bool withBody = method != "GET";
    const bool put = method == "PUT";
    // An address with a body goes out exactly as given: the framework's
    // parsing would re-encode its query (a signed token) or move it into
    // the body.
    auto url = withBody ? juce::URL::createWithoutParsing (address) : juce::URL (address);
    if (withBody && body.getSize() > 0)
        url = url.withPOSTData (body);
    juce::WebInputStream stream (url, withBody && ! put);
    if (extraHeaders.isNotEmpty())
        stream.withExtraHeaders (extraHeaders);
    if (put)
        stream.withCustomRequestCommand ("PUT");
    stream.withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0);

    if (cancel != nullptr)
    {
        if (cancel->isCancelled())
        {
            out.cancelledBefore = out.cancelled = true;
            return out;
        }
        cancel->add (&stream);
    }

    {
        StreamDeadline deadline (stream, deadlineMs, streaming != nullptr ? streaming->totalMs : 0);
        static const SendProgress none;
        BodyProgress listener (deadline, restartOnBody ? progress : none);
        const bool connected = address.isNotEmpty()
                            && stream.connect (restartOnBody && withBody ? &listener : nullptr);
        bool anyPiece = false;
        if (listener.aborted)
            out.cancelled = true;
        else if (connected)
        {
            // A transfer that failed can still report "connected" with a
            // status of 0 or -1: only a real status line counts as an answer.
            const int code = stream.getStatusCode();
            if (code >= 100 && code <= 999)
            {
                out.responded = true;
                out.status = code;
                // JUCE 7's curl stream drops the first header line after the
                // status line; the services send Date there.
                out.headers = stream.getResponseHeaders();
                const bool toSink = streaming != nullptr && streaming->pieces != nullptr && code >= 200
                                 && code <= 299;
                const size_t readCap = toSink ? std::max (maxBytes, streaming->maxReadBytes) : maxBytes;
                size_t readSoFar = 0;
                char buffer[16384];
                // The framework's read returns only once it has all it was
                // asked for: a stream is read in small steps, so that each
                // event (none is shorter than this) is seen when it comes
                // and starts the silence again.
                const size_t step = streaming != nullptr ? kStreamReadStep : sizeof (buffer);
                while (readSoFar < readCap)
                {
                    const auto wanted = std::min (step, readCap - readSoFar);
                    const int got = stream.read (buffer, (int) wanted);
                    if (got <= 0)
                        break;
                    readSoFar += (size_t) got;
                    if (streaming != nullptr)
                    {
                        anyPiece = true;
                        deadline.restart (streaming->silenceMs);
                    }
                    if (out.body.getSize() < maxBytes)
                        out.body.append (buffer, std::min ((size_t) got, maxBytes - out.body.getSize()));
                    if (toSink && ! (*streaming->pieces) (buffer, (size_t) got))
                        break;
                }
                if (readSoFar >= readCap)
                {
                    char probe = 0;
                    out.overflowed = stream.read (&probe, 1) > 0;
                }
            }
        }
        deadline.finish();
        if (deadline.hasFired() || listener.aborted)
        {
            // Out of time, whatever had trickled in: no answer.
            out.silenceAfterPieces = anyPiece && ! deadline.hasFiredOnTotal();
            out.overTotal = deadline.hasFiredOnTotal();
            out.responded = false;
            out.status = 0;
            out.headers.clear();
        }
    }

    if (cancel != nullptr)
    {
        cancel->remove (&stream);
        if (cancel->isCancelled())
            out.cancelled = true;
    }
    return out;
}
} // namespace

HttpOutcome exchange (const juce::String& address, bool post, const juce::MemoryBlock& postData,
                      const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs, size_t maxBytes,
                      CallCancel* cancel)
{
    return run (address, post ? "POST" : "GET", postData, extraHeaders, connectTimeoutMs, deadlineMs, maxBytes,
                cancel, {}, false);
}

HttpOutcome putBody (const juce::String& address, const juce::MemoryBlock& body, const juce::String& extraHeaders,
                     int timeoutMs, size_t maxBytes, CallCancel* cancel, const SendProgress& progress)
{
    return run (address, "PUT", body, extraHeaders, timeoutMs, timeoutMs, maxBytes, cancel, progress, true);
}

HttpOutcome streamExchange (const juce::String& address, const juce::MemoryBlock& postData,
                            const juce::String& extraHeaders, int firstByteMs, int silenceMs, int totalMs,
                            size_t maxBytes, size_t maxReadBytes, CallCancel* cancel, const BodyPieces& pieces)
{
    const StreamReading reading { silenceMs, totalMs, maxReadBytes, &pieces };
    // The framework gives the connection timeout to curl as the span of its
    // low-speed check too; a stream may idle between events (a model that
    // thinks) far below that speed, so the stream's own deadlines hold it:
    // the first byte's time, then its silence and its bound.
    return run (address, "POST", postData, extraHeaders, totalMs, firstByteMs, maxBytes, cancel, {}, false,
                &reading);
}

bool postJson (const AiRequest& request, Provider provider, juce::String& replyBody, juce::String& errorText,
               int& status, int& retryAfter, const juce::String& afterTimeOut, CallCancel* cancel,
               bool& cancelled, StreamedReply* streamed)
{
    const auto name = providerDisplayName (provider);
    status = 0;
    retryAfter = 0;
    cancelled = false;
    const double start = juce::Time::getMillisecondCounterHiRes();
    const int timeoutMs = requestTimeoutMs();

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        out.write (request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());
    }
    const auto headers = requestHeaderText (request) + "\r\n";
    auto outcome = streamed != nullptr
                     ? streamExchange (request.url, bytes, headers, timeoutMs, streamSilenceMs(), streamTotalMs(),
                                       kMaxReplyBytes, kMaxStreamBytes, cancel, streamed->pieces)
                     : exchange (request.url, true, bytes, headers, timeoutMs, timeoutMs, kMaxReplyBytes, cancel);
    if (outcome.cancelled)
    {
        cancelled = true;
        errorText = outcome.cancelledBefore ? name + ": cancelled before the call was made."
                                            : name + ": cancelled while waiting for the reply.";
        return false;
    }
    const bool responded = outcome.responded;
    if (streamed != nullptr)
        streamed->ranOutOfTime = outcome.silenceAfterPieces || outcome.overTotal;
    status = outcome.status;
    const auto& body = outcome.body;

    if (! responded)
    {
        const auto t = wholeMsSince (start);
        if (outcome.overTotal)
            errorText = name + ": was still writing after " + juce::String (streamTotalMs() / 60000)
                      + ui::utf8 (" minutes, and the call was ended there \xe2\x80\x94 ") + afterTimeOut;
        else if (outcome.silenceAfterPieces)
            errorText = name + ": stopped sending in the middle of the reply for "
                      + juce::String (streamSilenceMs() / 1000) + ui::utf8 (" s, and the part that came is not used \xe2\x80\x94 ")
                      + afterTimeOut;
        else if (t < timedOutAfterMs())
            errorText = name + ": could not connect after " + juce::String (t)
                      + " ms (no network, the name did not resolve, or the connection was refused).";
        else
            errorText = name + ": did not answer within " + juce::String (timeoutMs / 1000)
                      + ui::utf8 (" s. The request reached the service and nothing came back in time \xe2\x80\x94 ")
                      + afterTimeOut;
        return false;
    }

    replyBody = utf8FromBytes ((const char*) body.getData(), body.getSize());
    retryAfter = askedWaitMs (provider, outcome.headers, replyBody);
    if (status < 200 || status > 299)
    {
        const auto statusLine = name + ": HTTP " + juce::String (status) + ui::utf8 (" \xe2\x80\x94 ")
                              + replyBody.substring (0, 400);
        const auto explanation = explainHttpError (provider, status, replyBody);
        errorText = explanation.isNotEmpty() ? explanation + "\n\n" + statusLine : statusLine;
        return false;
    }
    return true;
}
} // namespace kobu::ai
