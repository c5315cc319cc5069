/*
 * Builds the frameless playlist window and shows the owner's playlist as a checked list whose
 * artist, album and length columns a background thread fills in chunks. Every rebuild goes through
 * RefreshPlaylistView: it stops the running reader, resets the per-row lists m_rowPaths, m_columns
 * and m_columnsKnown, which stay parallel to the view's rows, and starts a new reader.
 * m_columnsGeneration ties each reader's queued results to the rows they were asked for, so
 * results from a stopped reader are dropped. Sorting, moving and dropped rows all end in Reorder,
 * which carries rows, checks, selection and read columns to their new places. Edits change the
 * owner's playlist, tell the owner, rewrite the autosave and refresh the view.
 */
#include "playlistwindow/formplaylist.h"

#include "appearance/colorscheme.h"
#include "playlist/mediafiles.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/formplacement.h"
#include "toolkit/glyphs.h"
#include "toolkit/translation.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QUrl>
#include <algorithm>
#include <set>

namespace {

// Pixel sizes and offsets for LayoutControls, which places every control by hand rather than
// through a layout.
constexpr int kTitleBarHeight = 17;
constexpr int kCloseFromRight = 17;
constexpr int kInset = 5; // the work panel's 1-pixel frame and 4-pixel margin
constexpr int kCounterHeight = 20;
constexpr int kViewModeWidth = 24;
constexpr int kSpacer = 4;
constexpr int kButtonBarHeight = 35;
constexpr int kButtonSize = 25;
constexpr int kRightButtonsStep = 28;
constexpr int kResizerSize = 5;
// Small enough for any use, large enough that every control keeps a place.
constexpr int kMinWidth = 236;
constexpr int kMinHeight = 140;
// The length column is never narrower than this (it must hold "1:02:03").
constexpr int kLengthWidth = 40;
// Rows whose columns one step of the reader thread reads and shows.
constexpr int kColumnsChunk = 128;

// The order matters: BtnSalvaPlaylistClick treats filter 0 as the program's own format and any
// other as M3U.
QList<TFileFilter> PlaylistFilters() {
    return {{QStringLiteral("Lorimel Playlist (*.LPL)"), QStringLiteral("*.LPL")},
            {QStringLiteral("M3U Playlist (*.M3U)"), QStringLiteral("*.M3U")}};
}

void SetGlyph(TFlatButton* button, TGlyph glyph, int size) {
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(size, size));
}

} // namespace

// At most `wanted` local file paths, taken from a text/uri-list in their order. Anything else
// yields an empty list: no data, no uri-list, or wanted at zero or less.
QStringList DroppedFiles(const QMimeData* data, int wanted) {
    QStringList files;
    const QString uriList = QStringLiteral("text/uri-list");
    if (!data || wanted <= 0 || !data->hasFormat(uriList))
        return files;
    // Line by line from the bytes, not QMimeData::urls(): that would make
    // an address of every line of a list of any length first.
    const QByteArray bytes = data->data(uriList);
    int addresses = 0;
    // Every non-comment line counts toward kMaxDroppedAddresses, rejected ones too, so a long list
    // of foreign addresses still ends the loop.
    for (qsizetype at = 0; at < bytes.size() && addresses < kMaxDroppedAddresses;) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        // Lines are split at LF; trimming also removes the CR of a CR LF ending.
        const QByteArray line = bytes.sliced(at, end - at).trimmed();
        // On a last line without LF, end is the size, so `at` passes it and the loop ends.
        at = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue; // comments, as the format allows
        ++addresses;
        // As QMimeData reads it: some programs write their names unencoded.
        const QUrl url(QString::fromUtf8(line));
        // A file on another host is not one of ours, whatever its path.
        if (!url.isValid() || !url.isLocalFile() ||
            !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            continue;
        QUrl local = url;
        local.setHost(QString()); // "file://localhost/m/a.mp3" is "/m/a.mp3"
        const QString path = local.toLocalFile();
        if (path.isEmpty() || path.contains(QChar(0)))
            continue; // no file has a name with a NUL in it
        // dragEnterEvent asks for 1, so it stops at the first usable file.
        files << path;
        if (files.size() >= wanted)
            break;
    }
    return files;
}

TFormPlaylist::TFormPlaylist(IPlaylistWindowOwner& owner, QWidget* parent)
    : TForm(parent, Qt::Window | Qt::FramelessWindowHint), m_owner(owner) {
    setObjectName(QStringLiteral("FormPlaylist"));
    setCaption(QStringLiteral("Lorimel - Playlist"));
    // Closing destroys the window; the main window's reference clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // Gives the millisecond times TTypeAhead compares; it runs before any key can reach the list.
    m_clock.start();
    BuildControls();
    FormPlacement = Create<TFormPlacement>(QStringLiteral("FormPlacement"), this);
    FormPlacement->setStoreState(true);
    BindFormPlacement(FormPlacement, this);

    // FormCreate
    ApplySchemeToForm(this, CurrentSchemePath());
    // Fills the list last, once every control exists and the scheme is applied.
    RefreshPlaylistView();
}

TFormPlaylist::~TFormPlaylist() {
    // Bumps the generation and moves a running reader to the retired list with a stop request;
    // clearing that list then joins each one as its std::jthread is destroyed.
    StopColumnsReading();
    // Each ends after the file it is reading.
    m_retiredReaders.clear();
}

