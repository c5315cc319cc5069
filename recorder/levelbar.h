#pragma once
// A bar 0-100 of the recorder window: the volume bars (vertical, set with
// the mouse or the arrow keys) and the level meter (horizontal, shown only).
// Dragging reports changed(position) at each move and released(position)
// when the mouse button comes up or a key has moved it.
#include "toolkit/component.h"
#include "toolkit/tcolor.h"

#include <QWidget>

class TLevelBar : public QWidget, public TControlBase {
    Q_OBJECT
public:
    explicit TLevelBar(QWidget* parent = nullptr);
    int Position() const { return m_position; }
    // Clamped to 0-100; no signal.
    void setPosition(int position);
    bool Vertical() const { return m_vertical; }
    void setVertical(bool vertical);
    // An interactive bar takes the mouse and the keyboard.
    void setInteractive(bool interactive);
    QString Hint() const { return toolTip(); }
    void setHint(const QString& h) { setToolTip(h); }
    TColor Color() const { return m_color; }
    void setColor(TColor c);
    TColor ColorElement() const { return m_colorElement; }
    void setColorElement(TColor c);

signals:
    void changed(int position);
    void released(int position);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int PositionAt(const QPoint& p) const;
    // The filled part of the bar at a position, inside its frame.
    QRect FilledRect(int position) const;
    // Schedules the repaint of what differs between two positions.
    void UpdateBetween(int from, int to);
    void UserSet(int position);
    int m_position = 0;
    bool m_vertical = false;
    bool m_interactive = false;
    bool m_dragging = false;
    TColor m_color = clWindow;
    TColor m_colorElement = clHighlight;
};
