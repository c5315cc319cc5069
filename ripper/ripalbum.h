#pragma once
// What a ripper run adds for the album as a whole: ReplayGain and the front
// cover. Each track's samples are measured as they are extracted; when a
// track's tags are written they get the track's gain and peak and, for a
// disc whose data came from MusicBrainz, the release's front image (fetched
// once as the run starts; the tags wait for that fetch on the thread that
// writes them, never on the window's). After the last track the album's
// gain and peak are added to the tags of the files already in place, each
// rewritten through a copy; a run that was stopped has no album figures.
// At the run's end the image is saved as cover.jpg (cover.png for a PNG) in
// the album's folders, never over a cover already there unless the user
// chose to replace the run's files.
#include "encoders/riptagwriter.h"
#include "ripper/ripcover.h"
#include "ripper/ripgains.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class TCdRipper;

class TRipAlbum : public QObject {
    Q_OBJECT
public:
    explicit TRipAlbum(QObject* parent = nullptr);

    // A run begins (window's thread): the tag its files carry (none for a
    // WAV) and the release whose cover is fetched (empty: none).
    void BeginRun(std::optional<TRipTagFormat> tags, const QString& releaseId);
    // The run's ripper hands its samples here too (after the other
    // receivers it had).
    void Attach(TCdRipper& ripper);
    // A track's extraction begins (index: its position in the list).
    void BeginTrack(int index);
    // Completes a track's tag fields (gain, peak, cover); on the thread
    // that writes them. `stopped` ends the wait for the cover.
    void CompleteTags(int index, TRipTagFields& fields, const std::function<bool()>& stopped);
    // The track's tagged file is in place under this name.
    void TrackPlaced(int index, const QString& file);
    // After the last track, off the window's thread: adds the album's gain
    // and peak to every tagged file of the run. The texts of the files
    // that could not be rewritten (each stays as it was).
    QStringList FinishAlbum();
    // Whether FinishAlbum has files to rewrite.
    bool HasAlbumWork() const;
    // The run is over (window's thread): the cover is saved in the folders
    // now, or when its fetch ends. The texts of the files that could not be
    // written.
    QStringList EndRun(const QStringList& folders, bool replace);

    // For the log: what came of the cover (empty when none was asked for,
    // or its fetch has not ended), and the album's gain (empty before
    // FinishAlbum or without one).
    QString CoverText() const;
    // For the run's end text, in one line: the cover asked for was not
    // used, and why; empty when it was, or none was asked for.
    QString CoverNotice() const;
    QString AlbumGainText() const;

    // The failures of a cover saved after the run's end, when its fetch
    // ended late (window's thread).
    std::function<void(const QStringList&)> OnLateFailures;

    TRipCover& Cover() { return m_cover; }
    const TRipGains& Gains() const { return m_gains; }

private:
    struct TTagged {
        TRipTagFields Fields;
        QString File;
    };
    QStringList SaveCover();

    TRipGains m_gains;
    TRipCover m_cover;
    bool m_coverAsked = false;
    std::optional<TRipTagFormat> m_format;
    mutable std::mutex m_mutex;
    QMap<int, TTagged> m_tagged;
    QString m_albumGainText;
    // The folders the cover goes to once its fetch ends (the run is over).
    QStringList m_coverFolders;
    bool m_coverReplace = false;
    bool m_coverPending = false;
};
