/*
 * Builds the small fixed-size extension dialog: one panel filling the window holds a label, an
 * edit box and two buttons at fixed coordinates, with the window's placement bound to a
 * TFormPlacement and the colour scheme applied once at construction. Each show the program asks
 * for re-translates the texts when a language is in force and puts focus in the edit box. The
 * buttons and keyPressEvent both close the modal through BtnConfermaClick or BtnAnnullaClick.
 */
#include "options/formnomeestensione.h"

#include "appearance/colorscheme.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/formplacement.h"
#include "toolkit/translation.h"

#include <QFont>
#include <QKeyEvent>
#include <QShowEvent>

namespace {
constexpr int kWidth = 220;
constexpr int kHeight = 92;
} // namespace

TFormNomeEstensione::TFormNomeEstensione(QWidget* parent)
    : TModalForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormNomeEstensione"));
    setCaption(QStringLiteral("Estensione"));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(kWidth, kHeight);

    PannelloEstensione = Create<TFlatPanel>(QStringLiteral("PannelloEstensione"), this);
    PannelloEstensione->setGeometry(0, 0, kWidth, kHeight);
    QWidget* work = PannelloEstensione;
    LblEstensione = Create<TLabel>(QStringLiteral("LblEstensione"), work);
    LblEstensione->setCaption(QStringLiteral("Estensione"));
    LblEstensione->setGeometry(10, 10, 200, 14);
    EditEstensione = Create<TEdit>(QStringLiteral("EditEstensione"), work);
    EditEstensione->setGeometry(10, 26, 200, 21);
    EditEstensione->setHint(QStringLiteral("L'estensione senza il punto, per esempio mp3"));
    BtnAnnulla = Create<TFlatButton>(QStringLiteral("BtnAnnulla"), work);
    BtnAnnulla->setCaption(QStringLiteral("Annulla"));
    // Both buttons end on the edit's right edge: Conferma spans 135 to 210, which is kWidth minus
    // the 10-pixel margin the edit also keeps (10 + 200).
    BtnAnnulla->setGeometry(54, 58, 75, 24);
    BtnConferma = Create<TFlatButton>(QStringLiteral("BtnConferma"), work);
    BtnConferma->setCaption(QStringLiteral("Conferma"));
    BtnConferma->setGeometry(135, 58, 75, 24);
    // Tab goes from the edit to Conferma before Annulla, though Annulla sits to its left.
    setTabOrder(EditEstensione, BtnConferma);
    setTabOrder(BtnConferma, BtnAnnulla);

    FormPlacement = Create<TFormPlacement>(QStringLiteral("FormPlacement"), this);
    BindFormPlacement(FormPlacement, this);

    connect(BtnConferma, &QAbstractButton::clicked, this, &TFormNomeEstensione::BtnConfermaClick);
    connect(BtnAnnulla, &QAbstractButton::clicked, this, &TFormNomeEstensione::BtnAnnullaClick);
    ApplySchemeToForm(this, CurrentSchemePath());
}

TFormNomeEstensione::~TFormNomeEstensione() = default;

void TFormNomeEstensione::showEvent(QShowEvent* e) {
    // Spontaneous shows, such as a restore from the window system, keep the current texts and
    // focus; only shows the program makes re-translate and refocus.
    if (!e->spontaneous()) {
        if (!CurrentLanguage().isEmpty())
            TranslateForLanguage(this, CurrentLanguage());
        EditEstensione->setFocus();
    }
    TModalForm::showEvent(e);
}

void TFormNomeEstensione::keyPressEvent(QKeyEvent* e) {
    // A key DialogKey does not take goes on to the base class.
    if (!DialogKey(
            e, [this] { BtnConfermaClick(); }, [this] { BtnAnnullaClick(); }))
        TModalForm::keyPressEvent(e);
}
