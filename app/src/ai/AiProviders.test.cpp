#include "AiJson.h"
#include "AiProviders.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::ai;

juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

const Provider kOutOfRange = static_cast<Provider> (3);
const Provider kNegative = static_cast<Provider> (-1);

TEST (AiCatalogue, NamesIdsAndKeyFactsPerProvider)
{
    struct Row
    {
        Provider provider;
        const char* id;
        const char* name;
        const char* prefix;
        bool hasKeyPage;
    };
    const Row rows[] = {
        { Provider::OpenAI, "openai", "OpenAI", "sk-proj-\xe2\x80\xa6", true },
        { Provider::Anthropic, "anthropic", "Claude", "sk-ant-\xe2\x80\xa6", true },
        { Provider::Gemini, "gemini", "Gemini", "AIza\xe2\x80\xa6", true },
        { kOutOfRange, "openai", "?", "", false },
        { kNegative, "openai", "?", "", false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.provider);
        EXPECT_EQ (providerId (r.provider), r.id);
        EXPECT_EQ (providerDisplayName (r.provider), r.name);
        EXPECT_EQ (keyPrefixExample (r.provider), u8 (r.prefix));
        EXPECT_EQ (keyPageUrl (r.provider).startsWith ("https://"), r.hasKeyPage);
        EXPECT_EQ (keyPageUrl (r.provider).isEmpty(), ! r.hasKeyPage);
    }
}

TEST (AiCatalogue, ModelListsAndDefaultsPerRole)
{
    struct Row
    {
        Provider provider;
        int count;
        const char* first;
        const char* producer;
        const char* tagger;
    };
    const Row rows[] = {
        { Provider::OpenAI, 5, "gpt-5.4", "gpt-4.1", "gpt-4.1-mini" },
        { Provider::Anthropic, 4, "claude-fable-5-1", "claude-sonnet-5", "claude-haiku-4-5" },
        { Provider::Gemini, 4, "gemini-3.8-flash", "gemini-3.6-flash", "gemini-3.5-flash-lite" },
        { kOutOfRange, 0, "", "", "" },
        { kNegative, 0, "", "", "" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.provider);
        const auto models = modelChoices (r.provider);
        ASSERT_EQ ((int) models.size(), r.count);
        if (r.count > 0)
        {
            EXPECT_EQ (models.front().name, r.first);
        }
        EXPECT_EQ (defaultModel (r.provider, Role::Producer), r.producer);
        EXPECT_EQ (defaultModel (r.provider, Role::Tagger), r.tagger);
    }

    const auto openai = modelChoices (Provider::OpenAI);
    const int checked = (int) std::count_if (openai.begin(), openai.end(), [] (auto& m) { return m.needsIdCheck; });
    EXPECT_EQ (checked, 3);
    EXPECT_EQ (openai[3].description, "best with no ID check");
    EXPECT_FALSE (openai[3].needsIdCheck);
    EXPECT_EQ (modelChoices (Provider::Anthropic)[0].description, "the best there is, and the priciest");
}

TEST (AiKeys, CleaningUnwrapsWhatPastingAdds)
{
    const std::pair<const char*, const char*> rows[] = {
        { "\"sk-proj-abc123\"\n", "sk-proj-abc123" },
        { "`sk-ant-xyz'", "sk-ant-xyz" },
        { "'", "'" },
        { "\"'`AIzaQ`'\"", "AIzaQ" },
        { "  sk-ab\tc\r\n d  ", "sk-abcd" },
        { "sk-proj-\xe2\x80\xa6wxyz", "sk-proj-...wxyz" },
        { "\xc2\xa0sk-\xc3\xa9x\xe2\x80\x8b", "sk-x" }, // no-break space, accented letter, zero-width space
        { " \n\t ", "" },
        { "\"\"", "" },
        { "\"a", "\"a" },
    };
    for (const auto& [pasted, clean] : rows)
        EXPECT_EQ (cleanKey (u8 (pasted)), clean) << pasted;
}

