/* Stand-ins for the ripper library that break its interface: one exports
   no start function, one has no _GetMainForm and reports its end while it
   starts. */
#include <stddef.h>

#ifdef FAKE_NO_START
__attribute__((visibility("default"))) int FakeRipperVersion(void) {
    return 1;
}
#else
__attribute__((visibility("default"))) void _StartCdRipper(const char* scheme, const char* language,
                                                           void (*onClose)(void)) {
    (void)scheme;
    (void)language;
    if (onClose)
        onClose();
}
#endif
