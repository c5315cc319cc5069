#include "ripper/ripverify.h"

#include "cdaccess/cdripper.h"
#include "ripper/outputnames.h"
#include "ripper/riptexts.h"
#include "ripper/riptracks.h"
#include "support/disccodes.h"
#include "support/freefilename.h"
#include "support/supportlanguage.h"
#include "verify/cuesheet.h"
#include "verify/riplog.h"
#include "verify/verifysettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

TRipVerify::TRipVerify(QObject* parent) : QObject(parent) {
    connect(&m_fetch, &TAccurateRipFetch::FetchDone, this, &TRipVerify::Fetched);
}

void TRipVerify::BeginRun(const QString& device, const QList<QPair<QString, QString>>& settings) {
    m_fetch.Cancel();
    m_device = device;
    m_settings = settings;
    m_imageSheet.clear();
    m_imageFiles.clear();
    m_catalog.clear();
    m_preEmphasis.clear();
    m_tracks.clear();
    m_current = nullptr;
    m_disc = {};
    m_fetchError.clear();
    m_sheetPath.clear();
    m_logPath.clear();
    m_filesNamed = false;
    m_failed.clear();
    m_stopped = false;
    m_notMade.clear();
    m_fetchStarted = false;
    m_fetchDisc = {};
    m_fetched = false;
    m_ended = false;
}

void TRipVerify::TrackFailed(int number, const QString& cause) {
    m_failed.append({number, cause});
}

QString TRipVerify::FailuresText() const {
    if (m_failed.isEmpty())
        return {};
    QStringList tracks;
    for (const auto& [number, cause] : m_failed)
        tracks << (cause.isEmpty() ? QString::number(number)
                                   : QStringLiteral("%1 (%2)").arg(number).arg(cause));
    return Translate("MSG_RIP_NON_RIUSCITE", "Tracce non riuscite: %1")
        .arg(tracks.join(QStringLiteral(", ")));
}

void TRipVerify::Attach(TCdRipper& ripper) {
    const TVerifySettings settings = ReadVerifySettings();
    m_fetch.ServerUrl = settings.AccurateRipServer;
    // An image holds the disc's samples where they belong: no drive's
    // offset is applied to it.
    m_readOffset = ripper.IsImage() ? 0 : settings.ReadOffset;
    ripper.SetReadOffset(m_readOffset);
    ripper.OnSamples = [this](std::span<const std::uint8_t> pcm) { Feed(pcm); };
    m_image = ripper.IsImage();
}

void TRipVerify::DiscExtras(const TDiscExtras& extras) {
    m_catalog = ValidCatalogNumber(QString::fromStdString(extras.Catalog).trimmed());
    m_preEmphasis.clear();
    for (const TTrackExtras& track : extras.Tracks)
        if (track.PreEmphasis)
            m_preEmphasis << track.Number;
}

void TRipVerify::ImageRead(const QString& sheet, const QList<TRipLogImageFile>& files) {
    m_imageSheet = sheet;
    m_imageFiles = files;
}

void TRipVerify::BeginTrack(const TRipToc& toc, int index) {
    m_current = nullptr;
    if (index < 0 || index >= std::min<int>(toc.TrackCount, int(toc.Entries.size())))
        return;
    m_disc = DiscLayoutOf(toc);
    TTrack track;
    track.Index = index;
    track.Number = toc.Entries[std::size_t(index)].Track;
    track.Sums = ArChecksumForTrack(m_disc, track.Number, SectorsToRip(toc, index + 1));
    track.Disc = AccurateRipIds(m_disc);
    m_tracks.push_back(std::move(track));
    m_current = &m_tracks.back();
    // The database is asked while the tracks are read: its answer tells
    // which of them to read twice.
    if (!m_fetchStarted) {
        m_fetchStarted = true;
        m_fetchDisc = m_current->Disc;
        if (m_fetch.Fetch(m_disc) != 0)
            m_fetched = true;
    }
}

