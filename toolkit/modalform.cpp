/*
 * Each ShowModal call runs a nested event loop that hideEvent or the destructor quits through
 * m_loop. The result, set by CloseModal or closeEvent, is read after the loop returns, and mrNone
 * becomes mrCancel.
 */
#include "toolkit/modalform.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>

TModalForm::TModalForm(QWidget* parent, Qt::WindowFlags flags) : TForm(parent, flags) {}

TModalForm::~TModalForm() {
    // A window destroyed while shown modally ends its loop, so ShowModal
    // does not wait for a window that is gone.
    if (m_loop)
        m_loop->quit();
}

int TModalForm::ShowModal() {
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<TModalForm> self(this);
    if (isVisible()) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The window was destroyed inside the loop and its members are gone, so only a constant is
        // returned.
        if (!self)
            return mrCancel;
        m_loop = nullptr;
    }
    return m_modalResult == mrNone ? int(mrCancel) : m_modalResult;
}

void TModalForm::CloseModal(int result) {
    m_modalResult = result;
    close();
}

void TModalForm::closeEvent(QCloseEvent* e) {
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    TForm::closeEvent(e);
}

void TModalForm::hideEvent(QHideEvent* e) {
    TForm::hideEvent(e);
    if (m_loop && !e->spontaneous())
        m_loop->quit();
}
