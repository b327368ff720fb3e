/*
 * Turns what three model services send back into one shape: reply text, a ReplyEnd, a wait in ms,
 * or a sentence for the user. A stream runs from feed through line and dispatch to event; finish
 * belongs after the last bytes, and unfinished lines and events wait in the ReplyStream between
 * calls. The failure helpers share small tests on status and lowercased body, which
 * isBillingRefusal joins and explainHttpError asks in a fixed order. JSON is read through member,
 * element and textOf, which yield empty values on a mismatch, so nested lookups can be chained
 * without checks.
 */
#include "AiReply.h"
#include "AiTransport.h"

#include "common/AiJson.h"
#include "look/Glyphs.h"

#include <algorithm>
#include <cmath>

namespace kobu::ai
{
namespace
{
// Matches on wording, so lower must already be lowercased by the caller; the same holds for the
// other helpers that take lower.
bool isSpendLimit (Provider p, int status, const juce::String& lower)
{
    return p == Provider::Anthropic && status == 400 && lower.contains ("reached your specified")
        && lower.contains ("usage limits");
}

// Shares status 429 with ordinary rate limiting; only the marker in the body tells the two apart.
bool isSpendCap (Provider p, int status, const juce::String& lower)
{
    return p == Provider::Anthropic && status == 429 && lower.contains ("enforced_spend_limit_reached");
}

// Either sign is enough: a 402 with any body, or billing_error in the body at any status.
bool isOutOfCredit (Provider p, int status, const juce::String& lower)
{
    return p == Provider::Anthropic && (status == 402 || lower.contains ("billing_error"));
}

bool isOutOfPrepaidCredit (Provider p, int status) { return p == Provider::Gemini && status == 402; }

// Gives a void var when v is not an object or has no such property. A void var is itself a valid
// argument here, so a chain of lookups runs to its end and comes out void.
juce::var member (const juce::var& v, const char* name)
{
    const auto* object = v.getDynamicObject();
    return object != nullptr ? object->getProperty (juce::Identifier (name)) : juce::var();
}

// The array counterpart of member: an index outside the array, such as 0 on an empty one, gives a
// void var.
juce::var element (const juce::var& v, int index)
{
    const auto* array = v.getArray();
    return array != nullptr && index >= 0 && index < array->size() ? array->getReference (index) : juce::var();
}

// Numbers, booleans, null and objects become empty text rather than being converted, so isNotEmpty
// on the result means the service really sent a string.
juce::String textOf (const juce::var& v) { return v.isString() ? v.toString() : juce::String(); }

/** A whole count that fits an int; 0 for anything else. */
int countOf (const juce::var& v)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return 0;
    const double d = (double) v;
    // The bound of 2.0e9 lies below the largest 32-bit int, 2147483647, so the cast cannot
    // overflow; NaN, infinities and negative numbers give 0.
    return std::isfinite (d) && d >= 0.0 && d <= 2.0e9 ? (int) d : 0;
}

// Used for a whole body and for each streamed chunk on the same end. A field is therefore written
// only when this root carries it, or a later chunk without it would wipe what an earlier one said.
void readGeminiResponse (const juce::var& root, ReplyEnd& end)
{
    const auto block = textOf (member (member (root, "promptFeedback"), "blockReason"));
    if (block.isNotEmpty())
        end.blockReason = block;
    const auto finish = textOf (member (element (member (root, "candidates"), 0), "finishReason"));
    if (finish.isNotEmpty())
        end.stopReason = finish;
    const auto usage = member (root, "usageMetadata");
    // Thinking tokens are reported apart from the answer's tokens, and output is their sum: 120
    // candidate and 380 thought tokens give 500.
    const int counted = countOf (member (usage, "candidatesTokenCount")) + countOf (member (usage, "thoughtsTokenCount"));
    if (counted > 0)
        end.outputTokens = counted;
}
} // namespace

