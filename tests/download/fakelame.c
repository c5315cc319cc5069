/* Libraries named like the encoder that cannot serve the ripper. Without a
   variant: one that lacks all but one entry point. The variants mark each
   process that loads them (its id appended to $LORIMEL_TEST_LOAD_MARK):
   FAKE_TWO     two entry points only, the rest missing;
   FAKE_UNRESOLVED  every entry point, but a reference nothing resolves;
   FAKE_CRASH   every entry point, and a constructor that ends the process. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void* lame_init(void) {
    return 0;
}

#if defined(FAKE_TWO) || defined(FAKE_UNRESOLVED) || defined(FAKE_CRASH)
__attribute__((constructor)) static void MarkLoad(void) {
    const char* mark = getenv("LORIMEL_TEST_LOAD_MARK");
    if (mark) {
        FILE* f = fopen(mark, "a");
        if (f) {
            fprintf(f, "%ld\n", (long)getpid());
            fclose(f);
        }
    }
#ifdef FAKE_CRASH
    abort();
#endif
}

EXPORT int lame_encode_buffer_interleaved(void) {
    return -1;
}
#endif

#if defined(FAKE_UNRESOLVED) || defined(FAKE_CRASH)
#ifdef FAKE_UNRESOLVED
extern int lorimel_test_nowhere(void);
#define BODY return lorimel_test_nowhere();
#else
#define BODY return -1;
#endif
#define STUB(name) \
    EXPORT int name(void) { BODY }
STUB(get_lame_version_numerical)
STUB(lame_close)
STUB(lame_encode_buffer)
STUB(lame_encode_flush)
STUB(lame_get_lametag_frame)
STUB(lame_get_out_samplerate)
STUB(lame_init_params)
STUB(lame_set_VBR)
STUB(lame_set_VBR_hard_min)
STUB(lame_set_VBR_max_bitrate_kbps)
STUB(lame_set_VBR_min_bitrate_kbps)
STUB(lame_set_VBR_q)
STUB(lame_set_bWriteVbrTag)
STUB(lame_set_brate)
STUB(lame_set_copyright)
STUB(lame_set_emphasis)
STUB(lame_set_error_protection)
STUB(lame_set_extension)
STUB(lame_set_in_samplerate)
STUB(lame_set_mode)
STUB(lame_set_num_channels)
STUB(lame_set_original)
STUB(lame_set_out_samplerate)
STUB(lame_set_quality)
STUB(lame_set_write_id3tag_automatic)
#endif
