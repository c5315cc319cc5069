// mimeapps.list is written by every desktop program and our own record of
// what we changed in it lives beside it: any text must take our lines and
// give them back byte for byte, and any record must be read or refused,
// never a crash.
//
// The first byte picks the media types: bits 0-3 pick from the table below,
// bit 4 adds the key of the text's first "key=value" line (so that the text
// can hold our types already), bit 5 adds its last line as it stands (most
// often no type name at all). The rest is the text. The whole input is also
// read as a record.
#include "platform/shellcommand.h"
#include "support/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::array kTypes{"audio/mpeg", "audio/x-mp3", "audio/flac", "audio/ogg"};

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

QList<QByteArray> TypesFor(std::uint8_t selector, const QByteArray& text) {
    QList<QByteArray> types;
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        if ((selector & (1u << i)) != 0)
            types.append(kTypes[i]);
    const QList<QByteArray> lines = text.split('\n');
    if ((selector & 0x10) != 0) {
        for (const QByteArray& line : lines) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) {
                types.append(line.left(eq).trimmed());
                break;
            }
        }
    }
    if ((selector & 0x20) != 0)
        types.append(lines.constLast());
    return types;
}

void RegisterAndUndo(const QByteArray& text, const QList<QByteArray>& types) {
    const TMimeAppsEdit edit = RegisterInMimeApps(text, types);
    Check(UnregisterFromMimeApps(edit.text, edit.changes) == text);
    // Registered once, registering again changes nothing.
    const TMimeAppsEdit again = RegisterInMimeApps(edit.text, types);
    Check(again.text == edit.text && again.changes == TMimeAppsChanges{});
    // The record of the edit survives the state file.
    TAssociationState state;
    state.desktopEntryPath = QStringLiteral("/d/lorimel.desktop");
    state.mimeAppsPath = QStringLiteral("/c/mimeapps.list");
    state.desktopEntry = text.left(16);
    state.mimeApps = edit.changes;
    Check(ParseAssociationState(QStringLiteral("/c/state"), AssociationStateBytes(state)) == state);
}

void ReadRecord(const QByteArray& bytes, const QByteArray& text) {
    TAssociationState state;
    try {
        state = ParseAssociationState(QStringLiteral("/c/state"), bytes);
    } catch (const ELorimelError&) {
        return;
    }
    Check(ParseAssociationState(QStringLiteral("/c/state"), AssociationStateBytes(state)) == state);
    // A record that names anything must not hurt the text it is undone on.
    (void)UnregisterFromMimeApps(text, state.mimeApps);
    (void)UnregisterFromMimeApps(bytes, state.mimeApps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size > 0) {
        const QByteArray text = bytes.mid(1);
        RegisterAndUndo(text, TypesFor(data[0], text));
        ReadRecord(bytes, text);
    } else {
        ReadRecord(bytes, bytes);
    }
    return 0;
}
