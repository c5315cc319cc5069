/*
 * Shows a modal, frameless list of a rip's output lines, one per track, where the user can rename
 * a line's target through a save dialog, switch a line between a free name and an existing file to
 * replace, then confirm or cancel. The caller's list is edited in place. The per-line Existing and
 * Replace choices live in a TListChoices, either the caller's or the form's own. m_free keeps each
 * line's free name so the replace toggle can swap back, and every change redraws its row through
 * ShowLine, which rebuilds the text from LineText. Callers go through ConfirmOutputList, which
 * uses whichever IFileListConfirmation is installed and creates the form-backed default on first
 * use.
 */
#include "ripper/formlistafiles.h"

#include "appearance/colorscheme.h"
#include "ripper/outputnames.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// Layout sizes in pixels, used by LayoutControls.
constexpr int TitleBarHeight = 17;
constexpr int Margin = 4;
constexpr int ButtonsHeight = 37;
constexpr QSize ButtonSize(80, 25);
constexpr int ButtonGap = 6;

// The title bar's colour before a scheme paints it (0x00BBGGRR), as the
// ripper window's.
constexpr unsigned DesignTitleColor = 10053171;

// A function-local static, so the installed confirmation exists from the first call and is shared
// by FileListConfirmation and SetFileListConfirmation.
std::unique_ptr<IFileListConfirmation>& InstalledConfirmation() {
    static std::unique_ptr<IFileListConfirmation> confirmation;
    return confirmation;
}

} // namespace

TFormListaFiles::TFormListaFiles(QStringList& outputList, const QString& extension, QWidget* parent,
                                 TListChoices* choices)
    : TModalForm(parent, Qt::Window | Qt::FramelessWindowHint), m_outputList(outputList),
      m_extension(extension.toUpper()), m_choices(choices ? choices : &m_ownChoices) {
    // Pads the choices to one entry per line, so that the writes through Replace[index] and
    // Existing[index] in the click handlers always land on an existing element.
    while (m_choices->Existing.size() < m_outputList.size())
        m_choices->Existing << QString();
    while (m_choices->Replace.size() < m_outputList.size())
        m_choices->Replace << false;
    setObjectName(QStringLiteral("FormListaFiles"));
    // Its texts come from the message table the ripper window loaded.
    setCaption(Translate("TTL_LISTA_FILES", "Lista Files"));
    BuildControls();
    resize(ClientWidth, ClientHeight);
    LayoutControls();
    LoadList();
    // As wide as its longest line (with its note) needs, within the screen;
    // a line still too long gives way at its start, never behind a
    // horizontal scroll bar.
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the room is only the design size, so the width stays at
    // ClientWidth.
    const QRect room =
        screen ? screen->availableGeometry() : QRect(0, 0, ClientWidth, ClientHeight);
    int longest = 0;
    for (int i = 0; i < CheckListFiles->count(); ++i)
        longest = std::max(longest, CheckListFiles->fontMetrics().horizontalAdvance(LineText(i)));
    // The check square, the text's margins, the frame and a vertical bar.
    const int chrome = 2 * Margin + 2 * CheckListFiles->frameWidth() + 24 +
                       CheckListFiles->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The upper bound is raised to ClientWidth when the screen is narrower, because std::clamp
    // needs low <= high. For example, a longest line of 600 plus a chrome of 50 gives 650 on a
    // 1920-wide screen, provided ClientWidth is below 650.
    resize(std::clamp(longest + chrome, int(ClientWidth), std::max(int(ClientWidth), room.width())),
           ClientHeight);
    // Centres the resized window on the screen's available area.
    QRect frame(QPoint(), size());
    frame.moveCenter(room.center());
    move(frame.topLeft());
}

