/*
 * Builds the ripper's user-facing texts. Each one passes a key and an Italian default text to
 * Translate, then fills in track numbers, files or causes. Numbers are placed in one of three
 * ways: appended after the translated words, joined into the default text before translation, or
 * substituted for %1/%2 placeholders with arg.
 */
#include "ripper/riptexts.h"

#include "support/supportlanguage.h"

#include <QStringList>

namespace RipText {

QString TrackPrefix() {
    return Translate(QStringLiteral("PREFISSO_TRACCIA"), QStringLiteral("Traccia"));
}

QString CancelCaption() {
    return Translate(QStringLiteral("ANNULLA_RIP_TRACCIA"), QStringLiteral("Annulla"));
}

QString StartCaption() {
    return Translate(QStringLiteral("START_RIP_TRACCIA"), QStringLiteral("Avvia"));
}

QString CancelLabel() {
    return Translate(QStringLiteral("LBL_ANNULLA"), QStringLiteral("Annulla"));
}

QString NoCd() {
    return Translate(QStringLiteral("MSG_NOCD"),
                     QStringLiteral("Nessun CD rilevato. Il CD è stato inserito nel lettore?"));
}

QString NoCdTitle() {
    return Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore lettura CD"));
}

QString PresetTitle() {
    return Translate(QStringLiteral("TTL_COMBINAZIONE"),
                     QStringLiteral("Inseririre identificativo combinazione"));
}

QString PresetPrompt() {
    return Translate(QStringLiteral("LBL_COMBINAZIONE"),
                     QStringLiteral("Identificativo combinazione"));
}

QString ChooseFolderTitle() {
    return Translate(QStringLiteral("TTL_SELEZIONA_DESTINAZIONE"),
                     QStringLiteral("Seleziona la directory in cui salvare i file elaborati"));
}

QString InitProcess() {
    return Translate(QStringLiteral("MSG_INITPROCESS"),
                     QStringLiteral("Inizializzazione in corso..."));
}

QString DoneProcess() {
    return Translate(QStringLiteral("MSG_DONEPROCESS"), QStringLiteral("Elaborazione terminata"));
}

// The track number is appended after the translated words, so a translation of the key replaces
// only the words. Track 3 gives "Estrazione traccia 3" with the default text.
QString Extracting(int track) {
    return Translate(QStringLiteral("ESTRAI_RIP_TRACCIA"), QStringLiteral("Estrazione traccia")) +
           QLatin1Char(' ') + QString::number(track);
}

// The number is joined into the default text itself before Translate is called, unlike Extracting,
// which appends it afterwards.
QString RipDone(int track) {
    return Translate(QStringLiteral("LBL_RIPDONE"), QStringLiteral("Estrazione traccia ") +
                                                        QString::number(track) +
                                                        QStringLiteral(" completata"));
}

QString SecondRead(int track) {
    return Translate(QStringLiteral("LBL_SECONDA_LETTURA"),
                     QStringLiteral("Seconda lettura traccia %1"))
        .arg(track);
}

QString SecondReadFailed(int track) {
    return Translate(QStringLiteral("LBL_SECONDA_LETTURA_FALLITA"),
                     QStringLiteral("Seconda lettura traccia %1 non riuscita"))
        .arg(track);
}

// The chained arg calls fill %1 with readErrors, then %2 with jitterErrors. Track 4 with 2 read
// errors and 0 corrections gives "Estrazione traccia 4 completata - errori di lettura: 2,
// correzioni di sincronia: 0".
QString RipDoneWithErrors(int track, long readErrors, long jitterErrors) {
    return RipDone(track) + QStringLiteral(" - ") +
           Translate(QStringLiteral("LBL_RIPERRORS"),
                     QStringLiteral("errori di lettura: %1, correzioni di sincronia: %2"))
               .arg(readErrors)
               .arg(jitterErrors);
}

QString RipFailed(int track, const QString& file) {
    return Translate(QStringLiteral("MSG_RIP_LETTURA_FALLITA"),
                     QStringLiteral("Estrazione della traccia %1 non riuscita: lettura del disco "
                                    "interrotta; %2 non è stato scritto"))
        .arg(track)
        .arg(file);
}

QString ReadStopped() {
    return Translate(QStringLiteral("MSG_LETTURA_INTERROTTA"),
                     QStringLiteral("lettura del disco interrotta"));
}

// noDisc selects the empty-drive wording; otherwise the text says the disc cannot be read.
QString DiscUnreadable(bool noDisc) {
    return noDisc ? Translate(QStringLiteral("MSG_NESSUN_DISCO"),
                              QStringLiteral("nessun disco nell'unità"))
                  : Translate(QStringLiteral("MSG_DISCO_ILLEGGIBILE"),
                              QStringLiteral("il disco non si può leggere"));
}

QString ImageWithoutAudio(const QString& sheet) {
    return Translate(QStringLiteral("MSG_IMMAGINE_SENZA_AUDIO"),
                     QStringLiteral("L'immagine del disco \"%1\" non contiene tracce audio "
                                    "leggibili"))
        .arg(sheet);
}

QString DigestStopped() {
    return Translate(QStringLiteral("MSG_LOG_SHA_INTERROTTO"),
                     QStringLiteral("non calcolato, elaborazione interrotta"));
}

QString TrackNotRead(int track, const QString& cause) {
    return Translate(QStringLiteral("MSG_TRACCIA_NON_LETTA"),
                     QStringLiteral("Traccia %1 non estratta: %2"))
        .arg(track)
        .arg(cause);
}

QString FailureTitle() {
    return Translate(QStringLiteral("TTL_RIP_ERRORE"), QStringLiteral("Errore di elaborazione"));
}

QString DataTrack(int track) {
    return Translate(QStringLiteral("LBL_TRACCIA_DATI"), QStringLiteral("Traccia dati %1"))
        .arg(track);
}

QString UnreadableTrack(int track) {
    return Translate(QStringLiteral("LBL_TRACCIA_ILLEGGIBILE"),
                     QStringLiteral("Traccia %1 (illeggibile: inizia oltre la fine dei dati)"))
        .arg(track);
}

QString UnknownArtist() {
    return Translate(QStringLiteral("LBL_ARTISTA_SCONOSCIUTO"),
                     QStringLiteral("Artista sconosciuto"));
}

QString UnknownAlbum() {
    return Translate(QStringLiteral("LBL_ALBUM_SCONOSCIUTO"), QStringLiteral("Album sconosciuto"));
}

// The two-argument arg fills %1 and %2 in a single pass, so a percent sign inside the folder name
// is not taken for a placeholder.
QString FolderFailed(const QString& folder, const QString& cause) {
    return Translate(QStringLiteral("MSG_CARTELLA_FALLITA"),
                     QStringLiteral("Impossibile creare la cartella %1: %2"))
        .arg(folder, cause);
}

QString NoAudioKept() {
    return Translate(QStringLiteral("MSG_NESSUN_AUDIO"),
                     QStringLiteral("Nessuna traccia è stata scritta: niente foglio CUE né "
                                    "registro"));
}

// An empty failure gives the plain text; otherwise the failure is appended after " - ".
QString NoAudioKept(const QString& failure) {
    return failure.isEmpty() ? NoAudioKept() : NoAudioKept() + QStringLiteral(" - ") + failure;
}

// Like RipDone, the number is joined into the default text before Translate is called.
QString EncoderBusy(int track) {
    return Translate(QStringLiteral("LBL_ENCBUSY"), QStringLiteral("Compressione traccia ") +
                                                        QString::number(track) +
                                                        QStringLiteral(" in corso..."));
}

QString EncoderDone(int track) {
    return Translate(QStringLiteral("LBL_ENCDONE"), QStringLiteral("Compressione traccia ") +
                                                        QString::number(track) +
                                                        QStringLiteral(" completata"));
}

QString EjectUnderWay() {
    return Translate(QStringLiteral("MSG_ESPULSIONE_IN_CORSO"),
                     QStringLiteral("Espulsione del CD in corso: riprovare quando è finita"));
}

QString NoTrackSelected() {
    return Translate(QStringLiteral("MSG_NESSUNA_TRACCIA"),
                     QStringLiteral("Nessuna traccia selezionata"));
}

QString Cancelling() {
    return Translate(QStringLiteral("MSG_ANNULLAMENTO"),
                     QStringLiteral("Annullamento in corso..."));
}

// Runs of consecutive track numbers become "first-last" ranges, and the ranges are joined with ",
// ". For {1,2,3,5}: at i=0, j advances to 2 because 5 is not 3+1, giving "1-3"; then i=3 gives
// "5-5". A lone track still prints as "n-n". An empty list has its own text.
QString Cancelled(const QList<int>& completed) {
    if (completed.isEmpty())
        return Translate(QStringLiteral("MSG_ANNULLATO_NESSUNA"),
                         QStringLiteral("Annullato: nessuna traccia completa"));
    QStringList ranges;
    // j moves forward while each next number is one more than the current one, and i then jumps
    // past the run. Each element is visited once, and a list that is not ascending simply produces
    // more ranges.
    for (qsizetype i = 0; i < completed.size();) {
        qsizetype j = i;
        while (j + 1 < completed.size() && completed[j + 1] == completed[j] + 1)
            ++j;
        ranges << QStringLiteral("%1-%2").arg(completed[i]).arg(completed[j]);
        i = j + 1;
    }
    return Translate(QStringLiteral("MSG_ANNULLATO"),
                     QStringLiteral("Annullato: tracce %1 complete"))
        .arg(ranges.join(QStringLiteral(", ")));
}

QString AlbumGain() {
    return Translate(QStringLiteral("MSG_RG_ALBUM"),
                     QStringLiteral("Scrittura del guadagno ReplayGain dell'album..."));
}

QString CoverLabel() {
    return Translate(QStringLiteral("LBL_LOG_COPERTINA"), QStringLiteral("Copertina"));
}

QString AlbumGainLabel() {
    return Translate(QStringLiteral("LBL_LOG_RG_ALBUM"), QStringLiteral("ReplayGain dell'album"));
}

} // namespace RipText
