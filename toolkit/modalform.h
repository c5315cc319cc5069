#pragma once
// A window shown modally: ShowModal shows it, serves events until it is
// closed and returns the result it was closed with (TModalResult). Closing
// it any other way (the window manager, a title bar button) counts as
// cancelling.
#include "toolkit/component.h"
#include "toolkit/dialogs.h"

class QEventLoop;

class TModalForm : public TForm {
    Q_OBJECT
public:
    explicit TModalForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TModalForm() override;

    // Shows the window modally; returns once it is hidden again.
    int ShowModal();
    // The result of the last closing; mrNone while open.
    int ModalResult() const { return m_modalResult; }
    // Closes the window with the result.
    void CloseModal(int result);

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int m_modalResult = mrNone;
    QEventLoop* m_loop = nullptr;
};
