#pragma once
// The one owner of a libmpv render context: the OpenGL renderer through
// which libmpv hands its pictures to a widget of ours instead of opening a
// window of its own. Move-only.
//
// Every call, the destructor included, must run on the thread that owns
// the OpenGL context the renderer was made with, with that context
// current. The renderer must go before the mpv handle it was made for
// (libmpv's rule); its owner sees to both.
#include "playback/baseplayer.h"

#include <mpv/client.h>
#include <mpv/render.h>

struct TMpvApi;

class TMpvRenderContext {
public:
    using TGetProcAddress = void* (*)(void* context, const char* name);
    using TUpdateCallback = void (*)(void* context);

    // An empty owner.
    TMpvRenderContext() noexcept = default;
    ~TMpvRenderContext();
    TMpvRenderContext(TMpvRenderContext&& other) noexcept;
    TMpvRenderContext& operator=(TMpvRenderContext&& other) noexcept;
    TMpvRenderContext(const TMpvRenderContext&) = delete;
    TMpvRenderContext& operator=(const TMpvRenderContext&) = delete;

    // An OpenGL renderer for `mpv` (initialised, of the libmpv `api`
    // belongs to) on the current context, whose functions libmpv looks up
    // through getProcAddress. Raises EPlayerError with libmpv's reason.
    static TMpvRenderContext CreateOpenGL(const TMpvApi& api, mpv_handle* mpv,
                                          TGetProcAddress getProcAddress, void* procContext);

    explicit operator bool() const noexcept { return m_context != nullptr; }
    // The handle the renderer draws for.
    mpv_handle* Handle() const noexcept { return m_handle; }

    // Called from libmpv's threads when a new picture is ready (never
    // after reset or destruction returned). It must not call libmpv.
    void SetUpdateCallback(TUpdateCallback callback, void* context);
    // What the announcement of an update brought: true when it is a new
    // picture (and not only a change of libmpv's state). To be called
    // after every announcement.
    bool NewFrame();
    // Draws the current picture into framebuffer `fbo` of width x height
    // pixels; flipY for a target whose origin is at the bottom left.
    // Returns libmpv's error code (0 or negative).
    int Render(int fbo, int width, int height, bool flipY);
    // Frees the renderer now; libmpv stops drawing any picture it shows.
    void reset() noexcept;

private:
    const TMpvApi* m_api = nullptr;
    mpv_render_context* m_context = nullptr;
    mpv_handle* m_handle = nullptr;
};
