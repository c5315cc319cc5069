/*
 * Builds the test home's environment in the constructor and derives every path from the temporary
 * folder plus a trailing slash. file() and write() create missing parent folders; read() creates
 * nothing and returns empty bytes when the file is missing or cannot be opened.
 */
#include "common/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTestHome::TTestHome() {
    m_environment.Set("LORIMEL_HOME", QFile::encodeName(path()));
    // Because path() ends in "/", ".xdg-data" becomes a hidden folder inside the home, e.g.
    // "/tmp/abc/" gives "/tmp/abc/.xdg-data".
    m_environment.Set("XDG_DATA_HOME", QFile::encodeName(path() + QStringLiteral(".xdg-data")));
    m_environment.Set("XDG_CONFIG_HOME", QFile::encodeName(path() + QStringLiteral(".xdg-config")));
    // A first start takes the session's language: the tests start in the
    // built-in one whatever the locale of who runs them.
    m_environment.Set("LC_ALL", QByteArray());
    m_environment.Set("LC_MESSAGES", QByteArray());
    m_environment.Set("LANG", "C.UTF-8");
}

TTestHome::~TTestHome() = default;

QString TTestHome::path() const {
    return m_dir.path() + QLatin1Char('/');
}

QString TTestHome::file(const QString& relative) const {
    const QString full = path() + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    return full;
}

void TTestHome::write(const QString& relative, const QByteArray& bytes) const {
    QFile f(file(relative));
    // A file that cannot be opened is skipped without notice: nothing is written and the caller
    // gets no error.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TTestHome::read(const QString& relative) const {
    QFile f(path() + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
