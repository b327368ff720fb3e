#include "AiClient.h"

#include "AiJson.h"
#include "AiReply.h"
#include "AiText.h"

#include "kobu/Diagnostics.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kobu::ai
{
namespace
{
const juce::String& dash()
{
    static const juce::String text = utf8 (" \xe2\x80\x94 ");
    return text;
}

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
    const auto shown = key.substring (0, 4) + utf8 ("\xe2\x80\xa6");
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

bool callService (Provider provider, const juce::String& key, const juce::String& model,
                  const juce::String& systemText, const juce::String& userText, juce::String& replyText,
                  juce::String& errorText, AiCallResult& result, const juce::String& afterTimeOut,
                  CallCancel* cancel)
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
        kobu::diagLog (name + ": not sent" + dash() + shape);
        return false;
    }

    auto modelId = model.trim();
    if (modelId.isEmpty())
        modelId = defaultModel (provider, Role::Tagger);
    const auto badId = checkModelId (provider, modelId);
    if (badId.isNotEmpty())
    {
        errorText = badId;
        kobu::diagLog (name + ": not sent" + dash() + badId);
        return false;
    }

    const double start = juce::Time::getMillisecondCounterHiRes();
    bool lowThinking = wantsLowThinking (provider, modelId);
    auto request = buildRequest (provider, cleanedKey, modelId, systemText, userText, lowThinking);

    juce::String body, error;
    int status = 0, retryAfter = 0;
    bool cancelled = false;
    bool ok = postJson (request, provider, body, error, status, retryAfter, afterTimeOut, cancel, cancelled);

    if (! ok && ! cancelled && lowThinking && refusedThinkingField (status, body))
    {
        kobu::diagLog (name + " " + modelId + ": refused the low-thinking field after " + elapsedMsText (start) + " ms"
                 + dash() + "sent again without it");
        lowThinking = false;
        request = buildRequest (provider, cleanedKey, modelId, systemText, userText, false);
        errorText = {};
        error = {};
        body = {};
        ok = postJson (request, provider, body, error, status, retryAfter, afterTimeOut, cancel, cancelled);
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
        result.noCredit = lowerBody.contains ("insufficient_quota") || lowerBody.contains ("credit balance");
    }
    result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    result.timedOut = ! ok && ! cancelled && status == 0 && result.elapsedMs >= timedOutAfterMs();

    if (cancelled)
    {
        errorText = error;
        kobu::diagLog (name + " " + modelId + ": cancelled after " + elapsedMsText (start) + " ms");
        return false;
    }

    if (ok)
    {
        juce::var root;
        const auto value = parseJson (body, root) ? ai::replyText (root, request.replyPath) : juce::var();
        if (value.isString())
        {
            const auto text = stripCodeFence (value.toString());
            result.replyChars = text.length();
            result.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
            dumpExchange (name, systemText, userText, text);
            kobu::diagLog (name + " " + modelId + ": ok, " + juce::String (result.replyChars) + " chars in "
                     + elapsedMsText (start) + " ms" + (lowThinking ? " (low thinking)" : ""));
            replyText = text;
            return true;
        }
        errorText = name + ": the reply was not in the shape this build expects" + dash() + body.substring (0, 300);
        dumpExchange (name, systemText, userText, "UNREADABLE ENVELOPE: " + body);
        kobu::diagLog (name + " " + modelId + ": unreadable envelope after " + elapsedMsText (start) + " ms" + dash()
                 + body.substring (0, 200));
        return false;
    }

    errorText = error;
    dumpExchange (name, systemText, userText, "HTTP FAILED: " + error);
    kobu::diagLog (name + " " + modelId + ": failed after " + elapsedMsText (start) + " ms" + dash()
             + error.substring (0, 300));
    return false;
}
} // namespace kobu::ai
