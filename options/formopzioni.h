#pragma once
// The options window: a borderless modal window with its own title bar that
// edits the associated file extensions, the global shortcuts, the language,
// the player, the tool tips and whether the main window steps aside while a
// video plays. "Conferma" applies and stores everything; "Annulla", the
// title bar's close button and Esc apply nothing (shortcuts set here are
// already in the main window's list, but stored and registered only at the
// next confirmation). Enter confirms unless a list has the focus.
//
//     TFormOpzioni options(host, this);
//     if (options.ShowModal() == mrOk)
//         ... re-read the settings ...
#include "options/optionshost.h"
#include "support/replaygain.h"
#include "toolkit/modalform.h"

#include <QHash>
#include <QStringList>

class TFlatButton;
class TFlatCheckBox;
class TFlatComboBox;
class TFlatListBox;
class TFlatPanel;
class TFlatTitlebar;
class TFormPlacement;
class TLabel;

// The base names of the folder's entries whose names end with the
// extension (given with its dot, e.g. ".so"), in name order. Folders that
// match are listed too; an unreadable folder lists nothing.
QStringList EntryBaseNames(const QString& folder, const QString& extension);

// The text a released key gives as a shortcut ("P", "Shift+P",
// "Ctrl+Alt+P", "Meta+F5", "Media Play"), from the key and the Shift, Ctrl,
// Alt and logo (Meta) states; empty for keys that make no shortcut. Whether
// the shortcut may be used is IsAllowedGlobalHotKey's matter.
QString ShortcutTextOf(int key, Qt::KeyboardModifiers modifiers);

// The explanation shown when a key without Ctrl, Alt or the logo key is
// pressed for a shortcut (translated).
QString RefusedShortcutText();

// Sets the shortcut of the action in the hotkey lines: the line whose name
// (the text before its first "=") equals the action's, without regard to
// case, gets the shortcut after its "="; a missing action is appended as
// name "=" shortcut.
void SetShortcutLine(QStringList& lines, const QString& action, const QString& shortcut);

class TFormOpzioni : public TModalForm {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 330;
    static constexpr int DesignHeight = 405;

    explicit TFormOpzioni(IOptionsHost& host, QWidget* parent = nullptr);
    ~TFormOpzioni() override;

    // Event handlers (the controls call them; tests may too).
    void FormCreate();
    void FormShow();
    void FillShortcuts();
    void ListBoxScorciatoieKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void ListBoxAssociazioniKeyUp(int key);
    void BtnAggiungiAssociazioneClick();
    void BtnTogliAssociazioneClick();
    // A click on a check box's label turns that check box over.
    void LblSuggerimentiClick(TLabel* label);
    void BtnConfermaClick();
    void BtnAnnullaClick() { CloseModal(mrCancel); }
    void ButtonCloseClick() { CloseModal(mrCancel); }

    // The five steps of a confirmation, in the order it runs them.
    void ApplyAssociations();
    void SaveShortcuts();
    void ApplyLanguageChoice();
    void ApplyPlayerChoice();
    void SaveGeneralOptions();
    // Applies the ReplayGain choice to the engine and stores it.
    void SaveReplayGain();
    // The ReplayGain setting the controls show, and showing one.
    TReplayGain ReplayGainChoice() const;
    void ShowReplayGain(const TReplayGain& gain);

    TFlatTitlebar* BarraTitolo = nullptr;
    TFlatButton* ButtonClose = nullptr;
    TFlatPanel* PannelloOpzioni = nullptr;
    TLabel* LabelAssociazioni = nullptr;
    TFlatListBox* ListBoxAssociazioni = nullptr;
    TFlatButton *BtnAggiungiAssociazione = nullptr, *BtnTogliAssociazione = nullptr;
    TLabel* LblScorciatoie = nullptr;
    TFlatListBox* ListBoxScorciatoie = nullptr;
    TLabel* LblLingua = nullptr;
    TFlatComboBox* ComboLingue = nullptr;
    // The language the window opened with; a first start's language, taken
    // from the session's locale, is stored only when the user picks another.
    int m_shownLanguage = -1;
    TLabel* LblPlayer = nullptr;
    TFlatComboBox* ComboPlayers = nullptr;
    TFlatCheckBox* CheckAiuti = nullptr;
    TLabel* LblSuggerimenti = nullptr;
    TFlatCheckBox* CheckHideOnVideo = nullptr;
    TLabel* LblHideOnVideo = nullptr;
    // ReplayGain: off, track or album; the pre-amplification in whole dB;
    // clipping prevention.
    TLabel* LblReplayGain = nullptr;
    TFlatComboBox* ComboReplayGain = nullptr;
    TFlatComboBox* ComboPreamp = nullptr;
    TFlatCheckBox* CheckClip = nullptr;
    TLabel* LblClip = nullptr;
    // Says why a shortcut was refused; empty while there is nothing to say.
    TLabel* LblAvvisoScorciatoie = nullptr;
    TFlatButton *BtnAnnulla = nullptr, *BtnConferma = nullptr;
    TFormPlacement* FormPlacement = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildReplayGainControls(QWidget* work);
    // Shows the refusal text when a line of the list holds a shortcut that
    // cannot be used for the whole desktop, and clears it otherwise.
    void ShowShortcutWarning(bool refused);
    bool ListHoldsRefusedShortcut() const;

    IOptionsHost& m_host;
    // The modifiers held when each key now down was pressed: a quick chord
    // lets Ctrl and Alt go before the key, and its release alone would
    // lose them.
    QHash<int, Qt::KeyboardModifiers> m_pressedModifiers;
};
