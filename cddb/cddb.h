#pragma once
// The CDDB client component: asks a CDDB server over HTTP which entries
// match the disc in the active drive, reads the chosen one and fills the
// disc record. Requests are asynchronous; progress and errors arrive as
// status texts (CddbStatus) on the thread that owns the component.
#include "cddb/cddbparse.h"
#include "network/httpget.h"
#include "support/contesto.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The drive side of the look-up: the drives and their tables of contents.
class ICddbTocSource {
public:
    virtual ~ICddbTocSource() = default;
    // Whether drives can be reached at all.
    virtual bool InterfaceInstalled() = 0;
    // Looks for drives afresh and gives their number.
    virtual int RefreshDriveCount() = 0;
    // The table of contents of a drive; nullopt when it cannot be read (no
    // disc, no permission).
    virtual std::optional<TCddbToc> ReadToc(int drive) = 0;
};

enum class TServerType { CDDBP, HTTP };

class TCddb : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    // Without a source (or one without an interface) the owner sets the
    // table of contents with SetToc.
    explicit TCddb(ICddbTocSource* source = nullptr, QObject* parent = nullptr);
    ~TCddb() override;

    // 0 when the request was started, -1 otherwise (see the status texts).
    int http_query();
    int http_read();

    TCDInfo* GetCDInfo() { return &State.Info; }
    bool ChangeActiveDrive(int index);
    bool RefreshDrives() { return ChangeActiveDrive(ActiveDrive); }
    int GetActiveDrive() const { return ActiveDrive; }
    // The table of contents to look up when the component reads none.
    void SetToc(const TCddbToc& toc);

    TRequestState RequestState() const { return State.RequestState; }
    // Why the last request failed, in the user's language (the server's own
    // reply line where it gave one); empty after a success.
    QString ErrorText() const { return Error; }
    // The server answered that it has no entry of the disc (202 to the
    // query, 401 to the read, an empty list of matches).
    bool NotFound() const { return Unknown; }
    // After a list of matches whose choice the match handler put off
    // (kCddbChooseLater): takes match index (true), or none when the index
    // names no match (false, state QueryFailed).
    bool TakeMatch(int index);
    const TMatchArray& Matches() const { return State.Matches; }
    const TEntryArray& EntryLines() const { return State.EntryLines; }
    int DriveCount() const { return Drives; }
    bool Busy() const { return Get.Busy(); }
    // Drops the request under way, if any: its answer is never read, and
    // neither a status nor RequestDone follows for it; the state goes back
    // to Idle. The disc record keeps what earlier answers put there.
    void Cancel();

    // How long a request may take, all of it, before it ends as an error.
    void SetTimeoutMs(int ms) { Get.SetTimeoutMs(ms); }
    int Timeout() const { return Get.TimeoutMs(); }

    bool InternalTOCRetrieve = false;
    QString ServerAddr;
    QString ServerAdditionalAddr = QStringLiteral("/~cddb/cddb.cgi");
    QString ServerPort = QStringLiteral("80");
    TServerType ServerType = TServerType::HTTP;
    QString EmailUser;
    // The program's name and version in the hello.
    QString ClientName = QString::fromLatin1(Contesto::Lorimel::AppName);
    QString ClientVersion = QString::fromLatin1(Contesto::Lorimel::AppVersion);
    QString ProxyAddress;
    QString ProxyPort = QStringLiteral("80");

    std::function<void(TCddb* sender, const QString& status)> OnStatusMessage;
    std::function<void(TCddb* sender, const QString& text)> OnDataExchange;
    std::function<void(TCddb* sender, const TMatchArray& matches, int& rightOne)> OnMatch;

    // The protocol level asked for: answers in UTF-8.
    static constexpr int kProtocolLevel = 6;

signals:
    // After every answer has been handled (parsed or failed).
    void RequestDone();

private:
    QString Hello() const;
    QString Address(const QString& command) const;
    int Start(const QString& address, TRequestState sent);
    void Fail(const QString& reason);
    void OnAnswered(const THttpAnswer& answer);
    void QueryAnswered(const QStringList& lines);
    void ReadAnswered(const QStringList& lines);
    void Status(const QString& text);
    void DataExchange(const QString& text);
    TCddbEvents Events();

    TCddbState State;
    ICddbTocSource* Source = nullptr;
    int ActiveDrive = 0;
    int Drives = 0;
    THttpGet Get{kMaxBodyBytes, kDefaultTimeoutMs}; // one request at a time
    // What the request under way asked (QuerySent or ReadSent): its answer
    // is parsed as such even when a refused request changed the state since.
    TRequestState Sent = TRequestState::Idle;
    QString Error;
    bool Unknown = false;
};