TEST (AiKeys, ProviderOfKeyTriesTheLongerPrefixFirst)
{
    EXPECT_EQ (providerOfKey ("sk-ant-api03-x"), Provider::Anthropic);
    EXPECT_EQ (providerOfKey ("sk-proj-x"), Provider::OpenAI);
    EXPECT_EQ (providerOfKey ("sk-x"), Provider::OpenAI);
    EXPECT_EQ (providerOfKey ("AIzaSyX"), Provider::Gemini);
    EXPECT_EQ (providerOfKey (" \"AIzaSyX\" "), Provider::Gemini);
    EXPECT_FALSE (providerOfKey ("aiza-lowercase").has_value());
    EXPECT_FALSE (providerOfKey ("").has_value());
}

TEST (AiKeys, ShapeCheckSentences)
{
    EXPECT_EQ (checkKeyShape (Provider::OpenAI, "sk-ant-api03-abcdef"),
               u8 ("The OpenAI box holds a Claude key (sk-a\xe2\x80\xa6). Press Claude, or paste your OpenAI key "
                   "(sk-proj-\xe2\x80\xa6)."));
    EXPECT_EQ (checkKeyShape (Provider::Anthropic, "AIzaSyABC"),
               u8 ("The Claude box holds a Gemini key (AIza\xe2\x80\xa6). Press Gemini, or paste your Claude key "
                   "(sk-ant-\xe2\x80\xa6)."));

    const auto shortened = u8 ("The Gemini key box holds the shortened copy a key page shows (with \"...\" or "
                               "\"***\" in it), not the key. Make a new key with GET A KEY and paste it the moment "
                               "it appears.");
    EXPECT_EQ (checkKeyShape (Provider::Gemini, u8 ("AIza\xe2\x80\xa6Qx")), shortened);
    EXPECT_EQ (checkKeyShape (Provider::Gemini, "AIzaSy**Qx"), shortened);
    EXPECT_EQ (checkKeyShape (Provider::Gemini, "no-known-prefix...x"), shortened)
        << "a key of no known service is still tested for the shortened-copy marks";

    EXPECT_EQ (checkKeyShape (Provider::OpenAI, "sk-proj-abc"), "");
    EXPECT_EQ (checkKeyShape (Provider::OpenAI, "no-known-prefix"), "");
    EXPECT_EQ (checkKeyShape (Provider::OpenAI, " \n"), "");
    EXPECT_EQ (checkKeyShape (Provider::Anthropic, "sk-ant-*x*"), "");
}

