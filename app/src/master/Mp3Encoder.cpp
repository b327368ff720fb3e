/*
 * Encodes a WAV file as a constant 320 kbit/s MP3 with LAME, which is loaded at run time. The
 * first request loads the library and binds its functions, and that result, good or bad, is kept
 * for the life of the process. wavToMp3 then checks the input, configures an encoder, feeds it the
 * audio in blocks, flushes it, writes the tag over the first frame and commits the staged output.
 * It returns an empty string on success and a message for the user otherwise.
 */
#include "Mp3Encoder.h"

#include "render/RenderFiles.h"

#include "kobu/SampleContainer.h"
#include "kobu/SampleLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace kobu
{
namespace
{
constexpr int kBlockFrames = 8192;
// For 8192 frames this is 10240 + 7200 = 17440 bytes. The same buffer takes the final flush.
constexpr int kOutputBytes = kBlockFrames * 5 / 4 + 7200; // LAME's worst case for a block
constexpr int kTagBytes = 2880;
constexpr int kBitRate = 320;
constexpr int kQuality = 2;

// Shared by instance and loadForTests, so whichever runs first decides which library is used.
std::once_flag loadOnce;
std::atomic<Mp3Encoder*> loaded { nullptr };
std::atomic<bool> missingForTests { false };

bool isRegularFile (const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes; a path that cannot be
    // examined does not.
    struct stat info;
    return ::stat (path.c_str (), &info) == 0 && S_ISREG (info.st_mode);
}

template <typename Fn>
bool resolve (void* library, const char* name, Fn& into)
{
    // The cast takes its type from the member passed in, so the compiler cannot tell if the name
    // and the member do not belong together.
    into = reinterpret_cast<Fn> (dlsym (library, name));
    return into != nullptr;
}

/** Closes the encoder handle on every way out. */
struct Session
{
    const Mp3Encoder& enc;
    lame::Flags* handle;
    ~Session () { enc.lame_close (handle); }
};

/** Keeps samples to full scale and turns non-finite ones to silence. The
    encoder's own checks abort the whole process on far larger values (a
    damaged or foreign float WAV can hold anything), and no playback of an
    MP3 goes past full scale anyway. */
void toFullScale (float* samples, int n) noexcept
{
    // The finite test has to come first, since std::clamp hands NaN back unchanged. 3.5 becomes
    // 1.0, and NaN or infinity becomes 0.
    for (int i = 0; i < n; ++i)
        samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -1.0f, 1.0f) : 0.0f;
}

struct alignas (32) OutputBytes
{
    unsigned char bytes[kOutputBytes] {};
};
} // namespace

// Takes over the library handle: it is kept on success and closed if a function is missing. Null,
// as a failed dlopen returns, gives null.
Mp3Encoder* Mp3Encoder::bind (void* library)
{
    if (library == nullptr)
        return nullptr;
    std::unique_ptr<Mp3Encoder> enc (new Mp3Encoder ());
    enc->module = library;
    // All or nothing: the chain stops at the first missing name, so code holding an encoder need
    // not test single pointers.
    const bool complete = resolve (library, "lame_init", enc->lame_init)
        && resolve (library, "lame_set_in_samplerate", enc->lame_set_in_samplerate)
        && resolve (library, "lame_set_out_samplerate", enc->lame_set_out_samplerate)
        && resolve (library, "lame_set_num_channels", enc->lame_set_num_channels)
        && resolve (library, "lame_set_brate", enc->lame_set_brate)
        && resolve (library, "lame_set_quality", enc->lame_set_quality)
        && resolve (library, "lame_set_mode", enc->lame_set_mode)
        && resolve (library, "lame_set_VBR", enc->lame_set_VBR)
        && resolve (library, "lame_set_write_id3tag_automatic", enc->lame_set_write_id3tag_automatic)
        && resolve (library, "lame_init_params", enc->lame_init_params)
        && resolve (library, "lame_encode_buffer_ieee_float", enc->lame_encode_buffer_ieee_float)
        && resolve (library, "lame_encode_flush", enc->lame_encode_flush)
        && resolve (library, "lame_get_lametag_frame", enc->lame_get_lametag_frame)
        && resolve (library, "lame_close", enc->lame_close)
        && resolve (library, "get_lame_version", enc->get_lame_version);
    if (!complete)
    {
        dlclose (library); // nothing of it is in use yet
        return nullptr;
    }
    // Never deleted and never unloaded: an encode may be running on its own
    // thread while static objects are torn down at exit.
    return enc.release ();
}

