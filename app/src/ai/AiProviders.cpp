#include "AiProviders.h"
#include "AiTransport.h"

#include "AiJson.h"
#include "AiText.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace kobu::ai
{
namespace
{
bool known (Provider p) { return (int) p >= 0 && (int) p < kNumProviders; }

// The services' published key prefixes.
constexpr const char* kAnthropicKeyPrefix = "sk-ant-";
constexpr const char* kOpenAiKeyPrefix = "sk-";
constexpr const char* kGeminiKeyPrefix = "AIza";

constexpr const char* kPublishedHosts[kNumProviders] = {
    "https://api.openai.com",
    "https://api.anthropic.com",
    "https://generativelanguage.googleapis.com",
};

std::mutex& baseLock()
{
    static std::mutex lock;
    return lock;
}

std::array<juce::String, kNumProviders>& baseOverrides()
{
    static std::array<juce::String, kNumProviders> bases;
    return bases;
}

bool isModelIdChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

bool isQuote (char c) { return c == '"' || c == '\'' || c == '`'; }

juce::var textPart (const juce::String& text)
{
    juce::DynamicObject::Ptr part (new juce::DynamicObject());
    part->setProperty ("text", text);
    return juce::Array<juce::var> { juce::var (part.get()) };
}

juce::var message (const char* role, const juce::String& content)
{
    juce::DynamicObject::Ptr m (new juce::DynamicObject());
    m->setProperty ("role", role);
    m->setProperty ("content", content);
    return m.get();
}
} // namespace

juce::String providerId (Provider p)
{
    switch (p)
    {
        case Provider::Anthropic: return "anthropic";
        case Provider::Gemini: return "gemini";
        case Provider::OpenAI:
        default: return "openai";
    }
}

juce::String providerDisplayName (Provider p)
{
    switch (p)
    {
        case Provider::OpenAI: return "OpenAI";
        case Provider::Anthropic: return "Claude";
        case Provider::Gemini: return "Gemini";
        default: return "?";
    }
}

juce::String keyPrefixExample (Provider p)
{
    switch (p)
    {
        case Provider::OpenAI: return utf8 ("sk-proj-\xe2\x80\xa6");
        case Provider::Anthropic: return utf8 ("sk-ant-\xe2\x80\xa6");
        case Provider::Gemini: return utf8 ("AIza\xe2\x80\xa6");
        default: return {};
    }
}

juce::String keyPageUrl (Provider p)
{
    switch (p)
    {
        case Provider::OpenAI: return "https://platform.openai.com/api-keys";
        case Provider::Anthropic: return "https://console.anthropic.com/settings/keys";
        case Provider::Gemini: return "https://aistudio.google.com/app/apikey";
        default: return {};
    }
}

std::vector<ModelChoice> modelChoices (Provider p)
{
    switch (p)
    {
        case Provider::OpenAI:
            return { { "gpt-5.4", "the best writer here", true },
                     { "gpt-5.4-mini", "smart and cheap", true },
                     { "gpt-5-mini", "the older cheap one", true },
                     { "gpt-4.1", "best with no ID check", false },
                     { "gpt-4.1-mini", "cheapest + fastest", false } };
        case Provider::Anthropic:
            return { { "claude-fable-5-1", "the best there is, and the priciest", false },
                     { "claude-opus-5", "the best writer here", false },
                     { "claude-sonnet-5", "a good middle", false },
                     { "claude-haiku-4-5", "cheapest + fastest", false } };
        case Provider::Gemini:
            return { { "gemini-3.8-flash", "the best writer here", false },
                     { "gemini-3.7-flash", "a good middle", false },
                     { "gemini-3.6-flash", "the older middle", false },
                     { "gemini-3.5-flash-lite", "cheapest + fastest", false } };
        default: return {};
    }
}

juce::String defaultModel (Provider p, Role role)
{
    const auto all = modelChoices (p);
    std::vector<ModelChoice> open;
    std::copy_if (all.begin(), all.end(), std::back_inserter (open),
                  [] (const ModelChoice& m) { return ! m.needsIdCheck; });
    const auto& list = open.empty() ? all : open;
    const int n = (int) list.size();
    if (n == 0)
        return {};
    if (role == Role::Tagger)
        return list.back().name;
    return list[(size_t) std::max (0, std::min (n - 2, n / 2))].name;
}

juce::String cleanKey (const juce::String& pastedKey)
{
    const char* p = pastedKey.toRawUTF8();
    const size_t size = pastedKey.getNumBytesAsUTF8();
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = (unsigned char) p[i];
        if (b == 0xe2 && i + 2 < size && (unsigned char) p[i + 1] == 0x80 && (unsigned char) p[i + 2] == 0xa6)
        {
            out += "...";
            i += 2;
        }
        else if (b >= '!' && b <= '~')
            out += (char) b;
    }
    while (out.size() >= 2 && isQuote (out.front()) && isQuote (out.back()))
        out = out.substr (1, out.size() - 2);
    return juce::String (out.c_str());
}

std::optional<Provider> providerOfKey (const juce::String& key)
{
    const auto k = cleanKey (key);
    if (k.startsWith (kAnthropicKeyPrefix))
        return Provider::Anthropic;
    if (k.startsWith (kOpenAiKeyPrefix))
        return Provider::OpenAI;
    if (k.startsWith (kGeminiKeyPrefix))
        return Provider::Gemini;
    return std::nullopt;
}

