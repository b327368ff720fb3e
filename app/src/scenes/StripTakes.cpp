/*
 * Folds a recorded note take into a part, and gives an audio take its file name, its WAV file and
 * its caption. writeTakeWav checks the sample, asks takeFile for a free path, makes the day folder
 * and writes there. takeCaption reads the names that takeFile builds, so the two patterns must
 * change together. Nothing is kept between calls.
 */
#include "scenes/StripTakes.h"

#include "kobu/SampleData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace kobu
{
std::vector<Note> foldTake (std::vector<Note> base, std::vector<Note> recorded, double partBeats, double loopStart)
{
    double loop = partBeats > 0.0 ? partBeats : 0.0;
    if (loop <= 0.0 && ! base.empty())
    {
        double end = 0.0;
        for (const auto& n : base)
            end = std::max (end, n.start + n.length);
        loop = 4.0;
        // Base notes ending at beat 9 give 4, 8, then 16. The 1e-9 keeps an end of 8 plus a
        // rounding error from doubling the loop; an end past 128 still gets 128.
        while (loop < 128.0 && loop + 1e-9 < end)
            loop *= 2.0;
    }
    if (loop > 0.0)
        for (auto& n : recorded)
        {
            double start = std::fmod (n.start, loop);
            // fmod keeps the sign of its first argument: a start of -0.5 in a loop of 4 stays -0.5
            // and becomes 3.5 here.
            if (start < 0.0)
                start += loop;
            n.start = start + loopStart;
            if (partBeats <= 0.0)
                n.length = std::min (n.length, loop + loopStart - n.start);
        }
    base.insert (base.end(), recorded.begin(), recorded.end());
    return base;
}

juce::File takeFile (const juce::File& folder, juce::int64 timeMs)
{
    const juce::Time time (timeMs);
    const auto day = folder.getChildFile (time.formatted ("%Y-%m-%d"));
    auto file = day.getChildFile ("take " + time.formatted ("%H-%M") + ".wav");
    if (! file.exists())
        return file;
    const auto seconds = "take " + time.formatted ("%H-%M-%S");
    file = day.getChildFile (seconds + ".wav");
    for (int n = 2; file.exists(); ++n)
        file = day.getChildFile (seconds + " " + juce::String (n) + ".wav");
    return file;
}

juce::String writeTakeWav (const juce::File& folder, const SampleData& sample, juce::String& error, juce::int64 timeMs)
{
    // Clamped before the cast, since a negative count would turn into a huge size_t.
    const auto frames = (size_t) std::max (0, (int) sample.frames);
    if (sample.frames <= 0 || sample.left.size() < frames || sample.right.size() < frames)
    {
        error = "an empty take";
        return {};
    }
    const auto file = takeFile (folder, timeMs);
    const auto day = file.getParentDirectory();
    if (! day.createDirectory())
    {
        error = "could not make " + day.getFullPathName();
        return {};
    }
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
    {
        error = "could not open " + file.getFileName();
        return {};
    }
    bool written = false;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sample.sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            const float* channels[] = { sample.left.data(), sample.right.data(), nullptr };
            written = writer->writeFromFloatArrays (channels, 2, (int) frames);
            written = written && writer->flush();
        }
    }
    // The writer was destroyed with the block above, which closed its file. When no writer was
    // made, this closes the stream before the file is deleted.
    stream.reset();
    if (! written)
    {
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return {};
    }
    return file.getFullPathName();
}

juce::String takeCaption (const juce::String& path)
{
    const int cut = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    auto name = path.substring (cut + 1);
    if (const int dot = name.lastIndexOfChar ('.'); dot > 0)
        name = name.substring (0, dot);
    if (! name.startsWith ("take "))
        return name;
    const auto rest = name.substring (5);
    // "14-05" becomes "14:05", but "14-05-09 2" has ten characters and keeps its hyphens.
    if ((rest.length() == 5 || rest.length() == 8) && rest.containsOnly ("0123456789-") && rest[2] == '-')
        return "take " + rest.replaceCharacter ('-', ':');
    return name;
}
} // namespace kobu
