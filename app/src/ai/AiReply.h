#pragma once

#include "AiProviders.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ai
{
/** The host of the OpenAI developer platform that the photo-ID advice names. */
inline constexpr const char* kOpenAiPlatformHost = "platform.openai.com";

/** Anthropic's console pages where an account's credit and its spend limits are kept. */
inline constexpr const char* kAnthropicBillingPage = "console.anthropic.com/settings/billing";
inline constexpr const char* kAnthropicLimitsPage = "console.anthropic.com/settings/limits";


/** A full sentence, starting with the provider's display name, that says what
    a failed status and its body mean for the user (an Anthropic account out
    of credit, at its spend limit or at its tier's spend cap, a service that
    is overloaded, a model that needs an identity check, an unknown model, an
    unknown or restricted key, no credit, rate limiting, trouble at the
    service); empty when there is nothing to add. Pure; any thread. */
juce::String explainHttpError (Provider, int status, const juce::String& body);

/** The ways a failed reply says the account cannot pay for the call, none of
    which a second try mends: Anthropic's 402 billing_error, its 400 for a
    spend limit the user set, and its 429 for the tier's spend cap; Gemini's
    402 (prepaid credit used up) and its quota 429 (isGeminiQuota); anyone's
    "insufficient_quota" or "credit balance". */
bool isBillingRefusal (Provider, int status, const juce::String& body);

/** Whether a Gemini 429 is a quota the plan has used up rather than a
    passing rate limit: it says "exceeded your current quota" and names no
    per-minute quota for its RetryInfo to wait out (a daily quota, or a model
    whose limit on this plan is 0, is no rate limit). Pure. */
bool isGeminiQuota (int status, const juce::String& body);

/** The wait in ms a failed reply asks for before the next call, 0 when it
    names none: Retry-After (retryAfterMs); else for OpenAI the reset of the
    rate limit its headers say is used up (x-ratelimit-reset-requests or
    -tokens, a duration such as "1s", "6m0s" or "20ms"); else for Gemini the
    retryDelay of the body's google.rpc.RetryInfo ("43s", "0.5s"). Rounded
    up to whole ms and held to a day. Pure. */
int askedWaitMs (Provider, const juce::StringPairArray& responseHeaders, const juce::String& body);

/** A duration as the services write it, Go's "1h2m3.5s" and "250ms" or
    protobuf's "43s", in ms rounded up; -1 for anything else. */
juce::int64 durationMs (const juce::String& text);

/** Whether a failed reply says the service is overloaded for everyone for
    now, which a wait may mend: Anthropic's 529 overloaded_error, and a 503
    from any of the three (OpenAI's "overloaded or not ready", Gemini's
    UNAVAILABLE "model is overloaded"). */
bool isOverloaded (Provider, int status, const juce::String& body);

/** Whether a failed reply says the model asked for is not served: OpenAI's
    model_not_found, Anthropic's 404 not_found_error, Gemini's 404 NOT_FOUND. */
bool isModelGone (Provider, int status, const juce::String& body);

/** What a reply says beside its text: why the model stopped and what it
    counted. */
struct ReplyEnd
{
    juce::String stopReason;  ///< finish_reason, stop_reason or finishReason, as the service spells it
    juce::String blockReason; ///< Gemini's promptFeedback.blockReason: the prompt itself was refused
    int outputTokens = 0;     ///< the service's own count of the reply's tokens, thinking included; 0 when not said
};

/** The end of a whole (not streamed) reply of that provider: OpenAI's
    choices[0].finish_reason and usage.completion_tokens, Anthropic's
    stop_reason and usage.output_tokens, Gemini's candidates[0].finishReason,
    usageMetadata (candidates and thoughts) and promptFeedback.blockReason.
    Anything missing or of another type stays empty. Pure. */
ReplyEnd replyEnd (Provider, const juce::var& root);

/** Whether the stop reason says the service cut the reply off at its output
    limit: OpenAI "length", Anthropic "max_tokens", Gemini "MAX_TOKENS". */
bool isCutOff (Provider, const juce::String& stopReason);

/** Why the service declined to answer, or empty: Gemini's block reason of
    the prompt, else a finish reason that stands for a refusal (SAFETY,
    RECITATION, BLOCKLIST, PROHIBITED_CONTENT, SPII). Pure. */
juce::String declinedReason (Provider, const ReplyEnd&);

/** A count of tokens as the status line and messages show it, with a comma
    every three digits ("2,300"). */
juce::String tokenCountText (int tokens);

/** The server-sent events of one streamed reply, read piece by piece as they
    arrive, in the provider's documented shape: OpenAI's chat completion
    chunks up to "[DONE]", Anthropic's message events (text and thinking
    deltas, message_delta with the stop reason and count, error events),
    Gemini's streamed responses (text parts, thought parts, finishReason,
    usageMetadata, promptFeedback).

    Total on any input: a line longer than the cap, an event that is not
    JSON or has the wrong shape is skipped, and the text stops growing at
    kMaxTextChars. One thread at a time. */
class ReplyStream
{
public:
    static constexpr size_t kMaxLineBytes = 4 * 1024 * 1024;
    static constexpr int kMaxTextChars = 2 * 1024 * 1024;

    explicit ReplyStream (Provider);

    /** Reads the bytes; an event ends at an empty line. */
    void feed (const char* data, size_t size);

    /** Reads an event the body ended without an empty line after. */
    void finish();

    /** The model's text so far (thinking left out). */
    const juce::String& text() const { return replyText; }

    const ReplyEnd& end() const { return ending; }

    /** The tokens that have come so far: the service's count when it gave a
        larger one, else about one for every four characters of text and
        thinking. */
    int tokensSoFar() const;

    /** The JSON of an error event the service sent in the middle of the
        stream, empty when none came. */
    const juce::String& errorBody() const { return error; }

    /** Whether any event was read whole. */
    bool sawEvent() const { return events > 0; }

    /** Whether the text reached kMaxTextChars and the rest was dropped. */
    bool overflowed() const { return textOverflowed; }

private:
    void line (const std::string& text);
    void dispatch();
    void event (const juce::var& root);
    void addText (const juce::String& piece);

    Provider provider;
    std::string pending;
    bool skippingLine = false;
    std::string data;
    bool anyData = false;
    juce::String replyText;
    juce::int64 thinkingChars = 0;
    ReplyEnd ending;
    juce::String error;
    int events = 0;
    bool textOverflowed = false;
};

/** Walks the steps of a reply path from the root value: a step of digits
    indexes an array (leading digits, none read as 0), "*word" picks the first
    array element that is an object whose "type" is word, any other step names
    an object member. Any step that leads nowhere gives void. Pure; any thread. */
juce::var replyText (const juce::var& root, const juce::StringArray& path);

/** The text trimmed; when it starts with three back quotes, without its
    first line and without three closing back quotes, trimmed again. Pure. */
juce::String stripCodeFence (const juce::String& text);
} // namespace kobu::ai
