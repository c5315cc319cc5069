// Built into every test program of a sanitizer build. The leak checker asks
// for this list at exit: allocations that system libraries make once and
// keep for the life of the process are theirs to keep. Weak, so that a test
// program with a list of its own has that one instead.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions();

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    // The session bus library keeps its connection data until the process
    // ends (Qt's bus support and the X input method both load it). Mesa's
    // OpenGL driver (the video tests draw with it) keeps its screen and
    // compiler state the same way, and the Wayland client library its
    // connection's proxies and event queues.
    return "leak:libdbus-1.so\n"
           "leak:libwayland-client.so\n"
           "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libLLVM-15.so\n";
}
