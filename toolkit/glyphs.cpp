#include "toolkit/glyphs.h"

#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

void drawGlyph(QPainter& p, TGlyph glyph, qreal s) {
    const qreal m = s * 0.15; // margin
    const QRectF r(m, m, s - 2 * m, s - 2 * m);
    QPainterPath path;
    auto triangle = [&path](QPointF a, QPointF b, QPointF c) {
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
    };
    switch (glyph) {
    case TGlyph::Play:
        triangle(r.topLeft(), {r.right(), r.center().y()}, r.bottomLeft());
        break;
    case TGlyph::Prev:
        path.addRect(r.left(), r.top(), r.width() * 0.18, r.height());
        triangle({r.right(), r.top()}, {r.left() + r.width() * 0.18, r.center().y()},
                 r.bottomRight());
        break;
    case TGlyph::Next:
        triangle(r.topLeft(), {r.right() - r.width() * 0.18, r.center().y()}, r.bottomLeft());
        path.addRect(r.right() - r.width() * 0.18, r.top(), r.width() * 0.18, r.height());
        break;
    case TGlyph::Pause:
        path.addRect(r.left(), r.top(), r.width() * 0.35, r.height());
        path.addRect(r.right() - r.width() * 0.35, r.top(), r.width() * 0.35, r.height());
        break;
    case TGlyph::Stop:
        path.addRect(r);
        break;
    case TGlyph::Add:
        path.addRect(r.center().x() - s * 0.08, r.top(), s * 0.16, r.height());
        path.addRect(r.left(), r.center().y() - s * 0.08, r.width(), s * 0.16);
        break;
    case TGlyph::Folder:
        // A folder with its tab, and a plus cut out of its front.
        path.addRect(r.left(), r.top() + r.height() * 0.2, r.width(), r.height() * 0.8);
        path.addRect(r.left(), r.top(), r.width() * 0.4, r.height() * 0.2);
        path.addRect(r.center().x() - s * 0.06, r.top() + r.height() * 0.38, s * 0.12,
                     r.height() * 0.5);
        path.addRect(r.center().x() - r.width() * 0.25, r.top() + r.height() * 0.57,
                     r.width() * 0.5, s * 0.12);
        break;
    case TGlyph::Playlist:
        for (int i = 0; i < 4; ++i)
            path.addRect(r.left(), r.top() + i * r.height() / 3.5, r.width(), s * 0.1);
        break;
    case TGlyph::Record:
        path.addEllipse(r);
        break;
    case TGlyph::Save:
        path.addRect(r);
        path.addRect(r.adjusted(r.width() * 0.25, 0, -r.width() * 0.25, -r.height() * 0.6));
        path.setFillRule(Qt::OddEvenFill);
        break;
    case TGlyph::Minimize:
        path.addRect(r.left(), r.bottom() - s * 0.15, r.width(), s * 0.15);
        break;
    case TGlyph::Close: {
        QPen pen(p.brush().color(), s * 0.16);
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        return;
    }
    case TGlyph::Roll:
        triangle({r.left(), r.top() + r.height() * 0.3}, {r.right(), r.top() + r.height() * 0.3},
                 {r.center().x(), r.bottom() - r.height() * 0.3});
        break;
    }
    p.drawPath(path);
}

} // namespace

void DrawGlyph(QPainter& painter, TGlyph glyph, qreal size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    drawGlyph(painter, glyph, size);
    painter.restore();
}

namespace {

// Draws the glyph at the size and pixel ratio asked for, when first asked:
// a window full of buttons costs nothing until it paints, and a scaled
// screen gets a picture drawn at its own resolution.
class TGlyphIconEngine final : public QIconEngine {
public:
    explicit TGlyphIconEngine(TGlyph glyph) : m_glyph(glyph) {}

    QIconEngine* clone() const override { return new TGlyphIconEngine(m_glyph); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("lorimel-glyph"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        DrawGlyph(*painter, m_glyph, side, Qt::black);
        painter->restore();
    }

    // `size` is in device pixels: the toolkit scales a request for a scaled
    // screen before it reaches here. The mode and state change nothing,
    // since the buttons colour the mask themselves.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return QPixmap();
        for (const QPixmap& cached : m_cache)
            if (cached.width() == side)
                return cached;
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        DrawGlyph(p, m_glyph, side, Qt::black);
        p.end();
        // A button is painted at one or two sizes; the list stays short.
        if (m_cache.size() >= kCachedSizes)
            m_cache.removeFirst();
        m_cache.append(pm);
        return pm;
    }

private:
    static constexpr qsizetype kCachedSizes = 4;
    TGlyph m_glyph;
    QList<QPixmap> m_cache;
};

} // namespace

QIcon GlyphIcon(TGlyph glyph) {
    QIcon icon(new TGlyphIconEngine(glyph));
    icon.setIsMask(true);
    return icon;
}
