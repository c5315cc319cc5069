// lorimel-encodercheck ENCODER [RIPPER]: loads a downloaded encoder library
// in a process of its own, so that nothing of an unknown file runs inside
// the player. Loads ENCODER (every reference resolved at once), looks up
// each entry point the ripper calls, then loads RIPPER, whose link to the
// encoder is met by ENCODER. Prints the cause of a failure on one line.
// Exit status: 0 usable, 2 the encoder does not load, 3 an entry point is
// missing, 4 the ripper does not load with it, 64 wrong arguments.
#include "download/elfcheck.h"

#include <dlfcn.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Ends at once: the libraries' own clean-up code does not run here.
[[noreturn]] void Finish(int status, const char* what, const char* detail) {
    std::printf("%s%s%s\n", what, detail && *detail ? " " : "", detail ? detail : "");
    std::fflush(stdout);
    _exit(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        Finish(64, "usage: lorimel-encodercheck ENCODER [RIPPER]", nullptr);
    // Global, as the player loads it: the ripper's references to the
    // encoder are resolved against this file.
    void* encoder = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (!encoder)
        Finish(2, "load:", dlerror());
    for (const char* symbol : EncoderRequiredSymbols)
        if (!dlsym(encoder, symbol))
            Finish(3, "missing:", symbol);
    if (argc == 3 && !dlopen(argv[2], RTLD_NOW | RTLD_LOCAL))
        Finish(4, "ripper:", dlerror());
    Finish(0, "ok", nullptr);
}
