#pragma once
// The verification of a ripper run: each extracted track's samples feed its
// AccurateRip checksums and a CRC-32 as they go to the file (the drive's
// read offset applied by the ripper). The AccurateRip database is fetched
// without blocking the window as the first track begins; a track it does
// not vouch for is read a second time and the CRC-32 of both reads
// compared. After the run the CUE sheet and the rip log are written beside
// the files, and written again with each track's result once the database
// has answered, which the progress label also shows.
#include "cdaccess/discimage.h"
#include "cdaccess/disclayout.h"
#include "verify/accuraterip.h"
#include "verify/arfetch.h"
#include "verify/crc32.h"
#include "verify/riplog.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TCdRipper;
class TTrackValues;

class TRipVerify : public QObject {
    Q_OBJECT
public:
    explicit TRipVerify(QObject* parent = nullptr);

    // A run begins: the drive and the settings the log names.
    void BeginRun(const QString& device, const QList<QPair<QString, QString>>& settings);
    // The run's ripper hands its samples here and reads with the offset
    // of the settings; whether it reads an image is taken from it here.
    void Attach(TCdRipper& ripper);
    // What the run's disc tells beyond its table: the catalogue number and
    // the tracks' pre-emphasis go into the sheet and the log (the ISRCs
    // come with each track's values).
    void DiscExtras(const TDiscExtras& extras);
    // The image the run read: its sheet and its files with their digests.
    void ImageRead(const QString& sheet, const QList<TRipLogImageFile>& files);
    // Around one track's extraction (index: its position in the table).
    void BeginTrack(const TRipToc& toc, int index);
    void EndTrack(int index, const QString& file, long readErrors, const TTrackValues& values);
    // Whether the track (index) is to be read a second time: AccurateRip
    // does not know it, finds it different or could not be asked; never on
    // an image. Empty while the database has not answered.
    std::optional<bool> WantsSecondRead(int index);
    // The CRC-32 of the track's second read.
    void SecondRead(int index, std::uint32_t crc);
    // A track the run tried could not be made (number: as on the disc).
    void TrackFailed(int number, const QString& cause);
    // The run is over: writes the sheet and the log, then asks the
    // database; Done follows (at once when no track was ripped, the status
    // then naming `failure`, the run's last failure, when there is one).
    // `stopped`: the run was stopped before its end, leaving the tracks
    // `notMade` (numbers as on the disc); the log says so.
    void EndRun(const QString& failure = {}, bool stopped = false, const QList<int>& notMade = {});
    bool Busy() const { return m_fetch.Busy(); }
    // A line among the settings the log names, known only as the run ends
    // (what came of the cover, the album's gain).
    void AddSetting(const QString& name, const QString& value) { m_settings.append({name, value}); }

    // Where the last run's sheet and log went (empty before).
    QString SheetPath() const { return m_sheetPath; }
    QString LogPath() const { return m_logPath; }
    TAccurateRipFetch& Fetch() { return m_fetch; }

    // A text for the window's progress label.
    std::function<void(const QString&)> OnStatus;

signals:
    void Done();

private:
    struct TTrack {
        int Index = -1; // in the table
        int Number = 0;
        QString File;
        QString Title;
        QString Artist;
        QString AlbumArtist; // empty: the track's artist
        QString Album;
        QString Year;
        QString Genre;
        QString DiscNumber; // a disc of several: its number
        QString DiscTotal;
        QString Isrc;
        TArChecksum Sums;
        TCrc32 Crc;
        long ReadErrors = 0;
        TArTrackResult Result;
        TRipSecondRead SecondRead;
        // The disc it was read from.
        TArDiscIds Disc;
    };
    static bool SameDisc(const TArDiscIds& a, const TArDiscIds& b);
    void Feed(std::span<const std::uint8_t> pcm);
    // The database has answered; once the run is over too, the results.
    void Fetched();
    void FetchDone();
    // Each track's result from the database's answer.
    void TakeResults();
    TTrack* Track(int index);
    // "Letture diverse: tracce 2, 4"; empty when every second read agreed.
    QString DifferingText() const;
    // Whether the track was due a second read that a stop left unmade, and
    // the tracks so left; empty when none was.
    bool SecondReadStopped(const TTrack& t) const;
    QString UnverifiedText() const;
    // The results for the progress label, tracks of one result together.
    QString ResultsText() const;
    // "Tracce non riuscite: 2 (cause)"; empty when none failed.
    QString FailuresText() const;
    // Writes the sheet and the log as they stand; false after a status.
    bool WriteFiles();
    void Status(const QString& text);

    TAccurateRipFetch m_fetch;
    TDiscLayout m_disc;
    QString m_device;
    QList<QPair<QString, QString>> m_settings;
    int m_readOffset = 0;
    // The run's disc: an image (with its sheet and files), its catalogue
    // number and the numbers of its tracks with pre-emphasis.
    bool m_image = false;
    QString m_imageSheet;
    QList<TRipLogImageFile> m_imageFiles;
    QString m_catalog;
    QList<int> m_preEmphasis;
    std::vector<TTrack> m_tracks;
    TTrack* m_current = nullptr;
    QString m_sheetPath;
    QString m_logPath;
    // Whether this run's sheet and log have their names (and files) yet.
    bool m_filesNamed = false;
    QString m_fetchError;
    QList<QPair<int, QString>> m_failed;
    bool m_stopped = false;
    QList<int> m_notMade;
    // The run's fetch has started, has answered, and the run is over.
    bool m_fetchStarted = false;
    // The disc the run's fetch asks about.
    TArDiscIds m_fetchDisc;
    bool m_fetched = false;
    bool m_ended = false;
};