void TFormPlaylist::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    // The minimum also bounds the corner resizer, since resize keeps to it.
    setMinimumSize(kMinWidth, kMinHeight);
    resize(DesignWidth, DesignHeight);

    BarraTitolo = Create<TFlatTitlebar>(QStringLiteral("BarraTitolo"), this);
    BarraTitolo->setCaption(QStringLiteral("Lorimel - Playlist"));
    BtnClose = Create<TFlatButton>(QStringLiteral("BtnClose"), BarraTitolo);
    SetGlyph(BtnClose, TGlyph::Close, 9);
    BtnClose->setHint(QStringLiteral("Chiudi"));

    PannelloPlaylist = Create<TFlatPanel>(QStringLiteral("PannelloPlaylist"), this);
    QWidget* work = PannelloPlaylist;
    FlatPanel1 = Create<TFlatPanel>(QStringLiteral("FlatPanel1"), work);
    FlatPanel1->setTag(1);
    LblNumeroTracce = Create<TLabel>(QStringLiteral("LblNumeroTracce"), FlatPanel1);
    LblNumeroTracce->setCaption(QStringLiteral("Elenco vuoto"));
    LblNumeroTracce->setAlignment(Qt::AlignCenter);
    BtnViewMode = Create<TFlatButton>(QStringLiteral("BtnViewMode"), work);
    BtnViewMode->setCaption(QStringLiteral("T"));
    BtnViewMode->setHint(QStringLiteral("Nome traccia / nome file"));

    PlaylistView = Create<TFlatCheckListBox>(QStringLiteral("PlaylistView"), work);
    // The list shows no title of its own; screen readers name it.
    PlaylistView->setAccessibleName(Translate("LBL_ELENCO_PLAYLIST", "Playlist"));
    // Names too long for the list end in an ellipsis instead of widening it.
    PlaylistView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlaylistView->setResizeMode(QListView::Adjust);
    PlaylistView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every row is one line: a long list is laid out without measuring each.
    PlaylistView->setUniformItemSizes(true);
    // Four empty titles, filled in by SetColumnTitles just below, which needs the columns in place
    // to size the length column.
    PlaylistView->setColumns(QStringList(kPlaylistColumns, QString()),
                             {int(TPlaylistColumn::Length)});
    SetColumnTitles();
    QHeaderView* header = PlaylistView->Header();
    // Title, artist and album share the width in equal parts as the window
    // grows or shrinks; the length keeps the width of its title.
    header->setSectionResizeMode(int(TPlaylistColumn::Artist), QHeaderView::Stretch);
    header->setSectionResizeMode(int(TPlaylistColumn::Album), QHeaderView::Stretch);
    // Fixed, so the width FitLengthColumn sets is kept as the window is resized.
    header->setSectionResizeMode(int(TPlaylistColumn::Length), QHeaderView::Fixed);
    // Clicking a title sorts by it; SortByColumn turns the direction over when the same title is
    // clicked again.
    connect(header, &QHeaderView::sectionClicked, this, &TFormPlaylist::SortByColumn);
    // Drops on the list arrive with the row they land before, so they can be placed where they
    // fall instead of at the end.
    PlaylistView->setDropHandler(
        [this](int before, const QMimeData* data) { return DropOnList(before, data); });
    // Keys go to the list itself, but mouse clicks land on its viewport, hence two filters.
    PlaylistView->installEventFilter(this);
    PlaylistView->viewport()->installEventFilter(this);

    // One row per button: object name, the member that receives it, caption and hint. Buttons that
    // get a glyph below have an empty caption.
    struct Button {
        const char* name;
        TFlatButton** target;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {
        {"BtnAggiungiTraccia", &BtnAggiungiTraccia, "", "Aggiungi tracce"},
        {"BtnEliminaTraccia", &BtnEliminaTraccia, "-", "Elimina le tracce selezionate"},
        {"BtnAggiungiCartella", &BtnAggiungiCartella, "", "Aggiungi una cartella"},
        {"BtnRepeat", &BtnRepeat, "R", "Ripeti"},
        {"BtnShuffle", &BtnShuffle, "S", "Casuale"},
        {"BtnRipCD", &BtnRipCD, "CD", "Acquisisci CD"},
        {"BtnCaricaPlaylist", &BtnCaricaPlaylist, "", "Carica playlist"},
        {"BtnSalvaPlaylist", &BtnSalvaPlaylist, "", "Salva playlist"},
    };
    for (const Button& b : buttons) {
        auto* button = Create<TFlatButton>(QLatin1String(b.name), work);
        button->setCaption(QLatin1String(b.caption));
        button->setHint(QString::fromUtf8(b.hint));
        *b.target = button;
    }
    SetGlyph(BtnAggiungiTraccia, TGlyph::Add, 11);
    SetGlyph(BtnAggiungiCartella, TGlyph::Folder, 11);
    SetGlyph(BtnCaricaPlaylist, TGlyph::Playlist, 11);
    SetGlyph(BtnSalvaPlaylist, TGlyph::Save, 11);
    // Their click handlers pass the button's Down() state to the owner, so the button state itself
    // is the chosen mode.
    for (TFlatButton* mode : {BtnRepeat, BtnShuffle}) {
        mode->setTag(1);
        mode->setSticky(true);
    }

    // A small square in the corner of the work panel. The window has no system frame, so
    // eventFilter turns drags on this square into resizes.
    PnlResizer = Create<TPanel>(QStringLiteral("PnlResizer"), work);
    PnlResizer->setBevel(false);
    PnlResizer->setCursor(Qt::SizeFDiagCursor);
    PnlResizer->installEventFilter(this);

    connect(BtnClose, &QAbstractButton::clicked, this, &QWidget::close);
    connect(BtnAggiungiTraccia, &QAbstractButton::clicked, this,
            &TFormPlaylist::BtnAggiungiTracciaClick);
    connect(BtnEliminaTraccia, &QAbstractButton::clicked, this,
            &TFormPlaylist::BtnEliminaTracciaClick);
    connect(BtnAggiungiCartella, &QAbstractButton::clicked, this,
            &TFormPlaylist::BtnAggiungiCartellaClick);
    connect(BtnRepeat, &QAbstractButton::clicked, this, &TFormPlaylist::BtnRepeatClick);
    connect(BtnShuffle, &QAbstractButton::clicked, this, &TFormPlaylist::BtnShuffleClick);
    connect(BtnRipCD, &QAbstractButton::clicked, this, &TFormPlaylist::BtnRipCDClick);
    connect(BtnCaricaPlaylist, &QAbstractButton::clicked, this,
            &TFormPlaylist::BtnCaricaPlaylistClick);
    connect(BtnSalvaPlaylist, &QAbstractButton::clicked, this,
            &TFormPlaylist::BtnSalvaPlaylistClick);
    connect(BtnViewMode, &QAbstractButton::clicked, this, &TFormPlaylist::BtnViewModeClick);
    // Runs once here; resizeEvent runs it on every later size change.
    LayoutControls();
}

