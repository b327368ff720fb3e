/*
 * Decodes an audition's file with loadSampleData, unless a test has set a reader; that one is kept
 * in a function-local static and answers instead.
 */
#include "browser/AuditionRead.h"

#include "kobu/SampleLoader.h"

namespace kobu::ui
{
namespace
{
AuditionReader& testReader()
{
    static AuditionReader reader;
    return reader;
}
} // namespace

std::shared_ptr<const SampleData> readAuditionSample (const juce::String& path)
{
    if (const auto& reader = testReader())
        return reader (path);
    return loadSampleData (path);
}

void setAuditionReaderForTests (AuditionReader reader) { testReader() = std::move (reader); }
} // namespace kobu::ui
