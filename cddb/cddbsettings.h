#pragma once
// Where the CDDB look-up goes and how it introduces itself: the settings
// with their defaults.
#include <QString>

class TCddb;

struct TCddbSettings {
    QString Server;
    QString Port;
    QString Path;
    QString Email;
    QString ClientName;
    QString ClientVersion;
};

inline constexpr const char* kCddbDefaultServer = "gnudb.gnudb.org";
inline constexpr const char* kCddbDefaultPort = "80";
inline constexpr const char* kCddbDefaultPath = "/~cddb/cddb.cgi";

// How the program names itself in the hello: its name and version.
QString DefaultCddbClientName();
QString DefaultCddbClientVersion();

// $USER@<host name>: the server wants a real address to answer.
QString DefaultCddbEmail();
// The values the settings store holds, else the defaults. Needs the store
// opened (ConfigInit); before that every value is its default.
TCddbSettings ReadCddbSettings();
void WriteCddbSettings(const TCddbSettings& settings);
void ApplyCddbSettings(const TCddbSettings& settings, TCddb& cddb);
