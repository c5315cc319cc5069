/*
 * Opens one of the program's libraries once under a mutex and checks its build number; each
 * failure leaves its cause in m_error, which Error() reads.
 */
#include "playback/programlibrary.h"

#include "support/programfolder.h"
#include "support/supportlanguage.h"

#include <QFileInfo>

QStringList TProgramLibrary::Folders() {
    return LibraryFoldersAnd(QStringLiteral(LORIMEL_INSTALL_LIBDIR));
}

bool TProgramLibrary::Load() {
    std::lock_guard lock(m_mutex);
    if (m_tried)
        return static_cast<bool>(m_handle);
    // Set before the search, so a library that is missing or fails to open is never looked for
    // again; later calls only report the handle.
    m_tried = true;
    const QString name = QString::fromLatin1(m_fileName);
    const QStringList folders = Folders();
    // The first folder holding a file of that name decides: when opening it fails, later folders
    // are not tried.
    for (const QString& folder : folders) {
        const QString path = folder + name;
        if (!QFileInfo(path).isFile())
            continue;
        m_handle = TLibraryHandle::Open(path, &m_error);
        return static_cast<bool>(m_handle);
    }
    m_error = Translate(QStringLiteral("MSG_LIBRERIA_ASSENTE"),
                        QStringLiteral("%1 non si trova in nessuna di queste cartelle: %2"))
                  .arg(name, folders.join(QStringLiteral(", ")));
    return false;
}

bool TProgramLibrary::CheckBuild(const char* abiSymbol, int expected) {
    int (*abi)() = nullptr;
    if (!Resolve(abiSymbol, abi))
        return false;
    if (abi() == expected)
        return true;
    std::lock_guard lock(m_mutex);
    m_error = Translate(QStringLiteral("MSG_LIBRERIA_ALTRA"),
                        QStringLiteral("La libreria '%1' appartiene a un'altra versione del programma"))
                  .arg(QString::fromLatin1(m_fileName));
    return false;
}

QString TProgramLibrary::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}