void TFormListaFiles::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    TitleBar = Create<TFlatTitlebar>(QStringLiteral("TitleBar"), this);
    TitleBar->setCaption(Caption());
    TitleBar->setTitlebarColor(TColor(DesignTitleColor));
    TitleBar->setActiveTextColor(RGBColor(0xFF, 0xFF, 0xFF));

    PannelloPrincipale = Create<TFlatPanel>(QStringLiteral("PannelloPrincipale"), this);
    PannelloPrincipale->setFramed(false);
    CheckListFiles =
        Create<TFlatCheckListBox>(QStringLiteral("CheckListFiles"), PannelloPrincipale);
    CheckListFiles->setHint(Translate("LBL_LISTA_FILES_TRACCE", "Le tracce contenute nel CD"));
    // A long path gives way at its start: the file's name and what stands
    // in its way stay in sight (and the line's tooltip holds it whole).
    CheckListFiles->setTextElideMode(Qt::ElideLeft);
    CheckListFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PnlBottoni = Create<TFlatPanel>(QStringLiteral("PnlBottoni"), PannelloPrincipale);
    PnlBottoni->setFramed(false);
    BtnAnnulla = Create<TFlatButton>(QStringLiteral("BtnAnnulla"), PnlBottoni);
    BtnAnnulla->setCaption(Translate("LBL_ANNULLA", "Annulla"));
    BtnAnnulla->setHint(
        Translate("LBL_LISTA_FILES_ANNULLA", "Annulla l'elaborazione delle tracce"));
    BtnConferma = Create<TFlatButton>(QStringLiteral("BtnConferma"), PnlBottoni);
    BtnConferma->setCaption(Translate("LBL_CONFERMA", "Conferma"));
    BtnConferma->setHint(Translate("LBL_LISTA_FILES_CONFERMA",
                                   "Conferma la creazione dei file indicati e prosegue con "
                                   "l'elaborazione"));

    BtnSostituisci = Create<TFlatButton>(QStringLiteral("BtnSostituisci"), PnlBottoni);
    BtnSostituisci->setCaption(Translate("LBL_SOSTITUISCI", "Sostituisci"));
    BtnSostituisci->setHint(Translate("HNT_SOSTITUISCI",
                                      "Scrive la traccia scelta sul file che esiste già, "
                                      "sostituendolo, invece che con un nome libero"));
    // Stays disabled until UpdateReplaceButton sees a current row that has an existing file.
    BtnSostituisci->setEnabled(false);

    connect(BtnSostituisci, &QAbstractButton::clicked, this, &TFormListaFiles::BtnSostituisciClick);
    connect(CheckListFiles, &QListWidget::currentRowChanged, this,
            &TFormListaFiles::UpdateReplaceButton);
    connect(BtnConferma, &QAbstractButton::clicked, this, &TFormListaFiles::BtnConfermaClick);
    connect(BtnAnnulla, &QAbstractButton::clicked, this, &TFormListaFiles::BtnAnnullaClick);
    connect(CheckListFiles, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { CheckListFilesDblClick(CheckListFiles->row(item)); });
}

// Recomputes every geometry from the current size, so a resize alone relays the form. With h =
// 300, the work area is 283 high, the button panel starts at y = 242, the list runs from y = 4 for
// 234 pixels, and buttons sit 6 pixels down inside their panel.
void TFormListaFiles::LayoutControls() {
    const int w = width();
    const int h = height();
    TitleBar->setGeometry(0, 0, w, TitleBarHeight);
    PannelloPrincipale->setGeometry(0, TitleBarHeight, w, h - TitleBarHeight);
    const int inner = w - 2 * Margin;
    const int workHeight = h - TitleBarHeight;
    PnlBottoni->setGeometry(Margin, workHeight - Margin - ButtonsHeight, inner, ButtonsHeight);
    CheckListFiles->setGeometry(Margin, Margin, inner,
                                workHeight - 2 * Margin - ButtonsHeight - Margin);
    const int top = (ButtonsHeight - ButtonSize.height()) / 2;
    // Conferma is flush right, Annulla is 86 pixels further left, and Sostituisci is at the
    // panel's left edge.
    const int conferma = inner - ButtonSize.width();
    BtnConferma->setGeometry(QRect(QPoint(conferma, top), ButtonSize));
    BtnAnnulla->setGeometry(
        QRect(QPoint(conferma - ButtonGap - ButtonSize.width(), top), ButtonSize));
    BtnSostituisci->setGeometry(QRect(QPoint(0, top), ButtonSize));
}

void TFormListaFiles::LoadList() {
    // Trims the caller's lines in place before m_free copies them, so the free names are the
    // trimmed ones.
    for (QString& line : m_outputList)
        line = line.trimmed();
    m_free = m_outputList;
    QStringList texts;
    for (int i = 0; i < m_outputList.size(); ++i)
        texts << LineText(i);
    CheckListFiles->setItems(texts);
    for (int i = 0; i < CheckListFiles->count(); ++i)
        CheckListFiles->item(i)->setToolTip(texts.value(i));
}

