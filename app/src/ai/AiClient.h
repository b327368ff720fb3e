#pragma once

#include "AiProviders.h"
#include "AiTransport.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ai
{
/** What one service call tells its caller's retry policy. Zeroed when a call
    starts. */
struct AiCallResult
{
    juce::int32 status = 0;       ///< HTTP status of the last request; 0 when none came back or none was sent
    juce::int32 retryAfterMs = 0; ///< the wait the reply asks for in ms (askedWaitMs); 0 when it names none
    double elapsedMs = 0.0;       ///< from preparing the first request to the end of the call
    juce::int32 replyChars = 0;   ///< code points of the text returned on success
    bool cancelled = false;       ///< aborted through the CallCancel
    bool keyRejected = false;     ///< refused by the shape check, by 401, or by a 400 naming api_key_invalid
    bool noCredit = false;        ///< the account cannot pay for the call (isBillingRefusal): never worth a retry
    bool timedOut = false;        ///< no status came back and the time-out ran out, or a stream ran out of time
    bool overloaded = false;      ///< the service said it is overloaded for now (isOverloaded)
    bool modelGone = false;       ///< the service said it does not serve the model (isModelGone)
    bool cutOff = false;          ///< a 2xx reply the service cut off at its output limit
    bool declined = false;        ///< a 2xx reply in which the service declined to answer
    juce::int32 outputTokens = 0; ///< the reply's tokens as the service counted them (a cut-off one's limit when it did not say)
    juce::int32 maxTokens = 0;    ///< the output limit the request carried; 0 when it carried none
};

/** What a caller asks of one call beyond the texts. */
struct CallOptions
{
    /** The job the model serves: names the field a sentence about a model
        that is gone points at (TAG MODEL or AI MODEL). */
    Role role = Role::Tagger;
    /** Above 0: the reply's output limit (buildRequest's maxTokens). */
    int maxTokens = 0;
    /** Read the reply as server-sent events, held to the stream's silence
        and whole-call limits rather than the request time-out. */
    bool stream = false;
    /** A streamed call: the tokens that have come so far, on the calling
        thread, each time the count grows. */
    std::function<void (int tokens)> onTokens;
};

/** The one call every AI feature makes: cleans and checks the key, builds the
    request for the provider, posts it (a second time without the
    low-thinking field when the service refuses that field), takes the
    model's text out of the reply (whole, or put together from its stream)
    and strips a code fence from it.

    On true, replyText holds the model's text and errorText is left as it was
    (emptied when the request was sent a second time); on false, errorText
    holds a full sentence for the user and replyText is untouched. Every
    outcome but a missing key writes one diagnostics line; a key never
    appears in a log line, a dump or an error text beyond its first four
    characters. An empty model means the provider's default tagger model.

    afterTimeOut ends the text of a time-out: what the caller does next, in
    the caller's own words.

    A 2xx reply the service cut off ("<name>: the reply was cut off at N
    tokens.") or declined ("Gemini declined to answer: SAFETY.") fails with
    its own sentence and flag. A model the service says it does not serve
    gives "<model> is no longer served by <name>: pick another under AI
    MODEL." (TAG MODEL for the tagger) when the model is one of the picker's.

    A streamed call the service will not stream for this account (OpenAI's
    verification for streaming) is sent once more unstreamed, and every later
    call with that key goes unstreamed at once for the rest of the run (the
    log says so the first time).

    Blocks the calling thread for up to the request time-out per request (at
    most three requests; a streamed one up to the stream's bound). Any thread
    but the message thread; several at once. */
bool callService (Provider provider, const juce::String& key, const juce::String& model,
                  const juce::String& systemText, const juce::String& userText, juce::String& replyText,
                  juce::String& errorText, AiCallResult& result, const juce::String& afterTimeOut,
                  CallCancel* cancel = nullptr, const CallOptions& options = {});

/** How long to wait before asking an overloaded service again after the
    retry-th overloaded reply (from 1): 1, 2 and 4 s, or the reply's
    Retry-After when it gave one (held to 60 s); 0 after the third, when the
    caller stops and says so. */
int overloadedWaitMs (int retry, const AiCallResult& outcome);

/** The sentence put before the last error when an overloaded service was
    asked `asked` times in all over waits of waitedMs. */
juce::String stillOverloadedText (Provider, int asked, int waitedMs);

/** The same for a service that was still rate-limiting the key. */
juce::String stillRateLimitedText (Provider, int asked, int waitedMs);

/** A wait as the log and the messages give it: whole seconds, rounded
    ("7 s"), or tenths below ten seconds when it is not whole ("1.5 s"). */
juce::String waitText (int ms);

/** The most pages of a models list that are read. */
inline constexpr int kMaxModelsPages = 20;

/** Asks the service which models this key can use, through its documented
    models list (buildModelsListRequest), following its pages. True with the
    ids in ids when every page answered 2xx with a list; otherwise false with
    a sentence in errorText (the status line, and the explanation when there
    is one). The key is cleaned first and never appears in the sentence. No
    key, or a key of the wrong shape, sends nothing. Blocks for up to the
    request time-out per page; any thread but the message thread. */
bool listServedModels (Provider, const juce::String& key, std::vector<juce::String>& ids, juce::String& errorText,
                       CallCancel* cancel = nullptr);

/** Appends one exchange to the developer dump file named by KOBU_AI_DUMP,
    under a process-wide lock, every line break written as CR LF. Does nothing
    when the variable is unset or empty. The file is created 0600 and never
    through a symbolic link; one that is not a regular file of ours is left
    alone. Reports nothing. Any thread. */
void dumpExchange (const juce::String& label, const juce::String& systemText, const juce::String& userText,
                   const juce::String& replyText);

/** The whole milliseconds since startMs on the high-resolution clock, as text. */
juce::String elapsedMsText (double startMs);

/** The text with every occurrence of the key (as sent and as a JSON string
    would carry it) replaced by its first four characters and an ellipsis.
    Used on everything a reply brings back before it is shown, logged or
    dumped: a faulty peer may echo the request's headers. */
juce::String hideKey (const juce::String& text, const juce::String& key);
} // namespace kobu::ai
