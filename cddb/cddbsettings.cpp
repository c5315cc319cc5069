/*
 * Reads, writes and applies the CDDB look-up settings, each under its key in the Settings::Cddb
 * section of the settings store. Reading falls back to the defaults. For the client name and
 * version it also counts values stored by earlier versions as unset, and writing keeps these two
 * out of the store while they equal the program's own name and version. ApplyCddbSettings copies
 * the values onto a TCddb and always selects the HTTP server type.
 */
#include "cddb/cddbsettings.h"

#include "cddb/cddb.h"
#include "support/configurazione.h"
#include "support/contesto.h"

#include <QSysInfo>

namespace {

QString Read(const char* key, const QString& def) {
    return ConfigReadString(QString::fromLatin1(Settings::Cddb), QString::fromLatin1(key), def);
}

void Write(const char* key, const QString& value) {
    ConfigWriteString(QString::fromLatin1(Settings::Cddb), QString::fromLatin1(key), value);
}

// What earlier versions stored whenever the e-mail address was saved: they
// stand for the default, not for a choice of the user's.
constexpr const char* kOldClientName = "MyClient";
constexpr const char* kOldClientVersion = "CdRip1";

// A stored old value counts as the default, just as a missing one does.
QString ClientValue(const char* key, const char* old, const QString& def) {
    const QString value = Read(key, def);
    return value == QLatin1String(old) ? def : value;
}

// A value equal to the default is not stored, so that the version sent
// follows the program's.
void WriteUnlessDefault(const char* key, const QString& value, const QString& def) {
    // A value equal to the default is written only when something is already stored, and then as
    // an empty string. A default value with nothing stored writes nothing.
    if (value != def || !Read(key, QString()).isEmpty())
        Write(key, value == def ? QString() : value);
}

} // namespace

QString DefaultCddbClientName() {
    return QString::fromLatin1(Contesto::Lorimel::AppName);
}

QString DefaultCddbClientVersion() {
    return QString::fromLatin1(Contesto::Lorimel::AppVersion);
}

QString DefaultCddbEmail() {
    // The user comes from USER, then LOGNAME, then "user"; the host from the machine's host name,
    // else "localhost".
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = QStringLiteral("user");
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    return user + QLatin1Char('@') + host;
}

TCddbSettings ReadCddbSettings() {
    TCddbSettings s;
    s.Server = Read(Settings::CddbServer, QString::fromLatin1(kCddbDefaultServer));
    s.Port = Read(Settings::CddbPort, QString::fromLatin1(kCddbDefaultPort));
    s.Path = Read(Settings::CddbPath, QString::fromLatin1(kCddbDefaultPath));
    s.Email = Read(Settings::CddbEmail, DefaultCddbEmail());
    s.ClientName = ClientValue(Settings::CddbClientName, kOldClientName, DefaultCddbClientName());
    s.ClientVersion =
        ClientValue(Settings::CddbClientVersion, kOldClientVersion, DefaultCddbClientVersion());
    return s;
}

void WriteCddbSettings(const TCddbSettings& settings) {
    Write(Settings::CddbServer, settings.Server);
    Write(Settings::CddbPort, settings.Port);
    Write(Settings::CddbPath, settings.Path);
    Write(Settings::CddbEmail, settings.Email);
    WriteUnlessDefault(Settings::CddbClientName, settings.ClientName, DefaultCddbClientName());
    WriteUnlessDefault(Settings::CddbClientVersion, settings.ClientVersion,
                       DefaultCddbClientVersion());
}

void ApplyCddbSettings(const TCddbSettings& settings, TCddb& cddb) {
    cddb.ServerAddr = settings.Server;
    cddb.ServerPort = settings.Port;
    cddb.ServerAdditionalAddr = settings.Path;
    cddb.ServerType = TServerType::HTTP;
    cddb.EmailUser = settings.Email;
    cddb.ClientName = settings.ClientName;
    cddb.ClientVersion = settings.ClientVersion;
}
