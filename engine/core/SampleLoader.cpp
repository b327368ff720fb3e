#include "kobu/SampleLoader.h"

#include <algorithm>

namespace kobu
{
void registerSampleFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
}

std::string sampleNameOfPath (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    const size_t b = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of ('.');
    if (dot != std::string::npos && dot > b)
        return path.substr (b, dot - b);
    return path.substr (b);
}

std::shared_ptr<const SampleData> loadSampleData (const juce::String& path)
{
    try
    {
        const juce::File file (path);
        if (! juce::File::isAbsolutePath (path) || ! file.existsAsFile())
            return nullptr;

        juce::AudioFormatManager formats;
        registerSampleFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels <= 0)
            return nullptr;

        // A header can claim any length: never allocate more than the file
        // can hold. Uncompressed frames have a known size; compressed ones
        // are bounded generously by the file's size.
        const auto fileBytes = std::max<juce::int64> (1, file.getSize());
        const bool pcm = reader->getFormatName().containsIgnoreCase ("WAV")
                      || reader->getFormatName().containsIgnoreCase ("AIFF");
        const auto bytesPerFrame = std::max<juce::int64> (1, (juce::int64) reader->numChannels * (reader->bitsPerSample / 8));
        const juce::int64 canHold = pcm ? fileBytes / bytesPerFrame : fileBytes * 1024;
        const auto n = (int) std::min ({ reader->lengthInSamples, kMaxSampleFrames, canHold });
        if (n <= 0)
            return nullptr;
        const int channels = (int) std::min<unsigned int> (reader->numChannels, 2);
        std::vector<float> left ((size_t) n), right;
        if (channels > 1)
            right.resize ((size_t) n);
        float* dest[2] = { left.data(), channels > 1 ? right.data() : nullptr };
        if (! reader->read (dest, channels, 0, n))
            return nullptr;
        if (channels == 1)
            right = left;

#if JUCE_WINDOWS
        auto text = path.replaceCharacter ('\\', '/').toStdString();
#else
        auto text = path.toStdString(); // a backslash is part of a Linux file name
#endif
        return std::make_shared<const SampleData> (sampleNameOfPath (path.toStdString()), std::move (text),
                                                   std::move (left), std::move (right), (float) reader->sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // a file too large for memory loads nothing rather than ending the program
    }
}
} // namespace kobu
