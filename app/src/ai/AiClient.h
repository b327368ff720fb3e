#pragma once

#include "AiProviders.h"
#include "AiTransport.h"

#include <juce_core/juce_core.h>

namespace kobu::ai
{
/** What one service call tells its caller's retry policy. Zeroed when a call
    starts. */
struct AiCallResult
{
    juce::int32 status = 0;       ///< HTTP status of the last request; 0 when none came back or none was sent
    juce::int32 retryAfterMs = 0; ///< the reply's Retry-After in ms; 0 when absent
    double elapsedMs = 0.0;       ///< from preparing the first request to the end of the call
    juce::int32 replyChars = 0;   ///< code points of the text returned on success
    bool cancelled = false;       ///< aborted through the CallCancel
    bool keyRejected = false;     ///< refused by the shape check, by 401, or by a 400 naming api_key_invalid
    bool noCredit = false;        ///< the failed reply's body speaks of no quota or credit
    bool timedOut = false;        ///< no status came back and the time-out ran out
};

/** The one call every AI feature makes: cleans and checks the key, builds the
    request for the provider, posts it (a second time without the
    low-thinking field when the service refuses that field), takes the
    model's text out of the reply and strips a code fence from it.

    On true, replyText holds the model's text and errorText is left as it was
    (emptied when the request was sent a second time); on false, errorText
    holds a full sentence for the user and replyText is untouched. Every
    outcome but a missing key writes one diagnostics line; a key never
    appears in a log line, a dump or an error text beyond its first four
    characters. An empty model means the provider's default tagger model.

    afterTimeOut ends the text of a time-out: what the caller does next, in
    the caller's own words.

    Blocks the calling thread for up to the request time-out per request (at
    most two requests). Any thread but the message thread; several at once. */
bool callService (Provider provider, const juce::String& key, const juce::String& model,
                  const juce::String& systemText, const juce::String& userText, juce::String& replyText,
                  juce::String& errorText, AiCallResult& result, const juce::String& afterTimeOut,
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
