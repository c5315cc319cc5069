/*
 * Downloads the encoder library, checks it and installs it beside the program. BtnDownloadClick
 * starts a single request. ReplyReadyRead streams a successful answer's body into a temporary
 * file, capped at MaxBodySize, while a single-shot deadline timer bounds the whole transfer.
 * ReplyFinished ends the request: CheckResponse turns network, HTTP and local causes into a
 * message, then InstallDownloaded checks the bytes, compares the SHA-256 or asks the user, runs
 * the checker process and writes the target in one piece. Execute shows the dialog in its own
 * event loop. Every temporary path used is recorded and removed on close or destruction.
 */
#include "download/formdownloadlame.h"

#include "download/downloadlibrary.h"
#include "download/elfcheck.h"
#include "download/encodercheck.h"
#include "support/configurazione.h"
#include "support/errors.h"
#include "support/programfolder.h"
#include "support/safefile.h"
#include "support/supportlanguage.h"
#include "toolkit/dialogs.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/messages.h"
#include "toolkit/translation.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <span>

namespace {

// The layout below keeps 10 px margins by using WindowWidth - 20 as the widget width.
constexpr int WindowWidth = 380;
constexpr int WindowHeight = 168;
// A request that stalls this long ends as a failure.
constexpr int TransferTimeoutMs = 60000;
// The bar moves 5 per step and wraps modulo 101, so it passes through 0, 5, …, 100 and then 0
// again: 21 steps, or 2.1 s per sweep.
constexpr int AnimationStepMs = 100;

// Both header values are sent on every request by BuildRequest.
const QByteArray UserAgent =
    QByteArrayLiteral("Mozilla/5.0 (Windows; U; Windows NT 6.0; it;rv:1.8.1.12)");
const QByteArray AcceptTypes =
    QByteArrayLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");

// The temporary file's name: the address's last path element.
QString DocumentName(const QUrl& url) {
    const QString name = url.fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("download");
    return name;
}

} // namespace

TFormDownloadLame::TFormDownloadLame(QWidget* parent)
    : TForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormDownloadLame"));
    setCaption(QStringLiteral("Download Lame Encoder"));
    setFixedSize(WindowWidth, WindowHeight);

    LblSpiegazione = Create<TLabel>(QStringLiteral("LblSpiegazione"), this);
    LblSpiegazione->setCaption(QStringLiteral(
        "Per poter utilizzare le funzioni di conversione in mp3 è necessario scaricare la "
        "libreria di encoding LAME. Per scaricare LAME premere il pulsante 'Download' qui sotto."));
    LblSpiegazione->setWordWrap(true);
    LblSpiegazione->setGeometry(10, 8, WindowWidth - 20, 58);
    LblLink = Create<TLabel>(QStringLiteral("LblLink"), this);
    LblLink->setCaption(
        QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(ProjectUrl)));
    LblLink->setTextFormat(Qt::RichText);
    LblLink->setOpenExternalLinks(true);
    LblLink->setGeometry(10, 68, WindowWidth - 20, 17);
    ProgressBar = Create<TFlatProgressBar>(QStringLiteral("ProgressBar"), this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setGeometry(10, 92, WindowWidth - 20, 14);
    LblStato = Create<TLabel>(QStringLiteral("LblStato"), this);
    LblStato->setGeometry(10, 110, WindowWidth - 20, 17);
    BtnDownload = Create<TFlatButton>(QStringLiteral("BtnDownload"), this);
    BtnDownload->setCaption(QStringLiteral("Download"));
    BtnDownload->setGeometry((WindowWidth - 90) / 2, 134, 90, 25);
    connect(BtnDownload, &QAbstractButton::clicked, this, &TFormDownloadLame::BtnDownloadClick);

    // This is only an activity indicator; the real progress is never shown.
    m_animation.setInterval(AnimationStepMs);
    connect(&m_animation, &QTimer::timeout, this,
            [this] { ProgressBar->setPosition((ProgressBar->Position() + 5) % 101); });

    m_deadline.setSingleShot(true);
    // Sets m_timedOut before aborting, so CheckResponse reports the deadline rather than a
    // cancelled request. It does nothing when no request is running.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (QNetworkReply* reply = m_reply.data()) {
            m_timedOut = true;
            reply->abort();
        }
    });

    HttpClient = new QNetworkAccessManager(this);
    // Requests go directly to the server and ignore any proxy configured for the application.
    HttpClient->setProxy(QNetworkProxy::NoProxy);

    Url = QUrl(ConfigReadString(QString::fromLatin1(Settings::Download),
                                QString::fromLatin1(Settings::LameUrl),
                                QString::fromLatin1(DefaultUrl)));
    // The value is lowercased because toHex yields lowercase digits, so a digest pasted in
    // uppercase still matches. An empty setting means no digest is expected.
    ExpectedSha256 = ConfigReadString(QString::fromLatin1(Settings::Download),
                                      QString::fromLatin1(Settings::LameSha256), {})
                         .trimmed()
                         .toLower();
    bool numeric = false;
    const int seconds = ConfigReadString(QString::fromLatin1(Settings::Download),
                                         QString::fromLatin1(Settings::DownloadTimeout),
                                         QString::number(DefaultTimeoutSeconds))
                            .trimmed()
                            .toInt(&numeric);
    // A non-numeric, zero or negative setting (e.g. "abc" or "0") keeps TimeoutSeconds as it was
    // initialized.
    if (numeric && seconds > 0)
        TimeoutSeconds = seconds;
    LibraryFolders = RipperLibraryFolders();
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
}

