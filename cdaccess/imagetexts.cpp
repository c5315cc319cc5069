/*
 * Turns a TImageError into the sentence a user reads about an unusable disc image. Cause picks a
 * Translate text for each error code and fills it with Arg, Detail or Number, whichever that code
 * uses. ImageErrorText puts the sheet line in front when there is one. ImageRefusalText adds the
 * sheet's file name, and ImageRefusalTitle gives the title for the box that shows it.
 */
#include "cdaccess/imagetexts.h"

#include "support/supportlanguage.h"
#include "support/systemerrortext.h"

#include <QFileInfo>

namespace {

// Passes the length explicitly, so the bytes are read as UTF-8 up to size() and not cut at an
// embedded NUL.
QString U(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The meaning of Number depends on the code: a system error for the two unreadable cases, a byte
// limit, a track or INDEX number, or a count of minutes. Arg carries a word or a file name, and
// Detail carries a format text.
QString Cause(const TImageError& e) {
    const QString arg = U(e.Arg);
    const QString detail = U(e.Detail);
    switch (e.Code) {
    case EImageError::None:
        return {};
    case EImageError::SheetUnreadable:
        // Number holds a system error code here, turned into text by SystemErrorText.
        return Translate("MSG_IMG_NON_LEGGIBILE", "il foglio non si legge: %1")
            .arg(SystemErrorText(int(e.Number)));
    case EImageError::SheetTooLarge:
        return Translate("MSG_IMG_TROPPO_GRANDE",
                         "supera %1 byte: non è un foglio CUE né una tabella TOC")
            .arg(e.Number);
    case EImageError::NoTracks:
        return Translate("MSG_IMG_NESSUNA_TRACCIA", "il foglio non descrive nessuna traccia");
    case EImageError::UnknownCommand:
        return Translate("MSG_IMG_COMANDO", "comando \"%1\" sconosciuto").arg(arg);
    case EImageError::BadLine:
        return Translate("MSG_IMG_RIGA_NON_VALIDA", "riga non valida, atteso: %1").arg(arg);
    case EImageError::BadTime:
        return Translate("MSG_IMG_TEMPO", "tempo \"%1\" non valido (mm:ss:ff)").arg(arg);
    case EImageError::BadNumber:
        return Translate("MSG_IMG_NUMERO", "numero \"%1\" non valido").arg(arg);
    case EImageError::TrackBeforeFile:
        return Translate("MSG_IMG_TRACCIA_SENZA_FILE", "TRACK o INDEX prima di FILE");
    case EImageError::TrackOrder:
        return Translate("MSG_IMG_ORDINE_TRACCE", "la traccia %1 non segue la precedente")
            .arg(e.Number);
    case EImageError::TooManyTracks:
        return Translate("MSG_IMG_TROPPE_TRACCE", "più di 99 tracce");
    case EImageError::IndexOrder:
        return Translate("MSG_IMG_ORDINE_INDICI", "INDEX %1 fuori ordine").arg(e.Number);
    case EImageError::NoIndex01:
        return Translate("MSG_IMG_SENZA_INDEX01", "la traccia %1 non ha INDEX 01").arg(e.Number);
    case EImageError::UnknownFileType:
        return Translate("MSG_IMG_TIPO_FILE",
                         "tipo di file \"%1\" sconosciuto: servono BINARY, MOTOROLA o WAVE")
            .arg(arg);
    case EImageError::UnknownTrackMode:
        return Translate("MSG_IMG_MODO_TRACCIA", "modo di traccia \"%1\" sconosciuto").arg(arg);
    case EImageError::FileMissing:
        return Translate("MSG_IMG_FILE_MANCANTE", "il file \"%1\" non esiste").arg(arg);
    case EImageError::FileUnreadable:
        return Translate("MSG_IMG_FILE_ILLEGGIBILE", "il file \"%1\" non si legge: %2")
            .arg(arg, SystemErrorText(int(e.Number)));
    case EImageError::FileNotCdAudio:
        return Translate("MSG_IMG_NON_AUDIO_CD",
                         "il file \"%1\" è %2 a %3: serve audio da CD, 44100 Hz 16 bit stereo")
            .arg(arg, e.Number == 1 ? QStringLiteral("FLAC") : QStringLiteral("WAVE"), detail);
    case EImageError::FileNotPcm:
        return Translate("MSG_IMG_NON_PCM", "il file \"%1\" non è audio PCM (formato %2)")
            .arg(arg, detail);
    case EImageError::FileNoData:
        return Translate("MSG_IMG_SENZA_DATI", "il file \"%1\" non contiene audio leggibile")
            .arg(arg);
    case EImageError::FileFormat:
        // An empty Detail means the format was not recognised at all. Otherwise Detail names what
        // the file is.
        if (detail.isEmpty())
            return Translate("MSG_IMG_FORMATO_IGNOTO", "il file \"%1\" non è né WAVE né FLAC")
                .arg(arg);
        return Translate(
                   "MSG_IMG_FORMATO",
                   "il file \"%1\" è %2: un'immagine del disco legge WAVE, FLAC o dati grezzi")
            .arg(arg, detail);
    case EImageError::FileTooShort:
        return Translate("MSG_IMG_FILE_CORTO",
                         "il file \"%1\" è più corto di quanto dice il foglio")
            .arg(arg);
    case EImageError::IndexPastFile:
        // The chained arg calls fill the lowest placeholder first: the INDEX number goes into %1,
        // then the file name into %2.
        return Translate("MSG_IMG_INDEX_OLTRE", "INDEX %1 oltre la fine del file \"%2\"")
            .arg(e.Number)
            .arg(arg);
    case EImageError::TooLong:
        return Translate("MSG_IMG_TROPPO_LUNGO", "il disco durerebbe più di %1 minuti")
            .arg(e.Number);
    case EImageError::UnexpectedWord:
        return Translate("MSG_IMG_INATTESO", "\"%1\" inatteso").arg(arg);
    case EImageError::NotASheet:
        return Translate("MSG_IMG_NON_FOGLIO",
                         "servono un foglio CUE (.cue) o una tabella cdrdao (.toc)");
    }
    // Reached only for a code value outside the listed cases, since the switch has no default; the
    // text is then empty.
    return {};
}

} // namespace

QString ImageErrorText(const TImageError& error) {
    const QString cause = Cause(error);
    if (error.Line <= 0)
        return cause;
    return Translate("MSG_IMG_RIGA", "riga %1: %2").arg(error.Line).arg(cause);
}

QString ImageRefusalText(const TImageError& error, const std::string& sheet) {
    // Only the file name is shown, without its directory: "/music/disc.cue" becomes "disc.cue".
    const QString name = QFileInfo(QString::fromStdString(sheet)).fileName();
    return Translate("MSG_IMG_RIFIUTATA", "Immagine del disco \"%1\" non utilizzabile: %2")
        .arg(name, ImageErrorText(error));
}

QString ImageRefusalTitle() {
    return Translate("TTL_IMG_RIFIUTATA", "Immagine del disco");
}
