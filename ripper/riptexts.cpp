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

QString Extracting(int track) {
    return Translate(QStringLiteral("ESTRAI_RIP_TRACCIA"), QStringLiteral("Estrazione traccia")) +
           QLatin1Char(' ') + QString::number(track);
}

QString RipDone(int track) {
    return Translate(QStringLiteral("LBL_RIPDONE"), QStringLiteral("Estrazione traccia ") +
                                                        QString::number(track) +
                                                        QStringLiteral(" completata"));
}

QString RipDoneWithErrors(int track, long readErrors, long jitterErrors) {
    return RipDone(track) + QStringLiteral(" - ") +
           Translate(QStringLiteral("LBL_RIPERRORS"),
                     QStringLiteral("errori di lettura: %1, correzioni di sincronia: %2"))
               .arg(readErrors)
               .arg(jitterErrors);
}

QString RipFailed(int track, const QString& file) {
    return Translate(QStringLiteral("MSG_RIP_FALLITA"),
                     QStringLiteral("Estrazione della traccia %1 non riuscita (lettura interrotta "
                                    "o disco pieno): %2"))
        .arg(track)
        .arg(file);
}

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

QString Cancelling() {
    return Translate(QStringLiteral("MSG_ANNULLAMENTO"),
                     QStringLiteral("Annullamento in corso..."));
}

QString Cancelled(const QList<int>& completed) {
    if (completed.isEmpty())
        return Translate(QStringLiteral("MSG_ANNULLATO_NESSUNA"),
                         QStringLiteral("Annullato: nessuna traccia completa"));
    QStringList ranges;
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

} // namespace RipText
