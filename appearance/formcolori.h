#pragma once
// The colour-scheme editor, "Colori". It works straight on the scheme in
// force (CurrentScheme()): the user picks a stored scheme or the one in
// force, changes any role by its RGB numbers or the colour dialog while a
// miniature of the main window shows the result, draws a scheme at random,
// saves it under a name, and confirms it as the scheme in force, which
// repaints the main window.
//
//     TFormColori::Execute(mainWindow);   // modal; the editor frees itself
//
// Only the miniature is painted by the scheme: the editor's own controls
// carry Tags (or classes) that the painting rule leaves alone.
#include "appearance/schemegenerators.h"
#include "toolkit/component.h"

#include <QPointer>

class QMenu;
class TBitBtn;
class TComboBox;
class TEdit;
class TFlatButton;
class TFlatPanel;
class TLabel;
class TMenuItem;
class TPanel;
class TSpeedButton;

class TFormColori : public TForm {
    Q_OBJECT
public:
    // `mainWindow` is the window that a confirmed scheme repaints (may be
    // null). Construction runs FormCreate.
    explicit TFormColori(TForm* mainWindow, QWidget* parent = nullptr);
    ~TFormColori() override;

    // Creates the editor over the main window, shows it modally and returns
    // when it has been closed (and freed).
    static void Execute(TForm* mainWindow);

    // Where the random schemes draw their numbers from.
    void SetRandomSource(TSchemeRandomSource source) { m_random = std::move(source); }

    // Stores the colour at the role's index of the scheme in force and
    // repaints the part of the miniature that shows the role. Every change
    // of a role colour in the editor goes through here.
    void SetRoleColour(int role, TColor colour);

    // The role that ListaComponenti has selected (0 when none).
    int SelectedRole() const;

    // The editor's controls.
    TPanel* PnlCombinazione = nullptr;
    TComboBox* ListaCombinazioni = nullptr;
    TComboBox* ListaComponenti = nullptr;
    TLabel *LabelR = nullptr, *LabelG = nullptr, *LabelB = nullptr;
    TEdit *EditRed = nullptr, *EditGreen = nullptr, *EditBlue = nullptr;
    TSpeedButton* ButtonSceltaColore = nullptr;
    TSpeedButton* BtnAutoColor = nullptr;
    QMenu* MenuRandom = nullptr;
    TMenuItem* PopFullRandom = nullptr;
    TMenuItem* PopGuidedRandom = nullptr;
    TPanel* PnlPulsanti = nullptr;
    TBitBtn* ButtonConferma = nullptr;
    TBitBtn* ButtonAnnulla = nullptr;
    TBitBtn* ButtonSalva = nullptr;

    // The miniature of the main window.
    TPanel* PannelloAnteprima = nullptr;
    TPanel* Titlebar = nullptr;
    TFlatPanel* PannelloFlat = nullptr;
    TPanel* Pannello = nullptr;
    TFlatPanel* PannelloInfo = nullptr;
    TLabel *Tempo = nullptr, *SeparatoreTempo = nullptr, *Durata = nullptr;
    TLabel* LabelRiproduzione = nullptr;
    TPanel* PannelloScorrimento = nullptr;
    TFlatPanel* PosizioneFinto = nullptr;
    TPanel* ThumbFinto = nullptr;
    TPanel* PannelloPulsanti = nullptr;
    TFlatButton *ButtonPlay = nullptr, *ButtonPrev = nullptr, *ButtonNext = nullptr,
                *ButtonPause = nullptr, *ButtonStop = nullptr, *ButtonSplash = nullptr;

    // Event handlers.
    void FormCreate();
    void ListaCombinazioniChange();
    void ListaComponentiChange();
    void EditRedChange();
    void ButtonSceltaColoreClick();
    void BtnAutoColorClick();
    // After a menu item of MenuRandom has toggled: the items are radio
    // items of one group, so a checked item unchecks the other one; an item
    // unchecked leaves neither checked (the fully random scheme).
    void PopRandomClick(TMenuItem* item);
    void ButtonConfermaClick();
    void ButtonAnnullaClick();
    void ButtonSalvaClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPreview();
    void BuildControls();
    void SelectRoleFromPreview(int role);

    QPointer<TForm> m_mainWindow;
    TSchemeRandomSource m_random = DefaultSchemeRandomSource();
};
