/* Stand-ins for the ripper library that break its interface: one exports
   no start function, one has no _GetMainForm and reports its end while it
   starts, one is of another build. */
#include <stddef.h>

#ifndef FAKE_OTHER_ABI
#include "ripper/solcaro.h"

int _SolcaroAbi(void) {
    return SOLCARO_ABI;
}
#else
__attribute__((visibility("default"))) int _SolcaroAbi(void) {
    return 0;
}
#endif

#ifdef FAKE_NO_START
__attribute__((visibility("default"))) int FakeRipperVersion(void) {
    return 1;
}
#else
static int returned = 0;

/* Whether the last start came back from the close handler. */
__attribute__((visibility("default"))) int FakeRipperReturned(void) {
    return returned;
}

__attribute__((visibility("default"))) void _StartCdRipper(const char* scheme, const char* language,
                                                           void (*onClose)(void)) {
    (void)scheme;
    (void)language;
    returned = 0;
    if (onClose)
        onClose();
    returned = 1;
}
#endif
