/*
 * Provides the dialog service in two forms: a Qt service that maps toolkit message kinds, buttons
 * and file filters to QMessageBox and QFileDialog and back, and a forwarding service for threads
 * that run under a window call. Dialogs() returns the forwarding service while the calling thread
 * has a non-empty window call from TWindowCallScope. Otherwise it returns the service in the
 * global slot and creates the Qt one on first use. Each forwarded method presets a cancel-like
 * answer, and that answer stands when the call is not run. SetDialogs swaps the slot and returns
 * the previous service.
 */
#include "toolkit/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <array>

namespace {

// Empty until SetDialogs fills it or WindowThreadService creates the Qt service on first use.
std::unique_ptr<IDialogService>& ServiceSlot() {
    static std::unique_ptr<IDialogService> service;
    return service;
}

// Each dialog is parented to the active window, which is null when no application window is
// active.
QWidget* DialogParent() {
    return QApplication::activeWindow();
}

struct TButtonMap {
    TMsgButton ours;
    QMessageBox::StandardButton qt;
    TModalResult result;
};

// Order matters: ButtonsOf ORs every matching row, ModalResultOf returns the first row with the
// same Qt button, and EscapeResult falls back to the first matching row here.
constexpr std::array<TButtonMap, 7> ButtonTable{{
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
}};

// The label without a trailing "(...)" that already lists the masks.
QString BareLabel(const QString& label) {
    // For example "Images (*.png *.jpg)" gives "Images", while "(*.png)" has its parenthesis at
    // index 0 and is kept whole.
    const QString trimmed = label.trimmed();
    if (trimmed.endsWith(QLatin1Char(')'))) {
        const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
        if (open > 0)
            return trimmed.left(open).trimmed();
    }
    return trimmed;
}

// Masks are split on semicolons, "*.*" becomes "*", and duplicates are dropped; pattern
// "*.TXT;*.*" with label "Text" gives "Text (*.TXT * *.txt)".
QString NameFilterOf(const TFileFilter& filter) {
    QStringList masks;
    const QStringList given = filter.pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : given) {
        QString mask = raw.trimmed();
        if (mask.isEmpty())
            continue;
        if (mask == QLatin1String("*.*"))
            mask = QStringLiteral("*");
        if (!masks.contains(mask))
            masks << mask;
    }
    // Lower-case twins after the given masks, so the list reads as written.
    const QStringList asGiven = masks;
    for (const QString& mask : asGiven) {
        const QString lower = mask.toLower();
        if (!masks.contains(lower))
            masks << lower;
    }
    // An empty pattern still yields a filter that shows every file; when no label is given, the
    // masks serve as the label, as in "* (*)".
    if (masks.isEmpty())
        masks << QStringLiteral("*");
    QString label = BareLabel(filter.label);
    if (label.isEmpty())
        label = masks.join(QLatin1Char(' '));
    return label + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// An out-of-range filter index falls back to the first filter instead of indexing past the list.
int ValidIndex(int index, qsizetype count) {
    return index >= 0 && index < count ? index : 0;
}

} // namespace

// ---- mapping ---------------------------------------------------------------

QMessageBox::Icon DialogMapping::IconOf(TMsgKind kind) {
    switch (kind) {
    case TMsgKind::Error:
        return QMessageBox::Critical;
    case TMsgKind::Warning:
        return QMessageBox::Warning;
    case TMsgKind::Information:
        return QMessageBox::Information;
    case TMsgKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four named kinds.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons DialogMapping::ButtonsOf(TMsgButtons buttons) {
    QMessageBox::StandardButtons result;
    for (const TButtonMap& row : ButtonTable)
        if (buttons & row.ours)
            result |= row.qt;
    // A set with none of the known buttons still gets an OK button, so the box can be dismissed.
    if (result == QMessageBox::StandardButtons())
        result = QMessageBox::Ok;
    return result;
}

int DialogMapping::ModalResultOf(QMessageBox::StandardButton button) {
    for (const TButtonMap& row : ButtonTable)
        if (row.qt == button)
            return row.result;
    // A button missing from the table maps to mrNone, which MessageBox turns into the escape
    // result.
    return mrNone;
}

TModalResult DialogMapping::EscapeResult(TMsgButtons buttons) {
    // Escape prefers Cancel, then No, Abort and OK: Yes|No|Cancel escapes as mrCancel and Yes|No
    // as mrNo. Any other set takes its first button in table order, so Retry|Ignore gives mrRetry.
    constexpr std::array<TButtonMap, 4> preference{{
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbNo, QMessageBox::No, mrNo},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbOK, QMessageBox::Ok, mrOk},
    }};
    for (const TButtonMap& row : preference)
        if (buttons & row.ours)
            return row.result;
    for (const TButtonMap& row : ButtonTable)
        if (buttons & row.ours)
            return row.result;
    return mrOk; // a box without buttons shows OK
}

