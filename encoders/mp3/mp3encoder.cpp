/*
 * Turns the window's MP3 choices into settings and encodes one job through a fresh TLameCoder
 * inside EncodeTagged. The lambda handed to EncodeTagged copies the settings onto the coder, pairs
 * the job's WAV with its target as the coder's only file pair, forwards progress and ties the
 * job's stop token to the coder's Stop between chunks. After a clean run it writes the ID3v1 tag;
 * a failure raised by the coder is either reported as Stopped or passed on.
 */
#include "encoders/mp3/mp3encoder.h"

#include "encoders/mp3/lamecoder.h"
#include "encoders/taggedoutput.h"
#include "media/mediaerror.h"
#include "media/mp3tag.h"

#include <QFile>

TMp3Settings TMp3Settings::Read(const TRipFormatTexts& texts) {
    TMp3Settings settings;
    settings.Bitrate = ComboNumber(texts.BitRate);
    settings.MaxBitrate = ComboNumber(texts.MaxBitRate);
    settings.SampleRate = ComboNumber(texts.SampleRate);
    settings.VBR = texts.VBR;
    settings.Original = texts.Original;
    settings.Private = texts.Private;
    settings.Copyright = texts.Copyright;
    return settings;
}

void WriteId3v1Tag(const QString& path, const TRipTagFields& tags) {
    Tmp3Tag tag;
    tag.SetTrack(tags.TrackNumber);
    tag.SetTitle(tags.Title.toStdString());
    tag.SetAlbum(tags.Album.toStdString());
    tag.SetArtist(tags.Artist.toStdString());
    tag.SetYear(tags.Year.toStdString());
    tag.SetGenre(tags.Genre.toStdString());
    try {
        tag.SaveToFile(QFile::encodeName(path).toStdString());
    } catch (const EMediaError& error) {
        // The media error becomes an EEncodeError carrying its text, so a tag failure stays apart
        // from the coder's ELameError.
        throw EEncodeError(QString::fromLocal8Bit(error.what()));
    }
}

TEncodeStatus TMp3Encoder::Encode(const TEncodeJob& job) {
    return EncodeTagged(job, TRipTagFormat::Mp3, [this](const TEncodeJob& audio) {
        // A coder per job: its lists and handlers serve this one file pair, and Quality, Mode, CRC
        // and VBRQuality keep the coder's own defaults.
        TLameCoder lame;
        lame.Bitrate = Settings.Bitrate;
        lame.MaxBitrate = Settings.MaxBitrate;
        lame.SampleRate = Settings.SampleRate;
        lame.Original = Settings.Original;
        lame.Private = Settings.Private;
        lame.Copyright = Settings.Copyright;
        lame.SetEnableVBR(Settings.VBR);
        lame.InputFiles = {audio.WaveFile};
        lame.OutputFiles = {audio.TargetFile};
        lame.OnProgress = [&audio](std::uint16_t percent) {
            if (audio.OnProgress)
                audio.OnProgress(percent);
        };
        // Between chunks: the job's stop, and no events (it runs off the
        // window's thread).
        lame.ProcessMessages = [&] {
            if (audio.Stop.stop_requested())
                lame.Stop();
        };
        try {
            lame.ProcessFiles();
        } catch (const ELameError&) {
            // A requested stop surfaces as ELameError; any ELameError raised once the token asks
            // to stop counts as Stopped, and every other one goes on to the caller.
            if (audio.Stop.stop_requested())
                return TEncodeStatus::Stopped;
            throw;
        }
        // The ID3v1 tag goes at the end before the ID3v2 tag is written,
        // which leaves it as it is.
        WriteId3v1Tag(audio.TargetFile, audio.Tags);
        return TEncodeStatus::Done;
    });
}
