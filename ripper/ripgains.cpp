/*
 * Measures loudness per track and rewrites files through a copy. BeginTrack makes a new meter the
 * current one, Feed passes extracted PCM to it, and Track and Album read the gains. One mutex
 * guards the map and the pointer. RewriteThroughCopy copies a file into a safe file, lets the
 * caller edit the copy, then commits it over the original.
 */
#include "ripper/ripgains.h"

#include "support/errors.h"
#include "support/safefile.h"

#include <QFile>

#include <vector>

void TRipGains::BeginRun() {
    const std::lock_guard lock(m_mutex);
    m_tracks.clear();
    m_current = nullptr;
}

void TRipGains::BeginTrack(int index) {
    // The meter is built before the lock is taken, which keeps the locked part short.
    auto measure = std::make_unique<TLoudness>();
    const std::lock_guard lock(m_mutex);
    m_current = measure.get();
    // Beginning the same index again replaces its meter and destroys the old one.
    m_tracks[index] = std::move(measure);
}

void TRipGains::Feed(std::span<const std::uint8_t> pcm) {
    const std::lock_guard lock(m_mutex);
    // Samples fed after BeginRun but before any BeginTrack are dropped.
    if (m_current)
        m_current->Feed(pcm);
}

std::optional<TReplayGain> TRipGains::Track(int index) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_tracks.find(index);
    // A track that received no frames has no gain, rather than the gain of silence.
    if (it == m_tracks.end() || it->second->FramesFed() == 0)
        return std::nullopt;
    return it->second->Gain();
}

TReplayGain TRipGains::Album(const QList<int>& indices) const {
    const std::lock_guard lock(m_mutex);
    std::vector<const TLoudness*> tracks;
    for (const int index : indices)
        if (const auto it = m_tracks.find(index); it != m_tracks.end())
            tracks.push_back(it->second.get());
    return TLoudness::AlbumGain(tracks);
}

void RewriteThroughCopy(const QString& path, const std::function<void(const QString& copy)>& edit) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw EWriteError(WriteErrorMessage(path, source.errorString()), source.errorString());
    TSafeFile copy(path);
    QByteArray chunk;
    // Reads go in 1 MiB chunks. An empty read means either the end or an error, so the check after
    // the loop tells them apart.
    while (!(chunk = source.read(1 << 20)).isEmpty())
        copy.Write(chunk);
    if (source.error() != QFileDevice::NoError)
        throw EWriteError(WriteErrorMessage(path, source.errorString()), source.errorString());
    source.close();
    edit(copy.TempPath());
    // Commit runs only if `edit` returned without throwing.
    copy.Commit(TReplace::Allowed);
}
