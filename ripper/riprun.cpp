#include "ripper/riprun.h"

#include "cdaccess/cdripper.h"
#include "media/mp3tag.h"
#include "ripper/outputnames.h"
#include "ripper/rippresets.h"
#include "ripper/riptexts.h"
#include "support/errors.h"
#include "support/safefile.h"
#include "toolkit/application.h"
#include "toolkit/messages.h"

#include "support/freefilename.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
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

TRipTagFields RipTagFields(const TTrackValues& values, int trackTotal) {
    const auto number = [&values](const char* name) {
        bool ok = false;
        const int n = values.Value(name).trimmed().toInt(&ok);
        return ok && n > 0 ? n : 0;
    };
    TRipTagFields f;
    f.Title = values.Value(TrackKey::TrackTitle);
    f.Artist = values.Value(TrackKey::CdArtist);
    f.Album = values.Value(TrackKey::CdTitle);
    // Only a compilation's track, whose artist is not the album's, needs
    // it (as in the Ogg encoder's side file).
    if (const QString album = values.Value(TrackKey::AlbumArtist); album != f.Artist)
        f.AlbumArtist = album;
    f.TrackNumber = number(TrackKey::TrackNumber);
    // A total below the track's own number (a number typed by hand) would
    // say something false: it is left out.
    f.TrackTotal = trackTotal >= f.TrackNumber ? trackTotal : 0;
    f.DiscNumber = number(TrackKey::DiscNumber);
    f.DiscTotal = number(TrackKey::DiscTotal);
    if (f.DiscTotal < f.DiscNumber)
        f.DiscTotal = 0;
    f.Year = values.Value(TrackKey::CdYear).trimmed();
    f.Genre = values.Value(TrackKey::CdGenre);
    f.MbReleaseId = values.Value(TrackKey::MbReleaseId);
    f.MbRecordingId = values.Value(TrackKey::MbRecordingId);
    return f;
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
    m_lastFailure.clear();
    m_failures.clear();
    m_madeFiles.clear();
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

void TRipRun::ProcessTrack(int index) {
    // The step's boxes and error dialogs show on the window's thread while
    // the worker waits.
    std::optional<TWindowCallScope> windowCalls;
    if (WindowCall)
        windowCalls.emplace([this](const std::function<void()>& piece) { return OnWindow(piece); });
    {
        m_view.SetCurrentTrack(index);
        try {
            DoTrack(index);
        } catch (const EWriteError& error) {
            if (!m_stopped) {
                m_failures.append({index, error.cause()});
                ReportFailure(error.message(), error.cause());
            }
        } catch (const ELorimelError& error) {
            if (!m_stopped) {
                m_failures.append({index, error.message()});
                ReportFailure(error.message(), error.message());
            }
        } catch (...) {
            // A stop ends the extraction or the encode under way with its
            // error: that is no failure to show.
            if (!m_stopped) {
                m_failures.append({index, QString()});
                TApplication::ShowCurrentException();
            }
        }
        // Nothing of a track cut short stays: its files go with their
        // temporary names, as none is put in place before the track is done.
    }
    if (AfterStep)
        OnWindow(AfterStep);
}

void TRipRun::ReportFailure(const QString& text, const QString& cause) {
    m_lastFailure = text;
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
    const QString line = m_outputList.value(index);
    if (line.isEmpty() || line == QLatin1String(NotSelectedLine))
        return;
    TRipToc toc;
    const int tocRead = m_ripper.ReadToc(toc);
    if (tocRead != CdTocRead || !m_ripper.HasAudio(toc)) {
        // A disc taken out or gone unreadable since the scan fails the track.
        const QString cause = RipText::DiscUnreadable(tocRead == CdTocNoDisc);
        m_failures.append({index, cause});
        ReportFailure(RipText::TrackNotRead(index + 1, cause), cause);
        return;
    }
    // A data track has no audio to extract.
    if (index >= toc.TrackCount || !toc.Entries[std::size_t(index)].Audio)
        return;
    const QString base = OutputBase(line);
    const QString format = m_format.toUpper();
    const bool encoded = IsEncodedFormat(m_format);
    // The WAV is only a step on the way to an encoded file; it is kept when
    // it is the result or the user wants it.
    const bool keepWav = !encoded || !m_deleteWav;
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
        // One box for a disc that cannot be read, whichever tracks it stops.
        m_failures.append({index, RipText::ReadStopped()});
        ReportFailure(RipText::RipFailed(index + 1, wav.Target()), RipText::ReadStopped());
        return;
    }
    if (m_stopped)
        return;
    if (m_ripper.LastReadErrors() > 0)
        m_view.SetProgressText(RipText::RipDoneWithErrors(index + 1, m_ripper.LastReadErrors(),
                                                          m_ripper.LastJitterErrors()));
    // The track's values as the window holds them now.
    TTrackValues values;
    int trackTotal = 0;
    OnWindow([&] {
        values = m_tracks.Values(index);
        trackTotal = TrackTotal();
    });
    const TRipTagFields tagFields = RipTagFields(values, trackTotal);
    // The track's files are whole: none of them goes any more.
    const auto done = [this, index](const QString& kept) {
        m_completed << index + 1;
        if (AfterTrack)
            OnWindow([&] { AfterTrack(index, kept, m_ripper.LastReadErrors()); });
    };
    // The files the user chose to replace: those the list showed for the line.
    const QStringList chosen =
        m_replace.value(index) ? LineFiles(line, m_format, keepWav) : QStringList();
    if (format == QStringLiteral("MP3")) {
        TSafeFile mp3(base + QStringLiteral(".mp3"));
        try {
            if (m_encoders.EncodeMp3)
                m_encoders.EncodeMp3(wav.TempPath(), mp3.TempPath());
            if (m_stopped)
                return;
            TagFromValues(mp3.TempPath(), values);
            TagFile(mp3.TempPath(), TRipTagFormat::Mp3, index, tagFields);
        } catch (...) {
            RethrowNamed(mp3);
        }
        std::vector<TTrackFile> files{{&mp3, QStringLiteral(".mp3")}};
        if (keepWav)
            files.push_back({&wav, QStringLiteral(".wav")});
        PutInPlace(base, files, chosen, done);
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
            if (converted && !m_stopped)
                TagFile(ogg.TempPath(), TRipTagFormat::OggVorbis, index, tagFields);
        } catch (...) {
            RethrowNamed(ogg);
        }
        tag.Discard();
        if (m_stopped)
            return;
        if (!converted) {
            // A WAV the encoder did not convert is all the track has: it
            // stays, under a free name unless the user chose to replace
            // the WAV that is there.
            ogg.Discard();
            PutInPlace(base, {{&wav, QStringLiteral(".wav")}}, chosen, done);
            return;
        }
        std::vector<TTrackFile> files{{&ogg, QStringLiteral(".ogg")}};
        if (keepWav)
            files.push_back({&wav, QStringLiteral(".wav")});
        PutInPlace(base, files, chosen, done);
    } else if (m_encoders.EncodeFile && IsEncodedFormat(m_format)) {
        const QString extension = QLatin1Char('.') + m_encoders.FileExtension;
        TSafeFile encodedFile(base + extension);
        try {
            TEncodeJob job;
            job.WaveFile = wav.TempPath();
            job.TargetFile = encodedFile.TempPath();
            job.Tags = VorbisCommentPairs(tagFields);
            if (m_encoders.EncodeFile(std::move(job)) == TEncodeStatus::Stopped || m_stopped)
                return;
            TagFile(encodedFile.TempPath(), m_encoders.FileTagFormat, index, tagFields);
        } catch (...) {
            RethrowNamed(encodedFile);
        }
        std::vector<TTrackFile> files{{&encodedFile, extension}};
        if (keepWav)
            files.push_back({&wav, QStringLiteral(".wav")});
        PutInPlace(base, files, chosen, done);
    } else {
        PutInPlace(base, {{&wav, QStringLiteral(".wav")}}, chosen, done);
    }
}