// For a complete, unstreamed body. Fields the body lacks stay empty or 0, and blockReason is
// filled only for Gemini. ReplyStream::event collects the same facts piece by piece.
ReplyEnd replyEnd (Provider p, const juce::var& root)
{
    ReplyEnd end;
    switch (p)
    {
        case Provider::OpenAI:
            end.stopReason = textOf (member (element (member (root, "choices"), 0), "finish_reason"));
            end.outputTokens = countOf (member (member (root, "usage"), "completion_tokens"));
            break;
        case Provider::Anthropic:
            end.stopReason = textOf (member (root, "stop_reason"));
            end.outputTokens = countOf (member (member (root, "usage"), "output_tokens"));
            break;
        case Provider::Gemini: readGeminiResponse (root, end); break;
    }
    return end;
}

// The comparison is exact and case-sensitive, so stopReason must be the service's own word as
// stored in ReplyEnd. An empty reason, as when a stream broke off early, counts as not cut off.
bool isCutOff (Provider p, const juce::String& stopReason)
{
    switch (p)
    {
        case Provider::OpenAI: return stopReason == "length";
        case Provider::Anthropic: return stopReason == "max_tokens";
        case Provider::Gemini: return stopReason == "MAX_TOKENS";
    }
    return false;
}

// Empty means no refusal was recognised. A blocked prompt is looked at before the finish reason,
// and the service's own word is returned unchanged.
juce::String declinedReason (Provider p, const ReplyEnd& end)
{
    if (p != Provider::Gemini)
        return {};
    if (end.blockReason.isNotEmpty())
        return end.blockReason;
    for (const char* refusal : { "SAFETY", "RECITATION", "BLOCKLIST", "PROHIBITED_CONTENT", "SPII" })
        if (end.stopReason == refusal)
            return end.stopReason;
    return {};
}

// Groups digits in threes with commas; a negative count is shown as 0.
juce::String tokenCountText (int tokens)
{
    auto digits = juce::String (std::max (0, tokens));
    juce::String out;
    for (int i = 0; i < digits.length(); ++i)
    {
        // Counts the digits still to come: for 1234567 a comma goes in at i = 1 (6 left) and i = 4
        // (3 left), giving 1,234,567. The i > 0 test stops 123456 from starting with a comma.
        if (i > 0 && (digits.length() - i) % 3 == 0)
            out << ",";
        out << digits[i];
    }
    return out;
}

ReplyStream::ReplyStream (Provider p) : provider (p) {}

// The bytes may be split anywhere, even inside a UTF-8 character, because they are gathered raw in
// pending and handed on only once a newline completes the line.
void ReplyStream::feed (const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const char c = bytes[i];
        if (c == '\n')
        {
            if (! skippingLine)
                line (pending);
            // Runs for a skipped line too: the newline that ends an overlong line is also what
            // turns normal reading back on.
            pending.clear();
            skippingLine = false;
            continue;
        }
        if (skippingLine)
            continue;
        if (pending.size() >= kMaxLineBytes)
        {
            // A line no event of these services comes near: dropped whole.
            pending.clear();
            // Stays set across feed calls, so the rest of the overlong line is ignored even when
            // it arrives in later pieces.
            skippingLine = true;
            continue;
        }
        pending += c;
    }
}

// Covers a stream that ends without its closing newline or blank line: the last partial line is
// read, then the event it belongs to is sent off. A second call finds nothing pending and does
// nothing.
void ReplyStream::finish()
{
    if (! pending.empty() && ! skippingLine)
        line (pending);
    pending.clear();
    skippingLine = false;
    dispatch();
}