Mp3Encoder* Mp3Encoder::instance ()
{
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of an encode. A failed
    // load stores null and is not tried again.
    std::call_once (loadOnce, [] { loaded.store (bind (dlopen ("libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL))); });
    // The test flag only hides the encoder; clearing it brings the loaded one back.
    return missingForTests.load () ? nullptr : loaded.load ();
}

Mp3Encoder* Mp3Encoder::loadForTests (const std::string& absolutePath)
{
    // Has an effect only before the first instance call. A rejected path still uses up the one
    // load, so the installed library is not tried afterwards.
    std::call_once (loadOnce, [&absolutePath] {
        if (!absolutePath.empty () && absolutePath.front () == '/' && isRegularFile (absolutePath))
            loaded.store (bind (dlopen (absolutePath.c_str (), RTLD_NOW | RTLD_LOCAL)));
    });
    return instance ();
}

void Mp3Encoder::setMissingForTests (bool missing) { missingForTests.store (missing); }

int mp3OutputRate (int inputRate) noexcept
{
    if (inputRate == 32000 || inputRate == 44100 || inputRate == 48000)
        return inputRate;
    // 320 kbit/s exists only at the three MPEG-1 rates above, so other rates are resampled to the
    // related one: 22050 and 88200 go to 44100, 96000 to 48000.
    return inputRate % 11025 == 0 ? 44100 : 48000;
}

juce::String wavToMp3 (const juce::File& wav, const juce::File& mp3)
{
    const auto* enc = Mp3Encoder::instance ();
    if (enc == nullptr)
        return "The MP3 encoder (LAME) is not installed with this copy.";

    const juce::String unreadable = "Could not read the recording.";
    // Never open a FIFO or device (the open could block for ever), and check
    // the container before the decoder trusts its sizes.
    if (!isRegularFile (wav.getFullPathName ().toStdString ()))
        return unreadable;
    auto in = std::make_unique<juce::FileInputStream> (wav);
    // The rewind lets the reader parse from the first byte, wherever the check left the stream.
    if (in->failedToOpen () || !sampleContainerIsSound (*in) || !in->setPosition (0))
        return unreadable;
    juce::WavAudioFormat format;
    // With false, a failed open leaves the stream with its unique_ptr. On success the reader
    // deletes it, hence the release below.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (in.get (), false));
    if (reader == nullptr)
        return unreadable;
    in.release (); // the reader owns it now
    const int rate = (int)reader->sampleRate;
    if (rate <= 0)
        return unreadable;
    // Channels beyond the second are not encoded.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const auto frames = decodableFrames (*reader, wav.getSize (), std::numeric_limits<juce::int64>::max ());

    auto* handle = enc->lame_init ();
    if (handle == nullptr)
        return "The MP3 encoder would not start.";
    // From here on each return closes the handle. The settings that follow must all be made before
    // lame_init_params, which checks and applies them.
    const Session session { *enc, handle };
    enc->lame_set_in_samplerate (handle, rate);
    enc->lame_set_out_samplerate (handle, mp3OutputRate (rate));
    enc->lame_set_num_channels (handle, channels);
    enc->lame_set_mode (handle, channels == 2 ? lame::jointStereo : lame::mono);
    enc->lame_set_VBR (handle, lame::vbrOff);
    enc->lame_set_brate (handle, kBitRate);
    enc->lame_set_quality (handle, kQuality);
    // An ID3 tag at the head would move the first frame away from byte 0, where the LAME tag is
    // written at the end.
    enc->lame_set_write_id3tag_automatic (handle, 0);
    if (enc->lame_init_params (handle) < 0)
        return "The MP3 encoder refused these settings.";

    const juce::String unwritable = "Could not write " + mp3.getFullPathName ();
    StagedFile staged (mp3);
    auto* out = staged.stream ();
    if (out == nullptr)
        return unwritable;

    juce::AudioBuffer<float> block (channels, kBlockFrames);
    auto bytes = std::make_unique<OutputBytes> ();
    for (juce::int64 offset = 0; offset < frames; offset += kBlockFrames)
    {
        // The last block may be short: 20000 frames go in as 8192, 8192 and 3616.
        const int n = (int)std::min<juce::int64> (kBlockFrames, frames - offset);
        if (!reader->read (&block, 0, n, offset, true, channels == 2))
            return unreadable;
        for (int c = 0; c < channels; ++c)
            toFullScale (block.getWritePointer (c), n);
        const float* left = block.getReadPointer (0);
        // A mono block has no channel 1, so channel 0 is passed for both sides.
        const float* right = block.getReadPointer (channels == 2 ? 1 : 0);
        const int written = enc->lame_encode_buffer_ieee_float (handle, left, right, n, bytes->bytes, kOutputBytes);
        // Zero is normal: LAME holds samples back until it can complete a frame. Only negative
        // values are errors.
        if (written < 0)
            return "The MP3 encoder failed (" + juce::String (written) + ").";
        out->write (bytes->bytes, (size_t)written);
    }
    // Writes out the samples LAME still holds; without it the end of the recording would be
    // missing.
    const int flushed = enc->lame_encode_flush (handle, bytes->bytes, kOutputBytes);
    if (flushed > 0)
        out->write (bytes->bytes, (size_t)flushed);

    // LAME reserved the first frame for its tag; it is known only now.
    unsigned char tag[kTagBytes] {};
    // A result larger than the buffer is the size LAME would have needed, with nothing copied, so
    // it must not be written. This comes after all the audio because it moves the stream back to
    // the start.
    const auto tagBytes = enc->lame_get_lametag_frame (handle, tag, sizeof (tag));
    if (tagBytes > 0 && tagBytes <= sizeof (tag) && out->setPosition (0))
        out->write (tag, tagBytes);

    // Must stay last, once both audio and tag are written. The staged file's own message is
    // preferred when it has one.
    if (!staged.commit ())
        return staged.errorText ().isNotEmpty () ? staged.errorText () : unwritable;
    return {};
}
} // namespace kobu