QStringList DialogMapping::NameFiltersOf(const QList<TFileFilter>& filters) {
    QStringList result;
    result.reserve(filters.size());
    for (const TFileFilter& f : filters)
        result << NameFilterOf(f);
    return result;
}

// ---- the Qt service ---------------------------------------------------------

int TQtDialogService::MessageBox(TMsgKind kind, const QString& text, const QString& title,
                                 TMsgButtons buttons) {
    QMessageBox box(DialogMapping::IconOf(kind), title, text, DialogMapping::ButtonsOf(buttons),
                    DialogParent());
    const int chosen = box.exec();
    const int result = DialogMapping::ModalResultOf(QMessageBox::StandardButton(chosen));
    // Closing the box by its frame or Escape counts as its escape button.
    return result == mrNone ? int(DialogMapping::EscapeResult(buttons)) : result;
}

void TQtDialogService::ShowException(const QString& message) {
    // The box is titled with the display name, or with the application name when no display name
    // is set.
    QString title = QApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QApplication::applicationName();
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, DialogParent());
    box.exec();
}

TOpenDialogResult TQtDialogService::OpenFiles(const TOpenDialogRequest& request) {
    const QStringList nameFilters = DialogMapping::NameFiltersOf(request.filters);
    QFileDialog dialog(DialogParent(), request.title, request.folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(
            nameFilters.at(ValidIndex(request.filterIndex, nameFilters.size())));
    }
    TOpenDialogResult result;
    // Starts from the requested index, so a cancelled dialog returns that index unchanged with an
    // empty file list.
    result.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result.files = dialog.selectedFiles();
    // The chosen filter is mapped back by its exact text; when that text is not in the list, the
    // requested index stays.
    const qsizetype chosen = nameFilters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filterIndex = int(chosen);
    return result;
}

TSaveDialogResult TQtDialogService::SaveFile(const TSaveDialogRequest& request) {
    const QStringList nameFilters = DialogMapping::NameFiltersOf(request.filters);
    QFileDialog dialog(DialogParent(), request.title, request.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(request.defaultExtension);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(
            nameFilters.at(ValidIndex(request.filterIndex, nameFilters.size())));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Cancelling returns a value-initialised result, so unlike OpenFiles the requested filter
    // index is not kept.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    TSaveDialogResult result;
    const QStringList files = dialog.selectedFiles();
    // Only the first selected file is used; an empty selection gives an empty name.
    result.fileName = files.isEmpty() ? QString() : files.first();
    result.filterIndex = request.filterIndex;
    const qsizetype chosen = nameFilters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filterIndex = int(chosen);
    return result;
}

std::optional<TColor> TQtDialogService::ChooseColor(TColor initial, const QString& title) {
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), DialogParent(), title);
    // An invalid colour means the dialog was cancelled and becomes an empty optional.
    if (!chosen.isValid())
        return std::nullopt;
    return FromQColor(chosen);
}