// Handles one line of a server-sent event stream: data lines are collected, a blank line closes
// the event, and other fields are ignored.
void ReplyStream::line (const std::string& raw)
{
    std::string text = raw;
    // Lines may end in CR LF; feed splits at LF only, so without this a blank line would still
    // hold a CR and no event would be closed by it.
    if (! text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
    {
        dispatch();
        return;
    }
    if (text.rfind ("data:", 0) != 0)
        return; // an event name, an id, a comment (": ping")
    auto value = text.substr (5);
    // Only one space after the colon belongs to the format; further ones are part of the value.
    if (! value.empty() && value.front() == ' ')
        value.erase (0, 1);
    // Several data lines of one event are joined by newlines. The test is anyData rather than a
    // non-empty data, so a first line with an empty value still counts as a line.
    if (anyData)
        data += '\n';
    if (data.size() + value.size() <= kMaxLineBytes)
        data += value;
    anyData = true;
}

void ReplyStream::dispatch()
{
    if (! anyData)
        return;
    // The collected state is taken and reset before anything can return early, so a payload that
    // fails to parse cannot leak into the next event. The clear is needed because a moved-from
    // string has unspecified contents.
    const auto text = std::move (data);
    data.clear();
    anyData = false;
    if (text == "[DONE]")
        return;
    juce::var root;
    if (! parseJson (text.data(), text.size(), root) || root.getDynamicObject() == nullptr)
        return;
    // Counts payloads that parsed to a JSON object, error objects included; the end marker and
    // unreadable data do not count.
    ++events;
    event (root);
}

// A piece that would pass the limit is dropped whole, and the flag then refuses all later ones,
// even short ones that would fit. The kept text is thus an unbroken beginning of the reply, with
// no gap in it.
void ReplyStream::addText (const juce::String& piece)
{
    if (textOverflowed)
        return;
    if (replyText.length() + piece.length() > kMaxTextChars)
    {
        textOverflowed = true;
        return;
    }
    replyText += piece;
}

void ReplyStream::event (const juce::var& root)
{
    // Looked for before the provider switch since all three share this shape. Only an object
    // counts, so an error field of null is read as a normal event.
    if (member (root, "error").getDynamicObject() != nullptr)
    {
        // The first error is kept, as one line of JSON; later ones do not replace it.
        if (error.isEmpty())
            error = writeJsonLine (root);
        return;
    }
    switch (provider)
    {
        case Provider::OpenAI:
        {
            const auto choice = element (member (root, "choices"), 0);
            const auto delta = member (choice, "delta");
            addText (textOf (member (delta, "content")));
            // Thinking text is not stored, only its length, which tokensSoFar needs for its
            // estimate.
            thinkingChars += textOf (member (delta, "reasoning_content")).length();
            const auto finish = textOf (member (choice, "finish_reason"));
            // Chunks before the last carry null here, which textOf makes empty; the test keeps
            // such a chunk from erasing a reason already seen.
            if (finish.isNotEmpty())
                ending.stopReason = finish;
            // Read outside the choice because the usage may come in a chunk whose choices array is
            // empty.
            const int counted = countOf (member (member (root, "usage"), "completion_tokens"));
            if (counted > 0)
                ending.outputTokens = counted;
            break;
        }
        case Provider::Anthropic:
        {
            const auto type = textOf (member (root, "type"));
            if (type == "content_block_delta")
            {
                const auto delta = member (root, "delta");
                const auto kind = textOf (member (delta, "type"));
                if (kind == "text_delta")
                    addText (textOf (member (delta, "text")));
                else if (kind == "thinking_delta")
                    thinkingChars += textOf (member (delta, "thinking")).length();
            }
            else if (type == "message_delta")
            {
                const auto stop = textOf (member (member (root, "delta"), "stop_reason"));
                if (stop.isNotEmpty())
                    ending.stopReason = stop;
                // This count is a running total for the message, so it replaces the one from
                // message_start instead of being added to it.
                const int counted = countOf (member (member (root, "usage"), "output_tokens"));
                if (counted > 0)
                    ending.outputTokens = counted;
            }
            else if (type == "message_start")
            {
                const int counted = countOf (member (member (member (root, "message"), "usage"), "output_tokens"));
                if (counted > 0)
                    ending.outputTokens = counted;
            }
            break;
        }
        case Provider::Gemini:
        {
            const auto parts = member (member (element (member (root, "candidates"), 0), "content"), "parts");
            if (const auto* list = parts.getArray())
                for (const auto& part : *list)
                {
                    const auto piece = textOf (member (part, "text"));
                    // A part without the thought flag gives a void var, which converts to false,
                    // so it is taken as reply text.
                    if ((bool) member (part, "thought"))
                        thinkingChars += piece.length();
                    else
                        addText (piece);
                }
            readGeminiResponse (root, ending);
            break;
        }
    }
}

// Takes the larger of the service's count and an estimate of one token per four characters,
// rounded up: 10 reply and 5 thinking characters give (15 + 3) / 4 = 4. The estimate keeps the
// figure moving while no count, or only an early small one, has arrived.
int ReplyStream::tokensSoFar() const
{
    const auto estimate = (juce::int64) (replyText.length() + thinkingChars + 3) / 4;
    return (int) std::min<juce::int64> (std::max<juce::int64> (ending.outputTokens, estimate), 2000000000);
}

// True when money or quota stands in the way rather than pace. The last two phrases are tested for
// every provider and status; isGeminiQuota gets the untouched body because it parses it as JSON.
bool isBillingRefusal (Provider p, int status, const juce::String& body)
{
    const auto lower = body.toLowerCase();
    return isOutOfCredit (p, status, lower) || isSpendLimit (p, status, lower) || isSpendCap (p, status, lower)
        || isOutOfPrepaidCredit (p, status) || (p == Provider::Gemini && isGeminiQuota (status, body))
        || lower.contains ("insufficient_quota") || lower.contains ("credit balance");
}

namespace
{
/** The error.details entries of a Google error body of that @type. */
juce::Array<juce::var> googleDetails (const juce::var& root, const char* type)
{
    juce::Array<juce::var> found;
    if (const auto* details = member (member (root, "error"), "details").getArray())
        for (const auto& d : *details)
            if (textOf (member (d, "@type")).endsWith (type))
                found.add (d);
    return found;
}

/** The retryDelay of a Google error body's RetryInfo in ms, 0 when it has none. */
juce::int64 retryInfoMs (const juce::var& root)
{
    for (const auto& info : googleDetails (root, "google.rpc.RetryInfo"))
    {
        const auto ms = durationMs (textOf (member (info, "retryDelay")));
        if (ms > 0)
            return ms;
    }
    return 0;
}
} // namespace

// Separates a used-up quota from a short rate limit, both sent as 429. Without a readable body or
// a positive retry delay it is taken as used up.
bool isGeminiQuota (int status, const juce::String& body)
{
    if (status != 429 || ! body.toLowerCase().contains ("exceeded your current quota"))
        return false;
    juce::var root;
    if (! parseJson (body, root) || retryInfoMs (root) <= 0)
        return true;
    // A quota per minute passes with the wait the reply names; a daily one,
    // or one the plan sets at 0 for this model, does not.
    bool perMinute = false;
    for (const auto& failure : googleDetails (root, "google.rpc.QuotaFailure"))
        if (const auto* violations = member (failure, "violations").getArray())
            for (const auto& v : *violations)
            {
                // One daily or zero violation decides at once, even after a per-minute one. With
                // only PerMinute ids the result is false; with no id recognised it is true.
                const auto id = textOf (member (v, "quotaId"));
                if (id.containsIgnoreCase ("PerDay") || textOf (member (v, "quotaValue")) == "0")
                    return true;
                perMinute = perMinute || id.containsIgnoreCase ("PerMinute");
            }
    return ! perMinute;
}

// Reads durations made of number and unit pairs: "6m0s" is 6 * 60000 + 0 * 1000 = 360000. Text
// that does not fit gives -1, which callers tell from a real wait by testing for a positive value.
juce::int64 durationMs (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 40)
        return -1;
    double total = 0.0;
    int i = 0;
    while (i < t.length())
    {
        const int start = i;
        while (i < t.length() && (juce::CharacterFunctions::isDigit (t[i]) || t[i] == '.'))
            ++i;
        // Every pair has to begin with a digit or point, so a minus sign or a space between pairs
        // ends in -1. The check also guarantees that each round moves forward.
        if (i == start)
            return -1;
        const double amount = t.substring (start, i).getDoubleValue();
        const int unitStart = i;
        while (i < t.length() && juce::CharacterFunctions::isLetter (t[i]))
            ++i;
        const auto unit = t.substring (unitStart, i);
        const double scale = unit == "h" ? 3600000.0 : unit == "m" ? 60000.0 : unit == "s" ? 1000.0
                           : unit == "ms" ? 1.0 : unit == "us" ? 0.001 : unit == "ns" ? 0.000001 : -1.0;
        // A bare number such as "20" has an empty unit and lands here: no unit is assumed.
        if (scale < 0.0)
            return -1;
        total += amount * scale;
    }
    // Rounds up so that the wait is not shorter than asked: "1500us" is 1.5 ms and gives 2. The
    // upper bound keeps the cast within range.
    return std::isfinite (total) && total < 1.0e12 ? (juce::int64) std::ceil (total) : -1;
}

