#include "ripper/riprun.h"

#include "cdaccess/cdripper.h"
#include "media/mp3tag.h"
#include "ripper/outputnames.h"
#include "ripper/riptexts.h"
#include "support/errors.h"
#include "support/safefile.h"
#include "toolkit/application.h"
#include "toolkit/messages.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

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
                 TCdRipper& ripper, TRipEncoders encoders, QString format, bool deleteWav,
                 QList<bool> replace)
    : m_windowView(*this, view), m_view(m_windowView), m_tracks(tracks), m_outputList(outputList),
      m_ripper(ripper), m_encoders(std::move(encoders)), m_format(std::move(format)),
      m_deleteWav(deleteWav), m_replace(std::move(replace)) {
    // Between chunks the extraction looks at the run's stop, so that one
    // that came just as a track began is not lost; it serves no events (it
    // runs on the worker).
    m_ripper.ProcessEvents = [this] {
        if (m_stopped)
            m_ripper.Stop();
    };
}

bool TRipRun::OnWindow(const std::function<void()>& piece) {
    const auto inStep = [this, &piece] {
        TStepScope scope(m_inStep);
        piece();
    };
    if (!WindowCall) {
        inStep();
        return true;
    }
    return WindowCall(inStep);
}

bool TRipRun::TWindowView::TrackChecked(int index) {
    bool checked = false;
    m_run.OnWindow([&] { checked = m_view.TrackChecked(index); });
    return checked;
}

void TRipRun::TWindowView::SetRunning(bool running) {
    m_run.OnWindow([&] { m_view.SetRunning(running); });
}

void TRipRun::TWindowView::SetProgressText(const QString& text) {
    m_run.OnWindow([&] { m_view.SetProgressText(text); });
}

void TRipRun::TWindowView::SetCurrentTrack(int index) {
    m_run.OnWindow([&] { m_view.SetCurrentTrack(index); });
}

