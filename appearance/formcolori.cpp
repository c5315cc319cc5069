/*
 * A dialog for editing colour schemes. On the left is a miniature of the main window built from
 * panels, labels and buttons; on the right are a scheme list, a role list, three R/G/B fields and
 * the action buttons. Choosing a scheme loads it through ApplySchemeToForm, which paints the
 * miniature and replaces CurrentScheme, and choosing a role fills the fields from CurrentScheme.
 * Typing in a field, the colour dialog and the random generators all end in SetRoleColour, which
 * writes CurrentScheme and recolours only the miniature parts showing that role. Conferma writes
 * CurrentScheme to CurrentColor.clr and repaints the main window from it.
 */
#include "appearance/formcolori.h"

#include "appearance/colorscheme.h"
#include "appearance/formnomecombinazione.h"
#include "support/errors.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace {

// The size is fixed in the constructor and all geometry below is absolute inside it: the button
// row ends at 212 + 34 = 246 of 252, and the right panel at 228 + 194 = 422 of 430.
constexpr int EditorWidth = 430;
constexpr int EditorHeight = 252;

// "CurrentColor.clr" holds the roles in index order.
constexpr std::array<TSchemeRole, SchemeRoleCount> SchemeIndexOrder = {
    srFace,  srBorder, srButtonFace, srButtonFocus, srButtonBorder, srScroll,
    srThumb, srTitle,  srTextFont,   srTitleFont,   srTextBox};

// Tags that keep the painting rule off the editor's own controls and give
// the miniature's title bar and position bar their roles.
constexpr int TagTextBox = 1;
// Every painter that matches these controls' classes either excludes tag 2 or has no case for it,
// so scheme loading leaves them as they are.
constexpr int TagNotPainted = 2;
// A TPanel with tag 3 takes the title background and title font.
constexpr int TagTitle = 3;
// One tag serves both parts of the position bar: the painting table gives a TFlatPanel with tag 4
// the scroll role and a TPanel with tag 4 the thumb role.
constexpr int TagScroll = 4;

// The first entry of the scheme list, the scheme in force; it is known by
// its place, so its text may be translated.
QString CurrentEntry() {
    // A translated key with an Italian fallback. ListaCombinazioniChange recognises this entry by
    // its index 0, never by its text.
    return Translate(QStringLiteral("LBL_SCHEMA_ATTUALE"), QStringLiteral("<<Attuale>>"));
}

// The field's text as a whole number, or the conversion error.
qint64 FieldValue(const TEdit* edit) {
    // toInt in base 10 fails on empty text, non-digits and values outside int. The trimmed
    // comparison also rejects leading or trailing whitespace. Negative numbers pass. The result is
    // widened to qint64 so that multiplying a blue by 65536 cannot overflow int.
    bool ok = false;
    const QString text = edit->Text();
    const int value = text.toInt(&ok, 10);
    if (!ok || text.trimmed() != text)
        throw ELorimelError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// A 16×16 transparent pixmap with four 7×7 squares, one per quadrant, and a one-pixel frame drawn
// last.
QPixmap PaletteIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 7, 7, QColor(0xE0, 0x30, 0x30));
    p.fillRect(8, 1, 7, 7, QColor(0x30, 0xB0, 0x30));
    p.fillRect(1, 8, 7, 7, QColor(0x30, 0x50, 0xE0));
    p.fillRect(8, 8, 7, 7, QColor(0xF0, 0xD0, 0x30));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawRect(0, 0, 15, 15);
    return pixmap;
}

// Four vertical stripes, each 4 pixels wide, starting at x = 1, 5, 9 and 13. The frame drawn
// afterwards sits on top of the last stripe's right edge.
QPixmap RandomIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    constexpr std::array<QRgb, 4> stripes = {0xE03030, 0xF0D030, 0x30B030, 0x3050E0};
    for (int i = 0; i < 4; ++i)
        p.fillRect(1 + i * 4, 1, 4, 14, QColor::fromRgb(stripes[size_t(i)]));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawRect(0, 0, 15, 15);
    return pixmap;
}

} // namespace