// A positive wait from retryAfterMs wins for every provider; the rest is read only without one. 0
// means the service named no wait.
int askedWaitMs (Provider p, const juce::StringPairArray& headers, const juce::String& body)
{
    // Caps a wait at 24 hours, 86400000 ms, which fits an int, so the narrowing cast is sound.
    const auto held = [] (juce::int64 ms) { return (int) std::min<juce::int64> (ms, 24LL * 3600 * 1000); };
    if (const int header = retryAfterMs (headers); header > 0)
        return header;
    if (p == Provider::OpenAI)
    {
        // The limit that is used up says when it resets; with neither at 0,
        // the later of the two.
        juce::int64 wait = 0, spent = 0;
        for (const char* kind : { "requests", "tokens" })
        {
            const auto ms = durationMs (headers.getValue (juce::String ("x-ratelimit-reset-") + kind, {}));
            if (ms <= 0)
                continue;
            wait = std::max (wait, ms);
            // With requests at 0 left resetting in 1s and tokens still left resetting in 6m0s,
            // spent is 1000 and the answer is 1000 ms, not 360000.
            if (headers.getValue (juce::String ("x-ratelimit-remaining-") + kind, {}).trim() == "0")
                spent = std::max (spent, ms);
        }
        return held (spent > 0 ? spent : wait);
    }
    if (p == Provider::Gemini)
    {
        juce::var root;
        if (parseJson (body, root))
            return held (retryInfoMs (root));
    }
    return 0;
}

