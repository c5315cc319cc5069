#pragma once
// One of the program's own shared libraries that the player opens only when
// a feature first needs it (the tag reader, the video picture), so that a
// start which never uses the feature never loads it nor what it links. It is
// looked for where the ripper's library is: beside the executable, in the
// installed tree's lib/lorimel, then in the folder the build installs to.
// Opened at most once, from any thread, and kept until the owner goes (a
// function-local static in practice: code and widgets of the library may
// live as long as the program).
#include "playback/libraryhandle.h"

#include <QString>
#include <QStringList>

#include <mutex>

class TProgramLibrary {
public:
    // `fileName` as installed ("libLorimelTags.so").
    explicit TProgramLibrary(const char* fileName) noexcept : m_fileName(fileName) {}
    TProgramLibrary(const TProgramLibrary&) = delete;
    TProgramLibrary& operator=(const TProgramLibrary&) = delete;

    // The folders searched, in order, each ending in "/".
    static QStringList Folders();

    // Opens the library the first time; true when it is open. A library
    // that is missing or does not load is not tried again.
    bool Load();
    // Load(), then the address of an exported function cast to F; false
    // (with the cause in Error()) when it is missing.
    template <class F> bool Resolve(const char* name, F& slot) {
        if (!Load())
            return false;
        std::lock_guard lock(m_mutex);
        return m_handle.Resolve(name, slot, &m_error);
    }
    // Resolve(), then calls the library's build-version entry point (int
    // of no arguments): false, with a translated cause in Error(), when the
    // library is missing or belongs to another build of the program.
    bool CheckBuild(const char* abiSymbol, int expected);
    // Why the library is not open, or a symbol was missing; empty otherwise.
    QString Error() const;

private:
    const char* m_fileName;
    mutable std::mutex m_mutex;
    bool m_tried = false;
    TLibraryHandle m_handle;
    QString m_error;
};
