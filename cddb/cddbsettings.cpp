#include "cddb/cddbsettings.h"

#include "cddb/cddb.h"
#include "support/configurazione.h"

#include <QSysInfo>

namespace {

QString Read(const char* key, const QString& def) {
    return ConfigReadString(QString::fromLatin1(Settings::Cddb), QString::fromLatin1(key), def);
}

void Write(const char* key, const QString& value) {
    ConfigWriteString(QString::fromLatin1(Settings::Cddb), QString::fromLatin1(key), value);
}

} // namespace

QString DefaultCddbEmail() {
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
    s.ClientName = Read(Settings::CddbClientName, QStringLiteral("MyClient"));
    s.ClientVersion = Read(Settings::CddbClientVersion, QStringLiteral("CdRip1"));
    return s;
}

void WriteCddbSettings(const TCddbSettings& settings) {
    Write(Settings::CddbServer, settings.Server);
    Write(Settings::CddbPort, settings.Port);
    Write(Settings::CddbPath, settings.Path);
    Write(Settings::CddbEmail, settings.Email);
    Write(Settings::CddbClientName, settings.ClientName);
    Write(Settings::CddbClientVersion, settings.ClientVersion);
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
