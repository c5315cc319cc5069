#include "ripper/riprun.h"

#include "cdaccess/cdripper.h"
#include "media/mp3tag.h"
#include "ripper/outputnames.h"
#include "ripper/riptexts.h"
#include "support/errors.h"
#include "toolkit/application.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Sets a flag for the lifetime of a step.
class TStepScope {
public:
    explicit TStepScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~TStepScope() { m_flag = m_was; }
    TStepScope(const TStepScope&) = delete;
    TStepScope& operator=(const TStepScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

void TagFromValues(const QString& path, const TTrackValues& values) {
    auto text = [&values](const char* name) {
        return values.Value(QString::fromLatin1(name)).toStdString();
    };
    bool ok = false;
    const int track = values.Value(TrackKey::TrackNumber).trimmed().toInt(&ok);
    Tmp3Tag tag;
    tag.SetTrack(ok ? track : 0);
    tag.SetTitle(text(TrackKey::TrackTitle));
    tag.SetAlbum(text(TrackKey::CdTitle));
    tag.SetArtist(text(TrackKey::CdArtist));
    tag.SetYear(text(TrackKey::CdYear));
    tag.SetGenre(text(TrackKey::CdGenre));
    tag.SaveToFile(QFile::encodeName(path).toStdString());
}

TRipRun::TRipRun(IRipRunView& view, const TRipTracks& tracks, const QStringList& outputList,
                 TCdRipper& ripper, TRipEncoders encoders, QString format, bool deleteWav)
    : m_view(view), m_tracks(tracks), m_outputList(outputList), m_ripper(ripper),
      m_encoders(std::move(encoders)), m_format(std::move(format)), m_deleteWav(deleteWav) {}

void TRipRun::BeginRun() {
    TStepScope scope(m_inStep);
    m_view.SetRunning(true);
}

int TRipRun::TrackCount() {
    return m_tracks.Count();
}

void TRipRun::EndRun() {
    TStepScope scope(m_inStep);
    m_view.SetRunning(false);
    if (m_stopped)
        m_view.SetProgressText(RipText::Cancelled(m_completed));
}

void TRipRun::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_ripper.Stop();
    if (m_encoders.Stop)
        m_encoders.Stop();
}

void TRipRun::RemoveTrackFiles() {
    for (const QString& file : std::as_const(m_trackFiles))
        QFile::remove(file);
    m_trackFiles.clear();
}

void TRipRun::ProcessTrack(int index) {
    {
        TStepScope scope(m_inStep);
        m_view.SetCurrentTrack(index);
        m_trackFiles.clear();
        try {
            DoTrack(index);
        } catch (...) {
            // A stop ends the extraction or the encode under way with its
            // error: that is no failure to show.
            if (!m_stopped)
                TApplication::ShowCurrentException();
        }
        // Nothing of a track cut short stays.
        if (m_stopped)
            RemoveTrackFiles();
    }
    if (AfterStep)
        AfterStep();
}

void TRipRun::DoTrack(int index) {
    if (m_stopped || !m_view.TrackChecked(index))
        return;
    TRipToc toc;
    if (m_ripper.ReadToc(toc) != CdTocRead || !m_ripper.HasAudio(toc))
        return;
    const QString line = m_outputList.value(index);
    if (line.isEmpty() || line == QLatin1String(NotSelectedLine))
        return;
    const QString base = OutputBase(line);
    const QString wav = base + QStringLiteral(".wav");
    m_view.SetProgressText(RipText::Extracting(index + 1));
    if (BeforeExtract)
        BeforeExtract(toc, index);
    m_trackFiles << wav;
    m_ripper.RipTrack(toc, static_cast<std::uint8_t>(index + 1),
                      QFile::encodeName(wav).toStdString());
    if (m_stopped)
        return;
    // A track cut short is reported, not encoded and shown as done; what
    // it left of the WAV stays.
    if (!m_ripper.LastRipComplete())
        throw ELorimelError(RipText::RipFailed(index + 1, wav));
    if (m_ripper.LastReadErrors() > 0)
        m_view.SetProgressText(RipText::RipDoneWithErrors(index + 1, m_ripper.LastReadErrors(),
                                                          m_ripper.LastJitterErrors()));
    const TTrackValues& values = m_tracks.Values(index);
    const QString format = m_format.toUpper();
    // The track's files are whole: none of them goes any more.
    const auto done = [this, index](const QString& kept) {
        m_trackFiles.clear();
        m_completed << index + 1;
        if (AfterTrack)
            AfterTrack(index, kept, m_ripper.LastReadErrors());
    };
    QString kept = wav;
    if (format == QStringLiteral("MP3")) {
        const QString mp3 = base + QStringLiteral(".mp3");
        kept = mp3;
        if (m_encoders.EncodeMp3)
            m_encoders.EncodeMp3(wav, mp3);
        m_trackFiles << mp3;
        TagFromValues(mp3, values);
    } else if (format == QStringLiteral("OGG")) {
        // The encoder writes the side file's values as Vorbis comments; an
        // ID3v1 block after the last page would make the stream invalid.
        const QString ogg = base + QStringLiteral(".ogg");
        const QString tag = base + QStringLiteral(".tag");
        kept = ogg;
        m_trackFiles << tag;
        if (m_encoders.WriteTagFile)
            m_encoders.WriteTagFile(tag, values);
        // A WAV the encoder did not convert is all the track has: it stays.
        if (m_encoders.EncodeOgg && !m_encoders.EncodeOgg(wav, ogg, tag)) {
            done(wav);
            return;
        }
        m_trackFiles << ogg;
        QFile::remove(tag);
    }
    if (m_deleteWav)
        QFile::remove(wav);
    done(kept);
}
