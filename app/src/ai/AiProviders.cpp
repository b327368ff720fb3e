#include "AiProviders.h"
#include "AiTransport.h"

#include "common/AiJson.h"
#include "look/Glyphs.h"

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
        case Provider::OpenAI: return ui::utf8 ("sk-proj-\xe2\x80\xa6");
        case Provider::Anthropic: return ui::utf8 ("sk-ant-\xe2\x80\xa6");
        case Provider::Gemini: return ui::utf8 ("AIza\xe2\x80\xa6");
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
    // Each service's own models and deprecations pages name these as served
    // and not on their way out; a label says what a musician chooses by.
    switch (p)
    {
        case Provider::OpenAI:
            return { { "gpt-6.2-sol", "the best writer here", false },
                     { "gpt-6.1-terra", "smart and cheap", false },
                     { "gpt-5.4", "a strong writer, dearer", true },
                     { "gpt-5.4-mini", "quick and cheap", true },
                     { "gpt-6-luna", "cheapest + fastest", false } };
        case Provider::Anthropic:
            return { { "claude-fable-5-1", "the best there is, and the priciest", false },
                     { "claude-opus-5-6", "the best writer here", false },
                     { "claude-sonnet-5-6", "fast, and a good middle", false },
                     { "claude-haiku-5-5", "cheapest + fastest", false } };
        case Provider::Gemini:
            return { { "gemini-3.8-flash", "the best writer here", false },
                     { "gemini-3.6-flash", "a good middle, quicker and cheaper", false },
                     { "gemini-3.5-flash-lite", "cheapest + fastest", false } };
        default: return {};
    }
}

bool isListedModel (Provider p, const juce::String& model)
{
    const auto all = modelChoices (p);
    return std::any_of (all.begin(), all.end(), [&] (const ModelChoice& m) { return m.name == model; });
}

namespace
{
std::mutex& servedLock()
{
    static std::mutex lock;
    return lock;
}

std::array<std::optional<std::vector<juce::String>>, kNumProviders>& servedLists()
{
    static std::array<std::optional<std::vector<juce::String>>, kNumProviders> lists;
    return lists;
}
} // namespace

std::optional<std::vector<juce::String>> servedModels (Provider p)
{
    if (! known (p))
        return std::nullopt;
    std::lock_guard<std::mutex> hold (servedLock());
    return servedLists()[(size_t) p];
}

void setServedModels (Provider p, std::vector<juce::String> ids)
{
    if (! known (p))
        return;
    std::lock_guard<std::mutex> hold (servedLock());
    servedLists()[(size_t) p] = std::move (ids);
}

void clearServedModels (Provider p)
{
    if (! known (p))
        return;
    std::lock_guard<std::mutex> hold (servedLock());
    servedLists()[(size_t) p].reset();
}

bool isServedModel (Provider p, const juce::String& model)
{
    const auto served = servedModels (p);
    return ! served.has_value() || std::find (served->begin(), served->end(), model) != served->end();
}

juce::StringArray unservedChoices (Provider p)
{
    juce::StringArray out;
    const auto served = servedModels (p);
    if (! served.has_value())
        return out;
    for (const auto& m : modelChoices (p))
        if (std::find (served->begin(), served->end(), m.name) == served->end())
            out.add (m.name);
    return out;
}

