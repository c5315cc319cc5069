// The options window, opened from the configuration menu.
#include "app/formlorimel.h"

void TFormLorimel::PopupOpzioniClick() {
    NotAvailableYet();
}