TFormDownloadLame::~TFormDownloadLame() {
    // The reply is dropped before the files are removed, so no late readyRead can write into a
    // temporary file that is being deleted.
    DropReply();
    FormClose();
}

void TFormDownloadLame::DropReply() {
    m_deadline.stop();
    // m_reply is cleared and the reply disconnected before the abort, so the finished signal the
    // abort may raise never reaches ReplyFinished. deleteLater is used because this may run while
    // the reply is still emitting.
    QNetworkReply* reply = m_reply.data();
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

int TFormDownloadLame::Execute() {
    TFormDownloadLame window;
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // closeEvent emits closing, which ends the loop; ModalResult is read only after the window has
    // closed.
    connect(&window, &TFormDownloadLame::closing, &loop, &QEventLoop::quit);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    return window.ModalResult();
}

QNetworkRequest TFormDownloadLame::BuildRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), UserAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), AcceptTypes);
    // Redirects are followed except from HTTPS to HTTP, which ends as InsecureRedirectError. Cache
    // is bypassed both ways, so every try fetches fresh bytes. The 60 s transfer timeout fires on
    // a stall, separately from the overall deadline.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(TransferTimeoutMs);
    return request;
}

QString TFormDownloadLame::TargetPath() {
    // The installed file is named with the soname that CheckEncoderLibraryBytes requires the
    // library to declare.
    return ProgramFolder() + QString::fromLatin1(EncoderSoName);
}

void TFormDownloadLame::BtnDownloadClick() {
    // Ignored while a request is running. The flags below are reset before the request, so nothing
    // left from an earlier try colours this answer.
    if (m_reply)
        return;
    BtnDownload->setEnabled(false);
    LblStato->setCaption({});
    m_animation.start();
    m_closed = false;
    m_received = 0;
    m_tooLarge = false;
    m_timedOut = false;
    m_bodyStarted = false;
    m_reply = HttpClient->get(BuildRequest(Url));
    // The deadline counts from the start of the request and covers the whole transfer, however
    // steadily the bytes arrive.
    m_deadline.start(TimeoutSeconds * 1000);
    connect(m_reply, &QIODevice::readyRead, this, &TFormDownloadLame::ReplyReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TFormDownloadLame::ReplyFinished);
}