QString TQtDialogService::ChooseFolder(const QString& title, const QString& folder) {
    QString chosen = QFileDialog::getExistingDirectory(DialogParent(), title, folder);
    // A chosen folder always ends in a slash; cancelling yields an empty string, which is left as
    // is.
    if (!chosen.isEmpty() && !chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    return chosen;
}

std::optional<QString> TQtDialogService::InputBox(const QString& title, const QString& prompt,
                                                  const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(DialogParent(), title, prompt, QLineEdit::Normal, defaultText, &ok);
    // ok tells a cancelled dialog apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

// ---- calls from a worker thread ---------------------------------------------

namespace {

// Points at the call of this thread's innermost TWindowCallScope, or is null when the thread has
// no scope.
thread_local const TWindowCall* t_windowCall = nullptr;

IDialogService& WindowThreadService() {
    std::unique_ptr<IDialogService>& slot = ServiceSlot();
    if (!slot)
        slot = std::make_unique<TQtDialogService>();
    return *slot;
}

// Hands each call to the service in force on the window's thread; a call
// that was dropped answers as a cancelled dialog does.
class TForwardingDialogs final : public IDialogService {
public:
    int MessageBox(TMsgKind kind, const QString& text, const QString& title,
                   TMsgButtons buttons) override {
        // Preset to the escape result, so a call that is not run answers as a closed box would.
        int answer = DialogMapping::EscapeResult(buttons);
        Call([&] { answer = WindowThreadService().MessageBox(kind, text, title, buttons); });
        return answer;
    }
    void ShowException(const QString& message) override {
        Call([&] { WindowThreadService().ShowException(message); });
    }
    TOpenDialogResult OpenFiles(const TOpenDialogRequest& request) override {
        TOpenDialogResult result;
        // Keeps the requested filter index when the call is not run, as a cancelled dialog would.
        result.filterIndex = request.filterIndex;
        Call([&] { result = WindowThreadService().OpenFiles(request); });
        return result;
    }
    TSaveDialogResult SaveFile(const TSaveDialogRequest& request) override {
        TSaveDialogResult result;
        result.filterIndex = request.filterIndex;
        Call([&] { result = WindowThreadService().SaveFile(request); });
        return result;
    }
    std::optional<TColor> ChooseColor(TColor initial, const QString& title) override {
        std::optional<TColor> result;
        Call([&] { result = WindowThreadService().ChooseColor(initial, title); });
        return result;
    }
    QString ChooseFolder(const QString& title, const QString& folder) override {
        QString result;
        Call([&] { result = WindowThreadService().ChooseFolder(title, folder); });
        return result;
    }
    std::optional<QString> InputBox(const QString& title, const QString& prompt,
                                    const QString& defaultText) override {
        std::optional<QString> result;
        Call([&] { result = WindowThreadService().InputBox(title, prompt, defaultText); });
        return result;
    }

private:
    static void Call(const std::function<void()>& call) {
        // The call runs only through a non-empty window call; otherwise it is dropped and the
        // caller's preset value is returned.
        if (t_windowCall && *t_windowCall)
            (*t_windowCall)(call);
    }
};

} // namespace

// Scopes nest: each saves the previous pointer and restores it when destroyed, so scopes on one
// thread must end in reverse order of creation.
TWindowCallScope::TWindowCallScope(TWindowCall call)
    : m_call(std::move(call)), m_outer(t_windowCall) {
    t_windowCall = &m_call;
}

TWindowCallScope::~TWindowCallScope() {
    t_windowCall = m_outer;
}

const TWindowCall* TWindowCallScope::Current() {
    return t_windowCall;
}

// ---- accessors ---------------------------------------------------------------

IDialogService& Dialogs() {
    // One shared forwarding object serves every thread, since the class has no fields.
    if (t_windowCall && *t_windowCall) {
        static TForwardingDialogs forwarding;
        return forwarding;
    }
    return WindowThreadService();
}

std::unique_ptr<IDialogService> SetDialogs(std::unique_ptr<IDialogService> service) {
    // The caller owns the returned previous service, which may be null; passing null makes the
    // next window-thread lookup create a fresh Qt service.
    std::unique_ptr<IDialogService> previous = std::move(ServiceSlot());
    ServiceSlot() = std::move(service);
    return previous;
}
