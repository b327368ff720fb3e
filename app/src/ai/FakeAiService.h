#pragma once

// For tests only: reply bodies in the three services' shapes and scoped
// switches that point the client at a loopback server.

#include "AiProviders.h"
#include "AiTransport.h"
#include "common/AiJson.h"

#include <string>

namespace kobu::ai::fake
{
inline std::string jsonString (const juce::String& text) { return writeJson (text).toStdString(); }

/** A success body of the provider's shape carrying text; the Anthropic one
    starts with a thinking block, as a model that thinks first replies. */
inline std::string successBody (Provider p, const juce::String& text)
{
    switch (p)
    {
        case Provider::OpenAI:
            return R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":)"
                 + jsonString (text) + R"(},"finish_reason":"stop"}]})";
        case Provider::Anthropic:
            return R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"thinking","thinking":"let me see","signature":"x"},{"type":"text","text":)"
                 + jsonString (text) + R"(}],"stop_reason":"end_turn"})";
        case Provider::Gemini:
            return R"({"candidates":[{"content":{"parts":[{"text":)" + jsonString (text)
                 + R"(}],"role":"model"},"finishReason":"STOP"}]})";
    }
    return {};
}

/** The path a provider's request goes to, as the server sees it. */
inline std::string requestPath (Provider p, const std::string& model)
{
    switch (p)
    {
        case Provider::OpenAI: return "/v1/chat/completions";
        case Provider::Anthropic: return "/v1/messages";
        case Provider::Gemini: return "/v1beta/models/" + model + ":generateContent";
    }
    return {};
}

/** Points all three providers at base for the scope's life. */
class ScopedServiceBases
{
public:
    explicit ScopedServiceBases (const std::string& base)
    {
        for (int p = 0; p < kNumProviders; ++p)
            setServiceBaseForTesting ((Provider) p, juce::String (base));
    }
    ~ScopedServiceBases()
    {
        for (int p = 0; p < kNumProviders; ++p)
            setServiceBaseForTesting ((Provider) p, {});
    }
    ScopedServiceBases (const ScopedServiceBases&) = delete;
    ScopedServiceBases& operator= (const ScopedServiceBases&) = delete;
};

/** Shorter stream limits for the scope's life. */
class ScopedStreamLimits
{
public:
    ScopedStreamLimits (int silenceMs, int totalMs) { setStreamLimitsForTesting (silenceMs, totalMs); }
    ~ScopedStreamLimits() { setStreamLimitsForTesting (0, 0); }
    ScopedStreamLimits (const ScopedStreamLimits&) = delete;
    ScopedStreamLimits& operator= (const ScopedStreamLimits&) = delete;
};

/** A shorter request time-out for the scope's life. */
class ScopedRequestTimeout
{
public:
    explicit ScopedRequestTimeout (int ms) { setRequestTimeoutForTesting (ms); }
    ~ScopedRequestTimeout() { setRequestTimeoutForTesting (0); }
    ScopedRequestTimeout (const ScopedRequestTimeout&) = delete;
    ScopedRequestTimeout& operator= (const ScopedRequestTimeout&) = delete;
};
} // namespace kobu::ai::fake
