#include "download/formdownloadlame.h"

#include "download/elfcheck.h"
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

constexpr int WindowWidth = 380;
constexpr int WindowHeight = 168;
// A request that stalls this long ends as a failure.
constexpr int TransferTimeoutMs = 60000;
constexpr int AnimationStepMs = 100;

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

    m_animation.setInterval(AnimationStepMs);
    connect(&m_animation, &QTimer::timeout, this,
            [this] { ProgressBar->setPosition((ProgressBar->Position() + 5) % 101); });

    HttpClient = new QNetworkAccessManager(this);
    HttpClient->setProxy(QNetworkProxy::NoProxy);

    Url = QUrl(ConfigReadString(QString::fromLatin1(Settings::Download),
                                QString::fromLatin1(Settings::LameUrl),
                                QString::fromLatin1(DefaultUrl)));
    ExpectedSha256 = ConfigReadString(QString::fromLatin1(Settings::Download),
                                      QString::fromLatin1(Settings::LameSha256), {})
                         .trimmed()
                         .toLower();
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
}

TFormDownloadLame::~TFormDownloadLame() {
    DropReply();
    FormClose();
}

void TFormDownloadLame::DropReply() {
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
    connect(&window, &TFormDownloadLame::closing, &loop, &QEventLoop::quit);
    window.show();
    loop.exec(QEventLoop::DialogExec);
    return window.ModalResult();
}

QNetworkRequest TFormDownloadLame::BuildRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), UserAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), AcceptTypes);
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
    return ProgramFolder() + QString::fromLatin1(EncoderSoName);
}

void TFormDownloadLame::BtnDownloadClick() {
    if (m_reply)
        return;
    BtnDownload->setEnabled(false);
    LblStato->setCaption({});
    m_animation.start();
    m_received = 0;
    m_tooLarge = false;
    m_bodyStarted = false;
    m_reply = HttpClient->get(BuildRequest(Url));
    connect(m_reply, &QIODevice::readyRead, this, &TFormDownloadLame::ReplyReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TFormDownloadLame::ReplyFinished);
}

void TFormDownloadLame::HttpClientDocBegin() {
    const QString path = ProgramSubfolder(QStringLiteral("Temp")) + DocumentName(Url);
    m_tempFile.setFileName(path);
    if (!m_tempFiles.contains(path))
        m_tempFiles << path;
    m_bodyStarted = true;
    if (!m_tempFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_reply->abort();
}

void TFormDownloadLame::HttpClientDocEnd() {
    if (m_tempFile.isOpen())
        m_tempFile.close();
}

void TFormDownloadLame::ReplyReadyRead() {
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
    if (m_received > MaxBodySize) {
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    if (m_tempFile.write(chunk) != chunk.size())
        m_reply->abort();
}

QString TFormDownloadLame::CheckResponse(QNetworkReply* reply) {
    if (m_tooLarge)
        return QStringLiteral("The file is larger than any encoder library");
    // A temporary file that could not be written ended the request: that
    // is the cause, not the cancelled request.
    if (m_bodyStarted && m_tempFile.error() != QFileDevice::NoError)
        return QStringLiteral("%1: %2").arg(m_tempFile.fileName(), m_tempFile.errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299) && status != 0)
        return QStringLiteral("HTTP %1 %2")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (status < 200 || status > 299)
        return QStringLiteral("HTTP %1").arg(status);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != m_received)
        return QStringLiteral("The download ended after %1 of %2 bytes")
            .arg(m_received)
            .arg(length.toLongLong());
    return {};
}

void TFormDownloadLame::ReplyFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Any rest of the body the last readyRead left.
    if (reply->bytesAvailable() > 0)
        ReplyReadyRead();
    HttpClientDocEnd();
    QString reason = CheckResponse(reply);
    // Only this answer's body counts: a file left by an earlier try is
    // not a download.
    if (reason.isEmpty() && m_bodyStarted)
        reason = InstallDownloaded();
    else if (reason.isEmpty())
        reason = QStringLiteral("The answer had no body");
    m_reply = nullptr;
    reply->deleteLater();
    if (!reason.isEmpty()) {
        Failed(reason);
        return;
    }
    StopAnimation();
    m_modalResult = mrOk;
    emit downloadFinished(true);
    close();
}

QString TFormDownloadLame::InstallDownloaded() {
    QFile downloaded(m_tempFile.fileName());
    if (!downloaded.open(QIODevice::ReadOnly))
        return downloaded.errorString();
    const QByteArray bytes = downloaded.read(MaxBodySize + 1);
    downloaded.close();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::string problem =
        EncoderLibraryProblem(std::span<const std::uint8_t>(data, size_t(bytes.size())));
    if (!problem.empty())
        return QStringLiteral("Not an encoder library for this system: %1")
            .arg(QString::fromStdString(problem));
    if (!ExpectedSha256.isEmpty()) {
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (digest != ExpectedSha256)
            return QStringLiteral("The file's SHA-256 digest %1 is not the expected %2")
                .arg(digest, ExpectedSha256);
    }
    // Replaced at once or not at all: a failed write leaves the old file.
    try {
        WriteFileWhole(TargetPath(), bytes, TReplace::Allowed);
    } catch (const EWriteError& error) {
        return QStringLiteral("Unable to write %1: %2").arg(TargetPath(), error.cause());
    }
    return {};
}

void TFormDownloadLame::Failed(const QString& reason) {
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

void TFormDownloadLame::FormClose() {
    HttpClientDocEnd();
    for (const QString& path : std::as_const(m_tempFiles))
        QFile::remove(path);
    m_tempFiles.clear();
}

void TFormDownloadLame::closeEvent(QCloseEvent* e) {
    DropReply();
    FormClose();
    TForm::closeEvent(e);
    emit closing(m_modalResult);
}
