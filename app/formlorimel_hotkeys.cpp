// The main window's global hotkeys: the "HotKeys" table and its dispatch.
#include "app/formlorimel.h"
#include "platform/hotkeys.h"

void TFormLorimel::ClearHotKeys() {
    HotKeyList.clear();
}

void TFormLorimel::RegisterHotKeys() {
    ClearHotKeys();
}