namespace
{
/** The default rule over one list of offered models. */
juce::String defaultAmong (const std::vector<ModelChoice>& all, Role role)
{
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
} // namespace

juce::String defaultModel (Provider p, Role role)
{
    const auto all = modelChoices (p);
    const auto chosen = defaultAmong (all, role);
    const auto served = servedModels (p);
    if (! served.has_value() || std::find (served->begin(), served->end(), chosen) != served->end())
        return chosen;
    std::vector<ModelChoice> listed;
    std::copy_if (all.begin(), all.end(), std::back_inserter (listed), [&] (const ModelChoice& m) {
        return std::find (served->begin(), served->end(), m.name) != served->end();
    });
    // A list that names none of them says nothing about them: the table stands.
    return listed.empty() ? chosen : defaultAmong (listed, role);
}

int documentedOutputLimit (Provider p, const juce::String& model)
{
    // Anthropic's model pages; the others are sent no limit, so theirs is
    // already the model's own.
    if (p != Provider::Anthropic)
        return 0;
    for (const char* id : { "claude-fable-5-1", "claude-opus-5-6", "claude-sonnet-5-6", "claude-haiku-5-5",
                            "claude-opus-5", "claude-sonnet-5" })
        if (model == id)
            return 128000;
    return model == "claude-haiku-4-5" ? 64000 : 0;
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
             + ui::utf8 ("\xe2\x80\xa6). Press ") + ownerName + ", or paste your " + askedName + " key ("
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
            return id.startsWith ("gpt-5") || id.startsWith ("gpt-6")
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

bool refusedStreaming (int status, const juce::String& body)
{
    const auto lower = body.toLowerCase();
    return status == 400 && (lower.contains ("to stream") || lower.contains ("\"param\": \"stream\"")
                             || lower.contains ("\"param\":\"stream\""));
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

AiRequest buildModelsListRequest (Provider p, const juce::String& key, const juce::String& pageToken)
{
    AiRequest r;
    if (! known (p))
        return r;
    const auto token = juce::URL::addEscapeChars (pageToken, true);
    switch (p)
    {
        case Provider::OpenAI:
            r.url = serviceBase (p) + "/v1/models";
            r.headers.set ("Authorization", "Bearer " + key);
            break;
        case Provider::Anthropic:
            r.url = serviceBase (p) + "/v1/models?limit=1000" + (pageToken.isNotEmpty() ? "&after_id=" + token : "");
            r.headers.set ("x-api-key", key);
            r.headers.set ("anthropic-version", "2023-06-01");
            break;
        case Provider::Gemini:
            r.url = serviceBase (p) + "/v1beta/models?pageSize=1000" + (pageToken.isNotEmpty() ? "&pageToken=" + token : "");
            r.headers.set ("x-goog-api-key", key);
            break;
    }
    return r;
}

bool readModelsList (Provider p, const juce::var& root, std::vector<juce::String>& ids, juce::String& pageToken)
{
    pageToken = {};
    const auto* object = root.getDynamicObject();
    if (object == nullptr || ! known (p))
        return false;
    const auto* list = object->getProperty (p == Provider::Gemini ? "models" : "data").getArray();
    if (list == nullptr)
        // Gemini leaves the member out when a key can use no model at all.
        return p == Provider::Gemini && ! object->hasProperty ("models") && ! object->hasProperty ("error");
    for (const auto& entry : *list)
    {
        const auto* model = entry.getDynamicObject();
        if (model == nullptr)
            continue;
        const auto id = model->getProperty (p == Provider::Gemini ? "name" : "id");
        if (! id.isString())
            continue;
        auto text = id.toString();
        if (p == Provider::Gemini && text.startsWith ("models/"))
            text = text.substring (7);
        if (text.isNotEmpty())
            ids.push_back (text);
    }
    if (p == Provider::Anthropic && (bool) object->getProperty ("has_more") && object->getProperty ("last_id").isString())
        pageToken = object->getProperty ("last_id").toString();
    if (p == Provider::Gemini && object->getProperty ("nextPageToken").isString())
        pageToken = object->getProperty ("nextPageToken").toString();
    return true;
}

AiRequest buildRequest (Provider p, const juce::String& key, const juce::String& model,
                        const juce::String& systemText, const juce::String& userText, bool lowThinking,
                        int maxTokens, bool stream)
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
            if (maxTokens > 0)
                body->setProperty ("max_completion_tokens", maxTokens);
            body->setProperty ("messages",
                               juce::Array<juce::var> { message ("system", systemText), message ("user", userText) });
            if (stream)
            {
                body->setProperty ("stream", true);
                juce::DynamicObject::Ptr options (new juce::DynamicObject());
                options->setProperty ("include_usage", true);
                body->setProperty ("stream_options", options.get());
            }
            r.replyPath = { "choices", "0", "message", "content" };
            break;
        }
        case Provider::Anthropic:
        {
            r.url = serviceBase (p) + "/v1/messages";
            r.headers.set ("x-api-key", key);
            r.headers.set ("anthropic-version", "2023-06-01");
            body->setProperty ("model", model);
            body->setProperty ("max_tokens", maxTokens > 0 ? maxTokens : kAnthropicMaxTokens);
            body->setProperty ("system", systemText);
            body->setProperty ("messages", juce::Array<juce::var> { message ("user", userText) });
            if (stream)
                body->setProperty ("stream", true);
            r.replyPath = { "content", "*text", "text" };
            break;
        }
        case Provider::Gemini:
        {
            r.url = serviceBase (p) + "/v1beta/models/" + model
                  + (stream ? ":streamGenerateContent?alt=sse" : ":generateContent");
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
            if (maxTokens > 0)
                config->setProperty ("maxOutputTokens", maxTokens);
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
