#include "support/freefilename.h"

#include <QFileInfo>

namespace {

bool Taken(const QString& path) {
    // A dangling link is taken too: writing through it would create its
    // target somewhere else.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString FreeFileName(const QString& path) {
    if (!Taken(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int n = 2; n <= 1000; ++n) {
        const QString candidate = folder + base + QStringLiteral(" (%1)").arg(n) + extension;
        if (!Taken(candidate))
            return candidate;
    }
    return {};
}
