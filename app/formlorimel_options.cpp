// The options window, opened from the configuration menu, and what it
// changes in the main window.
#include "app/formcommandpanel.h"
#include "app/formequalizer.h"
#include "app/formlorimel.h"
#include "options/formopzioni.h"
#include "platform/shellcommand.h"
#include "playback/mmcplayer.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/translation.h"

#include <QFileInfo>

void TFormLorimel::PopupOpzioniClick() {
    int result = mrCancel;
    {
        TFormOpzioni options(*this, this);
        result = options.ShowModal();
    }
    if (result != mrOk)
        return;
    // Repeat and shuffle are otherwise stored only when the program ends;
    // re-reading the settings must not take back what the user switched
    // since the start.
    const bool repeat = Controller.RepeatMode;
    const bool shuffle = Controller.ShuffleMode;
    bool stored = true;
    try {
        ConfigWriteBool(QLatin1String(Settings::General), QLatin1String(Settings::Repeat), repeat);
        ConfigWriteBool(QLatin1String(Settings::General), QLatin1String(Settings::Shuffle),
                        shuffle);
    } catch (...) {
        stored = false;
    }
    ReadGeneralSettings();
    if (!stored) {
        Controller.RepeatMode = repeat;
        Controller.ShuffleMode = shuffle;
    }
}

QString TFormLorimel::UnregisterAssociations() {
    return ShellCmd ? ShellCmd->UnregisterAll() : QString();
}

void TFormLorimel::SetAssociationRecords(const QStringList& records) {
    if (ShellCmd)
        ShellCmd->SetRecords(records);
}

void TFormLorimel::RegisterAssociations() {
    if (ShellCmd)
        ShellCmd->RegisterAll();
}

void TFormLorimel::TranslateMainWindows(const QString& language) {
    ApplyQtTranslations(language);
    // The windows that outlive the options window take the language at
    // once; an empty name brings their built-in texts back, which they
    // would not do by themselves when next shown.
    ApplyLanguage(this, language);
    // A missing language file has been reported for the main window once.
    if (!language.isEmpty() && !QFileInfo(LanguageFileName(language)).isFile())
        return;
    for (TForm* window :
         {static_cast<TForm*>(FormVideo.get()), static_cast<TForm*>(FormPlaylist.data()),
          static_cast<TForm*>(FormCommandPanel.get()), static_cast<TForm*>(FormRecording.data()),
          static_cast<TForm*>(FormEqualizer.data())})
        if (window)
            ApplyLanguage(window, language);
    // Texts the windows set themselves (the playlist's column titles, the
    // equalizer's presets) come from the message table, not the file.
    if (FormPlaylist)
        FormPlaylist->ShowTranslatedTexts();
    if (FormEqualizer)
        FormEqualizer->ShowTranslatedTexts();
    // The language file may carry the playlist counter's design-time
    // caption; the count itself must stay.
    RefreshPlaylistWindow();
}

void TFormLorimel::ApplyPlayer(const QString& playerName) {
    // The same player keeps its engine, and what it plays goes on.
    if (EngineCreated && Controller.Engine() && playerName == m_enginePlayer)
        return;
    if (Controller.EngineActive())
        Controller.StopPlayback();
    Controller.Paused = false;
    ShowPaused(false);
    // The video window goes with the engine that drew into it; a main
    // window that stepped aside for the video comes back.
    LeaveFullScreen();
    if (VideoHooks.Visible && VideoHooks.Visible())
        CloseVideoWindow(true);
    CreateEngine(playerName);
    EngineCreated = true;
    AnnounceState();
}

void TFormLorimel::ApplyReplayGain(const TReplayGain& gain) {
    // The plug-in engine has no such setting: it plays at the files' level.
    if (auto* engine = dynamic_cast<TMMCPlayer*>(Controller.Engine()))
        engine->SetReplayGain(gain);
}