void TRipRun::BeginRun() {
    TStepScope scope(m_inStep);
    m_reportedCauses.clear();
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
    // The step's boxes and error dialogs show on the window's thread while
    // the worker waits.
    std::optional<TWindowCallScope> windowCalls;
    if (WindowCall)
        windowCalls.emplace([this](const std::function<void()>& piece) { return OnWindow(piece); });
    {
        m_view.SetCurrentTrack(index);
        m_trackFiles.clear();
        try {
            DoTrack(index);
        } catch (const EWriteError& error) {
            if (!m_stopped)
                ReportFailure(error.message(), error.cause());
        } catch (const ELorimelError& error) {
            if (!m_stopped)
                ReportFailure(error.message(), error.message());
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
        OnWindow(AfterStep);
}

void TRipRun::ReportFailure(const QString& text, const QString& cause) {
    m_view.SetProgressText(text);
    if (m_reportedCauses.contains(cause))
        return;
    m_reportedCauses << cause;
    ShowMessageBox(TMsgKind::Error, text, RipText::FailureTitle(), mbOK);
}

namespace {

// An encoder's error names the temporary file it wrote: the user knows the
// file by its final name.
[[noreturn]] void RethrowNamed(const TSafeFile& file) {
    try {
        throw;
    } catch (const EWriteError& error) {
        throw EWriteError(QString(error.message()).replace(file.TempPath(), file.Target()),
                          error.cause());
    } catch (const ELorimelError& error) {
        throw ELorimelError(QString(error.message()).replace(file.TempPath(), file.Target()));
    }
}

} // namespace

void TRipRun::DoTrack(int index) {
    if (m_stopped || !m_view.TrackChecked(index))
        return;
    TRipToc toc;
    if (m_ripper.ReadToc(toc) != CdTocRead || !m_ripper.HasAudio(toc))
        return;
    const QString line = m_outputList.value(index);
    if (line.isEmpty() || line == QLatin1String(NotSelectedLine))
        return;
    // A data track has no audio to extract.
    if (index >= toc.TrackCount || !toc.Entries[std::size_t(index)].Audio)
        return;
    const QString base = OutputBase(line);
    const QString format = m_format.toUpper();
    const bool encoded = format == QStringLiteral("MP3") || format == QStringLiteral("OGG");
    // The WAV is only a step on the way to an encoded file; it is kept when
    // it is the result or the user wants it.
    const bool keepWav = !encoded || !m_deleteWav;
    // Files already at the names are replaced only when the user chose so.
    const TReplace replace = m_replace.value(index) ? TReplace::Allowed : TReplace::Never;
    m_view.SetProgressText(RipText::Extracting(index + 1));
    if (BeforeExtract)
        OnWindow([&] { BeforeExtract(toc, index); });
    // Every file is written under a temporary name and put in place whole;
    // what a stop cuts short goes with its temporary name.
    TSafeFile wav(base + QStringLiteral(".wav"));
    if (!m_ripper.RipTrackTo(toc, static_cast<std::uint8_t>(index + 1), wav)) {
        if (m_stopped)
            return;
        if (!m_ripper.LastWriteError().isEmpty())
            throw EWriteError(WriteErrorMessage(wav.Target(), m_ripper.LastWriteError()),
                              m_ripper.LastWriteError());
        throw ELorimelError(RipText::RipFailed(index + 1, wav.Target()));
    }
    if (m_stopped)
        return;
    if (m_ripper.LastReadErrors() > 0)
        m_view.SetProgressText(RipText::RipDoneWithErrors(index + 1, m_ripper.LastReadErrors(),
                                                          m_ripper.LastJitterErrors()));
    // The track's values as the window holds them now.
    TTrackValues values;
    OnWindow([&] { values = m_tracks.Values(index); });
    // The track's files are whole: none of them goes any more.
    const auto done = [this, index](const QString& kept) {
        m_trackFiles.clear();
        m_completed << index + 1;
        if (AfterTrack)
            OnWindow([&] { AfterTrack(index, kept, m_ripper.LastReadErrors()); });
    };
    // A file put in place is the track's until the track is done.
    const auto commit = [this, replace](TSafeFile& file) {
        file.Commit(replace);
        m_trackFiles << file.Target();
    };
    QString kept = wav.Target();
    if (format == QStringLiteral("MP3")) {
        TSafeFile mp3(base + QStringLiteral(".mp3"));
        try {
            if (m_encoders.EncodeMp3)
                m_encoders.EncodeMp3(wav.TempPath(), mp3.TempPath());
            if (m_stopped)
                return;
            TagFromValues(mp3.TempPath(), values);
        } catch (...) {
            RethrowNamed(mp3);
        }
        commit(mp3);
        kept = mp3.Target();
    } else if (format == QStringLiteral("OGG")) {
        // The encoder writes the side file's values as Vorbis comments; an
        // ID3v1 block after the last page would make the stream invalid.
        TSafeFile ogg(base + QStringLiteral(".ogg"));
        // The side file is read by the encoder only: it never takes a name
        // of its own beside the user's files.
        TSafeFile tag(base + QStringLiteral(".tag"));
        bool converted = true;
        try {
            if (m_encoders.WriteTagFile)
                m_encoders.WriteTagFile(tag.TempPath(), values);
            if (m_encoders.EncodeOgg)
                converted = m_encoders.EncodeOgg(wav.TempPath(), ogg.TempPath(), tag.TempPath());
        } catch (...) {
            RethrowNamed(ogg);
        }
        tag.Discard();
        if (m_stopped)
            return;
        if (!converted) {
            // A WAV the encoder did not convert is all the track has: it stays.
            ogg.Discard();
            commit(wav);
            done(wav.Target());
            return;
        }
        commit(ogg);
        kept = ogg.Target();
    }
    if (keepWav)
        commit(wav);
    else
        wav.Discard();
    done(kept);
}
