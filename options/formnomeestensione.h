#pragma once
// The small dialog that asks for one file extension to associate: an edit
// box with "Conferma" and "Annulla". Enter confirms and Esc cancels.
//
//     TFormNomeEstensione dialog(this);
//     if (dialog.ShowModal() == mrOk)
//         ... dialog.EditEstensione->Text() ...
#include "toolkit/modalform.h"

class TEdit;
class TFlatButton;
class TFlatPanel;
class TFormPlacement;
class TLabel;

class TFormNomeEstensione : public TModalForm {
    Q_OBJECT
public:
    explicit TFormNomeEstensione(QWidget* parent = nullptr);
    ~TFormNomeEstensione() override;

    void BtnConfermaClick() { CloseModal(mrOk); }
    void BtnAnnullaClick() { CloseModal(mrCancel); }

    TFlatPanel* PannelloEstensione = nullptr;
    TLabel* LblEstensione = nullptr;
    TEdit* EditEstensione = nullptr;
    TFlatButton *BtnConferma = nullptr, *BtnAnnulla = nullptr;
    TFormPlacement* FormPlacement = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
