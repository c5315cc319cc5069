#pragma once
// "Inserisci nome combinazione": asks for a name and saves the scheme in
// force under it as "<name>.clr" in the "Colors" folder of the program
// folder, replacing a scheme of that name. The scheme editor shows it
// without waiting for it; it frees itself when closed.
#include "toolkit/component.h"

class TBitBtn;
class TEdit;
class TLabel;

class TFormNomeCombinazione : public TForm {
    Q_OBJECT
public:
    explicit TFormNomeCombinazione(QWidget* parent = nullptr);
    ~TFormNomeCombinazione() override;

    // The file a scheme of this name is saved to. The name is taken as
    // typed (an empty one gives ".clr"), but it must stay a plain name inside
    // the "Colors" folder: one holding "/" raises ELorimelError.
    static QString SchemeFileName(const QString& name);

    TLabel* LabelNomeCombinazione = nullptr;
    TEdit* EditNomeCombinazione = nullptr;
    TBitBtn* ButtonConferma = nullptr;
    TBitBtn* ButtonAnnulla = nullptr;

public slots:
    // Writes the scheme in force under the typed name and closes; when the
    // name is refused or the file cannot be written the error is shown and
    // the dialog stays open for another name.
    void ButtonConfermaClick();
    void ButtonAnnullaClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