void TFormDownloadLame::HttpClientDocBegin() {
    const QString path =
        ProgramSubfolder(QLatin1String(kDownloadTemporaryFolder)) + DocumentName(Url);
    m_tempFile.setFileName(path);
    if (!m_tempFiles.contains(path))
        m_tempFiles << path;
    // Set before the open, so a failed open is reported by CheckResponse through the file's error.
    // The abort can finish the reply at once and clear m_reply, which is why the caller tests it
    // afterwards.
    m_bodyStarted = true;
    if (!m_tempFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_reply->abort();
}

void TFormDownloadLame::HttpClientDocEnd() {
    if (m_tempFile.isOpen())
        m_tempFile.close();
}

void TFormDownloadLame::ReplyReadyRead() {
    // The data is always read, even for an error status, so the reply's buffer drains. Only the
    // 2xx bytes count towards m_received, which is later compared with Content-Length.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_reply->readAll();
    // Only a successful answer's body is kept.
    if (status < 200 || status > 299)
        return;
    if (!m_tempFile.isOpen()) {
        HttpClientDocBegin();
        if (!m_reply)
            return;
    }
    m_received += chunk.size();
    // A chunk that crosses the cap is counted but never written. The abort's reason is taken from
    // m_tooLarge.
    if (m_received > MaxBodySize) {
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    // A short write aborts the request; the cause is left in m_tempFile.error() for CheckResponse.
    if (m_tempFile.write(chunk) != chunk.size())
        m_reply->abort();
}

QString TFormDownloadLame::CheckResponse(QNetworkReply* reply) {
    const QString host = Url.host();
    // Each of the three local causes ended the request through an abort, which would otherwise
    // read as OperationCanceledError. That is why they are tested first.
    if (m_tooLarge)
        return Translate("MSG_DOWNLOAD_TROPPO_GRANDE",
                         "Il file supera %1 MB: non è una libreria di encoding")
            .arg(MaxBodySize / (1024 * 1024));
    if (m_timedOut)
        return Translate("MSG_DOWNLOAD_SCADUTO",
                         "Il download non è terminato entro %1 secondi ed è stato interrotto")
            .arg(TimeoutSeconds);
    // A temporary file that could not be written ended the request: that
    // is the cause, not the cancelled request.
    if (m_bodyStarted && m_tempFile.error() != QFileDevice::NoError)
        return Translate("MSG_DOWNLOAD_FILE_TEMPORANEO",
                         "Impossibile scrivere il file temporaneo '%1': %2")
            .arg(m_tempFile.fileName(), m_tempFile.errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::TooManyRedirectsError:
        return Translate("MSG_DOWNLOAD_REDIRECT_CICLO",
                         "Il server %1 rimanda da un indirizzo all'altro senza mai consegnare "
                         "il file (troppi reindirizzamenti)")
            .arg(host);
    case QNetworkReply::InsecureRedirectError:
        return Translate("MSG_DOWNLOAD_REDIRECT_INSICURO",
                         "Il server %1 rimanda a un indirizzo non protetto (da HTTPS a HTTP): "
                         "il file non è stato scaricato")
            .arg(host);
    case QNetworkReply::ConnectionRefusedError:
        return Translate("MSG_DOWNLOAD_RIFIUTATO", "Il server %1 rifiuta la connessione").arg(host);
    case QNetworkReply::HostNotFoundError:
        return Translate("MSG_DOWNLOAD_HOST_SCONOSCIUTO", "Server %1 non trovato").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return Translate("MSG_DOWNLOAD_CHIUSO",
                         "Il server %1 ha chiuso la connessione prima della fine del file")
            .arg(host);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return Translate("MSG_DOWNLOAD_SILENZIO", "Il server %1 ha smesso di rispondere").arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        return Translate("MSG_DOWNLOAD_SSL", "Connessione sicura con il server %1 non riuscita: %2")
            .arg(host, reply->errorString());
    default:
        // An error that carries a real HTTP status, such as 404, falls through to the HTTP message
        // with the status code. Status 0 means no HTTP answer arrived, so the network error is
        // reported.
        if (status != 0 && (status < 200 || status > 299))
            break;
        return Translate("MSG_DOWNLOAD_RETE", "Errore di rete con il server %1: %2")
            .arg(host, reply->errorString());
    }
    if (status < 200 || status > 299)
        return Translate("MSG_DOWNLOAD_HTTP",
                         "Il server %1 ha risposto con l'errore HTTP %2 %3 invece del file")
            .arg(host)
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A missing header skips the test. For example, a header of 1000 with 600 bytes received
    // reports 600 of 1000.
    if (length.isValid() && length.toLongLong() != m_received)
        return Translate("MSG_DOWNLOAD_INCOMPLETO",
                         "Il download si è interrotto dopo %1 dei %2 byte del file")
            .arg(m_received)
            .arg(length.toLongLong());
    return {};
}

void TFormDownloadLame::ReplyFinished() {
    QNetworkReply* reply = m_reply;
    // The null check stops a second run once the request has been dropped or handled.
    if (!reply)
        return;
    // Any rest of the body the last readyRead left.
    if (reply->bytesAvailable() > 0)
        ReplyReadyRead();
    m_deadline.stop();
    // The temporary file is closed before InstallDownloaded opens it again for reading.
    HttpClientDocEnd();
    // Off before anything is asked: the request is over.
    m_reply = nullptr;
    QString reason = CheckResponse(reply);
    bool declined = false;
    // Only this answer's body counts: a file left by an earlier try is
    // not a download.
    if (reason.isEmpty() && m_bodyStarted)
        reason = InstallDownloaded(declined);
    else if (reason.isEmpty())
        reason = Translate("MSG_DOWNLOAD_VUOTO", "Il server non ha inviato alcun file");
    // Deleted later because this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (declined) {
        Declined();
        return;
    }
    if (!reason.isEmpty()) {
        Failed(reason);
        return;
    }
    StopAnimation();
    // The close goes through closeEvent, which emits closing with mrOk and so ends the loop in
    // Execute.
    m_modalResult = mrOk;
    emit downloadFinished(true);
    close();
}

// The checks run from cheapest and least exposed to most: bytes only, then digest or user consent,
// then loading in the checker, then writing the target. The first failing step returns its reason.
QString TFormDownloadLame::InstallDownloaded(bool& declined) {
    QFile downloaded(m_tempFile.fileName());
    if (!downloaded.open(QIODevice::ReadOnly))
        return Translate("MSG_DOWNLOAD_LETTURA", "Impossibile leggere il file temporaneo '%1': %2")
            .arg(downloaded.fileName(), downloaded.errorString());
    // The read is bounded, though at most MaxBodySize bytes were written.
    const QByteArray bytes = downloaded.read(MaxBodySize + 1);
    downloaded.close();
    // The bytes alone first: nothing of the file is loaded for this.
    const QString problem = EncoderBytesProblem(bytes);
    if (!problem.isEmpty())
        return problem;
    if (!ExpectedSha256.isEmpty()) {
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (digest != ExpectedSha256)
            return Translate("MSG_DOWNLOAD_SHA256",
                             "L'impronta SHA-256 del file (%1) non è quella attesa (%2)")
                .arg(digest, ExpectedSha256);
    } else {
        // Nothing vouches for the file: the user decides before any of its
        // code runs, even in the checker.
        const int answer = ShowMessageBox(
            TMsgKind::Confirmation,
            Translate("MSG_DOWNLOAD_NON_VERIFICATO",
                      "Il file scaricato da %1 non può essere verificato: nelle impostazioni "
                      "non è indicata la sua impronta SHA-256. Provarlo e installarlo comunque "
                      "come libreria di encoding?")
                .arg(Url.host()),
            Translate("TTL_DOWNLOAD_NON_VERIFICATO", "File non verificato"), mbYesNo);
        // Closed while the question was shown: its files are gone.
        if (answer != mrYes || m_closed) {
            // An empty reason together with the flag makes ReplyFinished neither install nor
            // report a failure. When the dialog was closed during the question, closeEvent has
            // already removed the temporary file.
            declined = true;
            return {};
        }
    }
    // Loaded in a process of its own, with the ripper: the player loads it
    // only once it is known to serve the ripper.
    const QString loadProblem = EncoderLoadProblem(m_tempFile.fileName(), LibraryFolders);
    if (!loadProblem.isEmpty())
        return loadProblem;
    // Replaced at once or not at all: a failed write leaves the old file.
    try {
        // The bytes that were checked and hashed are written, not a fresh read of the temporary
        // file.
        WriteFileWhole(TargetPath(), bytes, TReplace::Allowed);
    } catch (const EWriteError& error) {
        return Translate("MSG_DOWNLOAD_SCRITTURA", "Impossibile scrivere '%1': %2")
            .arg(TargetPath(), error.cause());
    }
    return {};
}

void TFormDownloadLame::Declined() {
    StopAnimation();
    // The file the user did not want goes at once.
    QFile::remove(m_tempFile.fileName());
    LblStato->setCaption(Translate("MSG_DOWNLOAD_RIFIUTATO_UTENTE",
                                   "Il file non verificato non è stato installato"));
    BtnDownload->setEnabled(true);
    emit downloadFinished(false);
}

void TFormDownloadLame::Failed(const QString& reason) {
    // The reason goes to the status label and to the exception dialog, followed by a general error
    // box. The button is enabled again for a retry.
    LblStato->setCaption(reason);
    StopAnimation();
    Dialogs().ShowException(reason);
    ShowErrorByKeys(QStringLiteral("MSG_ERRORE_DOWNLOAD"),
                    QStringLiteral("Impossibile scaricare il file indicato"),
                    QStringLiteral("TTL_Errore"), QStringLiteral("Errore download"));
    BtnDownload->setEnabled(true);
    emit downloadFinished(false);
}

void TFormDownloadLame::StopAnimation() {
    m_animation.stop();
    ProgressBar->setPosition(0);
}

// The file is closed first so that it can be removed. The second call, from the destructor, finds
// the list already empty.
void TFormDownloadLame::FormClose() {
    HttpClientDocEnd();
    for (const QString& path : std::as_const(m_tempFiles))
        QFile::remove(path);
    m_tempFiles.clear();
}

void TFormDownloadLame::closeEvent(QCloseEvent* e) {
    // Set first, so InstallDownloaded sees the close when a message box it showed returns.
    // DropReply stops a running request before its files are removed.
    m_closed = true;
    DropReply();
    FormClose();
    TForm::closeEvent(e);
    emit closing(m_modalResult);
}