TEST (AiKeys, LowThinkingAndRefusedField)
{
    struct Row
    {
        Provider provider;
        const char* model;
        bool low;
    };
    const Row rows[] = {
        { Provider::OpenAI, "gpt-5.4", true },     { Provider::OpenAI, "GPT-5-MINI", true },
        { Provider::OpenAI, "o3", true },          { Provider::OpenAI, "O4-mini", true },
        { Provider::OpenAI, "o", false },          { Provider::OpenAI, "ox", false },
        { Provider::OpenAI, "gpt-4.1", false },    { Provider::OpenAI, "", false },
        { Provider::Anthropic, "claude-opus-5", false }, { Provider::Anthropic, "o3", false },
        { Provider::Gemini, "gemini-3.6-flash", true },  { Provider::Gemini, "", true },
        { kOutOfRange, "gpt-5", false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (wantsLowThinking (r.provider, r.model), r.low) << (int) r.provider << " " << r.model;

    EXPECT_TRUE (refusedThinkingField (400, "Unrecognized request argument: reasoning_effort"));
    EXPECT_TRUE (refusedThinkingField (400, "{\"error\":\"Unknown name \\\"thinkingConfig\\\"\"}"));
    EXPECT_TRUE (refusedThinkingField (400, "THINKING is not supported"));
    EXPECT_TRUE (refusedThinkingField (400, "bad thinking_level"));
    EXPECT_FALSE (refusedThinkingField (400, "max_tokens too large"));
    EXPECT_FALSE (refusedThinkingField (422, "reasoning_effort"));
    EXPECT_FALSE (refusedThinkingField (500, "thinking"));
    EXPECT_FALSE (refusedThinkingField (200, "thinking"));
}

TEST (AiKeys, GeminiModelIdsAreCheckedBecauseTheyGoIntoThePath)
{
    for (const char* good : { "gemini-3.6-flash", "gemini_x.1-b", "A9" })
        EXPECT_EQ (checkModelId (Provider::Gemini, good), "") << good;
    for (const char* bad : { "", "../../v1/files", "m:generateContent?key=x", "a b", "m/x", "m#x", "m%2e" })
    {
        const auto message = checkModelId (Provider::Gemini, u8 (bad));
        EXPECT_TRUE (message.startsWith ("Gemini ")) << bad;
        EXPECT_TRUE (message.endsWith (".")) << bad;
    }
    EXPECT_EQ (checkModelId (Provider::OpenAI, "any thing/at all"), "") << "the body carries it, escaped";
}

// ---------------------------------------------------------------------------
juce::StringArray memberNames (const juce::String& body)
{
    juce::var v;
    EXPECT_TRUE (parseJson (body, v)) << body;
    juce::StringArray names;
    if (auto* o = v.getDynamicObject())
        for (const auto& m : o->getProperties())
            names.add (m.name.toString());
    return names;
}

juce::StringArray headerNames (const AiRequest& r) { return r.headers.getAllKeys(); }

TEST (AiRequests, OpenAiShape)
{
    const auto r = buildRequest (Provider::OpenAI, "sk-proj-K", "gpt-5.4", "sys", "usr", true);
    EXPECT_EQ (r.url, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ (headerNames (r), juce::StringArray ({ "Content-Type", "Authorization" }));
    EXPECT_EQ (r.headers["authorization"], "Bearer sk-proj-K");
    EXPECT_EQ (memberNames (r.body), juce::StringArray ({ "model", "reasoning_effort", "response_format", "messages" }));
    EXPECT_EQ (r.replyPath, juce::StringArray ({ "choices", "0", "message", "content" }));

    juce::var v;
    ASSERT_TRUE (parseJson (r.body, v));
    EXPECT_EQ (v["reasoning_effort"].toString(), "low");
    EXPECT_EQ (v["response_format"]["type"].toString(), "json_object");
    EXPECT_EQ (v["messages"][0]["role"].toString(), "system");
    EXPECT_EQ (v["messages"][0]["content"].toString(), "sys");
    EXPECT_EQ (v["messages"][1]["role"].toString(), "user");
    EXPECT_EQ (v["messages"][1]["content"].toString(), "usr");

    const auto plain = buildRequest (Provider::OpenAI, "k", "gpt-4.1", "s", "u", false);
    EXPECT_EQ (memberNames (plain.body), juce::StringArray ({ "model", "response_format", "messages" }));
}

TEST (AiRequests, AnthropicShape)
{
    const auto r = buildRequest (Provider::Anthropic, "sk-ant-K", "claude-opus-5", "sys", "usr", true);
    EXPECT_EQ (r.url, "https://api.anthropic.com/v1/messages");
    EXPECT_EQ (headerNames (r), juce::StringArray ({ "Content-Type", "x-api-key", "anthropic-version" }));
    EXPECT_EQ (r.headers["x-api-key"], "sk-ant-K");
    EXPECT_EQ (r.headers["anthropic-version"], "2023-06-01");
    EXPECT_EQ (memberNames (r.body), juce::StringArray ({ "model", "max_tokens", "system", "messages" }))
        << "no low-thinking member even when asked for one";
    EXPECT_TRUE (r.body.contains ("\"max_tokens\": 32000,")) << r.body;
    juce::var v;
    ASSERT_TRUE (parseJson (r.body, v));
    EXPECT_TRUE (v["max_tokens"].isInt());
    EXPECT_EQ (v["system"].toString(), "sys");
    EXPECT_EQ (v["messages"].size(), 1);
    EXPECT_EQ (v["messages"][0]["role"].toString(), "user");
    EXPECT_EQ (v["messages"][0]["content"].toString(), "usr");
    EXPECT_EQ (r.replyPath, juce::StringArray ({ "content", "*text", "text" }));
}

TEST (AiRequests, GeminiShape)
{
    const auto r = buildRequest (Provider::Gemini, "AIzaK", "gemini-3.6-flash", "sys", "usr", true);
    EXPECT_EQ (r.url, "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.6-flash:generateContent");
    EXPECT_EQ (headerNames (r), juce::StringArray ({ "Content-Type", "x-goog-api-key" }));
    EXPECT_EQ (r.headers["X-Goog-Api-Key"], "AIzaK");
    EXPECT_EQ (memberNames (r.body), juce::StringArray ({ "systemInstruction", "contents", "generationConfig" }));
    juce::var v;
    ASSERT_TRUE (parseJson (r.body, v));
    EXPECT_EQ (v["systemInstruction"]["parts"][0]["text"].toString(), "sys");
    EXPECT_EQ (v["contents"][0]["role"].toString(), "user");
    EXPECT_EQ (v["contents"][0]["parts"][0]["text"].toString(), "usr");
    EXPECT_EQ (v["generationConfig"]["responseMimeType"].toString(), "application/json");
    EXPECT_EQ (v["generationConfig"]["thinkingConfig"]["thinkingLevel"].toString(), "LOW");
    EXPECT_EQ (r.replyPath, juce::StringArray ({ "candidates", "0", "content", "parts", "0", "text" }));

    const auto plain = buildRequest (Provider::Gemini, "AIzaK", "gemini-3.6-flash", "s", "u", false);
    ASSERT_TRUE (parseJson (plain.body, v));
    EXPECT_FALSE (v["generationConfig"].getDynamicObject()->hasProperty ("thinkingConfig"));
}

TEST (AiRequests, RefusedInputsGiveAnEmptyRequest)
{
    for (const auto& r : { buildRequest (kOutOfRange, "k", "m", "s", "u", true),
                           buildRequest (Provider::Gemini, "AIzaK", "x/../../files?alt=1", "s", "u", false) })
    {
        EXPECT_EQ (r.url, "");
        EXPECT_EQ (r.body, "");
        EXPECT_EQ (r.headers.size(), 0);
        EXPECT_EQ (r.replyPath.size(), 0);
    }
}

TEST (AiRequests, ControlCharactersInPromptsStayValidJson)
{
    const auto text = u8 ("bell\x07 nul-free \x01\x1f \xe2\x80\xa8 \"quoted\" \\");
    const auto r = buildRequest (Provider::Anthropic, "k", "m", text, text, false);
    EXPECT_FALSE (r.body.contains ("\\a"));
    EXPECT_TRUE (r.body.contains ("\\u0007"));
    juce::var v;
    ASSERT_TRUE (parseJson (r.body, v));
    EXPECT_EQ (v["system"].toString(), text);
}

TEST (AiRequests, BaseAddressSeamTakesPlainHttpOnlyOnLoopback)
{
    const std::pair<const char*, bool> rows[] = {
        { "http://127.0.0.1:8080", true },  { "http://localhost:1", true },   { "http://[::1]:9", true },
        { "http://127.0.0.1/", true },      { "https://example.test", true }, { "HTTP://LOCALHOST:80", true },
        { "http://example.test", false },   { "http://127.0.0.1.evil.test", false },
        { "http://user@127.0.0.1", false }, { "http://127.0.0.1:80/v1", false },
        { "http://127.0.0.2", false },      { "http://[::2]:1", false },
        { "ftp://127.0.0.1", false },       { "127.0.0.1:80", false },
        { "http://127.0.0.1:0", false },    { "http://127.0.0.1:99999", false },
        { "http://127.0.0.1:", false },     { "http://127.0.0.1?x", false },
        { "file:///etc/passwd", false },    { "http://", false },
    };
    for (const auto& [base, accepted] : rows)
    {
        EXPECT_EQ (setServiceBaseForTesting (Provider::OpenAI, base), accepted) << base;
        const auto url = buildRequest (Provider::OpenAI, "k", "gpt-4.1", "s", "u", false).url;
        if (accepted)
            EXPECT_TRUE (url.startsWithIgnoreCase (juce::String (base).trimCharactersAtEnd ("/"))) << url;
        else
            EXPECT_EQ (url, "https://api.openai.com/v1/chat/completions") << base;
        setServiceBaseForTesting (Provider::OpenAI, {});
    }
    EXPECT_FALSE (setServiceBaseForTesting (kOutOfRange, "http://127.0.0.1:1"));
    EXPECT_EQ (serviceBase (Provider::Gemini), "https://generativelanguage.googleapis.com");
}
} // namespace
