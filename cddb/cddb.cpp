/*
 * Looks a disc up on a CDDB server over HTTP, in two requests. http_query builds a query address
 * from the table of contents. After a match is settled, http_read asks for that entry by category
 * and disc id. Start sends either request through the single THttpGet. OnAnswered then passes the
 * body to QueryAnswered or ReadAnswered, according to what was sent. Those two run each line
 * through the shared parser and settle State.RequestState and Error. Each answer handled ends in
 * RequestDone, and a cancelled request ends with no signal.
 */
#include "cddb/cddb.h"

#include "support/supportlanguage.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

// Prefixes the RequestFailed status code to the reason in double quotes, so a status handler can
// tell failures from the other codes.
QString Quoted(const QString& reason) {
    return QString::fromLatin1(CddbStatus::RequestFailed) + QLatin1Char('"') + reason +
           QLatin1Char('"');
}

// The reply code of a line: its first three characters when they are
// digits followed by a blank or nothing; -1 otherwise.
int ReplyCode(const QString& line) {
    // For example, "200 rock 7a0b..." gives 200 and "200" alone also gives 200. "2000 x" gives -1
    // because the fourth character is not a blank, and "20x" gives -1 because of the letter.
    if (line.size() < 3 || (line.size() > 3 && line[3] != QLatin1Char(' ')))
        return -1;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < QLatin1Char('0') || line[i] > QLatin1Char('9'))
            return -1;
        code = code * 10 + (line[i].unicode() - '0');
    }
    return code;
}

QString ServerSaid(const QString& line) {
    // Only the first 200 characters are kept, so a long or HTML line does not flood the message.
    return Translate("MSG_CDDB_RISPOSTA", "il server ha risposto \"%1\"").arg(line.left(200));
}

QString NotCddb(const QStringList& lines) {
    if (lines.isEmpty())
        return Translate("MSG_CDDB_VUOTA", "il server ha dato una risposta vuota");
    return Translate("MSG_CDDB_NONCDDB", "la risposta non è del protocollo CDDB (\"%1\")")
        .arg(lines.first().left(60));
}

} // namespace

