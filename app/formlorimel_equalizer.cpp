// The main window's equalizer: the menu item and key that open its window,
// and the stored equalizer given to each engine as it is made.
#include "app/formequalizer.h"
#include "app/formlorimel.h"
#include "app/menustyle.h"
#include "playback/mmcplayer.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"

#include <QShortcut>

void TFormLorimel::BuildEqualizerCommands() {
    PopupEqualizzatore = Create<TMenuItem>(QStringLiteral("PopupEqualizzatore"), this);
    PopupEqualizzatore->setCaption(QStringLiteral("Equalizzatore"));
    PopupEqualizzatore->setTag(MenuImageVolume);
    connect(PopupEqualizzatore, &QAction::triggered, this, &TFormLorimel::PopupEqualizzatoreClick);
    auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &TFormLorimel::PopupEqualizzatoreClick);
}

void TFormLorimel::PopupEqualizzatoreClick() {
    if (!FormEqualizer)
        FormEqualizer = new TFormEqualizer([this] { return Controller.Engine(); }, this);
    FormEqualizer->show();
    FormEqualizer->raise();
    FormEqualizer->activateWindow();
}

void TFormLorimel::ApplyEqualizerToEngine() {
    if (auto* engine = dynamic_cast<TMMCPlayer*>(Controller.Engine())) {
        // Kept by the engine until libmpv starts with the first file: reading
        // the settings is all it costs now. An open window's equalizer may
        // not be saved yet.
        const TFormEqualizer* window = FormEqualizer.data();
        try {
            engine->SetEqualizer(window ? window->Equalizer() : ReadEqualizerSettings());
        } catch (...) {
            TApplication::ShowCurrentException();
        }
    }
    if (FormEqualizer)
        FormEqualizer->ShowEngineSupport();
}
