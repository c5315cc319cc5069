/*
 * Tracks one cover fetch per run and shares its outcome across threads. Start resets the shared
 * state under the mutex and starts the asynchronous fetch. That fetch's FetchDone, an immediate
 * failure or Cancel all end in End, which records the image and reasons, wakes waiting threads and
 * emits FetchEnded. Tag-writing threads block in WaitForImage, and SaveInto later writes the
 * finished image into the folders.
 */
#include "ripper/ripcover.h"

#include "support/errors.h"
#include "support/supportlanguage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

TRipCover::TRipCover(QObject* parent) : QObject(parent) {
    connect(&m_fetch, &TCoverArtFetch::FetchDone, this, [this] {
        if (m_fetch.State() == TCoverState::Found)
            End(m_fetch.Image(), {});
        else
            End({}, m_fetch.ErrorText(), m_fetch.ErrorDetail());
    });
}

void TRipCover::Start(const QString& releaseId) {
    // Any fetch still under way is dropped before the state is reset for the new one.
    m_fetch.Cancel();
    {
        const QMutexLocker lock(&m_mutex);
        // The state is marked not done so that waiters block until End runs again.
        m_done = false;
        m_image = {};
        m_reason.clear();
        m_logReason.clear();
    }
    // A blank or whitespace-only id ends at once with no image and no reason, the case Reason
    // reports as none asked for.
    if (releaseId.trimmed().isEmpty()) {
        End({}, {});
        return;
    }
    m_fetch.ServerUrl = ReadCoverArtServer();
    // A non-zero return means the request never started, so the run ends at once with the fetch's
    // error text.
    if (m_fetch.Fetch(releaseId) != 0)
        End({}, m_fetch.ErrorText());
}

void TRipCover::Cancel() {
    if (!m_fetch.Busy())
        return;
    m_fetch.Cancel();
    End({}, Translate("MSG_HTTP_ANNULLATA", "richiesta annullata"));
}

void TRipCover::End(const TCoverImage& image, const QString& reason, const QString& detail) {
    {
        const QMutexLocker lock(&m_mutex);
        m_done = true;
        m_image = image;
        m_reason = reason;
        // When there is no detail, the log gets the same reason the user sees.
        m_logReason = detail.isEmpty() ? reason : detail;
        // Waking under the lock means a waiter cannot miss the wake between testing m_done and
        // starting to wait.
        m_ended.wakeAll();
    }
    emit FetchEnded();
}

bool TRipCover::Ended() const {
    const QMutexLocker lock(&m_mutex);
    return m_done;
}

TCoverImage TRipCover::WaitForImage(const std::function<bool()>& stopped) {
    QMutexLocker lock(&m_mutex);
    // The fetch ends by its own time-out; the deadline only guards against
    // a window thread that no longer serves it.
    const QDeadlineTimer deadline(TCoverArtFetch::kDefaultTimeoutMs + 10000);
    while (!m_done && !(stopped && stopped()) && !deadline.hasExpired())
        m_ended.wait(&m_mutex, QDeadlineTimer(200));
    // A stop or an expired deadline before the end gives an empty image.
    return m_done ? m_image : TCoverImage{};
}

TCoverImage TRipCover::Image() const {
    const QMutexLocker lock(&m_mutex);
    return m_done ? m_image : TCoverImage{};
}

QString TRipCover::Reason() const {
    const QMutexLocker lock(&m_mutex);
    return m_reason;
}

QString TRipCover::LogReason() const {
    const QMutexLocker lock(&m_mutex);
    return m_logReason;
}

QString TRipCover::FileName() const {
    const TCoverImage image = Image();
    // For example, an Extension of ".png" gives "cover.png", and an empty one gives "cover.jpg".
    return QStringLiteral("cover") +
           (image.Extension.isEmpty() ? QStringLiteral(".jpg") : image.Extension);
}

QStringList TRipCover::SaveInto(const QStringList& folders, TReplace replace) const {
    const TCoverImage image = Image();
    QStringList failures;
    if (image.Data.isEmpty())
        return failures;
    QStringList done;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(FileName());
        // Folders that resolve to the same path are written only once.
        if (done.contains(path))
            continue;
        done << path;
        try {
            WriteFileWhole(path, image.Data, replace);
        } catch (const EWriteError& e) {
            // A cover already there that the run may not replace stays, as
            // the user's own.
            if (replace == TReplace::Never && QFileInfo::exists(path))
                continue;
            failures << e.message();
        }
    }
    return failures;
}