// At 300 by 200 the list spans 5..295 horizontally and 29..139 vertically, the bar buttons sit at
// y 148, and save, load and CD stand at x 268, 240 and 212.
void TFormPlaylist::LayoutControls() {
    const int w = width();
    const int h = height();
    BarraTitolo->setGeometry(0, 0, w, kTitleBarHeight);
    // FormResize: the close button keeps to the title bar's right end.
    BtnClose->setGeometry(w - kCloseFromRight, 2, 15, 14);
    BarraTitolo->update();

    const int panelHeight = h - kTitleBarHeight;
    PannelloPlaylist->setGeometry(0, kTitleBarHeight, w, panelHeight);
    const int inner = w - 2 * kInset;
    FlatPanel1->setGeometry(kInset, kInset, inner - kViewModeWidth, kCounterHeight);
    LblNumeroTracce->setGeometry(1, 1, FlatPanel1->width() - 2, kCounterHeight - 2);
    BtnViewMode->setGeometry(kInset + inner - kViewModeWidth, kInset, kViewModeWidth,
                             kCounterHeight);

    const int listTop = kInset + kCounterHeight + kSpacer;
    const int barTop = panelHeight - kInset - kButtonBarHeight;
    // Never negative in height; at the minimum 236 by 140 the list is still 50 pixels high.
    PlaylistView->setGeometry(kInset, listTop, inner, std::max(0, barTop - kSpacer - listTop));

    const int buttonTop = barTop + (kButtonBarHeight - kButtonSize) / 2;
    const std::pair<TFlatButton*, int> left[] = {{BtnAggiungiTraccia, 7},
                                                 {BtnEliminaTraccia, 35},
                                                 {BtnRepeat, 62},
                                                 {BtnShuffle, 89},
                                                 {BtnAggiungiCartella, 116}};
    for (const auto& [button, x] : left)
        button->setGeometry(x, buttonTop, kButtonSize, kButtonSize);
    // At the minimum width the CD button starts at 148, just right of the folder button's end at
    // 141.
    const int lastX = w - 7 - kButtonSize;
    BtnSalvaPlaylist->setGeometry(lastX, buttonTop, kButtonSize, kButtonSize);
    BtnCaricaPlaylist->setGeometry(lastX - kRightButtonsStep, buttonTop, kButtonSize, kButtonSize);
    BtnRipCD->setGeometry(lastX - 2 * kRightButtonsStep, buttonTop, kButtonSize, kButtonSize);
    // During a corner drag the resizer stays where it was; the mouse release places it again.
    if (!m_resizing)
        PlaceResizer();
}

// Keeps the resizer in the work panel's bottom right corner, raised above the list it overlaps.
void TFormPlaylist::PlaceResizer() {
    PnlResizer->setGeometry(PannelloPlaylist->width() - kResizerSize,
                            PannelloPlaylist->height() - kResizerSize, kResizerSize, kResizerSize);
    PnlResizer->raise();
}

// Counts the owner's entries, not the view's rows.
void TFormPlaylist::UpdateCounter() {
    const qsizetype n = m_owner.WindowPlaylist().Entries.size();
    LblNumeroTracce->setCaption(QStringLiteral("%1 %2").arg(n).arg(
        Translate(QStringLiteral("LBL_NUMTRACCE"), QStringLiteral("tracce"))));
}

void TFormPlaylist::SetColumnTitles() {
    const QStringList titles{Translate(QStringLiteral("LBL_COLTITOLO"), QStringLiteral("Titolo")),
                             Translate(QStringLiteral("LBL_COLARTISTA"), QStringLiteral("Artista")),
                             Translate(QStringLiteral("LBL_COLALBUM"), QStringLiteral("Album")),
                             Translate(QStringLiteral("LBL_COLDURATA"), QStringLiteral("Durata"))};
    QHeaderView* header = PlaylistView->Header();
    QAbstractItemModel* model = header->model();
    for (int c = 0; c < titles.size(); ++c)
        model->setHeaderData(c, Qt::Horizontal, titles.at(c));
    // The titles take the keyboard (Tab reaches them); screen readers name
    // the row they form.
    header->setAccessibleName(
        Translate(QStringLiteral("LBL_COLONNE_PLAYLIST"), QStringLiteral("Titoli delle colonne")));
    header->setAccessibleDescription(
        Translate(QStringLiteral("HNT_COLONNE_PLAYLIST"),
                  QStringLiteral("Frecce: scegli la colonna; Spazio o Invio: ordina per essa")));
    // The length title's width changes with the language, so the column is fitted again each time
    // the titles are set.
    FitLengthColumn();
}

