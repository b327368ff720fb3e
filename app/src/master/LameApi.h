#pragma once

// The few entry points of the LAME MP3 encoder that master takes use, declared
// here from LAME's published interface: the library is loaded at run time and
// no LAME header is needed to build. Every pointer below is bound by name.

#include <cstddef>

namespace kobu::lame
{
/** LAME's encoder state, opaque to us. */
struct Flags;

/** LAME's MPEG_mode enum (int-sized): only the two values we pass. */
enum Mode : int
{
    jointStereo = 1,
    mono = 3,
};

/** LAME's vbr_mode enum (int-sized): constant bit rate is vbr_off. */
enum Vbr : int
{
    vbrOff = 0,
};

using Init = Flags* (*) ();
using SetInt = int (*) (Flags*, int);
using SetMode = int (*) (Flags*, Mode);
using SetVbr = int (*) (Flags*, Vbr);
using InitParams = int (*) (Flags*);
using EncodeFloat = int (*) (Flags*, const float* left, const float* right, int frames, unsigned char* out,
    int outSize);
using Flush = int (*) (Flags*, unsigned char* out, int outSize);
using LameTag = std::size_t (*) (const Flags*, unsigned char* out, std::size_t size);
using Close = int (*) (Flags*);
using Version = const char* (*) ();
} // namespace kobu::lame
