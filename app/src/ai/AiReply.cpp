#include "AiReply.h"

#include "AiText.h"

namespace kobu::ai
{
juce::String explainHttpError (Provider p, int status, const juce::String& body)
{
    const auto name = providerDisplayName (p);
    const auto lower = body.toLowerCase();

    if (lower.contains ("must be verified"))
        return name
             + " will not allow this model until the account has shown a photo ID. Either pick a model marked "
               "\"no ID check\" with PICK beside the model field, or verify the account at "
             + kOpenAiPlatformHost + " under Settings > Organization > General.";
    if (status == 404 || lower.contains ("model_not_found") || lower.contains ("is not found"))
        return name
             + utf8 (" does not know that model name. Press PICK beside the model field and choose one from the "
                     "list rather than typing it \xe2\x80\x94 the name has to be the exact API id "
                     "(\"gpt-4.1-mini\"), not the brand (\"ChatGPT\").");
    if (status == 401 || lower.contains ("api_key_invalid") || lower.contains ("api key not valid"))
        return name
             + utf8 (" does not know this API key. Make a new one with GET A KEY and paste it the moment it "
                     "appears \xe2\x80\x94 the key page shows the whole key only once, and the shortened copy "
                     "in its list afterwards will not work. A ")
             + name + " key starts \"" + keyPrefixExample (p) + "\".";
    if (status == 403)
        return name
             + utf8 (" knows this key but will not let it do this \xe2\x80\x94 usually a key made with restricted "
                     "permissions, or a project that has not been given this model. Make a new key with GET A "
                     "KEY and leave its permissions on \"All\".");
    if (lower.contains ("insufficient_quota") || lower.contains ("credit balance"))
        return name
             + " says the account has no credit left. Top it up on the service's own billing page; this app "
               "never bills for a model call.";
    if (status == 429)
        return name
             + utf8 (" is rate-limiting this key \xe2\x80\x94 too many calls just now. Wait a moment and press "
                     "CREATE again.");
    if (status >= 500)
        return name + " had a problem at their end, not here. Worth pressing CREATE again in a minute.";
    return {};
}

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
            if (step.isEmpty() || ! object->hasProperty (juce::Identifier (step)))
                return {};
            current = object->getProperty (juce::Identifier (step));
        }
        else
            return {};
    }
    return current;
}

juce::String stripCodeFence (const juce::String& text)
{
    auto t = text.trim();
    if (! t.startsWith ("```"))
        return t;
    const int lineBreak = t.indexOfChar ('\n');
    t = lineBreak < 0 ? juce::String() : t.substring (lineBreak + 1);
    if (t.endsWith ("```"))
        t = t.dropLastCharacters (3);
    return t.trim();
}
} // namespace kobu::ai
