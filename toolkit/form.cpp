// The window's own side of what is reported to it: only windows speak to
// the user, the code working for them reports to them.
#include "toolkit/component.h"
#include "toolkit/messages.h"

void TForm::ReportError(const QString& text, const QString& title) {
    ShowError(text, title);
}
