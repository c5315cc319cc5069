// Any local process of the same user can write to the hand-off socket: any
// bytes must decode to a frame, a wait for more or a refusal, never a crash
// or a read past what was received. A frame the sender builds must reach the
// receiver as it was sent.
#include "platform/singleinstance.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr std::array kKinds{TMessageKind::AddTrack, TMessageKind::OpenPlaylist,
                            TMessageKind::EnqueueTrack};

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Arbitrary bytes, held in a buffer of exactly their size so that any read
// past them is caught.
void DecodeArbitrary(const std::uint8_t* data, std::size_t size) {
    const auto copy = std::make_unique<char[]>(size == 0 ? 1 : size);
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const QByteArrayView bytes(copy.get(), static_cast<qsizetype>(size));
    THandOffFrame frame;
    const THandOffDecode result = DecodeHandOffFrame(bytes, frame);
    if (result != THandOffDecode::Frame)
        return;
    Check(frame.size > 0 && frame.size <= bytes.size());
    Check(frame.path.startsWith(QLatin1Char('/')) && !frame.path.contains(QChar(0)));
    // A frame is judged by its own bytes only, and one byte fewer is not yet
    // a frame.
    THandOffFrame alone;
    Check(DecodeHandOffFrame(bytes.first(frame.size), alone) == THandOffDecode::Frame);
    Check(alone.kind == frame.kind && alone.path == frame.path && alone.raise == frame.raise &&
          alone.size == frame.size);
    THandOffFrame shorter;
    Check(DecodeHandOffFrame(bytes.first(frame.size - 1), shorter) == THandOffDecode::NeedMore);
    // What was accepted is exactly what a sender of that message writes.
    Check(EncodeHandOffFrame(frame.kind, frame.path, frame.raise) ==
          QByteArray(bytes.first(frame.size).data(), frame.size));
}

// A message built from the bytes goes through the encoder and back.
void RoundTrip(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const TMessageKind kind = kKinds[data[0] % kKinds.size()];
    const bool raise = (data[0] & 0x80) != 0;
    QString path = QLatin1Char('/') + QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                        static_cast<qsizetype>(size - 1));
    path.remove(QChar(0));
    const QByteArray encoded = EncodeHandOffFrame(kind, path, raise);
    if (encoded.isEmpty()) {
        Check(path.toUtf8().size() > kMaxPathBytes);
        return;
    }
    // A following frame's bytes must not change the first.
    const QByteArray stream = encoded + encoded.left(3);
    THandOffFrame frame;
    Check(DecodeHandOffFrame(stream, frame) == THandOffDecode::Frame);
    Check(frame.kind == kind && frame.path == path && frame.raise == raise &&
          frame.size == encoded.size());
    THandOffFrame partial;
    Check(DecodeHandOffFrame(QByteArrayView(encoded).first(encoded.size() - 1), partial) ==
          THandOffDecode::NeedMore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeArbitrary(data, size);
    RoundTrip(data, size);
    return 0;
}
