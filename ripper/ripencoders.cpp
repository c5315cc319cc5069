#include "ripper/ripencoders.h"

#include "encoders/flac/flacencoder.h"
#include "encoders/lamecoder.h"
#include "encoders/ogghandoff.h"
#include "encoders/opus/opusencoder.h"
#include "encoders/tagsidefile.h"
#include "ripper/outputnames.h"

#include <QFile>

namespace {

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

TTagSideValues SideValues(const TTrackValues& values) {
    auto v = [&values](const char* name) { return values.Value(name).toStdString(); };
    TTagSideValues side;
    side.TrackNumber = v(TrackKey::TrackNumber);
    side.Artist = v(TrackKey::CdArtist);
    side.Album = v(TrackKey::CdTitle);
    side.Genre = v(TrackKey::CdGenre);
    side.Year = v(TrackKey::CdYear);
    side.Title = v(TrackKey::TrackTitle);
    // Only a compilation's track, whose artist is not the album's, needs it.
    if (const std::string album = v(TrackKey::AlbumArtist); album != side.Artist)
        side.AlbumArtist = album;
    side.DiscNumber = v(TrackKey::DiscNumber);
    return side;
}

// The settings of one MP3 encoder given to another.
void CopyLameSettings(const TLameCoder& from, TLameCoder& to) {
    to.SampleRate = from.SampleRate;
    to.Bitrate = from.Bitrate;
    to.MaxBitrate = from.MaxBitrate;
    to.Quality = from.Quality;
    to.Mode = from.Mode;
    to.Private = from.Private;
    to.CRC = from.CRC;
    to.Copyright = from.Copyright;
    to.Original = from.Original;
    to.SetEnableVBR(from.EnableVBR());
    to.WriteVBRHeader = from.WriteVBRHeader;
    to.VBRQuality = from.VBRQuality;
}

} // namespace

int ComboNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

TRipEncoderSet::TRipEncoderSet(TEncoderProgress progress)
    : m_progress(std::move(progress)), m_lame(std::make_unique<TLameCoder>()),
      m_ogg(std::make_unique<TOggHandOff>()) {
    m_lame->OnBeginFile = [this](std::uint16_t, const QString&) {
        if (m_progress.FileBegins)
            m_progress.FileBegins();
    };
    m_lame->OnProgress = [this](std::uint16_t percent) {
        if (m_progress.Progress)
            m_progress.Progress(percent);
    };
    m_lame->OnEndFile = [this](std::uint16_t, const QString&) {
        if (m_progress.FileEnds)
            m_progress.FileEnds();
    };
    m_ogg->OnProgress = [this](int percent) {
        if (m_progress.Progress)
            m_progress.Progress(percent);
    };
    m_ogg->OnFinished = [this](const QString& text) {
        if (m_progress.OggDone)
            m_progress.OggDone(text);
    };
    // Between chunks: the run's stop, which the encoder's own flag forgets
    // when a file begins.
    m_lame->ProcessMessages = [this] {
        if (m_stop)
            m_lame->Stop();
    };
    m_ogg->ProcessMessages = [this] {
        if (m_stop)
            m_ogg->Stop();
    };
}

TRipEncoderSet::~TRipEncoderSet() = default;

void TRipEncoderSet::ConfigureMp3(const TMp3Settings& s) {
    const int bitRate = ComboNumber(s.BitRate);
    const int maxBitRate = ComboNumber(s.MaxBitRate);
    const int sampleRate = ComboNumber(s.SampleRate);
    m_lame->Bitrate = bitRate;
    m_lame->MaxBitrate = maxBitRate;
    m_lame->SampleRate = sampleRate;
    m_lame->Original = s.Original;
    m_lame->Private = s.Private;
    m_lame->Copyright = s.Copyright;
    m_lame->SetEnableVBR(s.VBR);
}

void TRipEncoderSet::ConfigureOgg(const QString& sampleRateText, const QString& bitRateText) {
    m_oggRate = sampleRateText;
    m_oggBitRate = bitRateText;
}

void TRipEncoderSet::ConfigureFlac(const QString& levelText) {
    auto flac = std::make_unique<TFlacEncoder>();
    flac->CompressionLevel = ComboNumber(levelText);
    m_file = std::move(flac);
    m_fileTags = TRipTagFormat::Flac;
}

