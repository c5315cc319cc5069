/*
 * Owns one libmpv OpenGL render context, bound to the client handle it was made for. CreateOpenGL
 * builds it with the caller's OpenGL function lookup; SetUpdateCallback, NewFrame and Render then
 * act on it, and on an empty owner they do nothing, return false or return
 * MPV_ERROR_UNINITIALIZED. A move leaves the source empty, and reset frees the context once, so
 * the destructor and move assignment never free it twice.
 */
#include "playback/mpvrender.h"

#include "playback/mpvlibrary.h"

#include <mpv/render_gl.h>

#include <utility>

TMpvRenderContext::~TMpvRenderContext() {
    reset();
}

TMpvRenderContext::TMpvRenderContext(TMpvRenderContext&& other) noexcept
    : m_api(std::exchange(other.m_api, nullptr)),
      m_context(std::exchange(other.m_context, nullptr)),
      m_handle(std::exchange(other.m_handle, nullptr)) {}

TMpvRenderContext& TMpvRenderContext::operator=(TMpvRenderContext&& other) noexcept {
    if (this != &other) {
        // The context held now is freed before the other's is taken over.
        reset();
        m_api = std::exchange(other.m_api, nullptr);
        m_context = std::exchange(other.m_context, nullptr);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

TMpvRenderContext TMpvRenderContext::CreateOpenGL(const TMpvApi& api, mpv_handle* mpv,
                                                  TGetProcAddress getProcAddress,
                                                  void* procContext) {
    if (!mpv)
        throw EPlayerError(QStringLiteral("Cannot draw the picture"),
                           QStringLiteral("the playback engine is not running"));
    mpv_opengl_init_params gl{getProcAddress, procContext};
    // A writable copy of the type string, since a render parameter's data pointer is not const.
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    // libmpv reads the list up to the MPV_RENDER_PARAM_INVALID entry.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    const int error = api.render_context_create(&context, mpv, params);
    // A success code with no context still fails, reported with the generic error text.
    if (error < 0 || !context)
        throw EPlayerError(
            QStringLiteral("Cannot draw the picture"),
            QString::fromUtf8(api.error_string(error < 0 ? error : MPV_ERROR_GENERIC)));
    TMpvRenderContext owner;
    owner.m_api = &api;
    owner.m_context = context;
    owner.m_handle = mpv;
    return owner;
}

void TMpvRenderContext::SetUpdateCallback(TUpdateCallback callback, void* context) {
    if (m_context)
        m_api->render_context_set_update_callback(m_context, callback, context);
}

bool TMpvRenderContext::NewFrame() {
    // Of the update flags, only the frame bit means a new picture is due.
    return m_context && (m_api->render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
}

int TMpvRenderContext::Render(int fbo, int width, int height, bool flipY) {
    if (!m_context)
        return MPV_ERROR_UNINITIALIZED;
    mpv_opengl_fbo target{fbo, width, height, 0};
    int flip = flipY ? 1 : 0;
    // The caller is the user-interface thread: it must not sleep until the
    // picture's time.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return m_api->render_context_render(m_context, params);
}

void TMpvRenderContext::reset() noexcept {
    if (!m_context)
        return;
    // No update arrives once the callback is cleared: libmpv calls it
    // under the same lock.
    m_api->render_context_set_update_callback(m_context, nullptr, nullptr);
    m_api->render_context_free(std::exchange(m_context, nullptr));
    // The table pointer stays; the owner counts as empty through m_context alone.
    m_handle = nullptr;
}
