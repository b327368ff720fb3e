#include "RenderFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kobu
{
namespace
{
constexpr int kStreamBuffer = 32768;
constexpr int kTicksPerQuarter = 960;

/** The staging files this program is writing now. Two saves to one target
    would share one staging name, and the second would clear the first's
    file while it is being written. */
std::mutex stagingLock;
std::set<juce::String> stagingInUse;

bool claimStaging (const juce::File& staging)
{
    const std::lock_guard<std::mutex> g (stagingLock);
    return stagingInUse.insert (staging.getFullPathName ()).second;
}

void releaseStaging (const juce::File& staging)
{
    const std::lock_guard<std::mutex> g (stagingLock);
    stagingInUse.erase (staging.getFullPathName ());
}

/** Removes a file or link at the staging path (a link itself, never what it
    points to); anything else there stays, and the open then fails. */
void removeStaging (const juce::File& staging)
{
    const auto path = staging.getFullPathName ().toStdString ();
    struct stat info {};
    if (::lstat (path.c_str (), &info) == 0 && (S_ISREG (info.st_mode) || S_ISLNK (info.st_mode)))
        ::unlink (path.c_str ());
}
} // namespace

/** Passes everything on to the real stream and remembers a failed write or
    seek. It is what a writer gets, so a writer that deletes its stream
    (JUCE's WAV writer) leaves the real one behind to be checked. */
class StagedFile::Checked : public juce::OutputStream
{
public:
    Checked (juce::OutputStream& out, bool& failedFlag)
        : target (out)
        , failed (failedFlag)
    {
    }

    void flush () override { target.flush (); }
    bool setPosition (juce::int64 pos) override { return note (target.setPosition (pos)); }
    juce::int64 getPosition () override { return target.getPosition (); }
    bool write (const void* data, size_t numBytes) override { return note (target.write (data, numBytes)); }
    bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override
    {
        return note (target.writeRepeatedByte (byte, numTimes));
    }

private:
    bool note (bool ok) noexcept
    {
        if (!ok)
            failed = true;
        return ok;
    }

    juce::OutputStream& target;
    bool& failed;
};

namespace
{
/** A file descriptor with a small write buffer; the position is the
    file's, so a writer may seek back to fill in its header. */
class DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream (int descriptor)
        : fd (descriptor)
    {
        buffer.reserve ((size_t)kStreamBuffer);
    }
    ~DescriptorStream () override
    {
        drain ();
        ::close (fd);
    }

    void flush () override { drain (); }
    juce::int64 getPosition () override { return position; }
    bool setPosition (juce::int64 pos) override
    {
        if (!drain () || ::lseek (fd, (off_t)pos, SEEK_SET) < 0)
            return false;
        position = pos;
        return true;
    }
    bool write (const void* data, size_t numBytes) override
    {
        if (buffer.size () + numBytes > (size_t)kStreamBuffer && !drain ())
            return false;
        if (numBytes >= (size_t)kStreamBuffer)
            return put (static_cast<const char*> (data), numBytes);
        buffer.insert (buffer.end (), static_cast<const char*> (data), static_cast<const char*> (data) + numBytes);
        position += (juce::int64)numBytes;
        return true;
    }

private:
    bool put (const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto n = ::write (fd, data, numBytes);
            if (n <= 0)
            {
                broken = true;
                return false;
            }
            data += n;
            numBytes -= (size_t)n;
            position += (juce::int64)n;
        }
        return true;
    }
    bool drain ()
    {
        if (buffer.empty ())
            return true;
        const auto held = std::move (buffer);
        buffer.clear ();
        position -= (juce::int64)held.size ();
        return put (held.data (), held.size ());
    }

public:
    /** A write failed, a late one from flush included. */
    bool broken = false;

private:
    int fd;
    juce::int64 position = 0;
    std::vector<char> buffer;
};
} // namespace

std::unique_ptr<juce::OutputStream> openExclusively (const juce::File& temporary)
{
    const int fd = ::open (temporary.getFullPathName ().toRawUTF8 (),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DescriptorStream> (fd);
}

juce::File StagedFile::stagingFileFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName () + ".saving");
}

void StagedFile::clearLeftover (const juce::File& target)
{
    const auto staging = stagingFileFor (target);
    if (!claimStaging (staging))
        return;
    removeStaging (staging);
    releaseStaging (staging);
}

StagedFile::StagedFile (const juce::File& t, const OpenRenderStream& open)
    : target (t)
    , staging (stagingFileFor (t))
{
    claimed = claimStaging (staging);
    if (!claimed)
    {
        error = "Another save to this file is still running.";
        return;
    }
    // What a save killed half-way left under this name.
    removeStaging (staging);
    if (open)
        inner = open (staging);
    else
    {
        auto file = std::make_unique<juce::FileOutputStream> (staging, kStreamBuffer);
        if (file->openedOk ())
            inner = std::move (file);
        ordinary = true;
    }
    if (inner != nullptr)
        checked = std::make_unique<Checked> (*inner, failed);
}