// The body test for Anthropic does not depend on the status.
bool isOverloaded (Provider p, int status, const juce::String& body)
{
    if (status == 503)
        return p == Provider::OpenAI || p == Provider::Anthropic || p == Provider::Gemini;
    return p == Provider::Anthropic && (status == 529 || body.toLowerCase().contains ("overloaded_error"));
}

bool isModelGone (Provider p, int status, const juce::String& body)
{
    const auto lower = body.toLowerCase();
    switch (p)
    {
        case Provider::OpenAI: return lower.contains ("model_not_found");
        case Provider::Anthropic: return status == 404 && lower.contains ("not_found_error");
        // Searches the original body, not the lowercased one, since the marker is in capitals.
        case Provider::Gemini: return status == 404 && body.contains ("NOT_FOUND");
    }
    return false;
}

// The first match wins, so the order carries meaning: narrow causes stand before the general
// branch for the same status. An empty result means no branch recognised the failure.
juce::String explainHttpError (Provider p, int status, const juce::String& body)
{
    const auto name = providerDisplayName (p);
    const auto lower = body.toLowerCase();

    // Anthropic's own billing refusals first: none of them passes with a wait.
    if (isOutOfCredit (p, status, lower))
        return name + ": your Anthropic account is out of credit: see the billing page, "
             + kAnthropicBillingPage + ", then press CREATE again.";
    if (isSpendLimit (p, status, lower))
        return name + ": your Anthropic account has reached the spend limit set for it: raise it on the limits "
             + "page, " + kAnthropicLimitsPage + ", or wait for the date Anthropic gives below.";
    if (isOutOfPrepaidCredit (p, status))
        return name + ": your Gemini account is out of prepaid credit: top it up in the service's billing page, "
             + "then press CREATE again.";
    // Has to come before the general 429 branch, which would advise a short wait that does not
    // help here.
    if (p == Provider::Gemini && isGeminiQuota (status, body))
        return name + ": your Gemini account has used up its quota for this model (a daily limit, or one its plan "
             + "does not include): check the plan and billing details in the service's billing page, or wait for "
             + "the quota to reset.";
    if (isSpendCap (p, status, lower))
        return name + ": your Anthropic account has reached the monthly spend cap of its usage tier: calls resume "
             + "on the first day of next month, or sooner on a higher tier (see the limits page, "
             + kAnthropicLimitsPage + ").";
    // Placed ahead of the branch for 500 and above, which would otherwise take 503 and 529 as
    // well.
    if (isOverloaded (p, status, body))
        return name + ui::utf8 (" is overloaded just now \xe2\x80\x94 busy for everyone, not only this key. Worth "
                            "pressing CREATE again in a few minutes.");
    // Comes before the 404, 401 and 403 branches, whose advice about model names or keys would not
    // help with an unverified account.
    if (lower.contains ("must be verified"))
        return name
             + " will not allow this model until the account has shown a photo ID. Either pick a model marked "
               "\"no ID check\" with PICK beside the model field, or verify the account at "
             + kOpenAiPlatformHost + " under Settings > Organization > General.";
    if (status == 404 || lower.contains ("model_not_found") || lower.contains ("is not found"))
        return name
             + ui::utf8 (" does not know that model name. Press PICK beside the model field and choose one from the "
                     "list rather than typing it \xe2\x80\x94 the name has to be the exact API id "
                     "(\"gpt-6-luna\"), not the brand (\"ChatGPT\").");
    // The body phrases catch a rejected key that is reported under a status other than 401.
    if (status == 401 || lower.contains ("api_key_invalid") || lower.contains ("api key not valid"))
        return name
             + ui::utf8 (" does not know this API key. Make a new one with GET A KEY and paste it the moment it "
                     "appears \xe2\x80\x94 the key page shows the whole key only once, and the shortened copy "
                     "in its list afterwards will not work. A ")
             + name + " key starts \"" + keyPrefixExample (p) + "\".";
    if (status == 403)
        return name
             + ui::utf8 (" knows this key but will not let it do this \xe2\x80\x94 usually a key made with restricted "
                     "permissions, or a project that has not been given this model. Make a new key with GET A "
                     "KEY and leave its permissions on \"All\".");
    // Precedes the 429 branch because a lack of credit can arrive with that status too.
    if (lower.contains ("insufficient_quota") || lower.contains ("credit balance"))
        return name
             + " says the account has no credit left. Top it up on the service's own billing page; this app "
               "never bills for a model call.";
    if (status == 429)
        return name
             + ui::utf8 (" is rate-limiting this key \xe2\x80\x94 too many calls just now. Wait a moment and press "
                     "CREATE again.");
    if (status >= 500)
        return name + " had a problem at their end, not here. Worth pressing CREATE again in a minute.";
    return {};
}