int TRipRun::TrackTotal() const {
    int last = 0;
    for (int i = 0; i < m_tracks.Count(); ++i) {
        bool ok = false;
        const int n = m_tracks.Values(i).Value(TrackKey::TrackNumber).trimmed().toInt(&ok);
        if (ok && !m_tracks.IsData(i))
            last = std::max(last, n);
    }
    return last;
}

void TRipRun::TagFile(const QString& path, TRipTagFormat format, int index, TRipTagFields fields) {
    if (!m_encoders.WriteTags)
        return;
    if (CompleteTags)
        CompleteTags(index, fields);
    m_encoders.WriteTags(path, format, fields);
}

void TRipRun::PutInPlace(const QString& base, const std::vector<TTrackFile>& files,
                         const QStringList& chosen,
                         const std::function<void(const QString&)>& firstStands) {
    // A file may be replaced only where the user chose so, and never when
    // this run made it (two lines of one name).
    const auto replaceable = [this, &chosen](const QString& path) {
        return chosen.contains(path) && !m_madeFiles.contains(path);
    };
    const auto taken = [this, &files, &replaceable](const QString& stem) {
        for (const TTrackFile& file : files) {
            const QString path = stem + file.Extension;
            if (m_madeFiles.contains(path))
                return true;
            const QFileInfo info(path);
            if ((info.exists() || info.isSymLink()) && !replaceable(path))
                return true;
        }
        return false;
    };
    // Room for the longest of the track's extensions (".flac" is longer
    // than the others).
    int room = ExtensionRoomBytes;
    for (const TTrackFile& file : files)
        room = std::max(room, int(file.Extension.toUtf8().size()));
    const auto freeStem = [&] { return FreeNumberedStem(base, room, taken); };
    // All of the track's files under one name: the line's own, else the
    // first free " (n)".
    QString stem = taken(base) ? freeStem() : base;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TSafeFile& file = *files[i].File;
        QString target = stem + files[i].Extension;
        if (stem == base && replaceable(target)) {
            file.Commit(TReplace::Allowed);
        } else {
            // A file that took the name since the look is left alone too.
            for (int attempt = 0; !stem.isEmpty() && !file.CommitIfFree(target); ++attempt) {
                if (attempt == 2)
                    stem.clear();
                else
                    stem = freeStem();
                target = stem + files[i].Extension;
            }
            if (stem.isEmpty()) {
                file.Discard();
                throw EWriteError(
                    WriteErrorMessage(base + files[i].Extension, FileErrorText(EEXIST)),
                    FileErrorText(EEXIST));
            }
        }
        m_madeFiles << file.Target();
        if (i == 0)
            firstStands(file.Target());
    }
}