juce::String checkKeyShape (Provider asked, const juce::String& pastedKey)
{
    const auto key = cleanKey (pastedKey);
    if (key.isEmpty())
        return {};
    const auto askedName = providerDisplayName (asked);
    const auto owner = providerOfKey (key);
    if (owner.has_value() && *owner != asked)
    {
        const auto ownerName = providerDisplayName (*owner);
        return "The " + askedName + " box holds a " + ownerName + " key (" + key.substring (0, 4)
             + utf8 ("\xe2\x80\xa6). Press ") + ownerName + ", or paste your " + askedName + " key ("
             + keyPrefixExample (asked) + ").";
    }
    if (key.contains ("...") || key.contains ("**"))
        return "The " + askedName
             + " key box holds the shortened copy a key page shows (with \"...\" or \"***\" in it), not the key. "
               "Make a new key with GET A KEY and paste it the moment it appears.";
    return {};
}

juce::String checkModelId (Provider p, const juce::String& model)
{
    if (p != Provider::Gemini)
        return {};
    bool fits = model.isNotEmpty();
    for (auto c = model.getCharPointer(); fits && ! c.isEmpty(); ++c)
        fits = isModelIdChar (*c);
    if (fits)
        return {};
    return providerDisplayName (p)
         + " cannot take that model name: a model id is made of letters, digits, dots, dashes and "
           "underscores only. Press PICK beside the model field and choose one from the list.";
}

bool wantsLowThinking (Provider p, const juce::String& model)
{
    const auto id = model.toLowerCase();
    switch (p)
    {
        case Provider::OpenAI:
            return id.startsWith ("gpt-5")
                || (id.length() >= 2 && id[0] == 'o' && juce::CharacterFunctions::isDigit (id[1]));
        case Provider::Gemini: return true;
        case Provider::Anthropic:
        default: return false;
    }
}

bool refusedThinkingField (int status, const juce::String& body)
{
    if (status != 400)
        return false;
    const auto lower = body.toLowerCase();
    for (const char* word : { "reasoning_effort", "thinking_level", "thinkinglevel", "thinkingconfig", "thinking" })
        if (lower.contains (word))
            return true;
    return false;
}

juce::String serviceBase (Provider p)
{
    if (! known (p))
        return {};
    {
        std::lock_guard<std::mutex> hold (baseLock());
        const auto& base = baseOverrides()[(size_t) p];
        if (base.isNotEmpty())
            return base;
    }
    return kPublishedHosts[(int) p];
}

bool setServiceBaseForTesting (Provider p, const juce::String& base)
{
    if (! known (p))
        return false;
    juce::String value = base;
    if (value.endsWithChar ('/'))
        value = value.dropLastCharacters (1);
    if (value.isNotEmpty())
    {
        const int sep = value.indexOf ("://");
        if (sep <= 0 || value.substring (sep + 3).containsAnyOf ("/?#") || ! isAllowedAddress (value))
            return false;
    }
    std::lock_guard<std::mutex> hold (baseLock());
    baseOverrides()[(size_t) p] = value;
    return true;
}

AiRequest buildRequest (Provider p, const juce::String& key, const juce::String& model,
                        const juce::String& systemText, const juce::String& userText, bool lowThinking)
{
    AiRequest r;
    if (! known (p) || checkModelId (p, model).isNotEmpty())
        return r;

    juce::DynamicObject::Ptr body (new juce::DynamicObject());
    r.headers.set ("Content-Type", "application/json");
    switch (p)
    {
        case Provider::OpenAI:
        {
            r.url = serviceBase (p) + "/v1/chat/completions";
            r.headers.set ("Authorization", "Bearer " + key);
            body->setProperty ("model", model);
            if (lowThinking)
                body->setProperty ("reasoning_effort", "low");
            juce::DynamicObject::Ptr format (new juce::DynamicObject());
            format->setProperty ("type", "json_object");
            body->setProperty ("response_format", format.get());
            body->setProperty ("messages",
                               juce::Array<juce::var> { message ("system", systemText), message ("user", userText) });
            r.replyPath = { "choices", "0", "message", "content" };
            break;
        }
        case Provider::Anthropic:
        {
            r.url = serviceBase (p) + "/v1/messages";
            r.headers.set ("x-api-key", key);
            r.headers.set ("anthropic-version", "2023-06-01");
            body->setProperty ("model", model);
            body->setProperty ("max_tokens", 32000);
            body->setProperty ("system", systemText);
            body->setProperty ("messages", juce::Array<juce::var> { message ("user", userText) });
            r.replyPath = { "content", "*text", "text" };
            break;
        }
        case Provider::Gemini:
        {
            r.url = serviceBase (p) + "/v1beta/models/" + model + ":generateContent";
            r.headers.set ("x-goog-api-key", key);
            juce::DynamicObject::Ptr system (new juce::DynamicObject());
            system->setProperty ("parts", textPart (systemText));
            body->setProperty ("systemInstruction", system.get());
            juce::DynamicObject::Ptr user (new juce::DynamicObject());
            user->setProperty ("role", "user");
            user->setProperty ("parts", textPart (userText));
            body->setProperty ("contents", juce::Array<juce::var> { juce::var (user.get()) });
            juce::DynamicObject::Ptr config (new juce::DynamicObject());
            config->setProperty ("responseMimeType", "application/json");
            if (lowThinking)
            {
                juce::DynamicObject::Ptr thinking (new juce::DynamicObject());
                thinking->setProperty ("thinkingLevel", "LOW");
                config->setProperty ("thinkingConfig", thinking.get());
            }
            body->setProperty ("generationConfig", config.get());
            r.replyPath = { "candidates", "0", "content", "parts", "0", "text" };
            break;
        }
    }
    r.body = writeJson (body.get());
    return r;
}
} // namespace kobu::ai
