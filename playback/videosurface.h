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
// then draws with OpenGL.
//
// Everything runs on the user-interface thread: the renderer is made and
// freed there with its context current, and libmpv's announcements of a
// new picture (from its own threads) only post the drawing into the Qt
// event loop.
#include "playback/mpvrender.h"

#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class TVideoSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    // The surface inside display, made there (hidden) when it has none.
    static TVideoSurface* ForDisplay(QWidget* display);

    explicit TVideoSurface(QWidget* display);
    ~TVideoSurface() override;

    // Shows the pictures of `mpv` (initialised, with vo=libmpv) from now
    // on, replacing the renderer of another handle. Raises EPlayerError
    // when no OpenGL context can be made or libmpv refuses.
    void Attach(mpv_handle* mpv);
    // Frees the renderer when it belongs to `mpv` (any when null), so that
    // the handle can go; the surface then shows black.
    void Detach(mpv_handle* mpv = nullptr) noexcept;
    // The handle whose pictures are shown, or null.
    mpv_handle* AttachedHandle() const noexcept { return m_render.Handle(); }
    // A picture that libmpv handed over has been drawn since the renderer
    // was made.
    bool ShowedFrame() const noexcept { return m_showedFrame; }
    // Draws the current picture again (the display changed).
    void Redraw();
    // Draws a picture libmpv announced and that waits for its turn in the
    // event loop. Whoever waits for libmpv on the user-interface thread
    // calls it while waiting: libmpv's video thread waits (up to a fifth
    // of a second) for each announced picture to be drawn.
    void DrawIfPending();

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