// Both builders must run before FormCreate, which loads a scheme into the widgets they create.
// WA_DeleteOnClose makes every close() destroy the dialog, and Execute waits for that destruction.
TFormColori::TFormColori(TForm* mainWindow, QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("FormColori"));
    setCaption(QStringLiteral("Colori"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(EditorWidth, EditorHeight);
    BuildPreview();
    BuildControls();
    FormCreate();
}

TFormColori::~TFormColori() = default;

// Runs the dialog modally on its own event loop, which quits when the dialog is destroyed. The
// QPointer check skips exec() if the dialog was already destroyed during show(), because a quit
// sent before exec() would be lost and the loop would never return. mainWindow is both the Qt
// parent and the window repainted on confirmation.
void TFormColori::Execute(TForm* mainWindow) {
    QPointer<TFormColori> editor = new TFormColori(mainWindow, mainWindow);
    editor->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(editor, &QObject::destroyed, &loop, &QEventLoop::quit);
    editor->show();
    if (editor)
        loop.exec(QEventLoop::DialogExec);
}

// The outer frame is tagged not painted; the untagged inner panels, labels and sample buttons keep
// tag 0, so scheme loading gives them face, border, text font and undarkened button colours.
void TFormColori::BuildPreview() {
    PannelloAnteprima = Create<TPanel>(QStringLiteral("PannelloAnteprima"), this);
    PannelloAnteprima->setTag(TagNotPainted);
    PannelloAnteprima->setGeometry(8, 8, 212, 196);
    PannelloAnteprima->setBevel(false);

    Titlebar = Create<TPanel>(QStringLiteral("Titlebar"), PannelloAnteprima);
    Titlebar->setTag(TagTitle);
    Titlebar->setGeometry(4, 4, 204, 16);
    Titlebar->setBevel(false);
    Titlebar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Titlebar->setCaption(QStringLiteral("Lorimel"));

    PannelloFlat = Create<TFlatPanel>(QStringLiteral("PannelloFlat"), PannelloAnteprima);
    PannelloFlat->setGeometry(4, 20, 204, 172);

    Pannello = Create<TPanel>(QStringLiteral("Pannello"), PannelloFlat);
    Pannello->setGeometry(2, 2, 200, 84);
    Pannello->setBevel(false);

    PannelloInfo = Create<TFlatPanel>(QStringLiteral("PannelloInfo"), Pannello);
    PannelloInfo->setTag(TagTextBox);
    PannelloInfo->setGeometry(6, 6, 188, 72);

    Tempo = Create<TLabel>(QStringLiteral("Tempo"), PannelloInfo);
    Tempo->setGeometry(8, 8, 56, 16);
    Tempo->setCaption(QStringLiteral("--.--.--"));
    SeparatoreTempo = Create<TLabel>(QStringLiteral("SeparatoreTempo"), PannelloInfo);
    SeparatoreTempo->setGeometry(66, 8, 10, 16);
    SeparatoreTempo->setCaption(QStringLiteral("/"));
    Durata = Create<TLabel>(QStringLiteral("Durata"), PannelloInfo);
    Durata->setGeometry(78, 8, 56, 16);
    Durata->setCaption(QStringLiteral("--.--.--"));
    LabelRiproduzione = Create<TLabel>(QStringLiteral("LabelRiproduzione"), PannelloInfo);
    LabelRiproduzione->setGeometry(8, 44, 172, 16);
    LabelRiproduzione->setCaption(QStringLiteral("Riproduzione"));

    PannelloScorrimento = Create<TPanel>(QStringLiteral("PannelloScorrimento"), PannelloFlat);
    PannelloScorrimento->setGeometry(2, 86, 200, 26);
    PannelloScorrimento->setBevel(false);

    PosizioneFinto = Create<TFlatPanel>(QStringLiteral("PosizioneFinto"), PannelloScorrimento);
    PosizioneFinto->setTag(TagScroll);
    PosizioneFinto->setGeometry(6, 7, 188, 12);

    ThumbFinto = Create<TPanel>(QStringLiteral("ThumbFinto"), PosizioneFinto);
    ThumbFinto->setTag(TagScroll);
    ThumbFinto->setGeometry(60, 1, 16, 10);

    PannelloPulsanti = Create<TPanel>(QStringLiteral("PannelloPulsanti"), PannelloFlat);
    PannelloPulsanti->setGeometry(2, 112, 200, 58);
    PannelloPulsanti->setBevel(false);

    struct Sample {
        TFlatButton** button;
        const char* name;
        const char* caption;
    };
    const std::array<Sample, 6> samples = {{
        {&ButtonPlay, "ButtonPlay", ">"},
        {&ButtonPrev, "ButtonPrev", "|<"},
        {&ButtonNext, "ButtonNext", ">|"},
        {&ButtonPause, "ButtonPause", "||"},
        {&ButtonStop, "ButtonStop", "[]"},
        {&ButtonSplash, "ButtonSplash", "H"},
    }};
    // Buttons land at x = 6, 38, …, 166; the last ends at 194 inside the 200-wide row.
    int x = 6;
    for (const Sample& s : samples) {
        TFlatButton* b = Create<TFlatButton>(QLatin1String(s.name), PannelloPulsanti);
        b->setGeometry(x, 17, 28, 24);
        b->setCaption(QLatin1String(s.caption));
        // Without focus the samples never show the focused colour, and they cannot take keyboard
        // input meant for the dialog.
        b->setFocusPolicy(Qt::NoFocus);
        *s.button = b;
        x += 32;
    }

    // Clicks on the miniature pick the role that the clicked part shows. A
    // click that a part inside another has taken must not go on to pick the
    // outer part's role as well.
    for (QWidget* outer :
         std::initializer_list<QWidget*>{PannelloFlat, Pannello, PannelloInfo, PannelloScorrimento,
                                         PosizioneFinto, PannelloPulsanti})
        outer->installEventFilter(this);
    // These three panels are exactly the ones SetRoleColour recolours for the face role. No
    // clickable part picks the border, button focus, button border, text font or title font roles;
    // those come only from the role list.
    for (TPanel* p : {Pannello, PannelloScorrimento, PannelloPulsanti})
        connect(p, &TPanel::clicked, this, [this] { SelectRoleFromPreview(srFace); });
    // Each sample button reports its own click, and the event filter keeps the same release from
    // also reaching PannelloPulsanti.
    for (const Sample& s : samples)
        connect(*s.button, &QAbstractButton::clicked, this,
                [this] { SelectRoleFromPreview(srButtonFace); });
    connect(PosizioneFinto, &TFlatPanel::clicked, this,
            [this] { SelectRoleFromPreview(srScroll); });
    // The thumb lies inside PosizioneFinto, whose filter stops a click on the thumb from also
    // picking the scroll role.
    connect(ThumbFinto, &TPanel::clicked, this, [this] { SelectRoleFromPreview(srThumb); });
    connect(Titlebar, &TPanel::clicked, this, [this] { SelectRoleFromPreview(srTitle); });
    connect(PannelloInfo, &TFlatPanel::clicked, this, [this] { SelectRoleFromPreview(srTextBox); });
}

// Every control here is either tagged not painted or of a class absent from the painting table
// (TComboBox, TSpeedButton, TBitBtn), so loading a scheme recolours only the miniature.
void TFormColori::BuildControls() {
    PnlCombinazione = Create<TPanel>(QStringLiteral("PnlCombinazione"), this);
    PnlCombinazione->setTag(TagNotPainted);
    PnlCombinazione->setGeometry(228, 8, 194, 196);

    ListaCombinazioni = Create<TComboBox>(QStringLiteral("ListaCombinazioni"), PnlCombinazione);
    ListaCombinazioni->setGeometry(8, 8, 178, 24);
    ListaCombinazioni->setMaxVisibleItems(16);

    ListaComponenti = Create<TComboBox>(QStringLiteral("ListaComponenti"), PnlCombinazione);
    ListaComponenti->setGeometry(8, 40, 178, 24);
    QStringList labels;
    // The role list follows SchemeLabels in order, so an item's index is its role number;
    // SelectedRole, SetRoleColour and SelectRoleFromPreview all rely on that.
    for (const char* label : SchemeLabels)
        labels << QString::fromUtf8(label);
    ListaComponenti->setItems(labels);
    ListaComponenti->setMaxVisibleItems(SchemeRoleCount);

    struct Field {
        TLabel** label;
        TEdit** edit;
        const char* labelName;
        const char* caption;
        const char* editName;
    };
    const std::array<Field, 3> fields = {{
        {&LabelR, &EditRed, "LabelR", "R", "EditRed"},
        {&LabelG, &EditGreen, "LabelG", "G", "EditGreen"},
        {&LabelB, &EditBlue, "LabelB", "B", "EditBlue"},
    }};
    // The label-and-field pairs start at x = 8, 68 and 128; each field sits 14 pixels right of its
    // label and is 44 wide.
    int x = 8;
    for (const Field& f : fields) {
        TLabel* label = Create<TLabel>(QLatin1String(f.labelName), PnlCombinazione);
        label->setTag(TagNotPainted);
        label->setGeometry(x, 76, 14, 16);
        label->setCaption(QLatin1String(f.caption));
        TEdit* edit = Create<TEdit>(QLatin1String(f.editName), PnlCombinazione);
        edit->setTag(TagNotPainted);
        edit->setGeometry(x + 14, 72, 44, 24);
        // A placeholder; FormCreate replaces it with the first role's colour.
        edit->setText(QStringLiteral("0"));
        // Typing in any of the three fields recolours the role at once.
        connect(edit, &QLineEdit::textEdited, this, [this] { EditRedChange(); });
        *f.label = label;
        *f.edit = edit;
        x += 60;
    }

    ButtonSceltaColore =
        Create<TSpeedButton>(QStringLiteral("ButtonSceltaColore"), PnlCombinazione);
    ButtonSceltaColore->setGeometry(8, 108, 40, 28);
    ButtonSceltaColore->setIcon(QIcon(PaletteIcon()));
    ButtonSceltaColore->setHint(QStringLiteral("Mostra la palette dei colori"));

    // Two checkable items that PopRandomClick keeps mutually exclusive, with full random checked
    // at start.
    MenuRandom = new QMenu(this);
    MenuRandom->setObjectName(QStringLiteral("MenuRandom"));
    PopFullRandom = Create<TMenuItem>(QStringLiteral("PopFullRandom"), MenuRandom);
    PopFullRandom->setCaption(QStringLiteral("Schema completamente casuale"));
    PopFullRandom->setCheckable(true);
    PopFullRandom->setChecked(true);
    PopGuidedRandom = Create<TMenuItem>(QStringLiteral("PopGuidedRandom"), MenuRandom);
    PopGuidedRandom->setCaption(QStringLiteral("Schema colori guidato"));
    PopGuidedRandom->setCheckable(true);
    MenuRandom->addAction(PopFullRandom);
    MenuRandom->addAction(PopGuidedRandom);
    for (TMenuItem* item : {PopFullRandom, PopGuidedRandom})
        connect(item, &QAction::triggered, this, [this, item] { PopRandomClick(item); });

    BtnAutoColor = Create<TSpeedButton>(QStringLiteral("BtnAutoColor"), PnlCombinazione);
    BtnAutoColor->setGeometry(56, 108, 52, 28);
    BtnAutoColor->setIcon(QIcon(RandomIcon()));
    BtnAutoColor->setHint(QStringLiteral("Generazione casuale tema"));
    BtnAutoColor->setMenu(MenuRandom);
    BtnAutoColor->setPopupMode(QToolButton::MenuButtonPopup);

    PnlPulsanti = Create<TPanel>(QStringLiteral("PnlPulsanti"), this);
    PnlPulsanti->setTag(TagNotPainted);
    PnlPulsanti->setGeometry(8, 212, 414, 34);

    auto makeButton = [this](const char* name, const char* caption, int left) {
        TBitBtn* b = Create<TBitBtn>(QLatin1String(name), PnlPulsanti);
        b->setGeometry(left, 4, 75, 25);
        b->setCaption(QString::fromUtf8(caption));
        // Enter on a focused button presses that button, as in a dialog.
        b->setAutoDefault(true);
        return b;
    };
    ButtonSalva = makeButton("ButtonSalva", "Salva", 6);
    // Conferma's left edge is 414 − 6 − 75 − 6 − 75 = 252 and Annulla's is 333, so Annulla ends 6
    // pixels from the row's right edge, matching Salva's 6-pixel margin on the left.
    ButtonConferma = makeButton("ButtonConferma", "Conferma", 414 - 6 - 75 - 6 - 75);
    ButtonAnnulla = makeButton("ButtonAnnulla", "Annulla", 414 - 6 - 75);
    ButtonConferma->setDefault(true);

    // activated fires only on the user's choice, not on setCurrentIndex, so FormCreate calls both
    // handlers itself.
    connect(ListaCombinazioni, &QComboBox::activated, this, [this] { ListaCombinazioniChange(); });
    connect(ListaComponenti, &QComboBox::activated, this, [this] { ListaComponentiChange(); });
    connect(ButtonSceltaColore, &QAbstractButton::clicked, this,
            &TFormColori::ButtonSceltaColoreClick);
    connect(BtnAutoColor, &QAbstractButton::clicked, this, &TFormColori::BtnAutoColorClick);
    connect(ButtonConferma, &QAbstractButton::clicked, this, &TFormColori::ButtonConfermaClick);
    connect(ButtonAnnulla, &QAbstractButton::clicked, this, &TFormColori::ButtonAnnullaClick);
    connect(ButtonSalva, &QAbstractButton::clicked, this, &TFormColori::ButtonSalvaClick);
}

// Lists the Colors subfolder's files sorted by name. Because the filter is case-sensitive, only
// names ending in a lowercase ".clr" are listed. The first scheme loads and the fields are filled
// before translation runs.
void TFormColori::FormCreate() {
    QStringList entries{CurrentEntry()};
    QDir colors(ProgramSubfolder(QStringLiteral("Colors")));
    const QStringList files =
        colors.entryList({QStringLiteral("*.clr")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    // Dropping four characters removes the ".clr" extension; ListaCombinazioniChange adds it back
    // to rebuild the path.
    for (const QString& file : files)
        entries << file.left(file.size() - 4);
    ListaCombinazioni->setItems(entries);
    ListaCombinazioni->setCurrentIndex(0);
    ListaCombinazioniChange();
    ListaComponenti->setCurrentIndex(0);
    ListaComponentiChange();
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
}

// A role outside 0 to SchemeRoleCount − 1 is ignored. The value goes into CurrentScheme first, and
// then only the miniature parts for that role are set directly, without going through the painting
// table.
void TFormColori::SetRoleColour(int role, TColor colour) {
    if (role < 0 || role >= SchemeRoleCount)
        return;
    CurrentScheme()[size_t(role)] = colour;
    const std::array<TFlatButton*, 6> buttons = {ButtonPlay,  ButtonPrev, ButtonNext,
                                                 ButtonPause, ButtonStop, ButtonSplash};
    switch (TSchemeRole(role)) {
    case srFace:
        for (TPanel* p : {Pannello, PannelloPulsanti, PannelloScorrimento})
            p->setColor(colour);
        break;
    case srBorder:
        for (TFlatPanel* p : {PannelloFlat, PannelloInfo}) {
            p->setColorHighLight(colour);
            p->setColorShadow(colour);
        }
        break;
    case srButtonFace:
        for (TFlatButton* b : buttons)
            b->setColor(colour);
        break;
    case srButtonFocus:
        for (TFlatButton* b : buttons)
            b->setColorFocused(colour);
        break;
    case srButtonBorder:
        for (TFlatButton* b : buttons) {
            b->setColorBorder(colour);
            b->setColorHighLight(colour);
            b->setColorShadow(colour);
        }
        break;
    case srScroll:
        PosizioneFinto->setColor(colour);
        break;
    case srThumb:
        ThumbFinto->setColor(colour);
        break;
    case srTitle:
        Titlebar->setColor(colour);
        break;
    case srTextFont:
        for (TLabel* l : {Tempo, Durata, SeparatoreTempo, LabelRiproduzione})
            l->setFontColor(colour);
        break;
    case srTitleFont:
        Titlebar->setFontColor(colour);
        break;
    case srTextBox:
        PannelloInfo->setColor(colour);
        break;
    }
}

// currentIndex is −1 when nothing is selected; that case and any index past the last role fall
// back to role 0.
int TFormColori::SelectedRole() const {
    const int role = ListaComponenti->currentIndex();
    return role >= 0 && role < SchemeRoleCount ? role : 0;
}

// An index of 0 (the scheme in force) or −1 (none) reads CurrentColor.clr; any other entry reads
// Colors/<name>.clr. A missing file changes nothing, and a bad one shows the error while keeping
// the previous colours and scheme.
void TFormColori::ListaCombinazioniChange() {
    const int entry = ListaCombinazioni->currentIndex();
    const QString fileName = entry <= 0
                                 ? CurrentSchemePath()
                                 : ProgramSubfolder(QStringLiteral("Colors")) +
                                       ListaCombinazioni->currentText() + QStringLiteral(".clr");
    ApplySchemeToForm(this, fileName);
    // The fields follow the loaded colours: editing one of them combines
    // all three, and stale numbers from the previous scheme would mix in.
    ListaComponentiChange();
}

void TFormColori::ListaComponentiChange() {
    // Red sits in the low byte: for 0x00336699, red is 0x99 = 153, green is 0x66 = 102 and blue is
    // 0x33 = 51.
    const TColor rgb = ColorToRGB(CurrentScheme()[size_t(SelectedRole())]);
    // Showing a colour is not changing it: the fields are filled without
    // running their change handler.
    EditRed->setText(QString::number(rgb & 0xFF));
    EditGreen->setText(QString::number((rgb >> 8) & 0xFF));
    EditBlue->setText(QString::number((rgb >> 16) & 0xFF));
}

// The one handler for all three fields. For R 10, G 20, B 30 the sum is 10 + 5120 + 1966080 =
// 1971210. If any field does not convert, the exception is shown and the role keeps its colour.
// Red 300 with green 0 gives 300 = 0x12C, which reads back as red 44 and green 1.
void TFormColori::EditRedChange() {
    try {
        // No range check: a red above 255 spills into green, and so on;
        // the sum wraps round at 32 bits like the colour value itself.
        const qint64 sum =
            FieldValue(EditRed) + FieldValue(EditGreen) * 256 + FieldValue(EditBlue) * 65536;
        // The mask keeps the low 32 bits; a negative sum such as red −1 becomes 0xFFFFFFFF through
        // the unsigned conversion.
        SetRoleColour(SelectedRole(), TColor(std::uint64_t(sum) & 0xFFFFFFFFu));
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

// The dialog opens on the selected role's colour with an empty title; cancelling returns no value
// and changes nothing. The chosen colour goes through the fields and EditRedChange, the same path
// as typing.
void TFormColori::ButtonSceltaColoreClick() {
    const std::optional<TColor> chosen =
        Dialogs().ChooseColor(ColorToRGB(CurrentScheme()[size_t(SelectedRole())]), QString());
    if (!chosen)
        return;
    const TColor rgb = ColorToRGB(*chosen);
    EditRed->setText(QString::number(rgb & 0xFF));
    EditGreen->setText(QString::number((rgb >> 8) & 0xFF));
    EditBlue->setText(QString::number((rgb >> 16) & 0xFF));
    EditRedChange();
}

// The role number is used directly as the list index, which holds because the list follows
// SchemeLabels in order.
void TFormColori::SelectRoleFromPreview(int role) {
    ListaComponenti->setCurrentIndex(role);
    ListaComponentiChange();
}

// The generator calls SetRoleColour once per role through the callback. m_random is a member, so
// its state carries over from one click to the next. When neither menu item is checked, full
// random runs.
void TFormColori::BtnAutoColorClick() {
    const auto set = [this](int role, TColor colour) { SetRoleColour(role, colour); };
    if (PopGuidedRandom->isChecked())
        GenerateGuidedScheme(m_random, set);
    else
        GenerateFullRandomScheme(m_random, set);
    // As after loading a scheme: the fields show the new colours.
    ListaComponentiChange();
}

// Only an item that has just become checked clears the other one; unchecking the checked item
// leaves both unchecked.
void TFormColori::PopRandomClick(TMenuItem* item) {
    if (!item || !item->isChecked())
        return;
    for (TMenuItem* other : {PopFullRandom, PopGuidedRandom})
        if (other != item)
            other->setChecked(false);
}

// The file is written in SchemeIndexOrder with colours converted by ColorToRGB, then the main
// window is repainted from that file. ApplyColorScheme throws on a file it cannot read, and either
// failure keeps the dialog open.
void TFormColori::ButtonConfermaClick() {
    try {
        WriteSchemeFile(CurrentSchemePath(), CurrentScheme(), SchemeIndexOrder, &ColorToRGB);
        if (m_mainWindow)
            ApplyColorScheme(m_mainWindow, CurrentSchemePath());
    } catch (...) {
        // Not written: the editor stays open with the user's colours.
        TApplication::ShowCurrentException();
        return;
    }
    close();
}

void TFormColori::ButtonAnnullaClick() {
    close();
}

// The naming dialog is parented to the editor, so Qt destroys it no later than the editor.
void TFormColori::ButtonSalvaClick() {
    auto* dialog = new TFormNomeCombinazione(this);
    dialog->show();
}

// The event reaches the outer part with its position mapped into that part's coordinates, and
// childAt finds a widget at that point at any depth. Returning true stops the outer part from
// seeing the release, so its clicked handler does not run.
bool TFormColori::eventFilter(QObject* watched, QEvent* e) {
    // A release that reaches an outer part of the miniature over one of its
    // children has come up from that child, which has handled the click.
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* outer = qobject_cast<QWidget*>(watched);
        const auto* release = static_cast<QMouseEvent*>(e);
        if (outer && outer->childAt(release->position().toPoint()))
            return true;
    }
    return TForm::eventFilter(watched, e);
}

// DialogKey is given the confirm and cancel actions; any key it does not take (it returns false)
// goes on to TForm.
void TFormColori::keyPressEvent(QKeyEvent* e) {
    if (!DialogKey(
            e, [this] { ButtonConfermaClick(); }, [this] { ButtonAnnullaClick(); }))
        TForm::keyPressEvent(e);
}
