/*
 * Builds the fixed-size about dialog and fills its scrolling credits panel. Its two link labels
 * open through the desktop's URL handlers. Execute creates a self-deleting box and runs a local
 * event loop until the box's destroyed signal ends it, so the call blocks until the box is closed
 * and freed. Each show the program asks for translates the form, refills the panel from
 * CreditLines and centres the window on its screen. Showing and hiding switch the panel's activity
 * on and off.
 */
#include "app/aboutbox.h"

#include "app/trayquarters.h"
#include "support/contesto.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

namespace {

// The window's fixed size in pixels; the OK button is centred from BoxWidth, (320 - 75) / 2 = 122.
constexpr int BoxWidth = 320;
constexpr int BoxHeight = 336;
constexpr int PictureSize = 64;

// Styles a label as a link with blue text, underline and a pointing-hand cursor; the click itself
// comes from the label's clicked signal, connected in the constructor.
void MakeLink(TLabel* label) {
    label->setFontColor(RGBColor(0, 0, 0xC0));
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace

TFormAboutBox::TFormAboutBox(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormAboutBox"));
    setCaption(QStringLiteral("Autore"));
    // close() then frees the box, and Execute relies on the resulting destroyed signal to leave
    // its loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(BoxWidth, BoxHeight);

    Immagine = new QLabel(this);
    Immagine->setObjectName(QStringLiteral("Immagine"));
    Immagine->setGeometry(16, 16, PictureSize, PictureSize);
    Immagine->setPixmap(ProgramPicture(PictureSize));

    Crediti = Create<TSecretPanel>(QStringLiteral("Crediti"), this);
    Crediti->setGeometry(96, 16, 208, 150);
    Crediti->setVertical(true);
    Crediti->setColor(clWindow);
    Crediti->setFontColor(clWindowText);

    LabelSegnalazioni = Create<TLabel>(QStringLiteral("LabelSegnalazioni"), this);
    LabelSegnalazioni->setGeometry(16, 180, 288, 16);
    LabelSegnalazioni->setCaption(QStringLiteral("Per eventuali segnalazioni scrivere a:"));

    LabelEmail = Create<TLabel>(QStringLiteral("LabelEmail"), this);
    LabelEmail->setGeometry(16, 198, 288, 16);
    LabelEmail->setCaption(QString::fromLatin1(AboutMailAddress));
    MakeLink(LabelEmail);

    LabelDonazioni = Create<TLabel>(QStringLiteral("LabelDonazioni"), this);
    LabelDonazioni->setGeometry(16, 224, 288, 32);
    LabelDonazioni->setWordWrap(true);
    LabelDonazioni->setCaption(QStringLiteral(
        "Lorimel è gratuito: se ti è utile, puoi sostenerlo con una donazione dal sito:"));

    LabelSitoWeb = Create<TLabel>(QStringLiteral("LabelSitoWeb"), this);
    LabelSitoWeb->setGeometry(16, 258, 288, 16);
    LabelSitoWeb->setCaption(QString::fromLatin1(AboutWebPage));
    MakeLink(LabelSitoWeb);

    ButtonOK = Create<TBitBtn>(QStringLiteral("ButtonOK"), this);
    ButtonOK->setGeometry((BoxWidth - 75) / 2, 296, 75, 25);
    ButtonOK->setCaption(QStringLiteral("OK"));
    ButtonOK->setDefault(true);

    connect(LabelEmail, &TLabel::clicked, this, &TFormAboutBox::LabelEmailClick);
    connect(LabelSitoWeb, &TLabel::clicked, this, &TFormAboutBox::LabelSitoWebClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormAboutBox::ButtonOKClick);
}

TFormAboutBox::~TFormAboutBox() = default;

void TFormAboutBox::Execute(QWidget* parent) {
    // QPointer becomes null once the box is destroyed. If showing already closed and freed it, the
    // check below skips the loop, which would otherwise wait for a destroyed signal that has
    // already fired.
    QPointer<TFormAboutBox> box = new TFormAboutBox(parent);
    box->setWindowModality(Qt::ApplicationModal);
    // The loop keeps events flowing while Execute blocks; application modality keeps the other
    // windows from taking input meanwhile.
    QEventLoop loop;
    connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    if (box)
        loop.exec(QEventLoop::DialogExec);
}

// Each text is looked up by key at call time, with its built-in wording as fallback, so the list
// follows the language in force; empty strings become blank spacer lines in the panel.
QStringList TFormAboutBox::CreditLines() {
    const QString mail = QString::fromLatin1(AboutMailAddress);
    auto text = [](const char* key, const char* builtIn) {
        return Translate(QLatin1String(key), QString::fromUtf8(builtIn));
    };
    return {
        QStringLiteral("Lorimel Audio Player"),
        text("LBL_VERSIONE", "Versione") + QLatin1Char(' ') +
            QString::fromLatin1(Contesto::Lorimel::AppVersion),
        QString(),
        text("LBL_CREDITI_AUTORE", "Autore: il gruppo di Lorimel"),
        QStringLiteral("E-mail: ") + mail,
        QString(),
        text("LBL_CREDITI_LETTORE", "Lettore multimediale"),
        text("LBL_CREDITI_FUNZIONI", "con playlist, registratore"),
        text("LBL_CREDITI_CD", "e acquisizione di CD."),
        QString(),
        text("LBL_CREDITI_GRAZIE", "Grazie a chi lo usa"),
        text("LBL_CREDITI_MIGLIORA", "e a chi lo migliora!"),
    };
}

void TFormAboutBox::showEvent(QShowEvent* e) {
    // Only a show the program requests translates, refills and recentres; a show reported by the
    // window system skips this work.
    if (!e->spontaneous()) {
        if (!CurrentLanguage().isEmpty())
            TranslateForLanguage(this, CurrentLanguage());
        // Cleared first so that a repeated show does not append the credits a second time.
        Crediti->ClearLines();
        for (const QString& line : CreditLines())
            Crediti->AddLine(line);
        if (QScreen* s = screen()) {
            // frameGeometry includes the window frame, so the whole window is centred in the
            // screen's available area.
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // Runs on every show, spontaneous or not, so scrolling resumes after the hide that stopped it.
    Crediti->setActive(true);
    TForm::showEvent(e);
}

void TFormAboutBox::hideEvent(QHideEvent* e) {
    Crediti->setActive(false);
    TForm::hideEvent(e);
}

void TFormAboutBox::LabelEmailClick() {
    // A mailto: URL, so the desktop's mail handler receives the address.
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("mailto:") + QString::fromLatin1(AboutMailAddress)));
}

void TFormAboutBox::LabelSitoWebClick() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(AboutWebPage)));
}

void TFormAboutBox::ButtonOKClick() {
    close();
}