StagedFile::~StagedFile ()
{
    checked.reset ();
    inner.reset (); // closed before the staging file is deleted
    if (!claimed)
        return;
    removeStaging (staging); // gone already once committed
    releaseStaging (staging);
}

juce::OutputStream* StagedFile::stream () noexcept { return checked.get (); }

juce::OutputStream* StagedFile::releaseStream () noexcept { return checked.release (); }

bool StagedFile::commit ()
{
    if (inner == nullptr)
        return false;
    checked.reset ();
    inner->flush ();
    if (auto* file = dynamic_cast<juce::FileOutputStream*> (inner.get ());
        file != nullptr && file->getStatus ().failed ())
    {
        failed = true;
        error = file->getStatus ().getErrorMessage ();
    }
    if (auto* own = dynamic_cast<DescriptorStream*> (inner.get ()); own != nullptr && own->broken)
        failed = true;
    inner.reset ();
    if (failed)
        return false;
    // A file the user keeps gets the mode the umask gives; a stream opened
    // by the caller (a private one) keeps its own.
    if (ordinary)
        (void)giveOrdinaryMode (staging);
    // On disk before it takes the target's name: a caller may delete the
    // only other copy (a take's recording) as soon as this returns.
    const auto from = staging.getFullPathName ().toStdString ();
    const auto to = target.getFullPathName ().toStdString ();
    if (!library::syncFile (from) || std::rename (from.c_str (), to.c_str ()) != 0)
        return false;
    library::syncFolderOf (to);
    return true;
}

bool writeWavFile (const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, juce::String& error, int bitsPerSample, const OpenRenderStream& open)
{
    // Unequal channels would be read past the shorter one's end.
    if (left.empty () || left.size () != right.size ()
        || left.size () > (size_t)std::numeric_limits<int>::max ())
    {
        error = "nothing to write";
        return false;
    }
    const auto name = file.getFileName ();
    StagedFile staged (file, open);
    if (staged.stream () == nullptr)
    {
        error = "could not open " + name;
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        staged.stream (), sampleRate, juce::AudioChannelSet::stereo (), bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "could not write " + name;
        return false;
    }
    staged.releaseStream (); // the writer owns it now

    const float* channels[] = { left.data (), right.data () };
    const bool wrote = writer->writeFromFloatArrays (channels, 2, (int)left.size ());
    writer.reset (); // finishes the header
    if (!wrote || !staged.commit ())
    {
        error = "could not write " + name;
        return false;
    }
    return true;
}

bool writeMidiFile (const juce::File& file, const RollExport& roll, const juce::String& trackName,
    juce::String& error, const OpenRenderStream& open)
{
    juce::MidiMessageSequence events;
    const auto at = [] (juce::MidiMessage m, juce::int64 tick)
    {
        m.setTimeStamp ((double)tick);
        return m;
    };
    events.addEvent (at (juce::MidiMessage::textMetaEvent (3, trackName), 0));
    const int micros
        = (int)std::lround (60000000.0 / std::max (20.0, std::isfinite (roll.bpm) ? roll.bpm : 124.0));
    events.addEvent (at (juce::MidiMessage::tempoMetaEvent (micros), 0));
    events.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0));
    for (const auto& n : roll.notes)
    {
        const int key = n.note & 0x7F;
        const auto velocity = (juce::uint8)std::clamp (n.velocity, 0, 127);
        const auto on = ui::beatsToTicks (n.start);
        events.addEvent (at (juce::MidiMessage::noteOn (1, key, velocity), on));
        events.addEvent (
            at (juce::MidiMessage::noteOff (1, key, (juce::uint8)0), on + ui::beatsToTicks (n.length)));
    }
    // An event goes in after every one at or before its tick, so the events
    // of one tick keep the order they were added in: a note that ends where
    // the next one starts lets go first.
    events.addEvent (at (juce::MidiMessage::endOfTrack (), ui::beatsToTicks (roll.bars * 4.0)));

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (kTicksPerQuarter);
    midi.addTrack (events);

    const auto name = file.getFileName ();
    StagedFile staged (file, open);
    if (staged.stream () == nullptr)
    {
        error = "could not open " + name;
        return false;
    }
    if (!midi.writeTo (*staged.stream (), 1) || !staged.commit ())
    {
        error = "could not write " + name;
        return false;
    }
    return true;
}

namespace ui
{
juce::int64 roundHalfEven (double x) noexcept
{
    if (!std::isfinite (x) || std::abs (x) > 9.0e18)
        return 0;
    const double down = std::floor (x);
    const double rest = x - down;
    auto n = (juce::int64)down;
    if (rest > 0.5 || (rest == 0.5 && (n % 2) != 0))
        ++n;
    return n;
}

juce::int64 beatsToTicks (double beats) noexcept { return roundHalfEven (beats * kTicksPerQuarter); }
} // namespace ui
} // namespace kobu
