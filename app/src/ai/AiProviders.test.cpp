#include "AiProviders.h"
#include "AiReply.h"
#include "common/AiJson.h"

#include <gtest/gtest.h>

#include <vector>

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
        { Provider::OpenAI, 5, "gpt-6.2-sol", "gpt-6.1-terra", "gpt-6-luna" },
        { Provider::Anthropic, 4, "claude-fable-5-1", "claude-sonnet-5-6", "claude-haiku-5-5" },
        { Provider::Gemini, 3, "gemini-3.8-flash", "gemini-3.6-flash", "gemini-3.5-flash-lite" },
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
    EXPECT_EQ (checked, 2);
    EXPECT_EQ (openai[4].description, "cheapest + fastest");
    EXPECT_FALSE (openai[4].needsIdCheck);
    EXPECT_EQ (modelChoices (Provider::Anthropic)[0].description, "the best there is, and the priciest");
}

TEST (AiCatalogue, EveryOfferedModelIsOneItsServiceServesTodayLabelledByWhatAMusicianChoosesBy)
{
    struct Row
    {
        Provider provider;
        const char* name;
        const char* description;
        bool needsIdCheck;
    };
    // Each entry read again on 2026-12-31 against its service's own pages:
    const Row table[] = {
        // developers.openai.com/api/docs/models/gpt-6.2-sol: released 2026-11-17, $2 / $10 per MTok;
        // developers.openai.com/api/docs/deprecations: no shutdown for any of these five.
        { Provider::OpenAI, "gpt-6.2-sol", "the best writer here", false },
        // developers.openai.com/api/docs/models/gpt-6.1-terra: half the price of Sol.
        { Provider::OpenAI, "gpt-6.1-terra", "smart and cheap", false },
        // developers.openai.com/api/docs/models/gpt-5.4 and gpt-5.4-mini: still served, to verified
        // organisations; gpt-5.4 costs more per output token than gpt-6.2-sol, the mini less than Terra.
        { Provider::OpenAI, "gpt-5.4", "a strong writer, dearer", true },
        { Provider::OpenAI, "gpt-5.4-mini", "quick and cheap", true },
        // developers.openai.com/api/docs/deprecations: gpt-6-luna replaces gpt-4.1 and gpt-4.1-mini, which
        // leave the API on 2027-01-14.
        { Provider::OpenAI, "gpt-6-luna", "cheapest + fastest", false },
        // platform.claude.com/docs/about-claude/models/overview: Fable 5.1, $10 / $50, "slower".
        { Provider::Anthropic, "claude-fable-5-1", "the best there is, and the priciest", false },
        // platform.claude.com/docs/models/opus-5-6/overview and /sonnet-5-6/overview: "Latest", released
        // 2026-12-21, $4 / $20 and $2 / $10; Opus 5 and Sonnet 5 are legacy.
        { Provider::Anthropic, "claude-opus-5-6", "the best writer here", false },
        { Provider::Anthropic, "claude-sonnet-5-6", "fast, and a good middle", false },
        // platform.claude.com/docs/models/haiku-4-5/overview: Haiku 4.5 is legacy, Haiku 5.5 the current
        // Haiku (models overview: "fastest", from $0.10 / $0.50).
        { Provider::Anthropic, "claude-haiku-5-5", "cheapest + fastest", false },
        // ai.google.dev/gemini-api/docs/deprecations: no shutdown announced for these three;
        // ai.google.dev/gemini-api/docs/models/gemini-3.7-flash: 3.7 Flash is deprecated, its calls routed
        // to 3.8 Flash.
        { Provider::Gemini, "gemini-3.8-flash", "the best writer here", false },
        // ai.google.dev/gemini-api/docs/whats-new-gemini-3.6: 3.6 Flash $1.50 / $7.50, 3.5 Flash-Lite
        // $0.30 / $2.50, "the fastest and cheapest".
        { Provider::Gemini, "gemini-3.6-flash", "a good middle, quicker and cheaper", false },
        { Provider::Gemini, "gemini-3.5-flash-lite", "cheapest + fastest", false },
    };
    std::vector<ModelChoice> expected[kNumProviders];
    for (const auto& row : table)
        expected[(int) row.provider].push_back ({ row.name, row.description, row.needsIdCheck });
    for (int p = 0; p < kNumProviders; ++p)
    {
        const auto offered = modelChoices ((Provider) p);
        ASSERT_EQ (offered.size(), expected[p].size()) << providerDisplayName ((Provider) p);
        for (size_t i = 0; i < offered.size(); ++i)
        {
            EXPECT_EQ (offered[i].name, expected[p][i].name);
            EXPECT_EQ (offered[i].description, expected[p][i].description) << offered[i].name;
            EXPECT_EQ (offered[i].needsIdCheck, expected[p][i].needsIdCheck) << offered[i].name;
            // A label says speed, cost or quality, not an age or a year.
            const auto label = offered[i].description.toLowerCase();
            for (const char* age : { "older", "newer", "newest", "latest", "previous", "last year", "20" })
                EXPECT_FALSE (label.contains (age)) << offered[i].name << ": " << label;
        }
    }

    // The unknown-model hint gives as its example an id the picker offers, not one on its way out.
    const auto hint = explainHttpError (Provider::OpenAI, 404, "{}");
    const auto example = hint.fromFirstOccurrenceOf ("(\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    EXPECT_TRUE (isListedModel (Provider::OpenAI, example)) << hint;
    EXPECT_FALSE (hint.contains ("gpt-4.1")) << hint;
}

TEST (AiCatalogue, ADefaultTheServiceNoLongerListsFallsToTheNextByTheSameRule)
{
    struct Row
    {
        const char* name;
        Provider provider;
        std::vector<juce::String> served;
        const char* producer;
        const char* tagger;
        juce::StringArray unserved;
    };
    const std::vector<Row> rows = {
        { "every offered model listed", Provider::OpenAI,
          { "gpt-6.2-sol", "gpt-6.1-terra", "gpt-5.4", "gpt-5.4-mini", "gpt-6-luna", "whisper-1" }, "gpt-6.1-terra",
          "gpt-6-luna", {} },
        // Two open models left: the producer falls to index min(0, 1) of them; the tagger's is still served.
        { "the producer's default gone", Provider::OpenAI, { "gpt-6.2-sol", "gpt-5.4", "gpt-6-luna" }, "gpt-6.2-sol",
          "gpt-6-luna", { "gpt-6.1-terra", "gpt-5.4-mini" } },
        // A default that is still served stays, even where the rule over the rest would move it.
        { "the tagger's default gone", Provider::Anthropic, { "claude-opus-5-6", "claude-sonnet-5-6" }, "claude-sonnet-5-6",
          "claude-sonnet-5-6", { "claude-fable-5-1", "claude-haiku-5-5" } },
        // Only models that need an ID check are left: the rule runs over them.
        { "only checked models listed", Provider::OpenAI, { "gpt-5.4", "gpt-5.4-mini" }, "gpt-5.4", "gpt-5.4-mini",
          { "gpt-6.2-sol", "gpt-6.1-terra", "gpt-6-luna" } },
        // A list that names none of them leaves the table's own defaults.
        { "none of the offered models listed", Provider::Gemini, { "gemini-9" }, "gemini-3.6-flash",
          "gemini-3.5-flash-lite",
          { "gemini-3.8-flash", "gemini-3.6-flash", "gemini-3.5-flash-lite" } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        setServedModels (r.provider, r.served);
        EXPECT_EQ (defaultModel (r.provider, Role::Producer), r.producer);
        EXPECT_EQ (defaultModel (r.provider, Role::Tagger), r.tagger);
        EXPECT_EQ (unservedChoices (r.provider), r.unserved);
        for (const auto& m : modelChoices (r.provider))
            EXPECT_EQ (isServedModel (r.provider, m.name), ! r.unserved.contains (m.name)) << m.name;
        clearServedModels (r.provider);
        EXPECT_TRUE (unservedChoices (r.provider).isEmpty());
        EXPECT_TRUE (isServedModel (r.provider, "anything")) << "no list known: nothing is marked";
    }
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
        { Provider::OpenAI, "gpt-6-luna", true },  { Provider::OpenAI, "GPT-6.1-TERRA", true },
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

TEST (AiRequests, StreamedAndLimitedRequestsAskForEventsAndTheLimit)
{
    struct Row
    {
        Provider provider;
        const char* model;
        const char* url;
        const char* limitMember; ///< where the limit goes, as a dotted path
        juce::StringArray streamMembers;
    };
    const std::vector<Row> rows = {
        { Provider::OpenAI, "gpt-6.1-terra", "https://api.openai.com/v1/chat/completions", "max_completion_tokens",
          { "stream", "stream_options" } },
        { Provider::Anthropic, "claude-sonnet-5", "https://api.anthropic.com/v1/messages", "max_tokens", { "stream" } },
        { Provider::Gemini, "gemini-3.6-flash",
          "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.6-flash:streamGenerateContent?alt=sse",
          "generationConfig.maxOutputTokens", {} },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.model);
        const auto request = buildRequest (r.provider, "k", r.model, "s", "u", false, 64000, true);
        EXPECT_EQ (request.url, r.url);
        juce::var v;
        ASSERT_TRUE (parseJson (request.body, v));
        juce::var limit = v;
        for (const auto& step : juce::StringArray::fromTokens (r.limitMember, ".", ""))
            limit = limit[juce::Identifier (step)];
        EXPECT_EQ ((int) limit, 64000);
        for (const auto& member : r.streamMembers)
            EXPECT_TRUE (v.getDynamicObject()->hasProperty (juce::Identifier (member))) << member;
        if (r.provider == Provider::OpenAI)
        {
            EXPECT_TRUE ((bool) v["stream_options"]["include_usage"]);
        }

        // Neither asked for: the request as it always was.
        const auto plain = buildRequest (r.provider, "k", r.model, "s", "u", false);
        EXPECT_FALSE (plain.body.contains ("stream")) << plain.body;
        EXPECT_FALSE (plain.body.contains ("max_completion_tokens") || plain.body.contains ("maxOutputTokens"));
    }
    EXPECT_EQ (documentedOutputLimit (Provider::Anthropic, "claude-sonnet-5"), 128000);
    EXPECT_EQ (documentedOutputLimit (Provider::Anthropic, "claude-haiku-4-5"), 64000);
    EXPECT_EQ (documentedOutputLimit (Provider::Anthropic, "claude-typed-by-hand"), 0);
    EXPECT_EQ (documentedOutputLimit (Provider::OpenAI, "gpt-6.1-terra"), 0) << "sent no limit: already the model's";
}

TEST (AiRequests, ModelsListRequestsAndPages)
{
    const auto openai = buildModelsListRequest (Provider::OpenAI, "sk-proj-K", {});
    EXPECT_EQ (openai.url, "https://api.openai.com/v1/models");
    EXPECT_EQ (openai.headers["Authorization"], "Bearer sk-proj-K");
    const auto claude = buildModelsListRequest (Provider::Anthropic, "sk-ant-K", "claude-x y");
    EXPECT_EQ (claude.url, "https://api.anthropic.com/v1/models?limit=1000&after_id=claude-x%20y");
    EXPECT_EQ (claude.headers["x-api-key"], "sk-ant-K");
    EXPECT_EQ (claude.headers["anthropic-version"], "2023-06-01");
    const auto gemini = buildModelsListRequest (Provider::Gemini, "AIzaK", {});
    EXPECT_EQ (gemini.url, "https://generativelanguage.googleapis.com/v1beta/models?pageSize=1000");
    EXPECT_EQ (gemini.headers["x-goog-api-key"], "AIzaK");
    EXPECT_FALSE (gemini.url.contains ("AIza")) << "the key never goes in an address";
    EXPECT_EQ (buildModelsListRequest (kOutOfRange, "k", {}).url, "");

    struct Row
    {
        Provider provider;
        const char* body;
        bool ok;
        std::vector<juce::String> ids;
        const char* next;
    };
    const std::vector<Row> rows = {
        { Provider::OpenAI, R"({"object":"list","data":[{"id":"gpt-6-luna","object":"model"},{"id":7},{"x":1},"s"]})",
          true, { "gpt-6-luna" }, "" },
        { Provider::Anthropic, R"({"data":[{"id":"claude-opus-5","type":"model"}],"has_more":true,"last_id":"claude-opus-5"})",
          true, { "claude-opus-5" }, "claude-opus-5" },
        { Provider::Anthropic, R"({"data":[],"has_more":false,"last_id":null})", true, {}, "" },
        { Provider::Gemini, R"({"models":[{"name":"models/gemini-3.6-flash"},{"name":"gemini-3.7-flash"}],"nextPageToken":"p2"})",
          true, { "gemini-3.6-flash", "gemini-3.7-flash" }, "p2" },
        { Provider::Gemini, "{}", true, {}, "" },
        { Provider::Gemini, R"({"error":{"code":400}})", false, {}, "" },
        { Provider::OpenAI, R"({"data":"none"})", false, {}, "" },
        { Provider::OpenAI, "[1,2]", false, {}, "" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.body);
        juce::var root;
        ASSERT_TRUE (parseJson (u8 (r.body), root));
        std::vector<juce::String> ids;
        juce::String next = "stale";
        EXPECT_EQ (readModelsList (r.provider, root, ids, next), r.ok);
        EXPECT_EQ (ids, r.ids);
        EXPECT_EQ (next, r.next);
    }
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
