#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kobu::ai
{
/** The three language-model services. The integer values index every
    per-provider table, pick the model slot (provider x 2 + role) and order the
    entries of the settings file, so they never change. */
enum class Provider : int
{
    OpenAI = 0,
    Anthropic = 1,
    Gemini = 2
};

inline constexpr int kNumProviders = 3;

/** The two jobs a model is chosen for. */
enum class Role : int
{
    Tagger = 0,
    Producer = 1
};

/** One model offered in the model picker. */
struct ModelChoice
{
    juce::String name;        ///< the service's model id
    juce::String description; ///< the short text shown beside it
    bool needsIdCheck = false; ///< the service runs it only for identity-checked accounts
};

/** One prepared request. Plain value type. */
struct AiRequest
{
    juce::String url;
    juce::String body;
    /** Header names and values in the order they were added; names compare
        without regard to case and setting an existing name replaces its value. */
    juce::StringPairArray headers { true };
    /** Steps from the reply's JSON root to the model's text: digits index an
        array, "*word" picks the first array element whose "type" is word, any
        other step names an object member. */
    juce::StringArray replyPath;
};

/** "openai", "anthropic", "gemini"; "openai" for any other value. Pure. */
juce::String providerId (Provider);

/** "OpenAI", "Claude", "Gemini"; "?" for any other value. Pure. */
juce::String providerDisplayName (Provider);

/** What a key of that service looks like, as messages show it: the
    published prefix and an ellipsis ("sk-proj-…"); empty for any other value. */
juce::String keyPrefixExample (Provider);

/** The service's own page where a user makes an API key; empty for any other value. */
juce::String keyPageUrl (Provider);

/** The offered models in picker order; empty for any other value. */
std::vector<ModelChoice> modelChoices (Provider);

/** Whether the model id is one of the provider's offered models. Pure. */
bool isListedModel (Provider, const juce::String& model);

/** The model used when the user chose none: among the models that need no
    identity check (or all, when every one does), the last for the tagger and
    the one at max(0, min(n - 2, n / 2)) for the producer. When the service
    has listed the models it serves (setServedModels) and that default is not
    among them, the same rule runs over the offered models it does list, so
    the default falls to the next one it serves; a list that names none of
    them leaves the default as it is. Empty when the provider has no list. */
juce::String defaultModel (Provider, Role);

/** The models list of the service for the key in use, as the service gave
    it (ids without any "models/" prefix); nothing until one is known, and
    nothing again after clearServedModels. Any thread. */
std::optional<std::vector<juce::String>> servedModels (Provider);

/** Keeps what the service listed for that provider, for the rest of the run. */
void setServedModels (Provider, std::vector<juce::String> ids);

/** Forgets every provider's list (a new key, or a test). */
void clearServedModels (Provider);

/** Whether the model may be served: true until the service listed its
    models, then only when the list holds it. */
bool isServedModel (Provider, const juce::String& model);

/** The offered models the service's list lacks, in picker order; empty
    while no list is known. */
juce::StringArray unservedChoices (Provider);

/** A pasted key as it is stored and sent: the ellipsis character becomes
    "...", every byte outside "!".."~" is dropped, then matching pairs of
    quotes of any of the three kinds (", ', `) around it are peeled off. */
juce::String cleanKey (const juce::String& pastedKey);

/** The service whose published key prefix the cleaned key starts with. The
    Anthropic prefix is tested before the shorter OpenAI one it begins with. */
std::optional<Provider> providerOfKey (const juce::String& key);

/** Empty when the pasted key may be sent to that provider, else a full
    sentence saying what is wrong (a key of another service, or the shortened
    copy a key page lists). */
juce::String checkKeyShape (Provider, const juce::String& pastedKey);

/** Empty when the model id can be put into a request for that provider, else a
    sentence. Gemini names the model in the address path, so its ids must be
    made of [A-Za-z0-9._-] only; the others carry the id inside the JSON body. */
juce::String checkModelId (Provider, const juce::String& model);

/** Whether the request carries the low-thinking field: OpenAI reasoning models
    (ids starting "gpt-5" or "gpt-6", or "o" and a digit, any case), every
    Gemini model, never Anthropic. */
bool wantsLowThinking (Provider, const juce::String& model);

/** Whether a failed reply says the service does not take the low-thinking
    field: status exactly 400 and a body that names one of the field's words. */
bool refusedThinkingField (int status, const juce::String& body);

/** The output limit Anthropic requests carry unless a caller asks for more. */
inline constexpr int kAnthropicMaxTokens = 32000;

/** Whether a failed reply says the service will not stream this model for
    this account (OpenAI's 400 asking an organisation to be verified before it
    streams): status exactly 400 and a body that speaks of streaming. */
bool refusedStreaming (int status, const juce::String& body);

/** The request for one call: address, headers (Content-Type first) and JSON
    body in the service's published shape, and the path to the model's text.
    The key and model go in unchanged (the caller passes a cleaned key and a
    non-empty model). A provider value outside the three, or a Gemini model id
    that checkModelId refuses, gives a request whose fields are all empty.

    maxTokens above 0 sets the reply's output limit (Anthropic's max_tokens in
    place of kAnthropicMaxTokens, OpenAI's max_completion_tokens, Gemini's
    maxOutputTokens); 0 leaves each service's usual one. stream asks for the
    reply as server-sent events (Gemini's streaming path with alt=sse, the
    others' stream member; OpenAI also asks for the token count at the end).
    Pure apart from the test seam below; any thread. */
AiRequest buildRequest (Provider, const juce::String& key, const juce::String& model,
                        const juce::String& systemText, const juce::String& userText, bool lowThinking,
                        int maxTokens = 0, bool stream = false);

/** The most output tokens the service's own model page gives for that model,
    when this build knows it; 0 when it does not. A cut-off reply is asked
    for once more with this limit when it is above the one that was sent. */
int documentedOutputLimit (Provider, const juce::String& model);

/** The scheme and host every request of that provider goes to: the service's
    published HTTPS API host unless a test has pointed it elsewhere. */
juce::String serviceBase (Provider);

/** The request for one page of the service's models list: OpenAI's GET
    /v1/models, Anthropic's GET /v1/models (1000 a page, after the page's
    last id), Gemini's GET /v1beta/models (1000 a page, with its page token),
    each with the key header of its calls; body and reply path empty. An
    empty pageToken asks for the first page. Pure apart from the test seam
    below; any thread. */
AiRequest buildModelsListRequest (Provider, const juce::String& key, const juce::String& pageToken);

/** Reads one page of a models list into ids (appending); pageToken gets
    what asks for the next page, empty when this was the last. False when
    the reply is not a models list of that provider. Pure. */
bool readModelsList (Provider, const juce::var& root, std::vector<juce::String>& ids, juce::String& pageToken);

/** Test seam: points one provider's requests at another base address of the
    form scheme://host[:port] (no path, no user part). Plain http is taken only
    for 127.0.0.1, ::1 ([::1]) and localhost; anything else must be https.
    Returns false and changes nothing when the address is refused; an empty
    text restores the published host. Nothing but tests and the developer
    start-up hook KOBU_AI_SERVICE (plain http to this computer only) calls
    it, and it is never fed from a settings file. Any thread. */
bool setServiceBaseForTesting (Provider, const juce::String& base);
} // namespace kobu::ai
