/*
 * Builds and drives the frameless CD ripper window. The constructor creates every widget, then
 * sets hints, prepares the disc data and connects the signals. It sizes, lays out and centres the
 * window before binding its placement. LayoutControls stacks fixed-height bands: tool bar and disc
 * fields from the top, progress and options from the bottom, with the track list taking what is
 * left. The first show fills the choices with defaults and then loads the last session's settings.
 * Closes go through the host's close handler when one is set, and a running rip is stopped or
 * waited for before the settings are saved and closing is emitted.
 */
#include "ripper/formcdripper.h"

#include "cdaccess/cdripper.h"
#include "cddb/cddb.h"
#include "encoders/formatregistry.h"
#include "ripper/cdtocsource.h"
#include "ripper/ripdiscdata.h"
#include "ripper/ripencoders.h"
#include "ripper/riprun.h"
#include "ripper/ripverify.h"
#include "ripper/trackprocesser.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/formplacement.h"
#include "toolkit/glyphs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <array>

namespace {

// Bands of the window, top to bottom, inside a 4-pixel (sides) and 5-pixel
// (top and bottom) margin below the title bar, 3-pixel spacers between.
constexpr int MarginX = 4;
constexpr int MarginY = 5;
constexpr int Spacer = 3;
constexpr int ToolBarHeight = 42;
constexpr int OptionsHeight = 241;
constexpr int OptionsLeftWidth = 418;
constexpr int ProgressHeight = 53;
// Width by height, in pixels, of the tool bar's buttons and of the start button.
constexpr QSize ToolButtonSize(110, 29);
constexpr QSize ProcessButtonSize(99, 29);
// The progress bar is this much narrower than the band, which leaves room at its right for the
// start button.
constexpr int ProgressBarShorter = 124;
// The column beside the track list with its tick-all and tick-none buttons.
constexpr QSize TickButtonSize(96, 23);
// The band of the disc's fields between the tool bar and the track list.
constexpr int DiscHeight = 27;
// The band of what follows a complete run, at the foot of the tag panel.
constexpr int AfterRunHeight = 48;
// Title bar buttons: close 5 pixels from the right edge, the others 3
// pixels apart to its left.
constexpr QSize TitleButtonSize(15, 14);
constexpr int TitleButtonRight = 5;
constexpr int TitleButtonGap = 3;
// Distance of the title bar buttons from the bar's top edge.
constexpr int TitleButtonTop = 2;
// Painted with the text-box colour.
constexpr int TagTextBox = 1;

// Indexes into the lists built in BuildOptions; each trailing number is the value at that index.
// For EditBitRate the list 16, 32, 64, 80, 96, 112, 128 puts 128 at index 6. For Opus, 32 through
// 160 puts 160 at index 7.
constexpr int DefaultBitRateIndex = 6;     // 128
constexpr int DefaultMaxBitRateIndex = 5;  // 256
constexpr int DefaultFlacLevelIndex = 5;   // 5
constexpr int DefaultOpusBitRateIndex = 7; // 160

// The icon is drawn square, size by size pixels.
void SetGlyph(TFlatButton* button, TGlyph glyph, int size) {
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(size, size));
}

// A window outline: the maximise button's picture.
QIcon MaximizeIcon(int size) {
    // The pixmap starts transparent so only the outline shows. For size 9, the rectangle spans
    // pixels 1 to 7 with a 1-pixel pen, and the line at y 2 doubles the top edge like a title bar.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(1, 1, size - 3, size - 3);
    p.drawLine(1, 2, size - 2, 2);
    return QIcon(pixmap);
}

// Every format's name, then the empty choice, which keeps the WAV.
const QStringList& FormatItems() {
    // Built once on the first call in RipFormats' order, so an index into it means the same format
    // for the whole session.
    static const QStringList items = [] {
        QStringList names;
        for (const TRipFormat& format : RipFormats())
            names << format.Name;
        return names << QString();
    }();
    return items;
}

// Blank entries follow the numbers. EditFrequenza asks for seven, so its list is its eight rates
// and then seven empty entries.
QStringList NumberItems(std::initializer_list<int> values, int blanks = 0) {
    QStringList items;
    for (int v : values)
        items << QString::number(v);
    for (int i = 0; i < blanks; ++i)
        items << QString();
    return items;
}

} // namespace

TFormCdRipper::TFormCdRipper(QWidget* parent)
    : TForm(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormCdRipper"));
    setCaption(QStringLiteral("Cd Ripper"));
    // Closing frees the window.
    setAttribute(Qt::WA_DeleteOnClose);
    // The widgets must exist before SetHints, SetUpDisc and ConnectControls use them; sizing and
    // layout come only once everything is made.
    BuildControls();
    SetHints();
    SetUpDisc();
    ConnectControls();
    // OpenUrl is a callable that can be replaced; by default it opens the URL with the desktop's
    // handler.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    resize(ClientWidth, ClientHeight);
    LayoutControls();
    CentreOnScreen();
    // Bound last, after the centring, and for position only, so the size stays ClientWidth by
    // ClientHeight.
    FormPlacement = Create<TFormPlacement>(QStringLiteral("FormPlacement"), this);
    FormPlacement->setPositionOnly(true);
    BindFormPlacement(FormPlacement, this);
}