void TRipEncoderSet::ConfigureOpus(const QString& bitRateText) {
    auto opus = std::make_unique<TOpusEncoder>();
    opus->Bitrate = ComboNumber(bitRateText);
    m_file = std::move(opus);
    m_fileTags = TRipTagFormat::Opus;
}

TRipEncoders TRipEncoderSet::Encoders() {
    TRipEncoders e;
    e.EncodeMp3 = [this](const QString& wav, const QString& mp3) {
        m_lame->InputFiles = {wav};
        m_lame->OutputFiles = {mp3};
        m_lame->ProcessFiles();
    };
    e.EncodeOgg = [this](const QString& wav, const QString& ogg, const QString& tag) {
        const std::lock_guard turn(*m_oggTurn);
        return m_ogg->Encode(wav, ogg, tag, m_oggRate, m_oggBitRate);
    };
    if (m_file) {
        e.FileExtension = m_file->Extension();
        e.FileTagFormat = m_fileTags;
        e.EncodeFile = [this](TEncodeJob job) {
            job.Stop = m_fileStop.get_token();
            job.OnProgress = m_progress.Progress;
            if (m_progress.FileBegins)
                m_progress.FileBegins();
            const TEncodeStatus status = m_file->Encode(job);
            if (status == TEncodeStatus::Done && m_progress.FileEnds)
                m_progress.FileEnds();
            return status;
        };
    }
    e.Stop = [this] {
        m_stop = true;
        m_fileStop.request_stop();
        m_lame->Stop();
        m_ogg->Stop();
    };
    e.WriteTags = WriteRipTags;
    e.WriteTagFile = [](const QString& tag, const TTrackValues& values) {
        WriteTagSideFile(Local(tag), SideValues(values));
    };
    e.Progress = m_progress;
    e.Another = [this](TEncoderProgress progress) { return Another(std::move(progress)); };
    return e;
}

TRipEncoders TRipEncoderSet::Another(TEncoderProgress progress) {
    // The encoders' instances, owned by the functions that use them.
    struct TOwn {
        TEncoderProgress Progress;
        TLameCoder Lame;
        TOggHandOff Ogg;
    };
    auto own = std::make_shared<TOwn>();
    own->Progress = std::move(progress);
    const TEncoderProgress* report = &own->Progress;
    TLameCoder* lame = &own->Lame;
    CopyLameSettings(*m_lame, *lame);
    lame->OnBeginFile = [report](std::uint16_t, const QString&) {
        if (report->FileBegins)
            report->FileBegins();
    };
    lame->OnProgress = [report](std::uint16_t percent) {
        if (report->Progress)
            report->Progress(percent);
    };
    lame->OnEndFile = [report](std::uint16_t, const QString&) {
        if (report->FileEnds)
            report->FileEnds();
    };
    lame->ProcessMessages = [this, lame] {
        if (m_stop)
            lame->Stop();
    };
    TOggHandOff* ogg = &own->Ogg;
    ogg->LibraryFolders = m_ogg->LibraryFolders;
    ogg->OnProgress = report->Progress;
    ogg->OnFinished = report->OggDone;
    ogg->ProcessMessages = [this, ogg] {
        if (m_stop)
            ogg->Stop();
    };

    TRipEncoders e = Encoders();
    e.Progress = own->Progress;
    e.EncodeMp3 = [own](const QString& wav, const QString& mp3) {
        own->Lame.InputFiles = {wav};
        own->Lame.OutputFiles = {mp3};
        own->Lame.ProcessFiles();
    };
    e.EncodeOgg = [this, own](const QString& wav, const QString& ogg, const QString& tag) {
        const std::lock_guard turn(*m_oggTurn);
        return own->Ogg.Encode(wav, ogg, tag, m_oggRate, m_oggBitRate);
    };
    if (m_file) {
        // The file encoders keep no state between their calls.
        e.EncodeFile = [this, own](TEncodeJob job) {
            job.Stop = m_fileStop.get_token();
            job.OnProgress = own->Progress.Progress;
            if (own->Progress.FileBegins)
                own->Progress.FileBegins();
            const TEncodeStatus status = m_file->Encode(job);
            if (status == TEncodeStatus::Done && own->Progress.FileEnds)
                own->Progress.FileEnds();
            return status;
        };
    }
    return e;
}
