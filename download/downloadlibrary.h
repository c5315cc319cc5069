#pragma once
// The encoder download window lives in libLorimelDownload.so with Qt's
// network module and what that links (Kerberos, the proxy resolver): the
// player opens it only when the window is to be shown, so that a start
// never loads any of it.
//
// The library has its own copy of the settings store and of the message
// table: it opens the store on the player's file and takes the language
// by name. kDownloadAbi tells a library of another build apart. No
// exception crosses.
#include <QString>

class TProgramLibrary;

inline constexpr const char* kDownloadLibraryFileName = "libLorimelDownload.so";
// Changes whenever an entry point changes.
inline constexpr int kDownloadAbi = 1;
inline constexpr const char* kDownloadAbiSymbol = "LorimelDownloadAbi";
inline constexpr const char* kDownloadRunSymbol = "LorimelDownloadRun";
// The program folder's subfolder where a download is written while it runs.
inline constexpr const char* kDownloadTemporaryFolder = "Temp";

extern "C" {
using TDownloadAbiFn = int (*)();
// Shows the download window modally in the language named (UTF-8, empty
// for the built-in texts); its modal result, or -1 when it could not be
// shown (the cause was shown already).
using TDownloadRunFn = int (*)(const char* languageName);
}

// What came of asking for the download window.
struct TDownloadRun {
    // The window's modal result; mrNone when it could not be shown.
    int Result = 0;
    // Why the library could not show it, as the sentence the user is to
    // read (translated, naming the cause); empty when it was shown.
    QString Problem;
};

// The player's side: the download window of the library, opened at the
// first call. A library that cannot be used shows nothing: the caller
// tells the user the problem.
TDownloadRun RunEncoderDownload();
// The same with the library given (tests).
TDownloadRun RunEncoderDownload(TProgramLibrary& library);

// Removes the temporary folder with whatever an earlier download left in it
// (one cut short by the program's end). Plain file work: the library is not
// opened for it.
void CleanDownloadTemporaryFolder();