// Sizes the length column to its title plus what the style takes for margins and a sort arrow.
void TFormPlaylist::FitLengthColumn() {
    QHeaderView* header = PlaylistView->Header();
    const int column = int(TPlaylistColumn::Length);
    // What the style leaves of a section for its title once the margins
    // and the sort arrow are taken, measured on a wide section: the column
    // is the title's width plus that, so neither language's title is cut,
    // with or without the arrow.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.section = column;
    option.sortIndicator = QStyleOptionHeader::SortDown;
    option.text = header->model()->headerData(column, Qt::Horizontal).toString();
    constexpr int kProbeWidth = 1000;
    option.rect = QRect(0, 0, kProbeWidth, header->sizeHint().height());
    // With a 980-pixel label on the 1000 probe, overhead is 20; a 35-pixel title gives 35 + 20 + 2
    // = 57, above kLengthWidth's 40.
    const int overhead =
        kProbeWidth -
        header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    const int title = header->fontMetrics().horizontalAdvance(option.text);
    header->resizeSection(column, std::max(kLengthWidth, title + overhead + 2));
}

// Runs after TranslateForLanguage, since a language file may replace the texts set here.
void TFormPlaylist::ShowTranslatedTexts() {
    PlaylistView->setAccessibleName(Translate("LBL_ELENCO_PLAYLIST", "Playlist"));
    SetColumnTitles();
    // The language file may carry the counter's design-time caption; the
    // count itself must stay.
    UpdateCounter();
}

void TFormPlaylist::RefreshPlaylistView() {
    // Bumps the generation first, so chunks still queued for the old rows are ignored once the
    // rows change.
    StopColumnsReading();
    const TPlaylist& playlist = m_owner.WindowPlaylist();
    const QStringList names = m_owner.EntryDisplayNames(playlist.Entries);
    m_rowPaths = playlist.Entries;
    m_columns = QList<TEntryColumns>(names.size());
    for (qsizetype row = 0; row < names.size(); ++row)
        m_columns[row].Title = names.at(row);
    // Only titles are known from the display names; artist, album and length wait for the reader,
    // so FillRows fills in no columns here.
    m_columnsKnown = QList<bool>(names.size(), false);
    // A list rebuilt after a change is no longer known to be in order.
    m_sortColumn = -1;
    m_sortAwaitsColumns = false;
    PlaylistView->Header()->setSortIndicatorShown(false);
    FillRows(names);
    // Letters typed before the rebuild do not extend a search in the new list.
    m_typeAhead.Reset();
    UpdateCounter();
    // The new lines carry no marks yet.
    m_shownPlaying = -1;
    m_shownFailures.clear();
    ShowEntryStates();
    // Every row is unknown, so the reader is asked for all of them, starting with the rows in
    // sight.
    StartColumnsReading();
}

// Replaces the view's items with the names, then shows the columns of every row that was read or
// still carries read data.
void TFormPlaylist::FillRows(const QStringList& names) {
    PlaylistView->setItems(names);
    // The blocker comes after setItems, so the view still learns of the new rows; only the
    // per-cell column changes are silenced.
    const QSignalBlocker quiet(PlaylistView->model());
    // Rows read again (their file played) keep showing what was read before.
    for (int row = 0; row < PlaylistView->count() && row < m_columnsKnown.size(); ++row) {
        const TEntryColumns& columns = m_columns.at(row);
        if (m_columnsKnown.at(row) || !columns.Artist.isEmpty() || !columns.Album.isEmpty() ||
            columns.LengthMs >= 0)
            ShowRowColumns(row);
    }
}

void TFormPlaylist::ShowRowColumns(int row) {
    QListWidgetItem* item = PlaylistView->item(row);
    const TEntryColumns& columns = m_columns.at(row);
    // Writes the title only when it changed, so an unchanged item is left alone.
    if (item->text() != columns.Title)
        item->setText(columns.Title);
    item->setData(TFlatCheckListBox::ColumnRole + int(TPlaylistColumn::Artist), columns.Artist);
    item->setData(TFlatCheckListBox::ColumnRole + int(TPlaylistColumn::Album), columns.Album);
    item->setData(TFlatCheckListBox::ColumnRole + int(TPlaylistColumn::Length),
                  LengthText(columns.LengthMs));
}

// Runs on the window's thread through the queued call from the reader; rows and columns are
// parallel, one chunk.
void TFormPlaylist::ShowColumns(quint64 generation, const QList<int>& rows,
                                const QList<TEntryColumns>& columns) {
    // A reader stopped by a rebuild or a reorder sent row numbers that may no longer fit: after
    // generation 5 became 6, its late chunk for rows 0..127 is dropped.
    if (generation != m_columnsGeneration)
        return;
    {
        // One repaint for the lot, not one signal per cell: the rows keep
        // their size, so nothing is laid out again.
        const QSignalBlocker quiet(PlaylistView->model());
        for (qsizetype k = 0; k < rows.size() && k < columns.size(); ++k) {
            const int row = rows.at(k);
            if (row < 0 || row >= m_columns.size() || row >= PlaylistView->count())
                continue;
            // Row numbers are checked against both lists and the view, so a chunk ending beyond
            // them writes nothing out of range.
            m_columns[row] = columns.at(k);
            m_columnsKnown[row] = true;
            ShowRowColumns(row);
        }
    }
    // One update for the whole chunk, since the model's signals were held back.
    PlaylistView->viewport()->update();
    // A sort made while rows were still being read is made again with
    // every row known; rows in order already stay where they are.
    if (m_sortAwaitsColumns && m_sortColumn >= 0 && ColumnsComplete()) {
        m_sortAwaitsColumns = false;
        Reorder(SortedOrder(m_columns, TPlaylistColumn(m_sortColumn), m_sortDescending));
    }
}