TFormCdRipper::~TFormCdRipper() {
    // Going now: a release held back is done by this, and one still queued
    // is dropped.
    m_destroying = true;
    m_releasePending = false;
    // A run still going ends first: its steps use the window. It stops at
    // once, and the tracks made whole keep their sheet and log. From inside
    // a step's window part (a box it shows) nothing can wait for it, so the
    // worker is only told to stop.
    if (Running()) {
        if (m_run && m_run->InStep()) {
            m_run->Stop();
            m_worker->AbandonAndWait();
        } else {
            WaitForRun();
        }
    }
    // The worker is freed only after the run above has ended or been abandoned.
    m_worker.reset();
    // The drive's tray may still be opening: the thread uses the run's ripper.
    JoinEject();
    // Released without a close (the program ends): the choices are kept all
    // the same; nobody is left to tell of a failure.
    try {
        SaveSettings();
    } catch (...) {
    }
}

void TFormCdRipper::BuildControls() {
    QFont dialogFont = font();
    // Set on the window before any child is made, so every control created afterwards takes the
    // 8-point font.
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    TitleBar = Create<TFlatTitlebar>(QStringLiteral("TitleBar"), this);
    TitleBar->setCaption(QStringLiteral("Cd Ripper"));
    TitleBar->setTitlebarColor(TColor(DesignTitleColor));
    TitleBar->setActiveTextColor(RGBColor(0xFF, 0xFF, 0xFF));
    ButtonMinimize = Create<TFlatButton>(QStringLiteral("ButtonMinimize"), TitleBar);
    SetGlyph(ButtonMinimize, TGlyph::Minimize, 9);
    ButtonMaximize = Create<TFlatButton>(QStringLiteral("ButtonMaximize"), TitleBar);
    ButtonMaximize->setIcon(MaximizeIcon(9));
    ButtonMaximize->setIconSize(QSize(9, 9));
    ButtonClose = Create<TFlatButton>(QStringLiteral("ButtonClose"), TitleBar);
    SetGlyph(ButtonClose, TGlyph::Close, 9);
    // The title buttons take no focus, so clicking them leaves the focus in the field being
    // edited.
    for (TFlatButton* b : {ButtonMinimize, ButtonMaximize, ButtonClose})
        b->setFocusPolicy(Qt::NoFocus);

    PannelloPrincipale = Create<TFlatPanel>(QStringLiteral("PannelloPrincipale"), this);
    PannelloPrincipale->setFramed(false);
    QWidget* work = PannelloPrincipale;

    PnlToolBar = Create<TFlatPanel>(QStringLiteral("PnlToolBar"), work);
    BtnScanCD = Create<TFlatButton>(QStringLiteral("BtnScanCD"), PnlToolBar);
    BtnScanCD->setCaption(QStringLiteral("Analizza CD"));
    BtnScanCD->setIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));
    BtnScanCD->setGeometry(QRect(QPoint(6, 6), ToolButtonSize));
    BtnCdDbInfo = Create<TFlatButton>(QStringLiteral("BtnCdDbInfo"), PnlToolBar);
    BtnCdDbInfo->setCaption(QStringLiteral("Scarica Info"));
    BtnCdDbInfo->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    // The second button sits right of the first: x is 6 + 110 + 4 = 120.
    BtnCdDbInfo->setGeometry(QRect(QPoint(6 + ToolButtonSize.width() + 4, 6), ToolButtonSize));
    BuildToolBarExtras();
    BuildDiscFields();

    CheckListTracce = Create<TFlatCheckListBox>(QStringLiteral("CheckListTracce"), work);
    BtnSelezionaTutto = Create<TFlatButton>(QStringLiteral("BtnSelezionaTutto"), work);
    BtnSelezionaTutto->setCaption(QStringLiteral("Seleziona tutto"));
    BtnNessuna = Create<TFlatButton>(QStringLiteral("BtnNessuna"), work);
    BtnNessuna->setCaption(QStringLiteral("Nessuna"));

    PannelloOpzioni = Create<TFlatPanel>(QStringLiteral("PannelloOpzioni"), work);
    PannelloOpzioni->setFramed(false);
    BuildOptions();
    BuildTags();

    PnlProgress = Create<TFlatPanel>(QStringLiteral("PnlProgress"), work);
    LblProgress = Create<TLabel>(QStringLiteral("LblProgress"), PnlProgress);
    LblProgress->setCaption(QStringLiteral("Nessuna elaborazione"));
    LblProgress->setElided(true);
    ProgressBar = Create<TFlatProgressBar>(QStringLiteral("ProgressBar"), PnlProgress);
    ProgressBar->setRange(0, 100);
    BtnProcessaCD = Create<TFlatButton>(QStringLiteral("BtnProcessaCD"), PnlProgress);
    BtnProcessaCD->setCaption(QStringLiteral("Avvia"));
}

// The device choice (shown when there is more than one) and the e-mail
// address the CDDB look-up introduces itself with.
void TFormCdRipper::BuildToolBarExtras() {
    LblDevice = Create<TLabel>(QStringLiteral("LblDevice"), PnlToolBar);
    LblDevice->setCaption(QStringLiteral("Lettore"));
    LblDevice->setGeometry(240, 12, 46, 17);
    EditDevice = Create<TFlatComboBox>(QStringLiteral("EditDevice"), PnlToolBar);
    EditDevice->setGeometry(288, 10, 170, 21);
    LblEmail = Create<TLabel>(QStringLiteral("LblEmail"), PnlToolBar);
    LblEmail->setCaption(QStringLiteral("E-mail CDDB"));
    LblEmail->setGeometry(452, 12, 78, 17);
    // The e-mail edit sits in a panel painted with the text-box colour. The edit is inset by one
    // pixel on each side (146x21 gives 144x19) with its own frame off, a pattern every text field
    // of the window repeats.
    CntEditEmail = Create<TFlatPanel>(QStringLiteral("CntEditEmail"), PnlToolBar);
    CntEditEmail->setTag(TagTextBox);
    CntEditEmail->setGeometry(532, 10, 146, 21);
    EditEmail = Create<TEdit>(QStringLiteral("EditEmail"), CntEditEmail);
    EditEmail->setGeometry(1, 1, 144, 19);
    EditEmail->setFrame(false);
}