TCddb::TCddb(ICddbTocSource* source, QObject* parent) : QObject(parent), Source(source) {
    connect(&Get, &THttpGet::Answered, this, &TCddb::OnAnswered);
    connect(&Get, &THttpGet::Failed, this, &TCddb::Fail);
    // Drives are read only when a source is given and reports an interface. Drive 0 then becomes
    // active, and a table it cannot read leaves the default one.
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
    // Sent is cleared first, so an answer handled after this matches neither QuerySent nor
    // ReadSent and is not parsed.
    Sent = TRequestState::Idle;
    if (Get.Busy()) {
        Get.Cancel();
        // The state is reset only when a request was under way. Otherwise the outcome of the last
        // finished request stays.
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
    // The count is refreshed before the index check, so the index is judged against the drives
    // present now.
    Drives = Source->RefreshDriveCount();
    if (index < 0 || index >= Drives)
        return false;
    std::optional<TCddbToc> toc = Source->ReadToc(index);
    if (toc)
        State.Info.Toc = std::move(*toc);
    else
        Status(QString::fromLatin1(CddbStatus::NoDisc));
    // The id is recomputed even when the read failed, from the table kept from before. The drive
    // still becomes active, and the return value tells whether its table was read.
    State.Info.DiscID = DiscIdText(ComputeDiscId(State.Info.Toc), false);
    ActiveDrive = index;
    return toc.has_value();
}

QString TCddb::Hello() const {
    return HelloUserHost(EmailUser) + QLatin1Char('+') + HelloField(ClientName) + QLatin1Char('+') +
           HelloField(ClientVersion);
}

QString TCddb::Address(const QString& command) const {
    // Joined, not formatted: the encoded parts hold '%' signs of their own.
    return QStringLiteral("http://") + ServerAddr + ServerAdditionalAddr + QStringLiteral("?cmd=") +
           command + QStringLiteral("&hello=") + Hello() + QStringLiteral("&proto=") +
           QString::number(kProtocolLevel);
}

int TCddb::http_query() {
    if (ServerType != TServerType::HTTP) {
        Error = Translate("MSG_CDDB_NONHTTP", "il server scelto non è un server HTTP");
        Status(QString::fromLatin1(CddbStatus::NotHttp));
        return -1;
    }
    // The query command is URL-encoded before being joined, since Address adds nothing of its own.
    const QString address = Address(UrlEncode(QueryCommand(State.Info.Toc)));
    Status(QString::fromLatin1(CddbStatus::Querying));
    return Start(address, TRequestState::QuerySent);
}

bool TCddb::TakeMatch(int index) {
    if (State.RequestState != TRequestState::MatchesReceived)
        return false;
    if (::TakeMatch(State, index))
        return true;
    Error = Translate("MSG_CDDB_NESSUNASCELTA", "nessuna corrispondenza scelta");
    return false;
}

int TCddb::http_read() {
    // Only a match taken gives the category and id to read: a failed query,
    // a list still to choose from, or no query at all would send those of
    // an earlier disc, or none.
    if (State.RequestState == TRequestState::QueryFailed) {
        Status(QString::fromLatin1(CddbStatus::ReadWithoutQuery));
        return -1;
    }
    if (ServerType != TServerType::HTTP) {
        Status(QString::fromLatin1(CddbStatus::NotHttp));
        return -1;
    }
    // MatchesReceived means a list not yet chosen from. A blank category or id means no match was
    // taken.
    if (State.RequestState == TRequestState::MatchesReceived ||
        State.Info.Category.trimmed().isEmpty() || State.Info.DiscID.trimmed().isEmpty()) {
        Status(QString::fromLatin1(CddbStatus::ReadWithoutQuery));
        return -1;
    }
    // Category and id are sent as the server gave them, only trimmed.
    const QString address = Address(QStringLiteral("cddb+read+") + State.Info.Category.trimmed() +
                                    QLatin1Char('+') + State.Info.DiscID.trimmed());
    Status(QString::fromLatin1(CddbStatus::Reading));
    return Start(address, TRequestState::ReadSent);
}

int TCddb::Start(const QString& address, TRequestState sent) {
    // The address is logged before the busy check, so a refused request also shows in the data
    // exchange.
    DataExchange(address + QStringLiteral("\r\n"));
    if (Get.Busy()) {
        // One request at a time.
        State.RequestState = TRequestState::RequestError;
        Error = Translate("MSG_CDDB_OCCUPATO", "una richiesta è già in corso");
        Status(Quoted(QStringLiteral("a request is already under way")));
        return -1;
    }
    QUrl url = QUrl::fromEncoded(address.toUtf8());
    bool portOk = false;
    // The port is used only when ServerPort parses to a number from 1 to 65535. "8080 " gives
    // 8080, while "abc" or "0" leaves the URL's default port.
    const int port = ServerPort.trimmed().toInt(&portOk);
    if (portOk && port > 0 && port <= 65535)
        url.setPort(port);
    // An empty ServerAddr leaves the host empty, and the request is refused here.
    if (!url.isValid() || url.host().isEmpty()) {
        State.RequestState = TRequestState::RequestError;
        Error = Translate("MSG_CDDB_INDIRIZZO", "indirizzo del server non valido");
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
    // Error and Unknown are cleared only once the request is really under way, since a refused
    // request sets its own Error.
    Error.clear();
    Unknown = false;
    Sent = sent;
    State.RequestState = sent;
    return 0;
}

void TCddb::Fail(const QString& reason) {
    // Handles both network errors passed on by OnAnswered and the Failed signal, and ends with
    // RequestDone like any other answer.
    Get.Cancel();
    Sent = TRequestState::Idle;
    State.RequestState = TRequestState::RequestError;
    Error = reason;
    Status(Quoted(reason));
    emit RequestDone();
}

void TCddb::OnAnswered(const THttpAnswer& answer) {
    if (answer.Error != QNetworkReply::NoError) {
        Fail(answer.ErrorText);
        return;
    }
    // The state becomes what was asked, and Sent goes back to Idle. When Sent was already Idle,
    // neither parser runs, but RequestDone is still emitted.
    State.RequestState = std::exchange(Sent, TRequestState::Idle);

    const QStringList lines = SplitResponseLines(answer.Body);
    if (State.RequestState == TRequestState::QuerySent)
        QueryAnswered(lines);
    else if (State.RequestState == TRequestState::ReadSent)
        ReadAnswered(lines);
    emit RequestDone();
}

void TCddb::QueryAnswered(const QStringList& lines) {
    const TCddbEvents events = Events();
    // An answer that does not begin with a reply code is no CDDB answer
    // (a web page, a proxy's text): nothing of it is taken.
    const int code = lines.isEmpty() ? -1 : ReplyCode(lines.first());
    if (code < 0) {
        for (const QString& line : lines)
            DataExchange(line);
        State.RequestState = TRequestState::QueryFailed;
        Error = NotCddb(lines);
        Status(Error);
        // QueryParsed follows the error text, so a status handler always sees the end of a query.
        Status(QString::fromLatin1(CddbStatus::QueryParsed));
        return;
    }
    for (const QString& line : lines) {
        DataExchange(line);
        ParseQuery(State, events, line);
    }
    // Whatever did not end in a match taken (or a list to choose from) ends
    // the look-up here: no read follows with a category of another disc.
    const bool listed = code == 210 || code == 211;
    // A multi-line reply ends with a line starting with '.'. A 210 or 211 list without it was cut
    // short.
    const bool ended = lines.last().startsWith(QLatin1Char('.'));
    const TRequestState state = State.RequestState;
    // A QueryOK that left a blank category or id cannot be read, so it counts as a failure.
    if (state == TRequestState::QueryOK &&
        (State.Info.Category.trimmed().isEmpty() || State.Info.DiscID.trimmed().isEmpty())) {
        State.RequestState = TRequestState::QueryFailed;
        Error = Translate("MSG_CDDB_MATCHERRATO", "corrispondenza non valida (\"%1\")")
                    .arg(lines.first().left(60));
    } else if (state == TRequestState::QueryOK || state == TRequestState::MatchesReceived) {
        // A match to read, or a list for the owner to choose from.
    } else if (listed && !ended) {
        State.RequestState = TRequestState::QueryFailed;
        Error = Translate("MSG_CDDB_INCOMPLETA", "elenco delle corrispondenze incompleto");
    } else if (listed && !State.Matches[0].isEmpty()) {
        // The match handler took none of the list.
        State.RequestState = TRequestState::QueryFailed;
        Error = Translate("MSG_CDDB_NESSUNASCELTA", "nessuna corrispondenza scelta");
    } else {
        // 202, an empty list, or any other reply (an error of the server's).
        State.RequestState = TRequestState::QueryFailed;
        // A 202, or a 210 or 211 list with no entries, counts as not found. Any other reply is the
        // server's own error.
        Unknown = code == 202 || listed;
        Error = ServerSaid(lines.first());
    }
    Status(QString::fromLatin1(CddbStatus::QueryParsed));
}

void TCddb::ReadAnswered(const QStringList& lines) {
    const TCddbEvents events = Events();
    const int code = lines.isEmpty() ? -1 : ReplyCode(lines.first());
    if (code < 0) {
        for (const QString& line : lines)
            DataExchange(line);
        State.RequestState = TRequestState::ReadFailed;
        Error = NotCddb(lines);
        Status(Error);
    } else {
        for (const QString& line : lines) {
            DataExchange(line);
            ParseRead(State, events, line);
        }
        // ReadSent is still in force only when the parser never saw the entry's end.
        if (State.RequestState == TRequestState::ReadSent) {
            // An entry without its end.
            State.RequestState = TRequestState::ReadFailed;
            Error = Translate("MSG_CDDB_VOCEINCOMPLETA", "voce del database incompleta");
        } else if (State.RequestState != TRequestState::EntryRead) {
            State.RequestState = TRequestState::ReadFailed;
            // Only a 401 reply marks the entry as not found.
            Unknown = code == 401;
            Error = ServerSaid(lines.first());
        }
    }
    // Runs after every read answer, failures included.
    ParseCurrentEntry(State, events);
    Status(QString::fromLatin1(CddbStatus::ReadParsed));
}

TCddbEvents TCddb::Events() {
    TCddbEvents events;
    // The callbacks capture this and are used only during the parse calls made by this object.
    events.OnStatusMessage = [this](const QString& text) { Status(text); };
    if (OnMatch)
        events.OnMatch = [this](const TMatchArray& matches, int& rightOne) {
            OnMatch(this, matches, rightOne);
        };
    // With drives of its own, the component reads the active drive's table again. Otherwise it
    // only recomputes the id from the table it holds.
    events.RefreshToc = [this] {
        if (InternalTOCRetrieve)
            RefreshDrives();
        else
            State.Info.DiscID = DiscIdText(ComputeDiscId(State.Info.Toc), false);
    };
    return events;
}

// Does nothing when the owner set no handler; the same holds for DataExchange.
void TCddb::Status(const QString& text) {
    if (OnStatusMessage)
        OnStatusMessage(this, text);
}

void TCddb::DataExchange(const QString& text) {
    if (OnDataExchange)
        OnDataExchange(this, text);
}
