// The colour editor, opened from the configuration menu.
#include "app/formlorimel.h"

#include "appearance/colorscheme.h"
#include "appearance/formcolori.h"
#include "toolkit/application.h"

void TFormLorimel::PopupCambiaColoriClick() {
    try {
        // Modal; a confirmed scheme repaints this window before it returns.
        TFormColori::Execute(this);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    // An open playlist window takes the scheme in force as well; after a
    // cancel that is the scheme it already shows.
    if (FormPlaylist) {
        try {
            ApplyColorScheme(FormPlaylist, CurrentSchemePath());
        } catch (...) {
            // A scheme file that cannot be read was reported when it was
            // applied to this window; the playlist window keeps its colours.
        }
    }
}