void TFormCdRipper::BuildOptions() {
    // Each helper creates a widget with the given object name under parent and places it; check
    // also paints its box with the text-box colour.
    auto label = [this](const QString& name, const QString& caption, QWidget* parent,
                        QRect geometry) {
        TLabel* l = Create<TLabel>(name, parent);
        l->setCaption(caption);
        l->setGeometry(geometry);
        return l;
    };
    auto combo = [this](const QString& name, const QStringList& items, QWidget* parent,
                        QRect geometry) {
        TFlatComboBox* c = Create<TFlatComboBox>(name, parent);
        c->setItems(items);
        c->setGeometry(geometry);
        return c;
    };
    auto check = [this](const QString& name, const QString& caption, QWidget* parent,
                        QRect geometry) {
        TFlatCheckBox* c = Create<TFlatCheckBox>(name, parent);
        c->setCaption(caption);
        c->setTag(TagTextBox);
        c->setGeometry(geometry);
        return c;
    };
    QWidget* options = PannelloOpzioni;

    PannelloGruppoOpzioni = Create<TFlatPanel>(QStringLiteral("PannelloGruppoOpzioni"), options);
    PannelloGruppoOpzioni->setTag(TagTextBox);
    // The left column is 418 pixels wide. The group takes its top 112 pixels, the header flags
    // start at y 115, and the names group runs from 145 to OptionsHeight.
    PannelloGruppoOpzioni->setGeometry(0, 0, OptionsLeftWidth, 112);
    QWidget* g = PannelloGruppoOpzioni;
    LblCombinazione =
        label(QStringLiteral("LblCombinazione"), QStringLiteral("Combinazione"), g, {8, 8, 78, 17});
    EditCombinazione = combo(QStringLiteral("EditCombinazione"), {}, g, {88, 6, 292, 21});
    BtnSalvaCombinazione = Create<TFlatButton>(QStringLiteral("BtnSalvaCombinazione"), g);
    BtnSalvaCombinazione->setCaption(QStringLiteral("..."));
    BtnSalvaCombinazione->setGeometry(384, 6, 26, 21);
    LblFormato = label(QStringLiteral("LblFormato"), QStringLiteral("Formato"), g, {8, 34, 70, 17});
    EditFormato = combo(QStringLiteral("EditFormato"), FormatItems(), g, {80, 32, 64, 21});
    ChkDeleteWav =
        check(QStringLiteral("ChkDeleteWav"),
              QStringLiteral("Elimina file .WAV a elaborazione ultimata"), g, {150, 32, 264, 21});
    LblBitRate =
        label(QStringLiteral("LblBitRate"), QStringLiteral("Bit Rate"), g, {8, 60, 70, 17});
    EditBitRate = combo(QStringLiteral("EditBitRate"),
                        NumberItems({16, 32, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}), g,
                        {80, 58, 64, 21});
    LblFrequenza =
        label(QStringLiteral("LblFrequenza"), QStringLiteral("Frequenza"), g, {190, 60, 110, 17});
    EditFrequenza = combo(QStringLiteral("EditFrequenza"),
                          NumberItems({44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000}, 7),
                          g, {300, 58, 110, 21});
    ChkVBR = check(QStringLiteral("ChkVBR"), QStringLiteral("Bit Rate Variabile (VBR)"), g,
                   {8, 84, 172, 21});
    LblBitRateMassimo = label(QStringLiteral("LblBitRateMassimo"),
                              QStringLiteral("Bit Rate Massimo"), g, {190, 86, 110, 17});
    EditBitRateMassimo =
        combo(QStringLiteral("EditBitRateMassimo"), NumberItems({16, 32, 64, 128, 192, 256, 320}),
              g, {300, 84, 110, 21});
    // FLAC and Opus have one option each, in the bit rate's row.
    LblLivelloFlac =
        label(QStringLiteral("LblLivelloFlac"), QStringLiteral("Compressione"), g, {8, 60, 90, 17});
    EditLivelloFlac = combo(QStringLiteral("EditLivelloFlac"),
                            NumberItems({0, 1, 2, 3, 4, 5, 6, 7, 8}), g, {100, 58, 64, 21});
    LblBitRateOpus =
        label(QStringLiteral("LblBitRateOpus"), QStringLiteral("Bit Rate"), g, {8, 60, 70, 17});
    EditBitRateOpus =
        combo(QStringLiteral("EditBitRateOpus"),
              NumberItems({32, 48, 64, 80, 96, 112, 128, 160, 192, 256, 320}), g, {80, 58, 64, 21});
    // Hidden from the start: they sit on the MP3 bit rate's row, and ApplyFormatRule shows them
    // only for their own format.
    for (QWidget* w : std::initializer_list<QWidget*>{LblLivelloFlac, EditLivelloFlac,
                                                      LblBitRateOpus, EditBitRateOpus})
        w->setVisible(false);

    PannelloChecks = Create<TFlatPanel>(QStringLiteral("PannelloChecks"), options);
    PannelloChecks->setTag(TagTextBox);
    PannelloChecks->setGeometry(0, 115, OptionsLeftWidth, 27);
    ChkOriginale = check(QStringLiteral("ChkOriginale"), QStringLiteral("Originale"),
                         PannelloChecks, {8, 3, 120, 21});
    ChkPrivato = check(QStringLiteral("ChkPrivato"), QStringLiteral("Privato"), PannelloChecks,
                       {148, 3, 120, 21});
    ChkCopyright = check(QStringLiteral("ChkCopyright"), QStringLiteral("Copyright"),
                         PannelloChecks, {288, 3, 120, 21});

    GrpNomi = Create<TFlatGroupBox>(QStringLiteral("GrpNomi"), options);
    GrpNomi->setCaption(QStringLiteral("Nomi standard automatici"));
    // The names group is OptionsHeight - 145 = 96 pixels high.
    GrpNomi->setGeometry(0, 145, OptionsLeftWidth, OptionsHeight - 145);
    // Three rows and the example of the names under them.
    LblFormatoFile = label(QStringLiteral("LblFormatoFile"), QStringLiteral("Nome file"), GrpNomi,
                           {8, 17, 90, 17});
    EditFormatoFile = combo(QStringLiteral("EditFormatoFile"),
                            {QStringLiteral("[TrackNumber]. [TrackTitle]"),
                             QStringLiteral("[TrackNumber]. [CdArtist] - [TrackTitle]")},
                            GrpNomi, {100, 15, 310, 21});
    // Editable, so the user can type a pattern of their own beyond the listed ones.
    EditFormatoFile->setEditable(true);
    LblFormatoFolder = label(QStringLiteral("LblFormatoFolder"), QStringLiteral("Nome Directory"),
                             GrpNomi, {8, 40, 90, 17});
    EditFormatoFolder =
        combo(QStringLiteral("EditFormatoFolder"), {QStringLiteral("[CdArtist] - [CdTitle]")},
              GrpNomi, {100, 38, 310, 21});
    EditFormatoFolder->setEditable(true);
    LblDirectory = label(QStringLiteral("LblDirectory"), QStringLiteral("Destinazione"), GrpNomi,
                         {8, 63, 90, 17});
    CntEditDirectory = Create<TFlatPanel>(QStringLiteral("CntEditDirectory"), GrpNomi);
    CntEditDirectory->setTag(TagTextBox);
    CntEditDirectory->setGeometry(100, 61, 278, 21);
    EditDirectory = Create<TEdit>(QStringLiteral("EditDirectory"), CntEditDirectory);
    EditDirectory->setGeometry(1, 1, 276, 19);
    EditDirectory->setFrame(false);
    BtnSelezionaDirectory = Create<TFlatButton>(QStringLiteral("BtnSelezionaDirectory"), GrpNomi);
    BtnSelezionaDirectory->setCaption(QStringLiteral("..."));
    BtnSelezionaDirectory->setGeometry(384, 61, 26, 21);
    // A long path is cut, whole in its tooltip.
    LblEsempio =
        label(QStringLiteral("LblEsempio"), QStringLiteral("Esempio:"), GrpNomi, {8, 82, 402, 13});
    LblEsempio->setElided(true);

    // Beside the options, not in their panel: these can still be chosen
    // while a run goes.
    PnlAlTermine = Create<TFlatPanel>(QStringLiteral("PnlAlTermine"), PannelloPrincipale);
    PnlAlTermine->setTag(TagTextBox);
    // Its geometry is set in LayoutControls, under the track fields panel.
    ChkApriCartella =
        check(QStringLiteral("ChkApriCartella"), QStringLiteral("Apri la cartella al termine"),
              PnlAlTermine, {8, 3, 240, 21});
    ChkEspelli = check(QStringLiteral("ChkEspelli"), QStringLiteral("Espelli il CD al termine"),
                       PnlAlTermine, {8, 24, 240, 21});
}

