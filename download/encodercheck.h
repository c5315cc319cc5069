#pragma once
// Whether a file may serve the ripper as its MP3 encoder library. The bytes
// are read first (nothing is loaded); then the file is loaded by the small
// checker program in a process of its own, together with the ripper
// library, so that no code of an unknown file ever runs inside the player.
// Every reason is given in the user's language.
#include <QByteArray>
#include <QString>
#include <QStringList>

inline constexpr const char* EncoderCheckerName = "lorimel-encodercheck";
inline constexpr const char* RipperLibraryName = "libSolcaro.so";

// Where the ripper library and the checker program are: beside the
// executable, the installed tree's lib/lorimel, then the folder the build
// was configured to install to. Each ends in "/".
QStringList RipperLibraryFolders();

// folder + name for the first folder holding the file; empty when none.
QString FindInFolders(const QStringList& folders, const QString& name);

// Why the bytes cannot be the encoder library; empty when they can.
QString EncoderBytesProblem(const QByteArray& bytes);

// Loads the file in the checker program (found in `folders`, as is the
// ripper library loaded with it). Empty when the file loads there, has
// every entry point the ripper calls and the ripper loads with it; else
// the reason.
QString EncoderLoadProblem(const QString& path, const QStringList& folders);
