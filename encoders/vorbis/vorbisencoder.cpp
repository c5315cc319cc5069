#include "encoders/vorbis/vorbisencoder.h"

#include "encoders/taggedoutput.h"
#include "encoders/tagsidefile.h"
#include "encoders/vorbis/ogghandoff.h"
#include "support/safefile.h"

#include <QFile>

#include <optional>
#include <stdexcept>

namespace {

std::string Text(const QString& text) {
    return text.toStdString();
}

std::string Number(int n) {
    return n > 0 ? std::to_string(n) : std::string();
}

// The side file's values: the plug-in writes them as comments.
TTagSideValues SideValues(const TRipTagFields& tags) {
    TTagSideValues side;
    side.TrackNumber = Number(tags.TrackNumber);
    side.Artist = Text(tags.Artist);
    side.Album = Text(tags.Album);
    side.Genre = Text(tags.Genre);
    side.Year = Text(tags.Year);
    side.Title = Text(tags.Title);
    // Only a compilation's track, whose artist is not the album's, needs it.
    if (tags.AlbumArtist != tags.Artist)
        side.AlbumArtist = Text(tags.AlbumArtist);
    // Only a disc of several is numbered.
    if (tags.DiscTotal > 1)
        side.DiscNumber = Number(tags.DiscNumber);
    return side;
}

} // namespace

TVorbisSettings TVorbisSettings::Read(const TRipFormatTexts& texts) {
    TVorbisSettings settings;
    settings.SampleRate = TOggHandOff::SampleRateFor(texts.SampleRate);
    settings.BitRate = TOggHandOff::BitRateFor(texts.BitRate);
    settings.LibraryFolders = texts.PluginFolders;
    return settings;
}

TEncodeStatus TVorbisEncoder::Encode(const TEncodeJob& job) {
    return EncodeTagged(job, TRipTagFormat::OggVorbis, [this](const TEncodeJob& audio) {
        // The side file is read by the plug-in only: it never takes a name
        // of its own beside the user's files.
        std::optional<TSafeFile> side;
        try {
            side.emplace(audio.TargetFile + QStringLiteral(".tag"));
            WriteTagSideFile(QFile::encodeName(side->TempPath()).toStdString(),
                             SideValues(audio.Tags));
        } catch (const EWriteError& error) {
            throw EEncodeError(error.message());
        } catch (const std::runtime_error& error) {
            throw EEncodeError(QString::fromLocal8Bit(error.what()));
        }
        TOggHandOff handOff;
        if (!Settings.LibraryFolders.isEmpty())
            handOff.LibraryFolders = Settings.LibraryFolders;
        handOff.OnProgress = audio.OnProgress;
        // Between the plug-in's reports: the job's stop, and no events (it
        // runs off the window's thread).
        handOff.ProcessMessages = [&] {
            if (audio.Stop.stop_requested())
                handOff.Stop();
        };
        try {
            handOff.Encode(audio.WaveFile, audio.TargetFile, side->TempPath(), Settings.SampleRate,
                           Settings.BitRate);
        } catch (const EOggEncodeError&) {
            if (audio.Stop.stop_requested())
                return TEncodeStatus::Stopped;
            throw;
        }
        return TEncodeStatus::Done;
    });
}
