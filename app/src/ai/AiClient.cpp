#include "AiClient.h"

#include "AiReply.h"
#include "common/AiJson.h"
#include "look/Glyphs.h"

#include "kobu/Diagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kobu::ai
{
namespace
{
std::mutex& dumpLock()
{
    static std::mutex lock;
    return lock;
}

std::string withCrLf (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    std::string out;
    out.reserve (text.getNumBytesAsUTF8() + 64);
    for (char previous = 0; *p != 0; previous = *p++)
    {
        if (*p == '\n' && previous != '\r')
            out += '\r';
        out += *p;
    }
    return out;
}

bool isSuccess (int status) { return status >= 200 && status <= 299; }

/** The keys a service would not stream for, for the rest of the run: each
    call of theirs goes unstreamed at once rather than being refused first.
    Held as a hash of provider and key, never the key itself. */
class UnstreamedKeys
{
public:
    bool contains (Provider p, const juce::String& key)
    {
        std::lock_guard<std::mutex> hold (lock);
        return std::find (hashes.begin(), hashes.end(), hashOf (p, key)) != hashes.end();
    }

    /** True only for the first time the key is added. */
    bool add (Provider p, const juce::String& key)
    {
        std::lock_guard<std::mutex> hold (lock);
        const auto h = hashOf (p, key);
        if (std::find (hashes.begin(), hashes.end(), h) != hashes.end())
            return false;
        hashes.push_back (h);
        return true;
    }

private:
    static size_t hashOf (Provider p, const juce::String& key)
    {
        return std::hash<std::string>() (std::to_string ((int) p) + ":" + key.toStdString());
    }

    std::mutex lock;
    std::vector<size_t> hashes;
};

UnstreamedKeys& unstreamedKeys()
{
    static UnstreamedKeys keys;
    return keys;
}
} // namespace

juce::String elapsedMsText (double startMs)
{
    const double ms = juce::Time::getMillisecondCounterHiRes() - startMs;
    return juce::String ((juce::int64) (ms > 0.0 ? ms : 0.0));
}

juce::String hideKey (const juce::String& text, const juce::String& key)
{
    if (key.length() <= 4)
        return text;
    const auto shown = key.substring (0, 4) + ui::utf8 ("\xe2\x80\xa6");
    auto out = text.replace (key, shown);
    const auto escaped = writeJson (key).unquoted();
    if (escaped != key)
        out = out.replace (escaped, shown);
    return out;
}

void dumpExchange (const juce::String& label, const juce::String& systemText, const juce::String& userText,
                   const juce::String& replyText)
{
    const char* path = std::getenv ("KOBU_AI_DUMP");
    if (path == nullptr || *path == 0)
        return;

    const auto text = withCrLf ("\n===== " + label + " =====\n--- SYSTEM ---\n" + systemText + "\n--- USER ---\n"
                                + userText + "\n--- REPLY ---\n" + replyText + "\n");

    std::lock_guard<std::mutex> hold (dumpLock());
    // The dump holds prompts and replies: private to the user, and never
    // written through a link someone else planted at the path.
    const int fd = ::open (path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
    {
        if ((info.st_mode & 077) != 0)
            ::fchmod (fd, 0600);
        size_t done = 0;
        while (done < text.size())
        {
            const auto n = ::write (fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += (size_t) n;
        }
    }
    ::close (fd);
}

bool listServedModels (Provider provider, const juce::String& key, std::vector<juce::String>& ids,
                       juce::String& errorText, CallCancel* cancel)
{
    const auto name = providerDisplayName (provider);
    const auto cleanedKey = cleanKey (key);
    if (cleanedKey.isEmpty() || checkKeyShape (provider, cleanedKey).isNotEmpty())
    {
        errorText = "No " + name + " API key to ask with.";
        return false;
    }
    std::vector<juce::String> found;
    juce::String page;
    for (int n = 0; n < kMaxModelsPages; ++n)
    {
        const auto request = buildModelsListRequest (provider, cleanedKey, page);
        const int timeoutMs = requestTimeoutMs();
        const auto outcome = exchange (request.url, false, {}, requestHeaderText (request) + "\r\n", timeoutMs,
                                       timeoutMs, kMaxReplyBytes, cancel);
        if (outcome.cancelled)
        {
            errorText = name + ": the models list was cancelled.";
            return false;
        }
        const auto body = hideKey (utf8FromBytes ((const char*) outcome.body.getData(), outcome.body.getSize()),
                                   cleanedKey);
        if (! outcome.responded || outcome.status < 200 || outcome.status > 299)
        {
            const auto statusLine = outcome.responded ? name + ": HTTP " + juce::String (outcome.status) + ui::dashSeparator()
                                                            + body.substring (0, 400)
                                                      : name + ": the models list did not answer.";
            const auto explanation = outcome.responded ? explainHttpError (provider, outcome.status, body)
                                                       : juce::String();
            errorText = explanation.isNotEmpty() ? explanation + "\n\n" + statusLine : statusLine;
            return false;
        }
        juce::var root;
        if (outcome.overflowed || ! parseJson (body, root) || ! readModelsList (provider, root, found, page))
        {
            errorText = name + ": the models list was not in the shape this build expects" + ui::dashSeparator()
                      + body.substring (0, 300);
            return false;
        }
        if (page.isEmpty())
        {
            ids = std::move (found);
            return true;
        }
    }
    errorText = name + ": the models list went on past " + juce::String (kMaxModelsPages) + " pages.";
    return false;
}

int overloadedWaitMs (int retry, const AiCallResult& outcome)
{
    constexpr int kWaitsMs[] = { 1000, 2000, 4000 };
    if (retry < 1 || retry > 3 || ! outcome.overloaded || outcome.cancelled)
        return 0;
    if (outcome.retryAfterMs > 0)
        return std::min (outcome.retryAfterMs, 60000);
    return kWaitsMs[retry - 1];
}

juce::String waitText (int ms)
{
    if (ms < 10000 && ms % 1000 != 0)
        return juce::String ((ms + 50) / 100 / 10.0, 1) + " s";
    return juce::String ((ms + 500) / 1000) + " s";
}

juce::String stillOverloadedText (Provider provider, int asked, int waitedMs)
{
    return providerDisplayName (provider) + " was still overloaded after being asked " + juce::String (asked)
         + " times over " + waitText (waitedMs) + ".";
}

juce::String stillRateLimitedText (Provider provider, int asked, int waitedMs)
{
    return providerDisplayName (provider) + " was still rate-limiting this key after being asked "
         + juce::String (asked) + " times over " + waitText (waitedMs) + ".";
}

bool callService (Provider provider, const juce::String& key, const juce::String& model,
                  const juce::String& systemText, const juce::String& userText, juce::String& replyText,
                  juce::String& errorText, AiCallResult& result, const juce::String& afterTimeOut,
                  CallCancel* cancel, const CallOptions& options)
{
    result = {};
    const auto name = providerDisplayName (provider);
    const auto cleanedKey = cleanKey (key);
    if (cleanedKey.isEmpty())
    {
        errorText = "No " + name + " API key set.";
        return false;
    }

    const auto shape = checkKeyShape (provider, cleanedKey);
    if (shape.isNotEmpty())
    {
        errorText = shape;
        result.keyRejected = true;
        kobu::diagLog (name + ": not sent" + ui::dashSeparator() + shape);
        return false;
    }

    auto modelId = model.trim();
    if (modelId.isEmpty())
        modelId = defaultModel (provider, Role::Tagger);
    const auto badId = checkModelId (provider, modelId);
    if (badId.isNotEmpty())
    {
        errorText = badId;
        kobu::diagLog (name + ": not sent" + ui::dashSeparator() + badId);
        return false;
    }

    const double start = juce::Time::getMillisecondCounterHiRes();
    bool lowThinking = wantsLowThinking (provider, modelId);
    const int maxTokens = options.maxTokens;
    result.maxTokens = maxTokens > 0 ? maxTokens : provider == Provider::Anthropic ? kAnthropicMaxTokens : 0;

    // A streamed reply is read as it comes; the count of what came goes to
    // the caller each time it grows.
    std::unique_ptr<ReplyStream> events;
    StreamedReply streamed;
    int tokensTold = 0;
    const auto startStream = [&] {
        events = std::make_unique<ReplyStream> (provider);
        tokensTold = 0;
        streamed.ranOutOfTime = false;
        streamed.pieces = [&] (const char* data, size_t size) {
            events->feed (data, size);
            const int tokens = events->tokensSoFar();
            if (options.onTokens && tokens > tokensTold)
            {
                tokensTold = tokens;
                options.onTokens (tokens);
            }
            return true;
        };
    };
    juce::StringArray replyPath;
    bool stream = options.stream && ! unstreamedKeys().contains (provider, cleanedKey);
    const auto send = [&] (juce::String& body, juce::String& error, int& status, int& retryAfter, bool& cancelled) {
        const auto request = buildRequest (provider, cleanedKey, modelId, systemText, userText, lowThinking, maxTokens,
                                           stream);
        replyPath = request.replyPath;
        events.reset();
        if (stream)
            startStream();
        return postJson (request, provider, body, error, status, retryAfter, afterTimeOut, cancel, cancelled,
                         stream ? &streamed : nullptr);
    };

    juce::String body, error;
    int status = 0, retryAfter = 0;
    bool cancelled = false;
    bool ok = send (body, error, status, retryAfter, cancelled);

    if (! ok && ! cancelled && lowThinking && refusedThinkingField (status, body))
    {
        kobu::diagLog (name + " " + modelId + ": refused the low-thinking field after " + elapsedMsText (start) + " ms"
                 + ui::dashSeparator() + "sent again without it");
        lowThinking = false;
        errorText = {};
        error = {};
        body = {};
        ok = send (body, error, status, retryAfter, cancelled);
    }

    if (! ok && ! cancelled && stream && refusedStreaming (status, body))
    {
        // OpenAI streams some models only for verified organisations; the
        // same call unstreamed is theirs to answer, and so is every later
        // call with this key.
        const bool first = unstreamedKeys().add (provider, cleanedKey);
        kobu::diagLog (name + " " + modelId + ": refused to stream after " + elapsedMsText (start) + " ms" + ui::dashSeparator()
                       + "sent again unstreamed"
                       + (first ? juce::String ("; this key's calls go unstreamed for the rest of the run") : juce::String()));
        stream = false;
        errorText = {};
        error = {};
        body = {};
        ok = send (body, error, status, retryAfter, cancelled);
    }

    body = hideKey (body, cleanedKey);
    error = hideKey (error, cleanedKey);
    const auto lowerBody = body.toLowerCase();

    result.status = status;
    result.retryAfterMs = retryAfter;
    result.cancelled = cancelled;
    if (status != 0 && ! isSuccess (status))
    {
        result.keyRejected = status == 401 || (status == 400 && lowerBody.contains ("api_key_invalid"));
        result.noCredit = isBillingRefusal (provider, status, body);
        result.overloaded = isOverloaded (provider, status, body);
        result.modelGone = isModelGone (provider, status, body);
    }
    result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    result.timedOut = ! ok && ! cancelled && status == 0
                   && (result.elapsedMs >= timedOutAfterMs() || streamed.ranOutOfTime);

    if (cancelled)
    {
        errorText = error;
        kobu::diagLog (name + " " + modelId + ": cancelled after " + elapsedMsText (start) + " ms");
        return false;
    }

    const auto fail = [&] (const juce::String& sentence, const juce::String& dumped, const juce::String& logged) {
        errorText = sentence;
        dumpExchange (name, systemText, userText, dumped);
        kobu::diagLog (name + " " + modelId + ": " + logged + " after " + elapsedMsText (start) + " ms" + ui::dashSeparator()
                       + sentence.substring (0, 300));
        return false;
    };

    if (ok && events != nullptr)
    {
        events->finish();
        const auto streamError = hideKey (events->errorBody(), cleanedKey);
        if (streamError.isNotEmpty())
        {
            // The service gave up in the middle of the stream: read as the
            // error reply it would have sent before it.
            result.overloaded = isOverloaded (provider, 0, streamError);
            const auto explanation = explainHttpError (provider, 0, streamError);
            const auto line = name + ": the reply stopped with an error" + ui::dashSeparator() + streamError.substring (0, 400);
            return fail (explanation.isNotEmpty() ? explanation + "\n\n" + line : line, "STREAM FAILED: " + streamError,
                         "stream failed");
        }
    }

    if (ok)
    {
        juce::var root;
        ReplyEnd end;
        juce::var value;
        // A reply asked for as a stream may still come whole: read as one.
        if (events != nullptr && ! events->sawEvent())
            events.reset();
        if (events != nullptr)
        {
            end = events->end();
            if (! events->overflowed())
                value = events->text();
        }
        else if (parseJson (body, root))
        {
            end = replyEnd (provider, root);
            value = ai::replyText (root, replyPath);
        }

        const auto declined = declinedReason (provider, end);
        if (declined.isNotEmpty())
        {
            result.declined = true;
            return fail (name + " declined to answer: " + declined + ".", "DECLINED: " + declined, "declined");
        }
        if (isCutOff (provider, end.stopReason))
        {
            result.cutOff = true;
            result.outputTokens = end.outputTokens > 0 ? end.outputTokens : result.maxTokens;
            const auto sentence = result.outputTokens > 0
                                    ? name + ": the reply was cut off at " + tokenCountText (result.outputTokens)
                                          + " tokens."
                                    : name + ": the reply was cut off before it was whole.";
            return fail (sentence, "CUT OFF: " + sentence, "cut off");
        }
        if (events != nullptr && end.stopReason.isEmpty())
            return fail (name + ": the reply stopped before it was whole, and the part that came is not used.",
                         "STREAM ENDED EARLY: " + events->text(), "stream ended early");
        result.outputTokens = end.outputTokens;

        if (value.isString())
        {
            const auto text = stripCodeFence (value.toString());
            result.replyChars = text.length();
            result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
            dumpExchange (name, systemText, userText, text);
            kobu::diagLog (name + " " + modelId + ": ok, " + juce::String (result.replyChars) + " chars in "
                     + elapsedMsText (start) + " ms" + (lowThinking ? " (low thinking)" : "")
                     + (events != nullptr ? " (streamed)" : ""));
            replyText = text;
            return true;
        }
        errorText = name + ": the reply was not in the shape this build expects" + ui::dashSeparator() + body.substring (0, 300);
        dumpExchange (name, systemText, userText, "UNREADABLE ENVELOPE: " + body);
        kobu::diagLog (name + " " + modelId + ": unreadable envelope after " + elapsedMsText (start) + " ms" + ui::dashSeparator()
                 + body.substring (0, 200));
        return false;
    }

    if (result.modelGone && isListedModel (provider, modelId))
    {
        // The service's own status line stays below the sentence.
        const auto statusLine = error.fromFirstOccurrenceOf (name + ": HTTP ", true, false);
        error = modelId + " is no longer served by " + name + ": pick another under "
              + (options.role == Role::Producer ? "AI MODEL" : "TAG MODEL") + "."
              + (statusLine.isNotEmpty() ? "\n\n" + statusLine : juce::String());
    }

    errorText = error;
    dumpExchange (name, systemText, userText, "HTTP FAILED: " + error);
    kobu::diagLog (name + " " + modelId + ": failed after " + elapsedMsText (start) + " ms" + ui::dashSeparator()
             + error.substring (0, 300));
    return false;
}
} // namespace kobu::ai
