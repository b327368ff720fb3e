#pragma once

#include "kobu/SampleData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kobu::ui
{
/** How an audition's read thread decodes its file. */
using AuditionReader = std::function<std::shared_ptr<const SampleData> (const juce::String& path)>;

/** Decodes the file for an audition, on the calling thread (an audition's
    own read thread): empty when it cannot be read. */
std::shared_ptr<const SampleData> readAuditionSample (const juce::String& path);

/** Tests: every audition read goes through the reader until it is reset
    with an empty one. Message thread, while no read runs. */
void setAuditionReaderForTests (AuditionReader reader);
} // namespace kobu::ui