// Builds a row's text: the translated mark for an unselected line, nothing for an empty one,
// otherwise the first of the line's files. When an existing file is recorded, the quoted names of
// the files found for either the line (if replacing) or the recorded name are appended in
// brackets.
QString TFormListaFiles::LineText(int index) const {
    const QString& line = m_outputList.value(index);
    // The line of an unchecked track is the worker's mark; the list shows
    // it in the user's language.
    if (line == QLatin1String(NotSelectedLine))
        return Translate("LBL_NON_SELEZIONATA", NotSelectedLine);
    if (line.isEmpty())
        return line;
    const QString shown = LineFiles(line, m_extension, false).constFirst();
    const QString existing = m_choices->Existing.value(index);
    if (existing.isEmpty())
        return shown;
    const bool replace = m_choices->Replace.value(index);
    QStringList names;
    for (const QString& file :
         ExistingLineFiles(replace ? line : existing, m_extension, m_choices->KeepWav))
        names << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
    if (names.isEmpty())
        return shown;
    const QString list = names.join(QStringLiteral(", "));
    QString note;
    // Replacing takes precedence; otherwise the singular or plural note follows the count, so two
    // found files give "%1 esistono già".
    if (replace)
        note = Translate("LBL_SOSTITUISCE_FILE", "sostituisce %1").arg(list);
    else if (names.size() == 1)
        note = Translate("LBL_ESISTE_GIA_FILE", "%1 esiste già").arg(list);
    else
        note = Translate("LBL_ESISTONO_GIA", "%1 esistono già").arg(list);
    return shown + QStringLiteral("   [") + note + QLatin1Char(']');
}

void TFormListaFiles::ShowLine(int index) {
    if (QListWidgetItem* item = CheckListFiles->item(index)) {
        const QString text = LineText(index);
        item->setText(text);
        item->setToolTip(text);
    }
}

// True when another selected line, or that line's recorded existing file, has the same output base
// as the given line. The row itself and unselected lines never count.
bool TFormListaFiles::TakenByOtherLine(int index, const QString& line) const {
    const QString base = OutputBase(line);
    for (int j = 0; j < m_outputList.size(); ++j) {
        if (j == index || m_outputList.at(j) == QLatin1String(NotSelectedLine))
            continue;
        const QString existing = m_choices->Existing.value(j);
        if (OutputBase(m_outputList.at(j)) == base ||
            (!existing.isEmpty() && OutputBase(existing) == base))
            return true;
    }
    return false;
}

void TFormListaFiles::UpdateReplaceButton() {
    // With no current row, currentRow() is -1, value() yields an empty string and the button is
    // disabled.
    BtnSostituisci->setEnabled(!m_choices->Existing.value(CheckListFiles->currentRow()).isEmpty());
}

void TFormListaFiles::BtnSostituisciClick() {
    const int index = CheckListFiles->currentRow();
    if (index < 0 || index >= m_outputList.size() || index >= CheckListFiles->count())
        return;
    const QString existing = m_choices->Existing.value(index);
    if (existing.isEmpty())
        return;
    // Flips the row between its recorded existing file and its free name.
    const bool replace = !m_choices->Replace.value(index);
    m_choices->Replace[index] = replace;
    m_outputList[index] = replace ? existing : m_free.value(index);
    ShowLine(index);
}

void TFormListaFiles::BtnConfermaClick() {
    CloseModal(mrOk);
}

void TFormListaFiles::BtnAnnullaClick() {
    CloseModal(mrCancel);
}

// Builds the rename dialog's request. For extension "mp3", the first filter reads "MP3 files
// (*.mp3)" with the pattern "*.MP3", and the dialog opens in the current line's folder with its
// file name.
TSaveDialogRequest TFormListaFiles::RenameRequest(const QString& extension,
                                                  const QString& current) {
    const QString upper = extension.toUpper();
    TSaveDialogRequest request;
    request.title =
        Translate(QStringLiteral("CHANGE_FILENAME"), QStringLiteral("Cambia nome file"));
    request.defaultExtension = upper;
    request.filters = {
        {upper + QStringLiteral(" files (*.") + upper.toLower() + QLatin1Char(')'),
         QStringLiteral("*.") + upper},
        {QStringLiteral("All files (*.*)"), QStringLiteral("*.*")},
    };
    const QFileInfo info(current);
    request.folder = info.path();
    request.fileName = info.fileName();
    return request;
}