bool TRipVerify::SameDisc(const TArDiscIds& a, const TArDiscIds& b) {
    return a.TrackCount == b.TrackCount && a.Id1 == b.Id1 && a.Id2 == b.Id2 && a.Id3 == b.Id3;
}

TRipVerify::TTrack* TRipVerify::Track(int index) {
    for (auto it = m_tracks.rbegin(); it != m_tracks.rend(); ++it)
        if (it->Index == index)
            return &*it;
    return nullptr;
}

std::optional<bool> TRipVerify::WantsSecondRead(int index) {
    if (m_image)
        return false;
    if (!m_fetched)
        return std::nullopt;
    TakeResults();
    const TTrack* track = Track(index);
    return track && track->Result.Status != TArStatus::Accurate;
}

void TRipVerify::SecondRead(int index, std::uint32_t crc) {
    if (TTrack* track = Track(index)) {
        track->SecondRead.Done = true;
        track->SecondRead.Crc32 = crc;
    }
}

void TRipVerify::Feed(std::span<const std::uint8_t> pcm) {
    if (!m_current)
        return;
    m_current->Sums.Feed(pcm);
    m_current->Crc.Feed(pcm);
}

void TRipVerify::EndTrack(int index, const QString& file, long readErrors,
                          const TTrackValues& values) {
    // The next track may be read already: the track is found by its index.
    TTrack* const current = Track(index);
    if (!current)
        return;
    if (m_current == current)
        m_current = nullptr;
    current->File = file;
    current->ReadErrors = readErrors;
    // Without disc data the sheet and the log name what the file names do.
    const auto orElse = [](const QString& value, const QString& placeholder) {
        return value.trimmed().isEmpty() ? placeholder : value;
    };
    current->Title =
        orElse(values.Value(TrackKey::TrackTitle),
               RipText::TrackPrefix() + QLatin1Char(' ') + QString::number(current->Number));
    current->Artist = orElse(values.Value(TrackKey::CdArtist), RipText::UnknownArtist());
    current->AlbumArtist = values.Value(TrackKey::AlbumArtist);
    current->Album = orElse(values.Value(TrackKey::CdTitle), RipText::UnknownAlbum());
    current->Year = values.Value(TrackKey::CdYear);
    current->Genre = values.Value(TrackKey::CdGenre);
    current->DiscNumber = values.Value(TrackKey::DiscNumber);
    current->DiscTotal = values.Value(TrackKey::DiscTotal);
    current->Isrc = values.Value(TrackKey::Isrc).trimmed();
}

void TRipVerify::EndRun(const QString& failure, bool stopped, const QList<int>& notMade) {
    m_current = nullptr;
    m_stopped = stopped;
    m_notMade = notMade;
    // A track whose step failed before its files were made is left out, and
    // so is one whose file is not there: the sheet and the log name only
    // files that exist.
    const bool begun = !m_tracks.empty();
    std::erase_if(m_tracks,
                  [](const TTrack& t) { return t.File.isEmpty() || !QFileInfo::exists(t.File); });
    if (m_tracks.empty()) {
        if (begun)
            Status(RipText::NoAudioKept(failure));
        emit Done();
        return;
    }
    if (!WriteFiles()) {
        emit Done();
        return;
    }
    Status(Translate("MSG_AR_VERIFICA", "Verifica AccurateRip in corso..."));
    m_ended = true;
    if (m_fetched)
        FetchDone();
}

void TRipVerify::Fetched() {
    // Only the answer about this run's disc is this run's: one of an
    // earlier run, or of another disc, is dropped.
    if (!m_fetchStarted || m_fetched || !SameDisc(m_fetch.Ids(), m_fetchDisc))
        return;
    m_fetched = true;
    if (m_ended)
        FetchDone();
}

