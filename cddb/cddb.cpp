#include "cddb/cddb.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

QString Quoted(const QString& reason) {
    return QString::fromLatin1(CddbStatus::RequestFailed) + QLatin1Char('"') + reason +
           QLatin1Char('"');
}

} // namespace

TCddb::TCddb(ICddbTocSource* source, QObject* parent)
    : QObject(parent), Source(source), Http(new QNetworkAccessManager(this)) {
    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, &TCddb::OnTimeout);
    InternalTOCRetrieve = Source != nullptr && Source->InterfaceInstalled();
    if (InternalTOCRetrieve) {
        Drives = Source->RefreshDriveCount();
        if (Drives > 0) {
            if (std::optional<TCddbToc> toc = Source->ReadToc(0))
                State.Info.Toc = std::move(*toc);
            ActiveDrive = 0;
        }
    }
}

TCddb::~TCddb() {
    if (QNetworkReply* reply = std::exchange(Reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TCddb::Cancel() {
    Timer.stop();
    Sent = TRequestState::Idle;
    Body.clear();
    if (QNetworkReply* reply = std::exchange(Reply, nullptr)) {
        // Disconnected first: the abort's own finished() must not reach us.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        State.RequestState = TRequestState::Idle;
    }
}

void TCddb::SetToc(const TCddbToc& toc) {
    State.Info.Toc = toc;
    State.Info.DiscID = DiscIdText(ComputeDiscId(toc), false);
}

bool TCddb::ChangeActiveDrive(int index) {
    if (!InternalTOCRetrieve || Source == nullptr) {
        Status(QString::fromLatin1(CddbStatus::NoInterface));
        return false;
    }
    Drives = Source->RefreshDriveCount();
    if (index < 0 || index >= Drives)
        return false;
    std::optional<TCddbToc> toc = Source->ReadToc(index);
    if (toc)
        State.Info.Toc = std::move(*toc);
    else
        Status(QString::fromLatin1(CddbStatus::NoDisc));
    State.Info.DiscID = DiscIdText(ComputeDiscId(State.Info.Toc), false);
    ActiveDrive = index;
    return toc.has_value();
}

QString TCddb::Hello() const {
    return HelloUserHost(EmailUser) + QLatin1Char('+') + UrlEncode(ClientName) + QLatin1Char('+') +
           UrlEncode(ClientVersion);
}

QString TCddb::Address(const QString& command) const {
    // Joined, not formatted: the encoded parts hold '%' signs of their own.
    return QStringLiteral("http://") + ServerAddr + ServerAdditionalAddr + QStringLiteral("?cmd=") +
           command + QStringLiteral("&hello=") + Hello() + QStringLiteral("&proto=") +
           QString::number(kProtocolLevel);
}

int TCddb::http_query() {
    if (ServerType != TServerType::HTTP) {
        Status(QString::fromLatin1(CddbStatus::NotHttp));
        return -1;
    }
    const QString address = Address(UrlEncode(QueryCommand(State.Info.Toc)));
    Status(QString::fromLatin1(CddbStatus::Querying));
    return Start(address, TRequestState::QuerySent);
}

int TCddb::http_read() {
    if (State.RequestState == TRequestState::QueryFailed) {
        Status(QString::fromLatin1(CddbStatus::ReadWithoutQuery));
        return -1;
    }
    if (ServerType != TServerType::HTTP) {
        Status(QString::fromLatin1(CddbStatus::NotHttp));
        return -1;
    }
    // Category and id are sent as the server gave them, only trimmed.
    const QString address = Address(QStringLiteral("cddb+read+") + State.Info.Category.trimmed() +
                                    QLatin1Char('+') + State.Info.DiscID.trimmed());
    Status(QString::fromLatin1(CddbStatus::Reading));
    return Start(address, TRequestState::ReadSent);
}

int TCddb::Start(const QString& address, TRequestState sent) {
    DataExchange(address + QStringLiteral("\r\n"));
    if (Reply) {
        // One request at a time.
        State.RequestState = TRequestState::RequestError;
        Status(Quoted(QStringLiteral("a request is already under way")));
        return -1;
    }
    QUrl url = QUrl::fromEncoded(address.toUtf8());
    bool portOk = false;
    const int port = ServerPort.trimmed().toInt(&portOk);
    if (portOk && port > 0 && port <= 65535)
        url.setPort(port);
    if (!url.isValid() || url.host().isEmpty()) {
        State.RequestState = TRequestState::RequestError;
        Status(Quoted(QStringLiteral("invalid server address")));
        return -1;
    }
    if (ProxyAddress.trimmed().isEmpty()) {
        Http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        Http->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, ProxyAddress.trimmed(),
                                     static_cast<quint16>(ProxyPort.trimmed().toUShort())));
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    Body.clear();
    QNetworkReply* reply = Http->get(request);
    // Bounded buffering: the body is taken as it comes and capped.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, &TCddb::OnReadyRead);
    connect(reply, &QNetworkReply::finished, this, &TCddb::OnFinished);
    Reply = reply;
    Sent = sent;
    State.RequestState = sent;
    Timer.start(TimeoutMs);
    return 0;
}

void TCddb::Fail(const QString& reason) {
    Timer.stop();
    QNetworkReply* reply = std::exchange(Reply, nullptr);
    Sent = TRequestState::Idle;
    Body.clear();
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    State.RequestState = TRequestState::RequestError;
    Status(Quoted(reason));
    emit RequestDone();
}

void TCddb::OnReadyRead() {
    if (!Reply)
        return;
    const QVariant length = Reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
        Fail(QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBodyBytes));
        return;
    }
    Body += Reply->read(kMaxBodyBytes + 1 - Body.size());
    if (Body.size() > kMaxBodyBytes)
        Fail(QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBodyBytes));
}

