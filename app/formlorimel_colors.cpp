// The colour editor, opened from the configuration menu.
#include "app/formlorimel.h"

void TFormLorimel::PopupCambiaColoriClick() {
    NotAvailableYet();
}
