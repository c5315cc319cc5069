#include "common/testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTestHome::TTestHome() {
    Set("LORIMEL_HOME", path());
    Set("XDG_DATA_HOME", path() + QStringLiteral(".xdg-data"));
    Set("XDG_CONFIG_HOME", path() + QStringLiteral(".xdg-config"));
}

TTestHome::~TTestHome() {
    for (qsizetype i = m_saved.size() - 1; i >= 0; --i) {
        const TSaved& saved = m_saved.at(i);
        if (saved.set)
            qputenv(saved.name, saved.value);
        else
            qunsetenv(saved.name);
    }
}

void TTestHome::Set(const char* name, const QString& value) {
    m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv(name, QFile::encodeName(value));
}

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
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TTestHome::read(const QString& relative) const {
    QFile f(path() + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
