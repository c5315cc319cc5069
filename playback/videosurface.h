#pragma once
// Where the default engine's picture appears: an OpenGL widget that fills
// the display it lives in (the video window's panel) and shows the
// pictures libmpv draws through its render API. libmpv thus never opens a
// window of its own, whatever the window system (X11, Wayland, ...).
//
// libmpv draws with an OpenGL context of the surface's own, into a frame
// buffer that the widget then paints. The renderer has to exist before a
// video's picture is asked for, which may be before the video window is
// first shown, while a widget's own context is only made when it appears:
// hence the second context. Both share their objects through the context
// Qt shares every other with, which the first Attach makes (not Qt at
// start, so that a session that never shows a video loads no OpenGL
// driver). A surface is made only for the first video, and its window
// then draws with OpenGL. It lives in libLorimelVideo.so, which the engine
// opens then and reaches through IVideoView (videoview.h).
//
// Everything runs on the user-interface thread: the renderer is made and
// freed there with its context current, and libmpv's announcements of a
// new picture (from its own threads) only post the drawing into the Qt
// event loop.
#include "playback/mpvrender.h"
#include "playback/videoview.h"

#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class TVideoSurface : public QOpenGLWidget, public IVideoView {
    Q_OBJECT
public:
    // The surface inside display, made there (hidden) when it has none;
    // its renderers are made with the libmpv of `api`.
    static TVideoSurface* ForDisplay(QWidget* display, const TMpvApi& api);

    TVideoSurface(QWidget* display, const TMpvApi& api);
    ~TVideoSurface() override;

    QWidget* Widget() noexcept override { return this; }
    // Raises EPlayerError when no OpenGL context can be made or libmpv
    // refuses; the surface then shows black.
    void AttachOrThrow(mpv_handle* mpv);
    QString Attach(mpv_handle* mpv) override;
    // Frees the renderer when it belongs to `mpv` (any when null), so that
    // the handle can go; the surface then shows black.
    void Detach(mpv_handle* mpv = nullptr) noexcept override;
    mpv_handle* AttachedHandle() const noexcept override { return m_render.Handle(); }
    bool ShowedFrame() const noexcept override { return m_showedFrame; }
    void Redraw() override;
    // Whoever waits for libmpv on the user-interface thread calls it while
    // waiting: libmpv's video thread waits (up to a fifth of a second) for
    // each announced picture to be drawn.
    void DrawIfPending() override;
    QImage GrabFrame() override { return grabFramebuffer(); }

protected:
    void initializeGL() override;
    void paintGL() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static void* GetProcAddress(void* context, const char* name);
    static void PictureReady(void* data);
    void FollowDisplay();
    void DrawFrame();
    void ReleaseWidgetGL() noexcept;

    const TMpvApi& m_api;
    // libmpv's side: its context, the surface that context is current on
    // and the frame it draws into.
    std::unique_ptr<QOpenGLContext> m_gl;
    std::unique_ptr<QOffscreenSurface> m_offscreen;
    std::unique_ptr<QOpenGLFramebufferObject> m_frame;
    TMpvRenderContext m_render;
    bool m_hasPicture = false; // m_frame holds a picture
    bool m_showedFrame = false;
    // The widget's side.
    QOpenGLTextureBlitter m_blitter;
    std::atomic<bool> m_drawPosted{false};
};