void TFormListaFiles::CheckListFilesDblClick(int index) {
    if (index < 0 || index >= m_outputList.size() || index >= CheckListFiles->count())
        return;
    const QString current = m_outputList.at(index);
    if (current == QLatin1String(NotSelectedLine))
        return;
    const TSaveDialogResult chosen = Dialogs().SaveFile(RenameRequest(m_extension, current));
    if (!chosen.accepted())
        return;
    QString name = chosen.fileName;
    // The worker adds its extensions in place of the last one, so a name
    // without one of its own (a dot in a folder's name does not count)
    // takes the format's.
    if (!m_extension.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + m_extension;
    // The dialog asked before a file that exists was taken: the user chose
    // to replace that one. Other files of the name (the kept WAV), or a
    // name another line has, are never replaced unasked: the line takes a
    // free name, and where files of the chosen one exist the button offers
    // them.
    const QStringList existing = ExistingLineFiles(name, m_extension, m_choices->KeepWav);
    const bool otherLine = TakenByOtherLine(index, name);
    // The only existing file is exactly the chosen name, which the dialog already confirmed
    // overwriting.
    const bool asked = existing == QStringList{name};
    QString line = name;
    // FreeOutputLine is given a test that rejects names other lines hold, so the free name it
    // returns also avoids them.
    if (otherLine || (!existing.isEmpty() && !asked))
        line =
            FreeOutputLine(name, m_extension, m_choices->KeepWav,
                           [this, index](const QString& l) { return TakenByOtherLine(index, l); });
    // An empty free name leaves the row and its choices unchanged.
    if (line.isEmpty())
        return;
    m_outputList[index] = line;
    m_free[index] = line;
    // The chosen name is recorded as existing only when no other line holds it, so the button can
    // later offer it.
    m_choices->Existing[index] = !existing.isEmpty() && !otherLine ? name : QString();
    // Replace is set only when the line kept the chosen name and files of it exist, which is the
    // confirmed-overwrite case.
    m_choices->Replace[index] = line == name && !existing.isEmpty();
    ShowLine(index);
    UpdateReplaceButton();
}

void TFormListaFiles::showEvent(QShowEvent* e) {
    TModalForm::showEvent(e);
    // Spontaneous shows come from the window system, as on restore, and leave the marks alone.
    // Only the form's own show sets them from the lines.
    if (e->spontaneous())
        return;
    // For the eye only: the run follows the ripper window's own marks.
    for (int i = 0; i < CheckListFiles->count(); ++i)
        CheckListFiles->setChecked(i, m_outputList.value(i) != QLatin1String(NotSelectedLine));
}

void TFormListaFiles::resizeEvent(QResizeEvent* e) {
    TModalForm::resizeEvent(e);
    LayoutControls();
}

void TFormListaFiles::keyPressEvent(QKeyEvent* e) {
    // Escape closes the form with mrCancel, as the Annulla button does.
    if (e->key() == Qt::Key_Escape) {
        BtnAnnullaClick();
        return;
    }
    TModalForm::keyPressEvent(e);
}

int TFormListaFilesConfirmation::Confirm(QStringList& outputList, const QString& extension,
                                         const QString& schemeFile, QWidget* parent,
                                         TListChoices* choices) {
    // The form lives on the stack for the modal run. The colour scheme is applied before it is
    // shown, and the modal result is returned.
    TFormListaFiles form(outputList, extension, parent, choices);
    ApplyColorScheme(&form, schemeFile);
    return form.ShowModal();
}

IFileListConfirmation& FileListConfirmation() {
    std::unique_ptr<IFileListConfirmation>& installed = InstalledConfirmation();
    // Installs the form-backed default when nothing is installed, including after a null was set.
    if (!installed)
        installed = std::make_unique<TFormListaFilesConfirmation>();
    return *installed;
}

std::unique_ptr<IFileListConfirmation>
SetFileListConfirmation(std::unique_ptr<IFileListConfirmation> confirmation) {
    // Hands back the previous confirmation so the caller can reinstall it. Passing null makes the
    // next FileListConfirmation call recreate the default.
    std::unique_ptr<IFileListConfirmation> previous = std::move(InstalledConfirmation());
    InstalledConfirmation() = std::move(confirmation);
    return previous;
}

int ConfirmOutputList(QStringList& outputList, const QString& extension, const QString& schemeFile,
                      QWidget* parent, TListChoices* choices) {
    // Always goes through the installed confirmation, so a replacement set with
    // SetFileListConfirmation takes effect here.
    return FileListConfirmation().Confirm(outputList, extension, schemeFile, parent, choices);
}
