/*
 * Opens libmpv at run time and fills the function table the engine calls it through. Load walks
 * the candidate names in order: a name that will not open, or that lacks any function, adds the
 * loader's text to the failure list, and the next name is tried. The first library that resolves
 * every function is returned. MpvApi keeps the process's single library behind a mutex and builds
 * it on the first call.
 */
#include "playback/mpvlibrary.h"

#include <mutex>
#include <utility>

namespace {

// The && chain stops at the first function missing, so error names only that one; the partly
// filled table is dropped along with the library.
bool ResolveAll(const TLibraryHandle& library, TMpvApi& api, QString& error) {
    return library.Resolve("mpv_create", api.create, &error) &&
           library.Resolve("mpv_initialize", api.initialize, &error) &&
           library.Resolve("mpv_terminate_destroy", api.terminate_destroy, &error) &&
           library.Resolve("mpv_set_option_string", api.set_option_string, &error) &&
           library.Resolve("mpv_set_wakeup_callback", api.set_wakeup_callback, &error) &&
           library.Resolve("mpv_wait_event", api.wait_event, &error) &&
           library.Resolve("mpv_command", api.command, &error) &&
           library.Resolve("mpv_command_async", api.command_async, &error) &&
           library.Resolve("mpv_get_property", api.get_property, &error) &&
           library.Resolve("mpv_set_property", api.set_property, &error) &&
           library.Resolve("mpv_observe_property", api.observe_property, &error) &&
           library.Resolve("mpv_error_string", api.error_string, &error) &&
           library.Resolve("mpv_free", api.free, &error) &&
           library.Resolve("mpv_render_context_create", api.render_context_create, &error) &&
           library.Resolve("mpv_render_context_free", api.render_context_free, &error) &&
           library.Resolve("mpv_render_context_set_update_callback",
                           api.render_context_set_update_callback, &error) &&
           library.Resolve("mpv_render_context_render", api.render_context_render, &error) &&
           library.Resolve("mpv_render_context_update", api.render_context_update, &error);
}

} // namespace

TMpvLibrary::~TMpvLibrary() = default;

TMpvLibrary::TMpvLibrary(TMpvLibrary&& other) noexcept
    : m_library(std::move(other.m_library)), m_api(std::exchange(other.m_api, {})) {}

TMpvLibrary& TMpvLibrary::operator=(TMpvLibrary&& other) noexcept {
    if (this != &other) {
        m_library = std::move(other.m_library);
        m_api = std::exchange(other.m_api, {});
    }
    return *this;
}

QStringList TMpvLibrary::DefaultNames() {
    // An empty value counts as unset, so the three default names are tried.
    const QString chosen = qEnvironmentVariable("LORIMEL_MPV_LIBRARY");
    if (!chosen.isEmpty())
        return {chosen};
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1"),
            QStringLiteral("libmpv.so")};
}

TMpvLibrary TMpvLibrary::Load(const QStringList& names) {
    QStringList failures;
    for (const QString& name : names) {
        QString error;
        TMpvLibrary library;
        // A fresh owner per name: when resolving fails, it goes at the end of the iteration and
        // closes that library before the next is opened.
        library.m_library = TLibraryHandle::Open(name, &error);
        if (!library.m_library) {
            failures << error;
            continue;
        }
        if (ResolveAll(library.m_library, library.m_api, error))
            return library;
        failures << error; // the owner closes the handle
    }
    // Only an empty names list reaches here with no failures recorded.
    if (failures.isEmpty())
        failures << QStringLiteral("no library name given");
    throw EPlayerError(QStringLiteral("Cannot load the playback library"),
                       failures.join(QStringLiteral("; ")));
}

const TMpvApi& MpvApi() {
    // Never freed: see the header.
    static TMpvLibrary* loaded = nullptr;
    static std::mutex guard;
    // The lock is held through Load, so two first calls load the library once.
    const std::lock_guard<std::mutex> lock(guard);
    // When Load raises, loaded stays null and the next call tries again.
    if (!loaded)
        loaded = new TMpvLibrary(TMpvLibrary::Load(TMpvLibrary::DefaultNames()));
    return loaded->Api();
}