// Each row makes a label, a text-box panel and a frameless edit inside it, named from the row's
// strings. It hands the three pointers back through the row's slots, and leaves all geometry to
// the layout functions.
void TFormCdRipper::BuildEditRows(QWidget* parent, std::span<const TEditRow> rows) {
    for (const TEditRow& row : rows) {
        TLabel* l = Create<TLabel>(QString::fromLatin1(row.label), parent);
        l->setCaption(QString::fromUtf8(row.caption));
        TFlatPanel* p = Create<TFlatPanel>(QString::fromLatin1(row.panel), parent);
        p->setTag(TagTextBox);
        TEdit* e = Create<TEdit>(QString::fromLatin1(row.edit), p);
        e->setFrame(false);
        *row.labelSlot = l;
        *row.panelSlot = p;
        *row.editSlot = e;
    }
}

void TFormCdRipper::BuildTags() {
    PnlBordoTags = Create<TFlatPanel>(QStringLiteral("PnlBordoTags"), PannelloOpzioni);
    Panel1 = Create<TPanel>(QStringLiteral("Panel1"), PnlBordoTags);
    Panel1->setTag(TagTextBox);
    Panel1->setBevel(false);
    // The track's own fields; the album's are above the list.
    const std::array<TEditRow, 4> rows = {{
        {"LblTitolo", "Titolo", "PannelloTagTitolo", "TagTitolo", &LblTitolo, &PannelloTagTitolo,
         &TagTitolo},
        {"LblArtista", "Artista", "PannelloTagArtista", "TagArtista", &LblArtista,
         &PannelloTagArtista, &TagArtista},
        {"LblTraccia", "Traccia", "PannelloTagTraccia", "TagTraccia", &LblTraccia,
         &PannelloTagTraccia, &TagTraccia},
        {"LblCommento", "Commento", "PannelloTagCommento", "TagCommento", &LblCommento,
         &PannelloTagCommento, &TagCommento},
    }};
    BuildEditRows(Panel1, rows);
    // A track number takes at most three characters.
    TagTraccia->setMaxLength(3);
    // Nothing to edit until a track is chosen.
    PnlBordoTags->setEnabled(false);
}

