/*
 * Each dialog call first goes through Record, which logs the call's name and logs it a second time
 * when it runs on a thread other than the application's. The call then stores its arguments and
 * takes the next queued answer of its kind, or falls back to a cancelling default. The scope
 * object installs a fresh recorder as the process-wide dialog service and keeps the service it
 * displaced so that it can put it back.
 */
#include "common/widgets/recordingdialogs.h"

#include <QCoreApplication>
#include <QThread>

void TRecordingDialogs::Record(const QString& call) {
    m_calls << call;
    // With no application object there is no window thread to compare against, so no call counts
    // as off-thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        m_offWindowThread << call;
}

void TRecordingDialogs::ClearRecorded() {
    m_calls.clear();
    m_offWindowThread.clear();
    m_messages.clear();
    m_exceptions.clear();
    m_open.clear();
    m_save.clear();
    m_color.clear();
    m_folder.clear();
    m_input.clear();
}

void TRecordingDialogs::QueueOpenAnswer(const QStringList& files, int filterIndex) {
    TOpenDialogResult result;
    result.files = files;
    result.filterIndex = filterIndex;
    m_openAnswers.enqueue(result);
}

int TRecordingDialogs::MessageBox(TMsgKind kind, const QString& text, const QString& title,
                                  TMsgButtons buttons) {
    Record(QStringLiteral("MessageBox"));
    // With no queued answer the box returns what DialogMapping reports as the Escape result for
    // these buttons.
    const int answer = m_messageAnswers.isEmpty() ? int(DialogMapping::EscapeResult(buttons))
                                                  : m_messageAnswers.dequeue();
    m_messages.append({kind, text, title, buttons, answer});
    return answer;
}

void TRecordingDialogs::ShowException(const QString& message) {
    Record(QStringLiteral("Exception"));
    m_exceptions << message;
}

TOpenDialogResult TRecordingDialogs::OpenFiles(const TOpenDialogRequest& request) {
    Record(QStringLiteral("OpenFiles"));
    m_open.append(request);
    if (!m_openAnswers.isEmpty())
        return m_openAnswers.dequeue();
    // The default result carries no files, which reads as a cancel, but it keeps the request's
    // filter index so the caller's filter choice is unchanged.
    TOpenDialogResult cancelled;
    cancelled.filterIndex = request.filterIndex;
    return cancelled;
}

TSaveDialogResult TRecordingDialogs::SaveFile(const TSaveDialogRequest& request) {
    Record(QStringLiteral("SaveFile"));
    m_save.append(request);
    if (m_saveAnswers.isEmpty())
        return {};
    const auto [fileName, filterIndex] = m_saveAnswers.dequeue();
    // A queued answer without a filter takes the request's: queued ("a.mp3", nullopt) against a
    // request with filterIndex 2 returns ("a.mp3", 2).
    return {fileName, filterIndex.value_or(request.filterIndex)};
}

std::optional<TColor> TRecordingDialogs::ChooseColor(TColor initial, const QString& title) {
    Record(QStringLiteral("ChooseColor"));
    m_color.append({initial, title});
    return m_colorAnswers.isEmpty() ? std::nullopt : m_colorAnswers.dequeue();
}

QString TRecordingDialogs::ChooseFolder(const QString& title, const QString& folder) {
    Record(QStringLiteral("ChooseFolder"));
    m_folder.append({title, folder});
    return m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.dequeue();
}

std::optional<QString> TRecordingDialogs::InputBox(const QString& title, const QString& prompt,
                                                   const QString& defaultText) {
    Record(QStringLiteral("InputBox"));
    m_input.append({title, prompt, defaultText});
    return m_inputAnswers.isEmpty() ? std::nullopt : m_inputAnswers.dequeue();
}

TRecordingDialogsScope::TRecordingDialogsScope() {
    auto recording = std::make_unique<TRecordingDialogs>();
    // The raw pointer is taken before ownership moves into the dialog service, so get() and
    // operator-> keep working while the service holds the recorder.
    m_recording = recording.get();
    m_previous = SetDialogs(std::move(recording));
}

TRecordingDialogsScope::~TRecordingDialogsScope() {
    // The recorder handed back here is a temporary unique_ptr and is destroyed, so no pointer from
    // get() may be used after the scope ends.
    SetDialogs(std::move(m_previous));
}