// Walks down the JSON one step at a time: a property name in an object, an index in an array, or
// *type for the first array element whose "type" matches. With the path content, *text, text, the
// body {"content":[{"type":"thinking"},{"type":"text","text":"Hi"}]} gives "Hi". Any step that
// fails gives a void var; an empty path gives root.
juce::var replyText (const juce::var& root, const juce::StringArray& path)
{
    juce::var current = root;
    for (const auto& step : path)
    {
        if (const auto* array = current.getArray())
        {
            if (step.startsWithChar ('*'))
            {
                const auto type = step.substring (1);
                juce::var found;
                for (const auto& element : *array)
                {
                    const auto* object = element.getDynamicObject();
                    if (object != nullptr && object->getProperty ("type").toString() == type)
                    {
                        found = element;
                        break;
                    }
                }
                if (found.isVoid())
                    return {};
                current = found;
                continue;
            }
            // Leading digits only; more than nine can never index an array here.
            int digits = 0;
            while (digits < step.length() && juce::CharacterFunctions::isDigit (step[digits]))
                ++digits;
            if (digits > 9)
                return {};
            const int index = step.substring (0, digits).getIntValue();
            if (index < 0 || index >= array->size())
                return {};
            current = array->getReference (index);
        }
        else if (const auto* object = current.getDynamicObject())
        {
            // The empty step is ruled out first because juce::Identifier must not be built from an
            // empty string.
            if (step.isEmpty() || ! object->hasProperty (juce::Identifier (step)))
                return {};
            current = object->getProperty (juce::Identifier (step));
        }
        else
            return {};
    }
    return current;
}

// Returns the trimmed text, without the Markdown fence if it opens with one.
juce::String stripCodeFence (const juce::String& text)
{
    auto t = text.trim();
    if (! t.startsWith ("```"))
        return t;
    const int lineBreak = t.indexOfChar ('\n');
    // Drops the whole opening line, so a language tag such as json after the backticks goes with
    // it. A fence with no line break has no body and gives empty text.
    t = lineBreak < 0 ? juce::String() : t.substring (lineBreak + 1);
    // The closing fence is optional, so a reply cut off before it keeps its body.
    if (t.endsWith ("```"))
        t = t.dropLastCharacters (3);
    return t.trim();
}
} // namespace kobu::ai
