#include "cddb/cddb.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

QString Quoted(const QString& reason) {
    return QString::fromLatin1(CddbStatus::RequestFailed) + QLatin1Char('"') + reason +
           QLatin1Char('"');
}

} // namespace

TCddb::TCddb(ICddbTocSource* source, QObject* parent) : QObject(parent), Source(source) {
    connect(&Get, &THttpGet::Answered, this, &TCddb::OnAnswered);
    connect(&Get, &THttpGet::Failed, this, &TCddb::Fail);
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

TCddb::~TCddb() = default;

void TCddb::Cancel() {
    Sent = TRequestState::Idle;
    if (Get.Busy()) {
        Get.Cancel();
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
    if (Get.Busy()) {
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
        Get.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        Get.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, ProxyAddress.trimmed(),
                                   static_cast<quint16>(ProxyPort.trimmed().toUShort())));
    }
    Get.Start(QNetworkRequest(url));
    Sent = sent;
    State.RequestState = sent;
    return 0;
}

void TCddb::Fail(const QString& reason) {
    Get.Cancel();
    Sent = TRequestState::Idle;
    State.RequestState = TRequestState::RequestError;
    Status(Quoted(reason));
    emit RequestDone();
}

void TCddb::OnAnswered(const THttpAnswer& answer) {
    if (answer.Error != QNetworkReply::NoError) {
        Fail(answer.ErrorText);
        return;
    }
    State.RequestState = std::exchange(Sent, TRequestState::Idle);

    const QStringList lines = SplitResponseLines(answer.Body);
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