void TFormCdRipper::BuildDiscFields() {
    PnlDisco = Create<TFlatPanel>(QStringLiteral("PnlDisco"), PannelloPrincipale);
    PnlDisco->setTag(TagTextBox);
    const std::array<TEditRow, 4> rows = {{
        {"LblArtistaAlbum", "Artista album", "PannelloTagArtistaAlbum", "TagArtistaAlbum",
         &LblArtistaAlbum, &PannelloTagArtistaAlbum, &TagArtistaAlbum},
        {"LblAlbum", "Album", "PannelloTagAlbum", "TagAlbum", &LblAlbum, &PannelloTagAlbum,
         &TagAlbum},
        {"LblAnno", "Anno", "PannelloTagAnno", "TagAnno", &LblAnno, &PannelloTagAnno, &TagAnno},
        {"LblGenere", "Genere", "PannelloTagGenere", "TagGenere", &LblGenere, &PannelloTagGenere,
         &TagGenere},
    }};
    BuildEditRows(PnlDisco, rows);
    // A year takes at most four characters.
    TagAnno->setMaxLength(4);
    // Nothing to edit until there is a disc.
    PnlDisco->setEnabled(false);
}

void TFormCdRipper::LayoutDiscFields(int width) {
    // Label and edit pairs in one row; the year keeps a fixed width, the
    // others share the rest.
    const std::array<std::pair<TLabel*, TFlatPanel*>, 4> rows = {{
        {LblArtistaAlbum, PannelloTagArtistaAlbum},
        {LblAlbum, PannelloTagAlbum},
        {LblAnno, PannelloTagAnno},
        {LblGenere, PannelloTagGenere},
    }};
    // Gaps: 6 before the first label, 3 after each label (4 of them) and 9 after each edit (4 of
    // them), 54 in all, which is Gap * 9 below.
    constexpr int YearWidth = 44;
    constexpr int Gap = 6;
    int labels = 0;
    for (const auto& row : rows)
        labels += row.first->fontMetrics().horizontalAdvance(row.first->Caption()) + 4;
    // Example: width 800 with labels totalling 200 gives shared = (800 - 200 - 44 - 54) / 3 = 167
    // for each of the three wide fields. A window too narrow gives 0 instead of a negative width.
    const int shared = std::max(0, width - labels - YearWidth - Gap * 9) / 3;
    int x = Gap;
    for (const auto& [label, panel] : rows) {
        const int labelWidth = label->fontMetrics().horizontalAdvance(label->Caption()) + 4;
        label->setGeometry(x, 6, labelWidth, 17);
        x += labelWidth + Gap / 2;
        const int editWidth = panel == PannelloTagAnno ? YearWidth : shared;
        panel->setGeometry(x, 3, editWidth, 21);
        // findChild returns the TEdit that BuildEditRows placed in the panel; it is inset one
        // pixel inside the panel's box.
        panel->findChild<TEdit*>()->setGeometry(1, 1, editWidth - 2, 19);
        x += editWidth + Gap * 3 / 2;
    }
}

