#pragma once
// The ripper's messages: the built-in Italian text of each, looked up under
// its key in the language in force. Texts with a track number are built
// first and then handed to the look-up as the fall-back.
#include <QList>
#include <QString>

namespace RipText {
// "Traccia": the prefix of a scanned track's line.
QString TrackPrefix();
// The start button's caption while a run is going, and when it is over.
QString CancelCaption();
QString StartCaption();
// What the start button's caption is compared with to tell a cancel.
QString CancelLabel();
QString NoCd();
QString NoCdTitle();
QString PresetTitle();
QString PresetPrompt();
QString ChooseFolderTitle();
QString InitProcess();
QString DoneProcess();
QString Extracting(int track);
QString RipDone(int track);
// The extraction counted read errors it could not correct, or corrected jitter.
QString RipDoneWithErrors(int track, long readErrors, long jitterErrors);
// The second read of a track AccurateRip cannot vouch for, and its end
// when the disc could not be read whole again.
QString SecondRead(int track);
QString SecondReadFailed(int track);
// The reading of a track ended early; the file that was not written.
QString RipFailed(int track, const QString& file);
// The cause of that: the reading of the disc stopped.
QString ReadStopped();
// Why a run could not read the disc at a track's start: no disc, or a table
// of contents that cannot be read or holds no audio.
QString DiscUnreadable(bool noDisc);
// A disc image that opened and has no audio track to read (sheet: its file
// name).
QString ImageWithoutAudio(const QString& sheet);
// Why the log names an image's file without its digest: the run was
// stopped before it was computed.
QString DigestStopped();
QString TrackNotRead(int track, const QString& cause);
// The title of the box that tells a track's failure.
QString FailureTitle();
// A data track's line in the track list: "Traccia dati 4".
QString DataTrack(int track);
// The line of a track that starts past the end of the disc's data.
QString UnreadableTrack(int track);
// What names and tags take where the disc data gives no artist or album.
QString UnknownArtist();
QString UnknownAlbum();
// An output folder could not be made.
QString FolderFailed(const QString& folder, const QString& cause);
QString NoAudioKept();
// The same, with the cause of the run's last failure.
QString NoAudioKept(const QString& failure);
QString EncoderBusy(int track);
QString EncoderDone(int track);
// "Avvia" with no track ticked.
QString NoTrackSelected();
// A start asked for while the last run's eject is still under way.
QString EjectUnderWay();
// A cancel was asked for: shown until the run has stopped.
QString Cancelling();
// The end of a cancelled run, naming the tracks whose files were made whole
// (1-based, in order): "Annullato: tracce 1-3, 5-5 complete".
QString Cancelled(const QList<int>& completed);
// After the last track: the album's gain is added to the files' tags.
QString AlbumGain();
// The log's lines of the front cover and of the album's gain.
QString CoverLabel();
QString AlbumGainLabel();
} // namespace RipText
