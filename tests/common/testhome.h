#pragma once
// A throw-away program folder for one test: LORIMEL_HOME points at a fresh
// temporary folder for the object's lifetime and is restored afterwards.
// XDG_DATA_HOME and XDG_CONFIG_HOME point into it too (hidden folders), so
// that a test confirming the options never registers or removes the file
// associations of the user who runs it. The locale variables name the C
// locale, so that a first start speaks the built-in language.
#include "common/environment.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TTestHome {
public:
    TTestHome();
    ~TTestHome();
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    // The folder, with a trailing "/".
    QString path() const;
    // path() + relative; parent folders are created.
    QString file(const QString& relative) const;
    // Writes bytes to path() + relative, creating parent folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    TEnvironment m_environment;
};
