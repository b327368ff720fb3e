/*
 * Folds recorded notes into a part's loop, and saves recorded audio as dated WAV files with short
 * captions. Saving runs in a fixed order: check the sample, make the day's folder, claim an empty
 * file under a free name, open it, write it. A failure once the file is claimed deletes it again,
 * so no partial take is meant to stay behind. The result is the full path, or an empty string with
 * the error filled in. The file hooks are one shared setting for the whole process.
 */
#include "players/StripTakes.h"

#include "kobu/PrivateFiles.h"
#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
// A hook left empty means the ordinary file handling is used.
TakeFileSeams& seams()
{
    static TakeFileSeams installed;
    return installed;
}

/** Makes the take's file, empty, under the first free name: a name that
    appears between the choice and the making is passed over. The file, or
    none with the error set. */
juce::File createTakeFile (const juce::File& folder, juce::int64 timeMs, juce::String& error)
{
    auto file = takeFile (folder, timeMs);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Runs between choosing a name and claiming it, so a test can take the name in that gap.
        if (seams().nameChosen)
            seams().nameChosen (file);
        if (createFilePrivately (file, nullptr, 0))
            return file;
        if (! file.exists() && ! file.isSymbolicLink())
            break; // nothing there, and still it cannot be made
        // The time stays the same, but a name that now exists makes takeFile go on to the seconds
        // form or the next number.
        file = takeFile (folder, timeMs);
    }
    error = "could not open " + file.getFileName();
    return {};
}

std::unique_ptr<juce::OutputStream> openTakeStream (const juce::File& file)
{
    if (seams().openStream)
        return seams().openStream (file);
    // The stream starts at the end of an existing file, which is position 0 because the file was
    // just made empty.
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}
} // namespace

std::vector<Note> foldTake (std::vector<Note> base, std::vector<Note> recorded, double partBeats, double loopStart)
{
    double loop = partBeats > 0.0 ? partBeats : 0.0;
    if (loop <= 0.0 && ! base.empty())
    {
        double end = 0.0;
        for (const auto& n : base)
            end = std::max (end, n.start + n.length);
        // Without a part length the loop is the smallest of 4, 8, 16 up to 128 beats that holds
        // the base: an end at 9 gives 16. The 1e-9 keeps an end that is a rounding error past 8
        // from doubling the loop.
        loop = 4.0;
        while (loop < 128.0 && loop + 1e-9 < end)
            loop *= 2.0;
    }
    // With no part length and no base there is no loop, and the recorded notes keep their own
    // times.
    if (loop > 0.0)
        for (auto& n : recorded)
        {
            // fmod keeps the sign, so in a loop of 4 a start of -0.5 stays -0.5 and is then lifted
            // to 3.5; 9.5 becomes 1.5.
            double start = std::fmod (n.start, loop);
            if (start < 0.0)
                start += loop;
            n.start = start + loopStart;
            // In a derived loop of 4 a note at 3.5 with length 1 is cut to 0.5. With a given part
            // length the notes keep their full length.
            if (partBeats <= 0.0)
                n.length = std::min (n.length, loop + loopStart - n.start);
        }
    base.insert (base.end(), recorded.begin(), recorded.end());
    return base;
}

NoteTakeFold noteTakeFold (bool fresh, int loopLengthX100, int partX100, double rollLoopStart,
                           const std::vector<Note>& part)
{
    // Integer division drops the remainder: 250 becomes 200, and anything below 100 becomes 0.
    if (fresh)
        return { {}, loopLengthX100 >= 100 ? loopLengthX100 / 100 * 100 : 0, 0.0 };
    return { part, partX100, rollLoopStart };
}

int64_t noteTakeStart (bool fresh, bool partPlaying, double partStartBeat, const Transport& transport) noexcept
{
    return ! fresh && partPlaying ? transport.sampleAtBeat (partStartBeat) : -1;
}

// Only looks for a name and makes nothing. A second take within 14:05 is named "take
// 14-05-32.wav", and a further one in the same second "take 14-05-32 2.wav".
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
    const auto frames = (size_t) std::max (0, (int) sample.frames);
    // Both channels must hold at least the stated frames, because the writer reads that many from
    // each raw pointer.
    if (sample.frames <= 0 || sample.left.size() < frames || sample.right.size() < frames)
    {
        error = "an empty take";
        return {};
    }
    const auto day = takeFile (folder, timeMs).getParentDirectory();
    if (! day.createDirectory())
    {
        error = "could not make " + day.getFullPathName();
        return {};
    }
    const auto file = createTakeFile (folder, timeMs, error);
    if (file == juce::File())
        return {};
    auto stream = openTakeStream (file);
    if (stream == nullptr)
    {
        file.deleteFile(); // the empty file made for it
        error = "could not open " + file.getFileName();
        return {};
    }
    // Buffered bytes that fail to reach the disk show only in the stream's status.
    auto* onDisk = dynamic_cast<juce::FileOutputStream*> (stream.get());
    bool written = false;
    {
        // The scope ends the writer and the stream it owns, so the file is closed before it may be
        // deleted below. onDisk must not be used after it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sample.sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            const float* channels[] = { sample.left.data(), sample.right.data(), nullptr };
            written = writer->writeFromFloatArrays (channels, 2, (int) frames);
            written = written && writer->flush();
            // A stream supplied by a hook need not be a file stream; then the writer's own result
            // decides.
            if (onDisk != nullptr)
            {
                onDisk->flush();
                written = written && onDisk->getStatus().wasOk();
            }
        }
    }
    // Still holds the stream only if no writer could be made.
    stream.reset();
    if (! written)
    {
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return {};
    }
    return file.getFullPathName();
}

void setTakeFileSeamsForTests (TakeFileSeams replacement) { seams() = std::move (replacement); }

juce::String takeNotSavedNote (const juce::String& error)
{
    const auto dash = juce::String::fromUTF8 ("take not saved \xe2\x80\x94 ");
    // The prefix has to match the error that writeTakeWav sets for a failed write; other errors
    // are shown as they are.
    return dash + (error.startsWith ("could not write ") ? juce::String ("free up disk space") : error);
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
    // "14-05" and "14-05-32" become "take 14:05" and "take 14:05:32". A numbered name such as
    // "take 14-05-32 2" has the wrong length and is returned unchanged.
    if ((rest.length() == 5 || rest.length() == 8) && rest.containsOnly ("0123456789-") && rest[2] == '-')
        return "take " + rest.replaceCharacter ('-', ':');
    return name;
}
} // namespace kobu
