/*
 * Decides whether a file may serve the ripper as its encoder library and words every refusal in
 * the user's language. EncoderBytesProblem turns the verdict of CheckEncoderLibraryBytes on the
 * raw bytes into a message without loading anything. EncoderLoadProblem looks up the checker
 * program and the ripper library in the given folders with FindInFolders, runs the checker on the
 * file in a separate process under a timeout, and maps its exit status to a message. The exit
 * codes below must stay equal to those the checker passes to Finish.
 */
#include "download/encodercheck.h"

#include "download/elfcheck.h"
#include "support/programfolder.h"
#include "support/supportlanguage.h"

#include <QFileInfo>
#include <QProcess>

#include <span>

namespace {

// A check that takes longer than this has gone wrong.
constexpr int CheckTimeoutMs = 20000;

// Exit codes of the checker program.
constexpr int CheckLoad = 2;
constexpr int CheckMissing = 3;
// Codes 0 (usable) and 64 (bad arguments) have no constant: 0 is the success case and 64 falls to
// the generic message.
constexpr int CheckRipper = 4;

// Appends '/' only when it is missing, so "lib" and "lib/" both give "lib/name".
QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The detail after the checker's "word:" prefix.
QString Detail(const QByteArray& output) {
    // Only the first line of the merged output is used. The first colon is the prefix's, so
    // "missing: lame_init" gives "lame_init" and a loader message that itself holds colons stays
    // whole. A line with no colon, such as "ok", is returned as it is.
    const QString line = QString::fromLocal8Bit(output).trimmed().section(QLatin1Char('\n'), 0, 0);
    const int colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? line : line.mid(colon + 1).trimmed();
}

} // namespace

QStringList RipperLibraryFolders() {
    return LibraryFoldersAnd(QStringLiteral(LORIMEL_INSTALL_LIBDIR));
}

// Folders are tried in list order, so the earliest folder holding the file wins. isFile rejects
// directories and missing paths. An empty list gives an empty result.
QString FindInFolders(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString path = WithSlash(folder) + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString EncoderBytesProblem(const QByteArray& bytes) {
    // The span only views the QByteArray's storage; it is used within this call only.
    const TEncoderCheck check = CheckEncoderLibraryBytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    const QString detail = QString::fromStdString(check.Detail);
    switch (check.Problem) {
    case TEncoderProblem::None:
        return {};
    case TEncoderProblem::NotALibrary:
        return Translate("MSG_ENCODER_NON_LIBRERIA",
                         "Il file scaricato non è una libreria per questo sistema, oppure è "
                         "danneggiato");
    case TEncoderProblem::WrongName:
        return Translate("MSG_ENCODER_ALTRA_LIBRERIA",
                         "Il file scaricato non è la libreria di encoding '%1'")
            .arg(QString::fromLatin1(EncoderSoName));
    case TEncoderProblem::MissingFunction:
        return Translate("MSG_ENCODER_FUNZIONE_MANCANTE",
                         "Nella libreria di encoding manca la funzione '%1', necessaria al Cd "
                         "Ripper")
            .arg(detail);
    }
    return {};
}

QString EncoderLoadProblem(const QString& path, const QStringList& folders) {
    const QString checker = FindInFolders(folders, QString::fromLatin1(EncoderCheckerName));
    if (checker.isEmpty())
        return Translate("MSG_ENCODER_VERIFICATORE_MANCANTE",
                         "Impossibile trovare il programma di verifica '%1'")
            .arg(QString::fromLatin1(EncoderCheckerName));
    // An absolute path makes dlopen in the checker open this exact file; a bare name would be
    // searched in the loader's library paths instead.
    QStringList arguments{QFileInfo(path).absoluteFilePath()};
    const QString ripper = FindInFolders(folders, QString::fromLatin1(RipperLibraryName));
    // Without a ripper library the checker gets one argument and skips that load, so exit code 4
    // cannot occur.
    if (!ripper.isEmpty())
        arguments << ripper;
    QProcess process;
    // Merged channels let anything the loader writes to stderr be read along with the checker's
    // own line.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(checker, arguments);
    if (!process.waitForStarted(CheckTimeoutMs))
        return Translate("MSG_ENCODER_VERIFICA_NON_AVVIATA",
                         "Impossibile avviare il programma di verifica '%1': %2")
            .arg(checker, process.errorString());
    if (!process.waitForFinished(CheckTimeoutMs)) {
        // The killed process is waited for again, so it is reaped before the QProcess is
        // destroyed. In the worst case the call blocks for about 20 s to start plus 20 s to
        // finish.
        process.kill();
        process.waitForFinished(CheckTimeoutMs);
        return Translate("MSG_ENCODER_VERIFICA_SCADUTA",
                         "La prova della libreria di encoding non è terminata entro %1 secondi")
            .arg(CheckTimeoutMs / 1000);
    }
    const QString detail = Detail(process.readAll());
    // A signal raised while the library is loaded, for instance in its initialization code, gives
    // CrashExit. The exit code means nothing then, so this test comes before the switch.
    if (process.exitStatus() != QProcess::NormalExit)
        return Translate("MSG_ENCODER_VERIFICA_CRASH",
                         "La libreria di encoding ha fatto terminare in modo anomalo il "
                         "programma che la prova: non può essere usata");
    switch (process.exitCode()) {
    case 0:
        return {};
    case CheckLoad:
        return Translate("MSG_ENCODER_NON_CARICABILE", "La libreria di encoding non si carica: %1")
            .arg(detail);
    case CheckMissing:
        return Translate("MSG_ENCODER_FUNZIONE_MANCANTE",
                         "Nella libreria di encoding manca la funzione '%1', necessaria al Cd "
                         "Ripper")
            .arg(detail);
    case CheckRipper:
        return Translate("MSG_ENCODER_RIPPER_NON_CARICABILE",
                         "Il modulo Cd Ripper '%1' non si carica con questa libreria di "
                         "encoding: %2")
            .arg(QString::fromLatin1(RipperLibraryName), detail);
    // Covers 64 (wrong arguments) and any code the checker does not define.
    default:
        return Translate("MSG_ENCODER_VERIFICA_FALLITA",
                         "La prova della libreria di encoding non è riuscita (codice %1)")
            .arg(process.exitCode());
    }
}