void TCddb::OnTimeout() {
    Fail(QStringLiteral("no complete answer within %1 s").arg(TimeoutMs / 1000.0));
}

void TCddb::OnFinished() {
    if (!Reply)
        return;
    OnReadyRead();
    if (!Reply)
        return; // the cap ended it
    QNetworkReply* reply = Reply;
    if (reply->error() != QNetworkReply::NoError) {
        Fail(reply->errorString());
        return;
    }
    Timer.stop();
    Reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    const QByteArray body = std::exchange(Body, QByteArray());
    State.RequestState = std::exchange(Sent, TRequestState::Idle);

    const QStringList lines = SplitResponseLines(body);
    const TCddbEvents events = Events();
    if (State.RequestState == TRequestState::QuerySent) {
        for (const QString& line : lines) {
            DataExchange(line);
            ParseQuery(State, events, line);
        }
        Status(QString::fromLatin1(CddbStatus::QueryParsed));
    } else if (State.RequestState == TRequestState::ReadSent) {
        for (const QString& line : lines) {
            DataExchange(line);
            ParseRead(State, events, line);
        }
        ParseCurrentEntry(State, events);
        Status(QString::fromLatin1(CddbStatus::ReadParsed));
    }
    emit RequestDone();
}

TCddbEvents TCddb::Events() {
    TCddbEvents events;
    events.OnStatusMessage = [this](const QString& text) { Status(text); };
    if (OnMatch)
        events.OnMatch = [this](const TMatchArray& matches, int& rightOne) {
            OnMatch(this, matches, rightOne);
        };
    events.RefreshToc = [this] {
        if (InternalTOCRetrieve)
            RefreshDrives();
        else
            State.Info.DiscID = DiscIdText(ComputeDiscId(State.Info.Toc), false);
    };
    return events;
}

void TCddb::Status(const QString& text) {
    if (OnStatusMessage)
        OnStatusMessage(this, text);
}

void TCddb::DataExchange(const QString& text) {
    if (OnDataExchange)
        OnDataExchange(this, text);
}
