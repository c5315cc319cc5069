#include "appearance/formnomecombinazione.h"

#include "appearance/colorscheme.h"
#include "support/errors.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/messages.h"
#include "toolkit/translation.h"

#include <QKeyEvent>
#include <QShowEvent>

namespace {

constexpr int DialogWidth = 260;
constexpr int DialogHeight = 104;

} // namespace

TFormNomeCombinazione::TFormNomeCombinazione(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormNomeCombinazione"));
    setCaption(QStringLiteral("Inserisci nome combinazione"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(DialogWidth, DialogHeight);

    LabelNomeCombinazione = Create<TLabel>(QStringLiteral("LabelNomeCombinazione"), this);
    LabelNomeCombinazione->setGeometry(12, 10, 236, 16);
    LabelNomeCombinazione->setCaption(QStringLiteral("Nome combinazione"));

    EditNomeCombinazione = Create<TEdit>(QStringLiteral("EditNomeCombinazione"), this);
    EditNomeCombinazione->setGeometry(12, 28, 236, 22);

    ButtonConferma = Create<TBitBtn>(QStringLiteral("ButtonConferma"), this);
    ButtonConferma->setGeometry(DialogWidth - 12 - 75 - 8 - 75, 66, 75, 25);
    ButtonConferma->setCaption(QStringLiteral("Conferma"));
    ButtonConferma->setAutoDefault(true);
    ButtonConferma->setDefault(true);

    ButtonAnnulla = Create<TBitBtn>(QStringLiteral("ButtonAnnulla"), this);
    ButtonAnnulla->setGeometry(DialogWidth - 12 - 75, 66, 75, 25);
    ButtonAnnulla->setCaption(QStringLiteral("Annulla"));
    ButtonAnnulla->setAutoDefault(true);

    connect(ButtonConferma, &QPushButton::clicked, this,
            &TFormNomeCombinazione::ButtonConfermaClick);
    connect(ButtonAnnulla, &QPushButton::clicked, this, &TFormNomeCombinazione::ButtonAnnullaClick);
    EditNomeCombinazione->setFocus();
}

TFormNomeCombinazione::~TFormNomeCombinazione() = default;

QString TFormNomeCombinazione::SchemeFileName(const QString& name) {
    // A "/" would lead out of the "Colors" folder (or into a folder that is
    // not there): a scheme name is one file name, nothing more.
    if (name.contains(QLatin1Char('/')))
        throw ELorimelError(Translate(QStringLiteral("MSG_NOMECOMBINAZIONE"),
                                      QStringLiteral("Il nome della combinazione non può "
                                                     "contenere il carattere \"/\".")));
    return ProgramSubfolder(QStringLiteral("Colors")) + name + QStringLiteral(".clr");
}

void TFormNomeCombinazione::ButtonConfermaClick() {
    try {
        WriteSchemeFile(SchemeFileName(EditNomeCombinazione->Text()), CurrentScheme(),
                        NamedSchemeWriteOrder, &ColorToRGB);
    } catch (const EWriteError& e) {
        // What the file system said (a name too long, a read-only folder)
        // is what tells the user how to go on.
        Dialogs().ShowException(
            e.cause().isEmpty() ? e.message() : e.message() + QStringLiteral(".\n") + e.cause());
        return;
    } catch (...) {
        TApplication::ShowCurrentException();
        return;
    }
    close();
}

void TFormNomeCombinazione::ButtonAnnullaClick() {
    close();
}

void TFormNomeCombinazione::showEvent(QShowEvent* e) {
    if (!e->spontaneous() && !CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
    TForm::showEvent(e);
}

void TFormNomeCombinazione::keyPressEvent(QKeyEvent* e) {
    if (!DialogKey(
            e, [this] { ButtonConfermaClick(); }, [this] { ButtonAnnullaClick(); }))
        TForm::keyPressEvent(e);
}
