#pragma once

// MP3 export of master takes through the LAME encoder, which the program does
// not carry: its library is loaded by soname once per process, the first time
// anyone asks, and MP3 is offered only when all fifteen entry points we use are
// there. Once loaded it stays loaded until the process ends, since an MP3 save
// may still be encoding on its own thread while the program shuts down.
//
//     if (kobu::Mp3Encoder::instance() != nullptr)
//         error = kobu::wavToMp3 (take, folder.getChildFile ("mix.mp3")); // "" on success

#include "master/LameApi.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu
{
/** The bound entry points of the loaded encoder library. Read-only once
    published, so any thread may use them; each encode has its own handle. */
class Mp3Encoder
{
public:
    /** The loaded encoder, or nullptr when the library is missing or lacks
        an entry point. The first call (from any thread; concurrent first
        callers wait) loads "libmp3lame.so.0" through the system loader; the
        answer never changes afterwards. */
    static Mp3Encoder* instance ();

    /** Tests: makes the library count as missing (true) or present as loaded
        (false). Loads nothing. */
    static void setMissingForTests (bool missing);

    /** Tests: makes the first load take the library at absolutePath in place
        of the soname, and returns instance (). Only an absolute path to a
        regular file is loaded; anything else counts as a missing library.
        Does nothing but return instance () once the first load has run. */
    static Mp3Encoder* loadForTests (const std::string& absolutePath);

    lame::Init lame_init = nullptr;
    lame::SetInt lame_set_in_samplerate = nullptr;
    lame::SetInt lame_set_out_samplerate = nullptr;
    lame::SetInt lame_set_num_channels = nullptr;
    lame::SetInt lame_set_brate = nullptr;
    lame::SetInt lame_set_quality = nullptr;
    lame::SetMode lame_set_mode = nullptr;
    lame::SetVbr lame_set_VBR = nullptr;
    lame::SetInt lame_set_write_id3tag_automatic = nullptr;
    lame::InitParams lame_init_params = nullptr;
    lame::EncodeFloat lame_encode_buffer_ieee_float = nullptr;
    lame::Flush lame_encode_flush = nullptr;
    lame::LameTag lame_get_lametag_frame = nullptr;
    lame::Close lame_close = nullptr;
    lame::Version get_lame_version = nullptr; // required, never called

    Mp3Encoder (const Mp3Encoder&) = delete;
    Mp3Encoder& operator= (const Mp3Encoder&) = delete;

private:
    Mp3Encoder () = default;
    /** The encoder bound from an open library, or nullptr (the library
        closed again) when an entry point is missing. */
    static Mp3Encoder* bind (void* library);
    void* module = nullptr;
};

/** The rate LAME writes for an input rate: 32000, 44100 and 48000 stay; any
    other whole multiple of 11025 gives 44100, everything else 48000. */
int mp3OutputRate (int inputRate) noexcept;

/** Encodes a WAV file as a 320 kbit/s constant-rate MP3 (joint stereo, or
    mono for a mono file) with LAME's tag frame and no ID3 tag. Returns "" on
    success, else the sentence to show. The MP3 is written to a hidden
    temporary file beside mp3 and moved over it only when complete, so a
    failure leaves an existing mp3 as it was and nothing new behind; the WAV
    is only read. Blocking, so saves run it on a thread of their own; several
    may run at once. */
juce::String wavToMp3 (const juce::File& wav, const juce::File& mp3);
} // namespace kobu