void TRipVerify::TakeResults() {
    // The sums in the order of the disc's audio tracks; tracks not ripped
    // stay at zero and their results are not used.
    const TDiscLayout audio = AudioSession(m_disc);
    std::vector<TArTrackSums> sums(audio.Tracks.size());
    auto position = [&audio](int number) {
        for (std::size_t i = 0; i < audio.Tracks.size(); ++i)
            if (audio.Tracks[i].Number == number)
                return int(i);
        return -1;
    };
    for (const TTrack& t : m_tracks)
        if (const int p = position(t.Number); p >= 0)
            sums[std::size_t(p)] = {t.Sums.V1(), t.Sums.V2()};
    const std::vector<TArTrackResult> results = m_fetch.Results(sums);
    m_fetchError = m_fetch.State() == TArFetchState::Failed ? m_fetch.ErrorText() : QString();
    for (TTrack& t : m_tracks) {
        const int p = position(t.Number);
        // A track read from another disc than the one asked about (the disc
        // changed during the run) has no answer.
        t.Result = p >= 0 && std::size_t(p) < results.size() && SameDisc(t.Disc, m_fetch.Ids())
                       ? results[std::size_t(p)]
                       : TArTrackResult{};
    }
}

bool TRipVerify::SecondReadStopped(const TTrack& t) const {
    // Until the database has answered, no track is vouched for; no track
    // of an image is due one.
    return m_stopped && !m_image && !t.SecondRead.Done && t.Result.Status != TArStatus::Accurate;
}

QString TRipVerify::UnverifiedText() const {
    QList<int> unverified;
    for (const TTrack& t : m_tracks)
        if (SecondReadStopped(t))
            unverified << t.Number;
    if (unverified.isEmpty())
        return {};
    return Translate("MSG_RIP_NON_VERIFICATE", "Tracce senza la seconda lettura (interrotta): %1")
        .arg(TrackRuns(unverified));
}

QString TRipVerify::DifferingText() const {
    QList<int> differing;
    for (const TTrack& t : m_tracks)
        if (t.SecondRead.Done && t.SecondRead.Crc32 != t.Crc.Value())
            differing << t.Number;
    if (differing.isEmpty())
        return {};
    return Translate("MSG_RIP_LETTURE_DIVERSE", "Tracce con letture diverse: %1")
        .arg(TrackRuns(differing));
}

void TRipVerify::FetchDone() {
    TakeResults();
    // The tracks that failed come first, then those whose two reads
    // differ: the results are of the others.
    QString front = FailuresText();
    for (const QString& text : {DifferingText(), UnverifiedText()})
        if (!text.isEmpty())
            front = front.isEmpty() ? text : front + QStringLiteral(" - ") + text;
    if (WriteFiles())
        Status((front.isEmpty() ? QString() : front + QStringLiteral(" - ")) +
               QStringLiteral("AccurateRip - ") + ResultsText() +
               (m_fetchError.isEmpty() ? QString() : QStringLiteral(" (") + m_fetchError + ')'));
    emit Done();
}

QString TRipVerify::ResultsText() const {
    // Tracks with the same result share one entry, their numbers in runs:
    // "tracce 1-3, 5: accurata (affidabilità 2); traccia 4: non corrispondente".
    QStringList texts;
    QList<QList<int>> numbers;
    for (const TTrack& t : m_tracks) {
        QString text = ArResultText(t.Result);
        if (t.SecondRead.Done)
            text += QStringLiteral(", ") + SecondReadText(t.SecondRead, t.Crc.Value());
        const qsizetype at = texts.indexOf(text);
        if (at < 0) {
            texts << text;
            numbers.append(QList<int>{t.Number});
        } else {
            numbers[at].append(t.Number);
        }
    }
    QStringList entries;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QList<int>& list = numbers[i];
        entries << (list.size() == 1 ? Translate("LBL_AR_TRACCIA", "traccia %1: %2")
                                     : Translate("LBL_AR_TRACCE", "tracce %1: %2"))
                       .arg(TrackRuns(list), texts[i]);
    }
    return entries.join(QStringLiteral("; "));
}