void TFormCdRipper::SetHints() {
    BtnScanCD->setHint(QStringLiteral("Avvia la scansione del CD, per determiarne le tracce"));
    BtnCdDbInfo->setHint(
        QStringLiteral("Scarica, se presenti, le informazione sul CD da database freedb "));
    CheckListTracce->setHint(QStringLiteral("Le tracce contenute nel CD"));
    BtnSelezionaTutto->setHint(QStringLiteral("Seleziona tutte le tracce audio del CD"));
    BtnNessuna->setHint(QStringLiteral("Deseleziona tutte le tracce"));
    EditCombinazione->setHint(QStringLiteral("La combinazione di parametri attuale"));
    BtnSalvaCombinazione->setHint(
        QStringLiteral("Consente di salvare la combinazioni di parametri attuale"));
    EditBitRate->setHint(QStringLiteral("Il bitrate utilizzato nel file audio mp3"));
    EditBitRateMassimo->setHint(
        QStringLiteral("Il bitrate massimo utilizzato nel file audio mp3. Attivo solo se il file "
                       "è a bitrate variabile."));
    EditFrequenza->setHint(QStringLiteral("La frequenza utilizzato nel file audio mp3"));
    EditLivelloFlac->setHint(QStringLiteral("Il livello di compressione del file FLAC: da 0 "
                                            "(il più veloce) a 8 (il più piccolo)"));
    EditBitRateOpus->setHint(QStringLiteral("Il bitrate (kbit/s) del file audio Opus"));
    ChkOriginale->setHint(
        QStringLiteral("Indica che il file mp3 rappresenta una traccia originale"));
    ChkPrivato->setHint(QStringLiteral("Indica che il file mp3 rappresenta una traccia privata"));
    ChkCopyright->setHint(
        QStringLiteral("Indica che il file mp3 rappresenta una traccia coperta da copyright"));
    ChkDeleteWav->setHint(QStringLiteral("Se selezionato, indica che il file wav acquisito da CD "
                                         "verrà eliminato a conversione ultimata"));
    BtnSelezionaDirectory->setHint(
        QStringLiteral("Consente di selezionare una directory di destinazione"));
    TagTitolo->setHint(QStringLiteral("Titolo della traccia"));
    TagArtista->setHint(QStringLiteral("Artista/Autore della traccia"));
    TagArtistaAlbum->setHint(QStringLiteral(
        "Artista dell'album, per ogni traccia; diventa anche l'artista delle tracce che non "
        "ne hanno uno proprio"));
    TagAlbum->setHint(QStringLiteral("Titolo dell'album, per ogni traccia"));
    TagCommento->setHint(QStringLiteral("Commenti relativi alla traccia"));
    TagTraccia->setHint(QStringLiteral("Numero della traccia all'interno dell'album"));
    TagAnno->setHint(QStringLiteral("Anno di produzione dell'album, per ogni traccia"));
    TagGenere->setHint(QStringLiteral("Genere musicale dell'album, per ogni traccia"));
    ChkApriCartella->setHint(QStringLiteral(
        "Mostra la cartella dell'album quando l'elaborazione ha creato tutte le tracce"));
    ChkEspelli->setHint(QStringLiteral("Espelle il CD quando l'elaborazione ha creato tutte le "
                                       "tracce (mai un'immagine del disco)"));
    ProgressBar->setHint(QStringLiteral("Indica lo stato di avanzamento dell'elaborazione"));
    BtnProcessaCD->setHint(
        QStringLiteral("Avvia il processo di elaborazione delle tracce selezionate"));
    EditDevice->setHint(QStringLiteral("Il lettore (o l'immagine del disco) da cui leggere il CD"));
    EditEmail->setHint(QStringLiteral("L'indirizzo e-mail con cui presentarsi al server CDDB"));
}

void TFormCdRipper::ConnectControls() {
    connect(ButtonClose, &QAbstractButton::clicked, this, &TFormCdRipper::ButtonCloseClick);
    connect(ButtonMinimize, &QAbstractButton::clicked, this, &TFormCdRipper::ButtonMinimizeClick);
    connect(ButtonMaximize, &QAbstractButton::clicked, this, &TFormCdRipper::ButtonMaximizeClick);
    // A double click on the title bar maximises or restores, like the button.
    connect(TitleBar, &TFlatTitlebar::doubleClicked, this, &TFormCdRipper::ButtonMaximizeClick);
    // EditFormato also feeds UpdateExample further down, so each change of format runs both slots.
    connect(EditFormato, &QComboBox::currentIndexChanged, this, &TFormCdRipper::ApplyFormatRule);
    connect(ChkVBR, &QAbstractButton::clicked, this, &TFormCdRipper::ApplyFormatRule);
    connect(BtnScanCD, &QAbstractButton::clicked, this, &TFormCdRipper::BtnScanCDClick);
    connect(BtnCdDbInfo, &QAbstractButton::clicked, this, &TFormCdRipper::BtnCdDbInfoClick);
    connect(CheckListTracce, &QListWidget::itemClicked, this, &TFormCdRipper::CheckListTracceClick);
    // A click and a change of current row (by keyboard, say) both go to the same handler.
    connect(CheckListTracce, &QListWidget::currentRowChanged, this,
            &TFormCdRipper::CheckListTracceClick);
    connect(BtnSelezionaTutto, &QAbstractButton::clicked, this,
            &TFormCdRipper::BtnSelezionaTuttoClick);
    connect(BtnNessuna, &QAbstractButton::clicked, this, &TFormCdRipper::BtnNessunaClick);
    // The track's own fields go to TagChanged and the disc's fields to AlbumFieldChanged, matching
    // the two panels built apart.
    for (TEdit* edit : {TagTitolo, TagArtista, TagTraccia})
        connect(edit, &QLineEdit::textChanged, this, &TFormCdRipper::TagChanged);
    for (TEdit* edit : {TagArtistaAlbum, TagAlbum, TagAnno, TagGenere})
        connect(edit, &QLineEdit::textChanged, this, &TFormCdRipper::AlbumFieldChanged);
    // The example follows the format, the patterns and the destination.
    connect(EditFormato, &QComboBox::currentIndexChanged, this, &TFormCdRipper::UpdateExample);
    connect(EditFormatoFile, &QComboBox::currentTextChanged, this, &TFormCdRipper::UpdateExample);
    connect(EditFormatoFolder, &QComboBox::currentTextChanged, this, &TFormCdRipper::UpdateExample);
    connect(EditDirectory, &QLineEdit::textChanged, this, &TFormCdRipper::UpdateExample);
    // textActivated fires only on the user's choice, not on setItems or setCurrentIndex, so
    // refilling the list loads no preset.
    connect(EditCombinazione, &QComboBox::textActivated, this,
            &TFormCdRipper::EditCombinazioneChange);
    connect(BtnSalvaCombinazione, &QAbstractButton::clicked, this,
            &TFormCdRipper::BtnSalvaCombinazioneClick);
    connect(BtnSelezionaDirectory, &QAbstractButton::clicked, this,
            &TFormCdRipper::BtnSelezionaDirectoryClick);
    connect(BtnProcessaCD, &QAbstractButton::clicked, this, &TFormCdRipper::BtnProcessaCDClick);
    // activated, too, fires only on the user's choice of a drive.
    connect(EditDevice, &QComboBox::activated, this, &TFormCdRipper::EditDeviceChange);
    // The address is taken when editing finishes (Return, or the focus leaves), not at each
    // keystroke.
    connect(EditEmail, &QLineEdit::editingFinished, this, &TFormCdRipper::EditEmailChanged);
    ConnectSettings();
}

