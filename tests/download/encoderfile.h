#pragma once
// The system's MP3 encoder library, found through the loader: the real
// file a download should deliver.
#include <QFile>
#include <QString>

#include <dlfcn.h>

inline QString SystemEncoderPath() {
    void* library = dlopen("libmp3lame.so.0", RTLD_NOW);
    if (!library)
        return {};
    Dl_info info{};
    QString path;
    if (dladdr(dlsym(library, "lame_init"), &info) && info.dli_fname)
        path = QFile::decodeName(info.dli_fname);
    dlclose(library);
    return path;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
