#pragma once
// The front cover of a ripper run: fetched once when the run starts, for a
// disc whose data came from MusicBrainz, without ever holding up the window
// (the fetch is asynchronous on the window's thread). A track's tags wait
// for the fetch to end, on the thread that writes them; at the run's end the
// image is saved as cover.jpg (cover.png for a PNG) in the album's folders.
// A fetch that fails or is refused leaves the run without a cover, and its
// reason is told.
#include "musicbrainz/coverart.h"
#include "support/safefile.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

class TRipCover : public QObject {
    Q_OBJECT
public:
    explicit TRipCover(QObject* parent = nullptr);

    // Starts fetching the release's front image (the archive's address from
    // the settings); with no release id the run has no cover at once.
    // Window's thread.
    void Start(const QString& releaseId);
    // Drops the fetch under way: the run goes on without a cover.
    void Cancel();

    // Whether the fetch has ended (or none was made); any thread.
    bool Ended() const;
    // Waits until the fetch has ended, or `stopped` says the wait is over
    // (asked every few tenths of a second), and gives the image (empty
    // when there is none). Never on the window's thread, which the fetch
    // needs.
    TCoverImage WaitForImage(const std::function<bool()>& stopped);
    // The image, once the fetch has ended (empty when there is none).
    TCoverImage Image() const;
    // Why there is no image (the fetch failed or was refused); empty when
    // there is one or none was asked for.
    QString Reason() const;
    // The same with its exact figures, for the rip log.
    QString LogReason() const;

    // The file name of the image: "cover.jpg" or "cover.png".
    QString FileName() const;
    // Saves the image in each folder (once per folder); an existing cover
    // is replaced only when `replace` allows it. The failures' texts.
    QStringList SaveInto(const QStringList& folders, TReplace replace) const;

    // The fetch to use (tests shorten its time-out).
    TCoverArtFetch& Fetch() { return m_fetch; }

signals:
    // The fetch has ended, with or without an image.
    void FetchEnded();

private:
    // `detail`: the reason with its exact figures; empty when the same.
    void End(const TCoverImage& image, const QString& reason, const QString& detail = {});

    TCoverArtFetch m_fetch;
    mutable QMutex m_mutex;
    QWaitCondition m_ended;
    bool m_done = true;
    TCoverImage m_image;
    QString m_reason;
    QString m_logReason;
};
