#include "common/SampleKind.h"

#include "kobu/SampleLoader.h"
#include "kobu/analysis/KindOnsets.h"
#include "kobu/library/FileKey.h"

#include <algorithm>

namespace kobu::library
{
void measureSampleAudio (const juce::File& file, SampleTags& row, const std::atomic<bool>* cancel)
{
    if (row.kind.value)
        return;
    juce::AudioFormatManager formats;
    registerSampleFormats (formats);
    const auto reader = openSampleReader (formats, file, false);
    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
        return;
    // A header that claims more than the file holds is damaged: its length says nothing.
    if (decodableFrames (*reader, file.getSize(), reader->lengthInSamples) < reader->lengthInSamples)
        return;
    // Short sounds and sounds too long to measure are told apart by their
    // length; the rest by their onsets and decay.
    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    if (seconds < 1.0 || seconds > kobu::groove::kKindOnsetSeconds)
        row.kindFromSeconds (seconds);
    if (row.kind.value)
        return;

    // The whole sound, the channels averaged; never more than the file can hold.
    const auto frames = decodableFrames (*reader, file.getSize(), reader->lengthInSamples);
    const int channels = (int) reader->numChannels;
    if (frames <= 0 || channels <= 0)
        return;
    std::vector<float> mono ((size_t) frames, 0.0f);
    // Blocks of at most a million samples over all channels, however many a header claims.
    const int block = std::max (1, (1 << 20) / channels);
    juce::AudioBuffer<float> buffer (channels, block);
    const float weight = 1.0f / (float) channels;
    for (juce::int64 at = 0; at < frames; at += block)
    {
        if (cancel != nullptr && cancel->load())
            return;
        const int n = (int) std::min<juce::int64> (block, frames - at);
        if (! reader->read (&buffer, 0, n, at, true, true))
            return;
        for (int c = 0; c < channels; ++c)
        {
            const float* in = buffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                mono[(size_t) (at + i)] += in[i] * weight;
        }
    }
    if (cancel != nullptr && cancel->load())
        return;
    row.kindFromLevels (kobu::groove::measureKindLevels (mono, reader->sampleRate, cancel));
}

bool KindByContent::measure (const juce::File& file, SampleTags& row, const std::atomic<bool>* cancel,
                             std::function<void()> whenSettled)
{
    if (row.kind.value)
        return true;
    auto key = hearingKey (file.getFullPathName().toStdString());
    if (key.empty())
    {
        {
            std::lock_guard<std::mutex> hold (lock);
            ++decodedCount;
        }
        measureFile (file, row, cancel);
        return true;
    }
    // The reader is chosen by the file's type, so the same bytes under
    // another type are another sound to measure.
    key += "|" + file.getFileExtension().toLowerCase().toStdString();
    Measured* entry = nullptr;
    {
        std::unique_lock<std::mutex> hold (lock);
        const auto [at, first] = byContent.try_emplace (key);
        entry = &at->second;
        if (! first)
        {
            if (! entry->done && whenSettled)
            {
                entry->waiting.emplace_back (&row, std::move (whenSettled));
                return false;
            }
            measuredOne.wait (hold, [entry] { return entry->done; });
            row.kind = entry->kind;
            return true;
        }
        ++decodedCount;
    }
    // Its twins wait on this entry: it is settled however the measure ends.
    struct Settle
    {
        KindByContent& owner;
        Measured& entry;
        const SampleTags& row;
        ~Settle()
        {
            std::vector<std::pair<SampleTags*, std::function<void()>>> setAside;
            {
                std::lock_guard<std::mutex> hold (owner.lock);
                entry.kind = row.kind;
                entry.done = true;
                setAside.swap (entry.waiting);
            }
            owner.measuredOne.notify_all();
            for (auto& [twin, settled] : setAside)
            {
                twin->kind = row.kind;
                settled();
            }
        }
    } settle { *this, *entry, row };
    measureFile (file, row, cancel);
    return true;
}

int KindByContent::decoded() const
{
    std::lock_guard<std::mutex> hold (lock);
    return decodedCount;
}
} // namespace kobu::library
