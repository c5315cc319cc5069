#include "verify/riplog.h"

#include "support/contesto.h"
#include "support/disccodes.h"
#include "support/supportlanguage.h"
#include "verify/savetext.h"

#include <QStringList>

#include <algorithm>

namespace {

// Values go on one line each.
QString Line(QString value) {
    for (QChar& c : value)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return value;
}

} // namespace

QString TrackRuns(QList<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList runs;
    for (qsizetype a = 0; a < numbers.size();) {
        qsizetype b = a;
        while (b + 1 < numbers.size() && numbers[b + 1] == numbers[b] + 1)
            ++b;
        runs << (b == a ? QString::number(numbers[a])
                        : QStringLiteral("%1-%2").arg(numbers[a]).arg(numbers[b]));
        a = b + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QString SecondReadText(const TRipSecondRead& second, std::uint32_t firstCrc) {
    return second.Crc32 == firstCrc ? Translate("MSG_COPIA_VERIFICATA", "copia verificata")
                                    : Translate("MSG_LETTURE_DIVERSE", "letture diverse");
}

QString RipLogText(const TRipLog& log) {
    const QString eol = QStringLiteral("\n");
    const auto field = [&](const QString& label, const QString& value) {
        return label + QStringLiteral(": ") + Line(value) + eol;
    };
    QString text = QString::fromLatin1(Contesto::Lorimel::AppName) + QLatin1Char(' ') +
                   QString::fromLatin1(Contesto::Lorimel::AppVersion) + QStringLiteral(" - ") +
                   Translate("LBL_LOG_TITOLO", "registro dell'estrazione") + eol + eol;
    text += field(Translate("LBL_LOG_DATA", "Data"), log.When.toString(Qt::ISODate));
    text += field(Translate("LBL_LOG_UNITA", "Unità"), log.Device);
    text += field(Translate("LBL_LOG_OFFSET", "Correzione di lettura (campioni)"),
                  QString::number(log.ReadOffset));
    // The sums are of the samples read, not of the bytes a file holds.
    text += field(QStringLiteral("CRC32"),
                  Translate("MSG_LOG_CRC",
                            "dei campioni audio estratti (PCM senza intestazione), non del file"));
    text +=
        field(Translate("LBL_LOG_DISCO", "Disco"), log.Artist + QStringLiteral(" / ") + log.Album);
    if (!log.DiscId.isEmpty())
        text += field(QStringLiteral("CDDB"), log.DiscId);
    if (IsCatalogNumber(log.Catalog))
        text += field(Translate("LBL_LOG_CATALOGO", "Numero di catalogo (MCN)"), log.Catalog);
    // What an image's rip was read from, so that the same bytes can be
    // told again later.
    if (log.Image) {
        if (!log.ImageSheet.isEmpty())
            text += field(Translate("LBL_LOG_IMMAGINE", "Immagine del disco"), log.ImageSheet);
        for (const TRipLogImageFile& file : log.ImageFiles) {
            text += QStringLiteral("  ") +
                    field(Translate("LBL_LOG_FILE_IMMAGINE", "File dell'immagine"), file.Path);
            const QString digest =
                file.Sha256.isEmpty()
                    ? Translate("MSG_LOG_SHA_MANCANTE", "non calcolato: %1").arg(file.Error)
                    : file.Sha256;
            text += QStringLiteral("    ") + field(QStringLiteral("SHA-256"), digest);
        }
        text += Translate("MSG_LOG_IMMAGINE_SECONDA",
                          "Immagine del disco: una seconda lettura non prova nulla e non viene "
                          "fatta") +
                eol;
    }
    for (const auto& [label, value] : log.Settings)
        text += field(Line(label), value);
    if (!log.AccurateRipError.isEmpty())
        text += field(QStringLiteral("AccurateRip"),
                      Translate("MSG_LOG_AR_FALLITA", "database non consultato: %1")
                          .arg(log.AccurateRipError));

    int accurate = 0;
    int missing = 0;
    int mismatched = 0;
    long errors = 0;
    QList<int> differing;
    QList<int> unverified;
    for (const TRipLogTrack& t : log.Tracks) {
        text += eol + Translate("LBL_LOG_TRACCIA", "Traccia") +
                QStringLiteral(" %1").arg(t.Number, 2, 10, QLatin1Char('0')) + eol;
        text += QStringLiteral("  ") + field(Translate("LBL_LOG_FILE", "File"), t.File);
        if (IsIsrc(t.Isrc))
            text += QStringLiteral("  ") + field(QStringLiteral("ISRC"), t.Isrc);
        if (t.PreEmphasis)
            text += QStringLiteral("  ") +
                    field(Translate("LBL_LOG_PREENFASI", "Pre-enfasi"),
                          Translate("MSG_LOG_PREENFASI",
                                    "sì, l'audio è copiato come è inciso, senza de-enfasi"));
        text += QStringLiteral("  ") +
                field(QStringLiteral("CRC32"),
                      QStringLiteral("%1").arg(t.Crc32, 8, 16, QLatin1Char('0')).toUpper());
        text += QStringLiteral("  ") + field(Translate("LBL_LOG_ERRORI", "Errori di lettura"),
                                             QString::number(t.ReadErrors));
        text +=
            QStringLiteral("  ") + field(QStringLiteral("AccurateRip"), ArResultText(t.Accurate));
        if (t.SecondRead.Done) {
            const QString crc =
                QStringLiteral("%1").arg(t.SecondRead.Crc32, 8, 16, QLatin1Char('0')).toUpper();
            text += QStringLiteral("  ") +
                    field(Translate("LBL_LOG_SECONDA_LETTURA", "Seconda lettura"),
                          SecondReadText(t.SecondRead, t.Crc32) + QStringLiteral(" (CRC32 ") + crc +
                              QLatin1Char(')'));
            if (t.SecondRead.Crc32 != t.Crc32)
                differing << t.Number;
        } else if (t.SecondReadStopped) {
            text += QStringLiteral("  ") +
                    field(Translate("LBL_LOG_SECONDA_LETTURA", "Seconda lettura"),
                          Translate("MSG_LOG_SECONDA_INTERROTTA",
                                    "non fatta, elaborazione interrotta"));
            unverified << t.Number;
        }
        accurate += t.Accurate.Status == TArStatus::Accurate;
        missing += t.Accurate.Status == TArStatus::NotInDatabase;
        mismatched += t.Accurate.Status == TArStatus::Mismatch;
        errors += t.ReadErrors;
    }
    // What was not made, and why: a failed track with its cause, a run
    // stopped with the tracks it left.
    for (const auto& [number, cause] : log.Failed) {
        text += eol + Translate("LBL_LOG_TRACCIA", "Traccia") +
                QStringLiteral(" %1").arg(number, 2, 10, QLatin1Char('0')) + eol;
        text +=
            QStringLiteral("  ") + field(Translate("LBL_LOG_NON_RIUSCITA", "Non riuscita"), cause);
    }
    if (log.Stopped)
        text +=
            eol +
            (log.NotMade.isEmpty() ? Translate("MSG_LOG_INTERROTTA", "Elaborazione interrotta")
                                   : Translate("MSG_LOG_INTERROTTA_TRACCE",
                                               "Elaborazione interrotta: tracce non elaborate: %1")
                                         .arg(TrackRuns(log.NotMade))) +
            eol;
    if (!unverified.isEmpty())
        text += eol +
                Translate("MSG_LOG_NON_VERIFICATE",
                          "Elaborazione interrotta: tracce senza la seconda lettura: %1")
                    .arg(TrackRuns(unverified)) +
                eol;
    if (!differing.isEmpty())
        text += eol +
                Translate("MSG_LOG_LETTURE_DIVERSE",
                          "Letture diverse (la copia può non essere esatta): tracce %1")
                    .arg(TrackRuns(differing)) +
                eol;
    if (!log.Failed.isEmpty()) {
        QList<int> failed;
        for (const auto& entry : log.Failed)
            failed << entry.first;
        text +=
            eol +
            Translate("MSG_LOG_NON_RIUSCITE", "Tracce non riuscite: %1").arg(TrackRuns(failed)) +
            eol;
    }
    text +=
        eol +
        Translate("MSG_LOG_RIEPILOGO", "Tracce: %1, accurate: %2, non presenti nel database: %3, "
                                       "non corrispondenti: %4, errori di lettura: %5")
            .arg(log.Tracks.size())
            .arg(accurate)
            .arg(missing)
            .arg(mismatched)
            .arg(errors) +
        eol;
    return text;
}

bool WriteRipLog(const QString& path, const TRipLog& log, QString* error, TReplace replace) {
    return SaveTextFile(path, RipLogText(log), error, replace);
}