// True for an empty list too, having no unread row.
bool TFormPlaylist::ColumnsComplete() const {
    return !m_columnsKnown.contains(false);
}

void TFormPlaylist::StopColumnsReading() {
    // Each stop gets a new generation, even with no reader running, so nothing queued earlier is
    // shown.
    ++m_columnsGeneration;
    // Not waited for: a slow disk would hold the window until the file it
    // is reading is done. What it still sends is for an old generation.
    if (m_columnsReader.joinable()) {
        m_columnsReader.request_stop();
        m_retiredReaders.push_back({std::move(m_columnsReader), std::move(m_columnsReaderDone)});
    }
    // Only finished readers are dropped, since destroying a std::jthread joins it, and that join
    // then returns at once.
    std::erase_if(m_retiredReaders,
                  [](const TRetiredReader& retired) { return retired.Done->load(); });
}

// The scan wraps from the top visible row: with 10 rows and 7 at the top, rows go 7, 8, 9, 0 ...
// 6, with known rows skipped.
void TFormPlaylist::StartColumnsReading() {
    StopColumnsReading();
    // The rows in sight first, then the rest from the top.
    const int count = int(m_columnsKnown.size());
    // With no row at that point indexAt gives -1, and the max turns it into 0.
    const int top = std::max(0, PlaylistView->indexAt(QPoint(1, 1)).row());
    QList<int> rows;
    for (int k = 0; k < count; ++k) {
        const int row = (top + k) % count;
        if (!m_columnsKnown.at(row))
            rows << row;
    }
    // With no rows the loop never runs, so the modulo never divides by zero and nothing starts.
    if (rows.isEmpty())
        return;
    // The thread works on copies of the generation, paths and rows, so later changes to the
    // window's lists do not reach it.
    const quint64 generation = m_columnsGeneration;
    const bool fileNames = m_owner.ShowFileNames();
    const QStringList paths = m_rowPaths;
    TEntryColumnsReader reader = m_owner.EntryColumnsReader(fileNames);
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_columnsReaderDone = done;
    // 300 rows are read in chunks of 128, 128 and 44. Each chunk is handed to the window as it
    // completes; a stop request ends the loop between chunks or discards a cut-short chunk.
    m_columnsReader =
        std::jthread([this, reader, generation, paths, rows, done](std::stop_token stop) {
            for (qsizetype first = 0; first < rows.size() && !stop.stop_requested();
                 first += kColumnsChunk) {
                const QList<int> chunk = rows.mid(first, kColumnsChunk);
                QStringList chunkPaths;
                for (int row : chunk)
                    chunkPaths << paths.at(row);
                const QList<TEntryColumns> read = reader(chunkPaths, stop);
                if (stop.stop_requested())
                    break; // cut short: not all of it was read
                // Queued to the window's thread; dropped with the window.
                QMetaObject::invokeMethod(
                    this, [this, generation, chunk, read] { ShowColumns(generation, chunk, read); },
                    Qt::QueuedConnection);
            }
            // Set however the loop ends, so StopColumnsReading can drop this reader without
            // waiting.
            done->store(true);
        });
}

// Called at every tick: reads the playing row's columns again once for each new playing path.
void TFormPlaylist::RecheckPlayingRow(int playing) {
    // Stopped playback clears the path, so the same file played again later is checked again.
    if (playing < 0 || playing >= m_rowPaths.size()) {
        if (playing < 0)
            m_lastPlayedPath.clear();
        return;
    }
    const QString& path = m_rowPaths.at(playing);
    // The same path as at the last tick: nothing more, which keeps the per-tick call cheap.
    if (path == m_lastPlayedPath)
        return;
    m_lastPlayedPath = path;
    if (playing >= m_columnsKnown.size() || !m_columnsKnown.at(playing))
        return; // on its way already
    // Read again through the cache: one look at the file's stamp when it is
    // unchanged. Its columns stay shown until the answer lands.
    m_columnsKnown[playing] = false;
    StartColumnsReading();
}

