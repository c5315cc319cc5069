// Built into every test program of a sanitizer build. The leak checker asks
// for this list at exit: allocations that system libraries make once and
// keep for the life of the process are theirs to keep. Weak, so that a test
// program with a list of its own has that one instead.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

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

namespace {

// Mesa's DRI drivers (".../dri/<name>_dri.so").
bool IsDriDriver(const char* path) {
    const char* name = std::strrchr(path, '/');
    if (!name || name - path < 4 || std::strncmp(name - 4, "/dri", 4) != 0)
        return false;
    const std::size_t length = std::strlen(name);
    return length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0;
}

} // namespace

// The OpenGL libraries unload Mesa's DRI driver when a display connection
// ends (on Wayland, at the end of every windowed test). What the driver
// allocated for the life of the process is then held only by its unmapped
// data: the leak checker reports it, and with frames in a module that is gone
// neither the list above nor a reader can tell whose it is. Test programs
// therefore keep DRI drivers loaded to the end (the build exports this
// definition so that it takes the place of the C library's); every other
// module is unloaded as usual.
extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
    using TDlclose = int (*)(void*);
    static const auto next = reinterpret_cast<TDlclose>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        IsDriDriver(map->l_name))
        return 0;
    return next(handle);
}
