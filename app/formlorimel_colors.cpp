// The colour editor, opened from the configuration menu.
#include "app/formlorimel.h"

#include "appearance/formcolori.h"
#include "toolkit/application.h"

void TFormLorimel::PopupCambiaColoriClick() {
    try {
        // Modal; a confirmed scheme repaints this window before it returns.
        TFormColori::Execute(this);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}