void TFormCdRipper::LayoutControls() {
    const int w = width();
    const int h = height();
    TitleBar->setGeometry(0, 0, w, TitleBarHeight);
    // Example: in a window w wide, close is at w - 20, maximise at w - 38 and minimise at w - 56.
    const int closeX = w - TitleButtonRight - TitleButtonSize.width();
    const int maxX = closeX - TitleButtonGap - TitleButtonSize.width();
    const int minX = maxX - TitleButtonGap - TitleButtonSize.width();
    ButtonClose->setGeometry(QRect(QPoint(closeX, TitleButtonTop), TitleButtonSize));
    ButtonMaximize->setGeometry(QRect(QPoint(maxX, TitleButtonTop), TitleButtonSize));
    ButtonMinimize->setGeometry(QRect(QPoint(minX, TitleButtonTop), TitleButtonSize));

    PannelloPrincipale->setGeometry(0, TitleBarHeight, w, h - TitleBarHeight);
    const int inner = w - 2 * MarginX;
    const int bottom = h - TitleBarHeight - MarginY;
    PnlToolBar->setGeometry(MarginX, MarginY, inner, ToolBarHeight);
    const int progressTop = bottom - ProgressHeight;
    // The bands are stacked from the bottom up: progressTop is bottom - 53, and optionsTop is
    // progressTop - 3 - 241, that is bottom - 297.
    const int optionsTop = progressTop - Spacer - OptionsHeight;
    const int discTop = MarginY + ToolBarHeight + Spacer;
    PnlDisco->setGeometry(MarginX, discTop, inner, DiscHeight);
    LayoutDiscFields(inner);
    const int listTop = discTop + DiscHeight + Spacer;
    const int tickLeft = MarginX + inner - TickButtonSize.width();
    CheckListTracce->setGeometry(MarginX, listTop, inner - TickButtonSize.width() - Spacer,
                                 std::max(0, optionsTop - Spacer - listTop));
    BtnSelezionaTutto->setGeometry(QRect(QPoint(tickLeft, listTop), TickButtonSize));
    BtnNessuna->setGeometry(
        QRect(QPoint(tickLeft, listTop + TickButtonSize.height() + Spacer), TickButtonSize));
    PannelloOpzioni->setGeometry(MarginX, optionsTop, inner, OptionsHeight);
    PnlProgress->setGeometry(MarginX, progressTop, inner, ProgressHeight);

    // In PannelloOpzioni's coordinates the track fields start at 418 + 3 = 421 and are 241 - 3 -
    // 48 = 190 high.
    const int tagsLeft = OptionsLeftWidth + Spacer;
    const int tagsWidth = inner - tagsLeft;
    const int tagsHeight = OptionsHeight - Spacer - AfterRunHeight;
    PnlBordoTags->setGeometry(tagsLeft, 0, tagsWidth, tagsHeight);
    Panel1->setGeometry(2, 2, tagsWidth - 4, tagsHeight - 4);
    // PnlAlTermine's parent is the main panel, so its x adds MarginX and its y is optionsTop +
    // 193, right under the track fields.
    PnlAlTermine->setGeometry(MarginX + tagsLeft, optionsTop + tagsHeight + Spacer, tagsWidth,
                              AfterRunHeight);
    // It lies over PannelloOpzioni's area, a sibling, and raise keeps it on top so it stays
    // visible and clickable.
    PnlAlTermine->raise();
    const std::array<std::pair<TLabel*, TFlatPanel*>, 4> rows = {{
        {LblTitolo, PannelloTagTitolo},
        {LblArtista, PannelloTagArtista},
        {LblTraccia, PannelloTagTraccia},
        {LblCommento, PannelloTagCommento},
    }};
    const int editLeft = 74;
    // The edits start at x 74 and end 8 pixels before the panel's right edge.
    const int editWidth = Panel1->width() - editLeft - 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows are 32 pixels apart from y 8: at 8, 40, 72 and 104. Each label sits 3 pixels lower
        // than its edit.
        const int y = 8 + int(i) * 32;
        rows[i].first->setGeometry(8, y + 3, editLeft - 10, 17);
        rows[i].second->setGeometry(editLeft, y, editWidth, 22);
        rows[i].second->findChild<TEdit*>()->setGeometry(1, 1, editWidth - 2, 20);
    }

    // The text ends before the button; a longer one is cut, whole in its
    // tooltip.
    LblProgress->setGeometry(6, 4, inner - 6 - ProcessButtonSize.width() - 12, 17);
    ProgressBar->setGeometry(6, 24, inner - ProgressBarShorter, 20);
    // Right-aligned 6 pixels from the inner edge and centred vertically: (53 - 29) / 2 = 12.
    BtnProcessaCD->setGeometry(QRect(QPoint(inner - 6 - ProcessButtonSize.width(),
                                            (ProgressHeight - ProcessButtonSize.height()) / 2),
                                     ProcessButtonSize));
}

void TFormCdRipper::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    // Every size change lays the bands out again from the new width and height.
    LayoutControls();
}