bool TRipVerify::WriteFiles() {
    const TTrack& first = m_tracks.front();
    // The album's artist names the disc; a compilation's tracks keep their own.
    const QString artist = first.AlbumArtist.isEmpty() ? first.Artist : first.AlbumArtist;
    const QFileInfo firstFile(first.File);
    const QDir folder = firstFile.absoluteDir();
    // Named after the album: a folder may hold several (the artist's, or
    // one for everything), and one album's run must not replace another's.
    // A disc of several has its own sheet and log beside the other discs'.
    const QString disc = first.DiscTotal.toInt() > 1 && !first.DiscNumber.isEmpty()
                             ? QStringLiteral(" (CD %1)").arg(SafeNameValue(first.DiscNumber))
                             : QString();
    QString name;
    if (!first.Album.trimmed().isEmpty()) {
        name = SafeNameValue(first.Album.trimmed());
        if (!artist.trimmed().isEmpty())
            name = SafeNameValue(artist.trimmed()) + QStringLiteral(" - ") + name;
        name = SafeNamePart(name, MaxNameBytes - 4 - int(disc.toUtf8().size())) + disc;
    }
    if (name.isEmpty())
        name = folder.dirName();
    if (name.isEmpty())
        name = firstFile.completeBaseName();
    // The run's first writing takes names no file has (an earlier run's
    // sheet and log stay); the second, with the results, replaces its own.
    const TReplace replace = m_filesNamed ? TReplace::Allowed : TReplace::Never;
    if (!m_filesNamed) {
        const QString free = FreeNumberedStem(folder.filePath(name), 4, [](const QString& stem) {
            return QFileInfo::exists(stem + QStringLiteral(".cue")) ||
                   QFileInfo::exists(stem + QStringLiteral(".log"));
        });
        m_sheetPath = free + QStringLiteral(".cue");
        m_logPath = free + QStringLiteral(".log");
        m_filesNamed = true;
    }

    const TArDiscIds ids = AccurateRipIds(m_disc);
    const QString discId =
        ids.Valid() ? QStringLiteral("%1").arg(ids.Id3, 8, 16, QLatin1Char('0')).toUpper()
                    : QString();
    TCueSheet sheet{artist, first.Album, discId, first.Year, first.Genre, {}, m_catalog, {}};
    if (!disc.isEmpty())
        sheet.DiscNumber = first.DiscNumber;
    TRipLog log;
    log.When = QDateTime::currentDateTime();
    log.Device = m_device;
    log.ReadOffset = m_readOffset;
    log.Artist = artist;
    log.Album = first.Album + disc;
    log.DiscId = discId;
    log.Catalog = m_catalog;
    log.Image = m_image;
    log.ImageSheet = m_imageSheet;
    log.ImageFiles = m_imageFiles;
    log.Settings = m_settings;
    log.AccurateRipError = m_fetchError;
    log.Failed = m_failed;
    log.Stopped = m_stopped;
    log.NotMade = m_notMade;
    for (const TTrack& t : m_tracks) {
        const QString relative = folder.relativeFilePath(t.File);
        const bool preEmphasis = m_preEmphasis.contains(t.Number);
        sheet.Tracks.append({t.Number, relative, t.Title, t.Artist == artist ? QString() : t.Artist,
                             t.Isrc, preEmphasis});
        log.Tracks.append({t.Number, relative, t.Crc.Value(), t.ReadErrors, t.Result, t.SecondRead,
                           SecondReadStopped(t), t.Isrc, preEmphasis});
    }
    QString error;
    if (!WriteCueSheet(m_sheetPath, sheet, &error, replace)) {
        Status(
            Translate("MSG_RIPLOG_ERRORE", "Impossibile scrivere %1: %2").arg(m_sheetPath, error));
        return false;
    }
    if (!WriteRipLog(m_logPath, log, &error, replace)) {
        Status(Translate("MSG_RIPLOG_ERRORE", "Impossibile scrivere %1: %2").arg(m_logPath, error));
        return false;
    }
    return true;
}

void TRipVerify::Status(const QString& text) {
    if (OnStatus)
        OnStatus(text);
}
