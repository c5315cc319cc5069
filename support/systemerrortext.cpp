/*
 * Maps an error number to a text in the language in force. A fixed table pairs twelve common
 * numbers with a message key and a built-in Italian text, looked up through Translate. Any other
 * number falls back to the C library's strerror text.
 */
#include "support/systemerrortext.h"

#include "support/supportlanguage.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

struct TErrorText {
    int number;
    const char* key;
    const char* text;
};

constexpr std::array<TErrorText, 12> ErrorTexts{{
    {EACCES, "MSG_ERR_EACCES", "permesso negato"},
    {EPERM, "MSG_ERR_EPERM", "operazione non permessa"},
    {ENOSPC, "MSG_ERR_ENOSPC", "spazio su disco esaurito"},
    {EDQUOT, "MSG_ERR_EDQUOT", "quota del disco esaurita"},
    {EFBIG, "MSG_ERR_EFBIG", "file troppo grande per il file system"},
    {ENAMETOOLONG, "MSG_ERR_ENAMETOOLONG", "nome troppo lungo"},
    {ENOENT, "MSG_ERR_ENOENT", "file o cartella inesistente"},
    {ENOTDIR, "MSG_ERR_ENOTDIR", "una parte del percorso non è una cartella"},
    {EROFS, "MSG_ERR_EROFS", "file system di sola lettura"},
    {EISDIR, "MSG_ERR_EISDIR", "è una cartella"},
    {EEXIST, "MSG_ERR_EEXIST", "il file esiste già"},
    {EIO, "MSG_ERR_EIO", "errore di lettura o scrittura del dispositivo"},
}};

} // namespace

QString SystemErrorText(int errorNumber) {
    // Linear scan in table order, so if two entries ever share a number, the earlier one wins.
    for (const TErrorText& e : ErrorTexts)
        if (e.number == errorNumber)
            return Translate(QLatin1String(e.key), QString::fromUtf8(e.text));
    // strerror's text follows the process locale's encoding, hence fromLocal8Bit rather than
    // UTF-8.
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}
