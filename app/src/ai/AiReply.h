#pragma once

#include "AiProviders.h"

#include <juce_core/juce_core.h>

namespace kobu::ai
{
/** The host of the OpenAI developer platform that the photo-ID advice names. */
inline constexpr const char* kOpenAiPlatformHost = "platform.openai.com";

/** A full sentence, starting with the provider's display name, that says what
    a failed status and its body mean for the user (a model that needs an
    identity check, an unknown model, an unknown or restricted key, no credit,
    rate limiting, trouble at the service); empty when there is nothing to
    add. Pure; any thread. */
juce::String explainHttpError (Provider, int status, const juce::String& body);

/** Walks the steps of a reply path from the root value: a step of digits
    indexes an array (leading digits, none read as 0), "*word" picks the first
    array element that is an object whose "type" is word, any other step names
    an object member. Any step that leads nowhere gives void. Pure; any thread. */
juce::var replyText (const juce::var& root, const juce::StringArray& path);

/** The text trimmed; when it starts with three back quotes, without its
    first line and without three closing back quotes, trimmed again. Pure. */
juce::String stripCodeFence (const juce::String& text);
} // namespace kobu::ai
