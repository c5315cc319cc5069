#pragma once
// The environment a test starts the real program in: its own program folder
// (home) and runtime folder, a real X server, OpenGL drawn in software, no
// sound device, and libmpv's log written to mpvLog (it tells when playback
// has started).
#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment ProgramStartEnvironment(const QString& home, const QString& runtime,
                                                   const QString& mpvLog) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LORIMEL_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LORIMEL_MPV_OPTIONS"),
                       QStringLiteral("ao=null,log-file=") + mpvLog);
    return environment;
}