// The owner is told of the edit before the autosave; a write failure only shows its message, and
// the edit stays in memory.
void TFormPlaylist::SaveAuto() {
    m_owner.PlaylistEdited();
    try {
        SaveAutoPlaylist(m_owner.WindowPlaylist());
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

// Entry k of order is the old row that goes to position k: with [2, 0, 1], old row 2 goes first,
// and its check mark, selection, current mark and read columns go with it.
void TFormPlaylist::Reorder(const QList<int>& order) {
    TPlaylist& playlist = m_owner.WindowPlaylist();
    // Rows that no longer match the playlist cannot be carried over.
    if (m_rowPaths != playlist.Entries || PlaylistView->count() != playlist.Entries.size() ||
        !ApplyOrder(playlist, order)) {
        RefreshPlaylistView();
        return;
    }
    // Chunks in flight carry old row numbers; the new generation drops them, and the
    // StartColumnsReading call at the end asks for the rows still unread at their new places.
    StopColumnsReading();
    const int n = int(order.size());
    const int current = PlaylistView->currentRow();
    QStringList names;
    QStringList paths;
    QList<TEntryColumns> columns;
    QList<bool> known;
    QList<int> checked;
    QList<int> selected;
    int newCurrent = -1;
    for (int k = 0; k < n; ++k) {
        const int old = order.at(k);
        QListWidgetItem* item = PlaylistView->item(old);
        names << item->text();
        paths << m_rowPaths.at(old);
        columns << m_columns.at(old);
        known << m_columnsKnown.at(old);
        if (PlaylistView->Checked(old))
            checked << k;
        if (item->isSelected())
            selected << k;
        if (old == current)
            newCurrent = k;
    }
    m_rowPaths = std::move(paths);
    m_columns = std::move(columns);
    m_columnsKnown = std::move(known);
    // Taken before FillRows replaces the items, so the scroll position can be restored below.
    const int top = PlaylistView->indexAt(QPoint(1, 1)).row();
    FillRows(names);
    for (int row : checked)
        PlaylistView->setChecked(row, true);
    // NoUpdate, so setting the current row leaves alone the selection that is restored next.
    if (newCurrent >= 0)
        PlaylistView->setCurrentRow(newCurrent, QItemSelectionModel::NoUpdate);
    // In ranges: a selection of thousands of rows is restored at once.
    QItemSelection selection;
    // Selected rows 1, 2, 3 and 7 become two ranges, 1..3 and 7..7.
    for (qsizetype k = 0; k < selected.size();) {
        qsizetype end = k;
        while (end + 1 < selected.size() && selected.at(end + 1) == selected.at(end) + 1)
            ++end;
        selection.select(PlaylistView->model()->index(selected.at(k), 0),
                         PlaylistView->model()->index(selected.at(end), 0));
        k = end + 1;
    }
    PlaylistView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The list stays where it was scrolled to, wherever the current row went.
    if (top >= 0 && top < PlaylistView->count())
        PlaylistView->scrollToItem(PlaylistView->item(top), QAbstractItemView::PositionAtTop);
    // Marks are drawn afresh for the new positions: the cleared list forces every failure row to
    // be compared, and -1 forces the playing row to be set bold again.
    m_shownPlaying = -1;
    m_shownFailures.clear();
    ShowEntryStates();
    // Writes the new order to the autosave and tells the owner.
    SaveAuto();
    StartColumnsReading();
}

// Sorts the entries by a column's title click and shows the sort arrow.
void TFormPlaylist::SortByColumn(int column) {
    if (column < 0 || column >= kPlaylistColumns)
        return;
    // Artist twice gives ascending, then descending; a third click is ascending again; a click on
    // Album after that starts ascending.
    m_sortDescending = column == m_sortColumn && !m_sortDescending;
    // Sorted by what is known now, without waiting for the files: rows not
    // read yet go by their names and empty columns, and the sort is made
    // again once every row is read.
    const QList<int> order = SortedOrder(m_columns, TPlaylistColumn(column), m_sortDescending);
    Reorder(order);
    // Set after Reorder, whose fallback through RefreshPlaylistView clears the sort state.
    m_sortColumn = column;
    // While rows are unread, ShowColumns sorts once more when the last chunk arrives.
    m_sortAwaitsColumns = !ColumnsComplete();
    QHeaderView* header = PlaylistView->Header();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFormPlaylist::MoveRows(const QList<int>& rows, int before) {
    if (rows.isEmpty())
        return;
    // Positions count in the owner's playlist; Reorder rebuilds the view when the view no longer
    // matches it.
    const QList<int> order = MovedOrder(int(m_owner.WindowPlaylist().Entries.size()), rows, before);
    Reorder(order);
    // Rows placed by hand are no longer in column order, so the arrow goes.
    m_sortColumn = -1;
    m_sortAwaitsColumns = false;
    PlaylistView->Header()->setSortIndicatorShown(false);
}

// Moves every selected row one step up (step < 0) or down, keeping them in their order, as
// MovedOrder places them.
void TFormPlaylist::MoveSelectedRows(int step) {
    QList<int> rows;
    for (int row = 0; row < PlaylistView->count(); ++row)
        if (PlaylistView->item(row)->isSelected())
            rows << row;
    if (rows.isEmpty())
        return;
    const int n = PlaylistView->count();
    // Up: before the row above the first; down: after the row below the last.
    const int before = step < 0 ? rows.first() - 1 : rows.last() + 2;
    // Row 0 moving up gives -1 and the last row moving down gives n + 1, so nothing moves.
    if (before < 0 || before > n)
        return;
    MoveRows(rows, before);
    // Reorder keeps the current row with its entry, so this follows the moved rows.
    PlaylistView->scrollToItem(PlaylistView->currentItem());
}

// Handles a drop on the list at the row it lands before; true when the drop was taken.
bool TFormPlaylist::DropOnList(int before, const QMimeData* data) {
    // Rows of this very list first: anything else is an outside drop,
    // whose rows (whatever it claims) are never read.
    if (TFlatCheckListBox::IsOwnDrag(data, PlaylistView)) {
        const QList<int> rows = TFlatCheckListBox::DraggedRows(data, PlaylistView);
        if (rows.isEmpty())
            return false;
        MoveRows(rows, before);
        return true;
    }
    // Without a wanted count given, every usable file of the drop up to the default.
    const QStringList files = DroppedFiles(data);
    if (files.isEmpty())
        return false;
    // A playlist file replaces the playlist wherever it lands.
    if (std::any_of(files.begin(), files.end(), IsPlaylistFile)) {
        m_owner.DropFiles(files);
        return true;
    }
    TPlaylist& playlist = m_owner.WindowPlaylist();
    // A drop below the last row adds at the end.
    const qsizetype at = std::min<qsizetype>(before, playlist.Entries.size());
    InsertEntries(playlist, at, ExpandMediaPaths(files));
    // Saved before the rebuild, which then starts reading the new rows' columns.
    SaveAuto();
    RefreshPlaylistView();
    return true;
}

void TFormPlaylist::ShowEntryStates() {
    // Called at every tick of the player's timer: with nothing new it looks
    // at no row, and otherwise it touches only the rows that change.
    const QStringList& entries = m_owner.WindowPlaylist().Entries;
    const int rows = int(std::min<qsizetype>(entries.size(), PlaylistView->count()));
    int playing = m_owner.PlayingEntry();
    // A playing entry beyond the rows shown is treated as no playing row, so no missing item is
    // touched.
    if (playing >= rows)
        playing = -1;
    const quint64 version = m_owner.EntryFailuresVersion();
    // A row count different from what was drawn also forces the comparison, as after a rebuild.
    if (version != m_shownVersion || rows != m_shownFailures.size()) {
        const QString unplayable = Translate(QStringLiteral("MSG_ENTRYUNPLAYABLE"),
                                             QStringLiteral("Impossibile riprodurre questa voce"));
        // Rows kept from before keep their drawn reason; new rows start empty, which matches a row
        // without marks.
        m_shownFailures.resize(rows);
        for (int row = 0; row < rows; ++row) {
            const QString reason = m_owner.EntryFailure(entries.at(row));
            // Only rows whose reason changed are touched: grey with a tooltip for a failure, the
            // defaults when it is gone.
            if (reason == m_shownFailures.at(row))
                continue;
            QListWidgetItem* item = PlaylistView->item(row);
            if (reason.isEmpty()) {
                item->setData(Qt::ForegroundRole, QVariant());
                item->setData(Qt::ToolTipRole, QVariant());
            } else {
                item->setData(Qt::ForegroundRole, QColor(Qt::gray));
                item->setData(Qt::ToolTipRole, unplayable + QLatin1Char('\n') + reason);
            }
            m_shownFailures[row] = reason;
        }
        m_shownVersion = version;
    }
    // Playing moving from 3 to 5 clears row 3's font and sets row 5 bold; the old row is cleared
    // only while it is still a row.
    if (playing != m_shownPlaying) {
        if (m_shownPlaying >= 0 && m_shownPlaying < rows)
            PlaylistView->item(m_shownPlaying)->setData(Qt::FontRole, QVariant());
        if (playing >= 0) {
            QFont font = PlaylistView->font();
            font.setBold(true);
            PlaylistView->item(playing)->setData(Qt::FontRole, font);
        }
        m_shownPlaying = playing;
    }
    // Runs at every tick; RecheckPlayingRow returns at once unless the playing path changed.
    RecheckPlayingRow(playing);
}

// The buttons follow the owner's modes, which may have changed while the window was hidden.
void TFormPlaylist::ShowPlayModeButtons() {
    BtnRepeat->setDown(m_owner.RepeatMode());
    BtnShuffle->setDown(m_owner.ShuffleMode());
}

// Each show not coming from the system, such as restoring from minimised, applies the current
// language and the owner's play modes.
void TFormPlaylist::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    if (e->spontaneous())
        return; // restored from minimised: nothing to redo
    if (!CurrentLanguage().isEmpty()) {
        TranslateForLanguage(this, CurrentLanguage());
        ShowTranslatedTexts();
    }
    ShowPlayModeButtons();
}

void TFormPlaylist::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    LayoutControls();
}

// The files go at the end. The view is rebuilt even when the autosave fails, so it shows what the
// playlist now holds.
void TFormPlaylist::AppendAndSave(const QStringList& files) {
    TPlaylist& playlist = m_owner.WindowPlaylist();
    playlist.Entries.append(files);
    m_owner.PlaylistEdited();
    try {
        SaveAutoPlaylist(playlist);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    RefreshPlaylistView();
}

// Adds the chosen files at the end; a cancelled dialog changes nothing.
void TFormPlaylist::BtnAggiungiTracciaClick() {
    TOpenDialogRequest request;
    request.multiSelect = true;
    const TOpenDialogResult chosen = Dialogs().OpenFiles(request);
    if (!chosen.accepted())
        return;
    AppendAndSave(chosen.files);
}

void TFormPlaylist::BtnAggiungiCartellaClick() {
    const QString folder = Dialogs().ChooseFolder(
        Translate(QStringLiteral("TTL_AGGIUNGICARTELLA"), QStringLiteral("Aggiungi una cartella")),
        QString());
    // An empty folder means the dialog was cancelled.
    if (folder.isEmpty())
        return;
    AppendAndSave(MediaFilesInFolder(folder));
}

void TFormPlaylist::RemoveRows(const QList<int>& rows) {
    TPlaylist& playlist = m_owner.WindowPlaylist();
    // From the last to the first, so that each position still holds.
    const std::set<int, std::greater<int>> order(rows.begin(), rows.end());
    for (const int p : order) {
        if (p < 0 || p >= PlaylistView->count())
            continue;
        delete PlaylistView->takeItem(p);
        // A view older than the playlist may show more lines than it has.
        if (p < playlist.Entries.size())
            playlist.Entries.removeAt(p);
    }
    // Same order as SaveAuto: the owner is told, the autosave written, and a failure only shown.
    m_owner.PlaylistEdited();
    try {
        SaveAutoPlaylist(playlist);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    // Rebuilt from the playlist, so marks, columns and counter fit the remaining entries.
    RefreshPlaylistView();
}

// The delete button removes only checked rows.
void TFormPlaylist::DeleteCheckedTracks() {
    QList<int> rows;
    for (int p = 0; p < PlaylistView->count(); ++p)
        if (PlaylistView->Checked(p))
            rows << p;
    RemoveRows(rows);
}

// The Delete key removes rows that are checked or selected.
void TFormPlaylist::DeleteSelectedTracks() {
    QList<int> rows;
    for (int p = 0; p < PlaylistView->count(); ++p)
        if (PlaylistView->Checked(p) || PlaylistView->item(p)->isSelected())
            rows << p;
    RemoveRows(rows);
}

void TFormPlaylist::PlaySelectedTrack() {
    const int selected = PlaylistView->currentRow();
    const qsizetype n = m_owner.WindowPlaylist().Entries.size();
    if (selected < 0 || n == 0)
        return;
    // The remainder keeps the index below the entry count when the view shows more rows than the
    // playlist: row 12 of a 10-entry list plays entry 2. Marks are then redrawn at once rather
    // than at the next tick.
    m_owner.PlayEntry(quint32(selected % n));
    ShowEntryStates();
}

// Looks for the text typed so far in the shown names and selects the first row that holds it; with
// no match the selection stays.
void TFormPlaylist::TypeAhead(const QString& typed, qint64 nowMs) {
    const int row = FindNameContaining(PlaylistView->Items(), m_typeAhead.Add(typed, nowMs));
    if (row < 0)
        return;
    // ClearAndSelect, so the found row becomes the only selected one.
    PlaylistView->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    PlaylistView->scrollToItem(PlaylistView->item(row));
}

void TFormPlaylist::BtnEliminaTracciaClick() {
    DeleteCheckedTracks();
}

// The position is in list coordinates (mapped in eventFilter); double-clicks within DblClickMargin
// of the top or bottom edge play nothing.
void TFormPlaylist::PlaylistViewDblClick(const QPoint& pos) {
    if (pos.y() <= DblClickMargin || pos.y() >= PlaylistView->height() - DblClickMargin)
        return;
    PlaySelectedTrack();
}

void TFormPlaylist::BtnCaricaPlaylistClick() {
    TOpenDialogRequest request;
    request.title = QStringLiteral("Load Playlist");
    request.filters = PlaylistFilters();
    const TOpenDialogResult chosen = Dialogs().OpenFiles(request);
    if (!chosen.accepted())
        return;
    try {
        // Only the first chosen file is loaded. The owner's hooks receive the refresh, recent-file
        // and read-failure notices; a failed autosave or backup write is shown here.
        LoadPlaylistFile(m_owner.WindowPlaylist(), chosen.files.first(),
                         m_owner.PlaylistFileHooks());
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

// Own format is preselected; the filter chosen decides the extension added to a name without one.
void TFormPlaylist::BtnSalvaPlaylistClick() {
    TSaveDialogRequest request;
    request.title = QStringLiteral("Save Playlist");
    request.filters = PlaylistFilters();
    request.filterIndex = 0;
    const TSaveDialogResult chosen = Dialogs().SaveFile(request);
    if (!chosen.accepted())
        return;
    // The first filter is the program's own format, the second M3U.
    const bool ownFormat = chosen.filterIndex == 0;
    try {
        SavePlaylistAs(m_owner.WindowPlaylist(), chosen.fileName, ownFormat,
                       m_owner.PlaylistFileHooks());
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

void TFormPlaylist::BtnRipCDClick() {
    m_owner.StartCdRipper();
}

// The titles and the reader's mode depend on this setting, so the whole list is rebuilt and read
// again.
void TFormPlaylist::BtnViewModeClick() {
    m_owner.SetShowFileNames(!m_owner.ShowFileNames());
    RefreshPlaylistView();
}

// The sticky button's state after the click is the new repeat mode.
void TFormPlaylist::BtnRepeatClick() {
    m_owner.SetRepeatMode(BtnRepeat->Down());
}

void TFormPlaylist::BtnShuffleClick() {
    m_owner.SetShuffleMode(BtnShuffle->Down());
}

// Accepted only when the drag holds at least one local file; asking for one stops the scan at the
// first.
void TFormPlaylist::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedFiles(e->mimeData(), 1).isEmpty())
        e->acceptProposedAction();
}

// Files dropped on the window outside the list go whole to the owner, not inserted at a row as in
// DropOnList.
void TFormPlaylist::dropEvent(QDropEvent* e) {
    const QStringList files = DroppedFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    m_owner.DropFiles(files);
}

// Double-clicks on the list play, keys on the list delete, play, move rows or search by name, and
// drags on the corner square resize the window.
bool TFormPlaylist::eventFilter(QObject* watched, QEvent* e) {
    if (watched == PlaylistView->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint inList =
                PlaylistView->viewport()->mapTo(PlaylistView, mouse->position().toPoint());
            PlaylistViewDblClick(inList);
        }
    } else if (watched == PlaylistView && e->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // On release, not press, and never on auto-repeat, so holding Delete removes only once.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat())
            DeleteSelectedTracks();
    } else if (watched == PlaylistView && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // Shift and keypad do not count, so capitals type ahead and keypad Enter plays.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == 0) {
            PlaySelectedTrack();
            // Taken, so the list does not also act on the key.
            return true;
        }
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            mods == Qt::ControlModifier) {
            MoveSelectedRows(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Letters select by name; Space stays the check mark's key.
        const QString text = key->text();
        if (mods == 0 && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
            TypeAhead(text, m_clock.elapsed());
            return true;
        }
    } else if (watched == PnlResizer &&
               (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                e->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        switch (e->type()) {
        // Start point and size are kept so each move resizes from them, not step by step.
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_resizeStart = mouse->globalPosition().toPoint();
                m_resizeStartSize = size();
                m_resizing = true;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_resizing && (mouse->buttons() & Qt::LeftButton)) {
                // Global positions do not shift as the window grows: from 300 by 200, a move of
                // (+40, -10) gives 340 by 190, held to the minimum size by resize.
                const QPoint delta = mouse->globalPosition().toPoint() - m_resizeStart;
                resize(m_resizeStartSize.width() + delta.x(),
                       m_resizeStartSize.height() + delta.y());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Only now is the resizer placed at the new corner.
            if (m_resizing && mouse->button() == Qt::LeftButton) {
                m_resizing = false;
                PlaceResizer();
                update();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, e);
}