void TFormCdRipper::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // Show events from the window system are ignored; only shows the program asks for run FormShow
    // and the layout.
    if (e->spontaneous())
        return;
    // FormShow runs on the first show only. Later shows, such as after the minimise button's hide,
    // only lay out again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    LayoutControls();
}

void TFormCdRipper::CentreOnScreen() {
    // With no primary screen the window stays where it was placed.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        // Centred within the available area, which leaves out the desktop's panels.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormCdRipper::FormShow() {
    // The defaults are set first, so LoadSettings overrides each of them only where the last
    // session saved a value.
    EditFormatoFile->setCurrentIndex(0);
    EditFrequenza->setCurrentIndex(0);
    EditFormatoFolder->setCurrentIndex(0);
    EditFormato->setCurrentIndex(0);
    EditBitRateMassimo->setCurrentIndex(DefaultMaxBitRateIndex);
    EditBitRate->setCurrentIndex(DefaultBitRateIndex);
    EditLivelloFlac->setCurrentIndex(DefaultFlacLevelIndex);
    EditBitRateOpus->setCurrentIndex(DefaultOpusBitRateIndex);
    ChkVBR->setChecked(false);
    // The saved presets: the ".cmb" files of the Presets folder.
    const QSignalBlocker quiet(EditCombinazione);
    EditCombinazione->setItems(PresetNames(PresetFolder()));
    // Index -1 shows no preset as chosen.
    EditCombinazione->setCurrentIndex(-1);
    // Called directly: setCurrentIndex(0) emits nothing when the index is already 0, so the
    // options might otherwise not match the format.
    ApplyFormatRule();
    // The choices of the last session, where there are any.
    LoadSettings();
}

void TFormCdRipper::ApplyFormatRule() {
    // Each format shows the options its encoder takes: MP3 its bit rate,
    // frequency, variable rate and header flags, Ogg its bit rate and
    // frequency, FLAC its level, Opus its bit rate (it picks its own sample
    // rate); a WAV is the disc's audio as it is, with none.
    const TRipFormatOptions& uses = RipFormatOf(EditFormato->currentText()).Options;
    const auto show = [](std::initializer_list<QWidget*> widgets, bool visible) {
        for (QWidget* w : widgets)
            w->setVisible(visible);
    };
    show({LblBitRate, EditBitRate}, uses.BitRate);
    show({LblFrequenza, EditFrequenza}, uses.SampleRate);
    show({ChkVBR, LblBitRateMassimo, EditBitRateMassimo}, uses.VariableRate);
    show({ChkOriginale, ChkPrivato, ChkCopyright}, uses.HeaderFlags);
    show({LblLivelloFlac, EditLivelloFlac}, uses.FlacLevel);
    show({LblBitRateOpus, EditBitRateOpus}, uses.OpusBitRate);
    // The maximum rate is editable only with VBR ticked; ChkVBR's clicks rerun this rule.
    EditBitRateMassimo->setEnabled(ChkVBR->Checked());
    const bool allowed = DeleteWavAllowed(EditFormato->currentText());
    ChkDeleteWav->setEnabled(allowed);
    // The box is both enabled and ticked by DeleteWavAllowed, so each change of format resets the
    // user's tick. A format that allows no deletion both unticks and disables it.
    ChkDeleteWav->setChecked(allowed);
}

void TFormCdRipper::ButtonCloseClick() {
    const TBusyScope busy(*this);
    // During a step's window part (a box it shows) nothing can wait for the
    // run: the step stops at once, and the close comes back once it is over.
    if (m_run && m_run->InStep()) {
        m_closeAfterStep = true;
        CancelRun();
        return;
    }
    if (!m_closeHandler) {
        // Nobody to tell (the modal run, or a start without a handler): the
        // window closes itself.
        close();
        return;
    }
    // This flag marks the close as coming from the button, so closeEvent lets it through instead
    // of queuing another press.
    m_inCloseHandler = true;
    m_closeHandler();
    m_inCloseHandler = false;
}

void TFormCdRipper::ButtonMinimizeClick() {
    // Minimising hides the window entirely; the next show runs showEvent again, but not FormShow.
    hide();
}

void TFormCdRipper::ButtonMaximizeClick() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TFormCdRipper::closeEvent(QCloseEvent* e) {
    const TBusyScope busy(*this);
    // Released already (the program ends): the window only waits to go.
    if (m_releasePending) {
        e->accept();
        return;
    }
    // With a handler the host decides: a close that does not come through
    // it (the window manager's) is turned into a press of the close button.
    if (m_closeHandler && !m_inCloseHandler) {
        e->ignore();
        // Queued, so the press runs after this event has returned, with the close already refused.
        QMetaObject::invokeMethod(this, &TFormCdRipper::ButtonCloseClick, Qt::QueuedConnection);
        return;
    }
    // As in ButtonCloseClick, the close is refused for now and comes back once the step is over.
    if (m_run && m_run->InStep()) {
        e->ignore();
        m_closeAfterStep = true;
        CancelRun();
        return;
    }
    // A run going stops within its track; its last steps run meanwhile.
    WaitForRun();
    // A look-up still going would offer its releases to a closed window.
    m_discData->Cancel();
    try {
        SaveSettings();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    m_modalResult = 2; // cancel: the window was closed
    TForm::closeEvent(e);
    // Listeners get the result only after the settings were saved and the base close was handled.
    emit closing(m_modalResult);
}
