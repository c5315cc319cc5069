#include "playback/videosurface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

// Qt's own setter of the context every other shares with: Qt makes that
// context at start only when told to (Qt::AA_ShareOpenGLContexts), which
// would load the OpenGL driver in every session, sound only or not.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The context that the video window's, the surface's and libmpv's share
// their objects through; made with the first surface that draws.
bool EnsureSharedContext() {
    if (QOpenGLContext::globalShareContext())
        return true;
    auto* shared = new QOpenGLContext(QCoreApplication::instance());
    if (!shared->create()) {
        delete shared;
        return false;
    }
    qt_gl_set_global_share_context(shared);
    return true;
}

EPlayerError NoPicture(const QString& cause) {
    return EPlayerError(QStringLiteral("Cannot draw the picture"), cause);
}

} // namespace

TVideoSurface* TVideoSurface::ForDisplay(QWidget* display, const TMpvApi& api) {
    if (!display)
        return nullptr;
    if (auto* surface = display->findChild<TVideoSurface*>(QString(), Qt::FindDirectChildrenOnly))
        return surface;
    return new TVideoSurface(display, api);
}

TVideoSurface::TVideoSurface(QWidget* display, const TMpvApi& api)
    : QOpenGLWidget(display), m_api(api) {
    setObjectName(QStringLiteral("VideoSurface"));
    // The display's own mouse handling (if any) still sees the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    if (display) {
        display->installEventFilter(this);
        FollowDisplay();
    }
}

TVideoSurface::~TVideoSurface() {
    Detach();
    ReleaseWidgetGL();
}

void TVideoSurface::ReleaseWidgetGL() noexcept {
    if (!context() || !m_blitter.isCreated())
        return;
    makeCurrent();
    m_blitter.destroy();
    doneCurrent();
}

void TVideoSurface::FollowDisplay() {
    if (QWidget* display = parentWidget()) {
        // Never empty: a frame buffer of no size cannot be made.
        const QSize size = display->size().expandedTo(QSize(1, 1));
        if (size != this->size()) {
            setGeometry(QRect(QPoint(0, 0), size));
            Redraw();
        }
    }
}

bool TVideoSurface::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        FollowDisplay();
    return QOpenGLWidget::eventFilter(watched, e);
}

QString TVideoSurface::Attach(mpv_handle* mpv) {
    try {
        AttachOrThrow(mpv);
        return {};
    } catch (const ELorimelError& e) {
        return e.message();
    }
}

void TVideoSurface::AttachOrThrow(mpv_handle* mpv) {
    Detach();
    if (!EnsureSharedContext())
        throw NoPicture(QStringLiteral("no OpenGL context can be made"));
    if (!m_gl) {
        auto gl = std::make_unique<QOpenGLContext>();
        gl->setShareContext(QOpenGLContext::globalShareContext());
        if (!gl->create())
            throw NoPicture(QStringLiteral("no OpenGL context can be made"));
        auto offscreen = std::make_unique<QOffscreenSurface>();
        offscreen->setFormat(gl->format());
        offscreen->create();
        if (!offscreen->isValid())
            throw NoPicture(QStringLiteral("no OpenGL surface can be made"));
        m_gl = std::move(gl);
        m_offscreen = std::move(offscreen);
    }
    if (!m_gl->makeCurrent(m_offscreen.get()))
        throw NoPicture(QStringLiteral("the OpenGL context cannot be used"));
    try {
        m_render =
            TMpvRenderContext::CreateOpenGL(m_api, mpv, &TVideoSurface::GetProcAddress, m_gl.get());
    } catch (...) {
        m_gl->doneCurrent();
        throw;
    }
    m_render.SetUpdateCallback(&TVideoSurface::PictureReady, this);
    m_gl->doneCurrent();
    show();
}

void TVideoSurface::Detach(mpv_handle* mpv) noexcept {
    if (!m_render || (mpv && m_render.Handle() != mpv))
        return;
    // libmpv releases its OpenGL objects: its context must be current.
    m_gl->makeCurrent(m_offscreen.get());
    m_render.reset();
    m_frame.reset();
    m_gl->doneCurrent();
    m_hasPicture = false;
    m_showedFrame = false;
    // The display is left as it was: another engine may draw into it.
    hide();
}

void* TVideoSurface::GetProcAddress(void* context, const char* name) {
    auto* gl = static_cast<QOpenGLContext*>(context);
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

void TVideoSurface::PictureReady(void* data) {
    // On one of libmpv's threads: only post, one drawing at a time. The
    // surface outlives every call (the renderer goes first).
    auto* surface = static_cast<TVideoSurface*>(data);
    if (!surface->m_drawPosted.exchange(true))
        QMetaObject::invokeMethod(
            surface, [surface] { surface->DrawIfPending(); }, Qt::QueuedConnection);
}

void TVideoSurface::DrawIfPending() {
    if (!m_drawPosted.exchange(false) || !m_render)
        return;
    const bool frame = m_render.NewFrame();
    DrawFrame();
    m_showedFrame = m_showedFrame || (frame && m_hasPicture);
}

void TVideoSurface::Redraw() {
    if (m_render)
        DrawFrame();
    else
        update();
}

void TVideoSurface::DrawFrame() {
    if (!m_render || !m_gl->makeCurrent(m_offscreen.get()))
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (!m_frame || m_frame->size() != pixels)
        m_frame = std::make_unique<QOpenGLFramebufferObject>(pixels);
    // Drawn top row first, as the widget paints the texture.
    m_hasPicture =
        m_frame->isValid() && m_render.Render(static_cast<int>(m_frame->handle()), pixels.width(),
                                              pixels.height(), false) >= 0;
    // The widget's context reads the frame next: it must be complete.
    m_gl->functions()->glFinish();
    m_gl->doneCurrent();
    update();
}

void TVideoSurface::initializeGL() {
    m_blitter.create();
}

void TVideoSurface::paintGL() {
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!m_hasPicture || !m_frame || !m_blitter.isCreated())
        return;
    m_blitter.bind();
    m_blitter.blit(m_frame->texture(), QMatrix4x4(), QOpenGLTextureBlitter::OriginTopLeft);
    m_blitter.release();
}
