/* A stand-in for the MP3 encoder library, built once per failure the tests
   need (one STUB_ definition each):
     STUB_INCOMPLETE  lacks get_lame_version, so 14 of the 15 entry points
     STUB_NO_START    lame_init returns null
     STUB_REFUSES     lame_init_params returns -1
     STUB_FAILS       every encode call returns -3
   Everything else answers as a working encoder would. */

#include <stddef.h>

static int state;

void* lame_init (void)
{
#ifdef STUB_NO_START
    return NULL;
#else
    return &state;
#endif
}

int lame_set_in_samplerate (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_out_samplerate (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_num_channels (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_brate (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_quality (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_mode (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_VBR (void* h, int v) { (void)h; (void)v; return 0; }
int lame_set_write_id3tag_automatic (void* h, int v) { (void)h; (void)v; return 0; }

int lame_init_params (void* h)
{
    (void)h;
#ifdef STUB_REFUSES
    return -1;
#else
    return 0;
#endif
}

int lame_encode_buffer_ieee_float (void* h, const float* l, const float* r, int n, unsigned char* out, int size)
{
    (void)h; (void)l; (void)r; (void)n; (void)size;
#ifdef STUB_FAILS
    return -3;
#else
    out[0] = 0xff;
    return 1;
#endif
}

int lame_encode_flush (void* h, unsigned char* out, int size) { (void)h; (void)out; (void)size; return 0; }
size_t lame_get_lametag_frame (const void* h, unsigned char* out, size_t size)
{
    (void)h; (void)out; (void)size;
    return 0;
}
int lame_close (void* h) { (void)h; return 0; }

#ifndef STUB_INCOMPLETE
const char* get_lame_version (void) { return "stub"; }
#endif
