/* A library named like the encoder that lacks one of its entry points. */
__attribute__((visibility("default"))) void* lame_init(void) {
    return 0;
}
