/*
 * Carries a rip's album-wide work: it measures replay gain from the ripper's PCM, fetches the
 * release's cover, and once the tracks are placed rewrites their tags with the album gain.
 * BeginRun resets everything and Attach hooks the sample stream. For each track, BeginTrack, then
 * CompleteTags, which stores the fields, then TrackPlaced, which records the file for an index
 * CompleteTags already stored. FinishAlbum rewrites the placed files and EndRun saves the cover.
 * m_tagged and m_albumGainText are read and written only under m_mutex.
 */
#include "ripper/ripalbum.h"

#include "cdaccess/cdripper.h"
#include "support/errors.h"
#include "support/supportlanguage.h"

#include <utility>

TRipAlbum::TRipAlbum(QObject* parent) : QObject(parent) {
    connect(&m_cover, &TRipCover::FetchEnded, this, [this] {
        // std::exchange clears the flag and reports whether EndRun left the save pending. A fetch
        // that ends before EndRun therefore saves nothing, because its folders are not known yet.
        if (!std::exchange(m_coverPending, false))
            return;
        const QStringList failures = SaveCover();
        if (!failures.isEmpty() && OnLateFailures)
            OnLateFailures(failures);
    });
}

void TRipAlbum::BeginRun(std::optional<TRipTagFormat> tags, const QString& releaseId) {
    m_gains.BeginRun();
    m_format = tags;
    {
        const std::lock_guard lock(m_mutex);
        m_tagged.clear();
        m_albumGainText.clear();
    }
    m_coverPending = false;
    m_coverFolders.clear();
    // A blank release id asks for no cover, so CompleteTags never waits for an image and EndRun
    // saves nothing.
    m_coverAsked = !releaseId.trimmed().isEmpty();
    m_cover.Start(releaseId);
}

void TRipAlbum::Attach(TCdRipper& ripper) {
    auto before = std::move(ripper.OnSamples);
    // Chains onto any handler already set, calling it first, so earlier listeners keep their
    // samples.
    ripper.OnSamples = [this, before = std::move(before)](std::span<const std::uint8_t> pcm) {
        if (before)
            before(pcm);
        m_gains.Feed(pcm);
    };
}

void TRipAlbum::BeginTrack(int index) {
    m_gains.BeginTrack(index);
}

void TRipAlbum::CompleteTags(int index, TRipTagFields& fields,
                             const std::function<bool()>& stopped) {
    // A silent track has no gain; its peak alone would say nothing.
    if (const std::optional<TReplayGain> gain = m_gains.Track(index); gain && gain->GainDb) {
        fields.TrackGain = gain->GainDb;
        fields.TrackPeak = gain->Peak;
    }
    if (m_coverAsked) {
        const TCoverImage image = m_cover.WaitForImage(stopped);
        // An empty image leaves the cover fields of the track as they were.
        if (!image.Data.isEmpty()) {
            fields.CoverData = image.Data;
            fields.CoverMime = image.Mime;
            fields.CoverWidth = image.Width;
            fields.CoverHeight = image.Height;
            fields.CoverDepth = image.Depth;
            fields.CoverColours = image.Colours;
        }
    }
    const std::lock_guard lock(m_mutex);
    // operator[] creates the entry here; its File stays empty until TrackPlaced, so only tracks
    // that got this far can be rewritten.
    m_tagged[index].Fields = fields;
}

void TRipAlbum::TrackPlaced(int index, const QString& file) {
    const std::lock_guard lock(m_mutex);
    // Only a file whose tags were written here is rewritten at the end (an
    // Ogg plug-in that converted nothing leaves a WAV).
    if (const auto it = m_tagged.find(index); it != m_tagged.end())
        it->File = file;
}

bool TRipAlbum::HasAlbumWork() const {
    const std::lock_guard lock(m_mutex);
    if (!m_format)
        return false;
    for (const TTagged& track : m_tagged)
        if (!track.File.isEmpty())
            return true;
    return false;
}

QStringList TRipAlbum::FinishAlbum() {
    QMap<int, TTagged> tagged;
    {
        const std::lock_guard lock(m_mutex);
        // Copies the placed tracks under the lock, so the file rewrites below run without holding
        // it.
        for (auto it = m_tagged.cbegin(); it != m_tagged.cend(); ++it)
            if (!it->File.isEmpty())
                tagged.insert(it.key(), *it);
    }
    if (tagged.isEmpty() || !m_format)
        return {};
    const TReplayGain album = m_gains.Album(tagged.keys());
    // Without an album gain no file is rewritten and AlbumGainText stays empty.
    if (!album.GainDb)
        return {};
    QStringList failures;
    for (TTagged& track : tagged) {
        track.Fields.AlbumGain = album.GainDb;
        track.Fields.AlbumPeak = album.Peak;
        QString copyPath;
        try {
            // Each file is tagged through a copy. A failure is collected and the loop goes on with
            // the next file.
            RewriteThroughCopy(track.File, [&](const QString& copy) {
                copyPath = copy;
                WriteRipTags(copy, *m_format, track.Fields);
            });
        } catch (const ELorimelError& e) {
            // The user knows the file by its own name, not its copy's.
            QString text = e.message();
            if (!copyPath.isEmpty())
                text.replace(copyPath, track.File);
            failures << text;
        }
    }
    const std::lock_guard lock(m_mutex);
    // Example: a gain of -7.5 and a peak of 0.98 give "-7.50 dB, picco 0.980000" in the default
    // text.
    m_albumGainText = QStringLiteral("%1 dB, %2")
                          .arg(*album.GainDb, 0, 'f', 2)
                          .arg(Translate("LBL_RG_PICCO", "picco %1").arg(album.Peak, 0, 'f', 6));
    return failures;
}

QStringList TRipAlbum::EndRun(const QStringList& folders, bool replace) {
    if (!m_coverAsked || folders.isEmpty())
        return {};
    m_coverFolders = folders;
    m_coverReplace = replace;
    // While the fetch is still running, the save is left to FetchEnded, and its failures then
    // reach OnLateFailures rather than this caller.
    if (!m_cover.Ended()) {
        m_coverPending = true;
        return {};
    }
    return SaveCover();
}

QStringList TRipAlbum::SaveCover() {
    return m_cover.SaveInto(m_coverFolders, m_coverReplace ? TReplace::Allowed : TReplace::Never);
}

QString TRipAlbum::CoverText() const {
    if (!m_coverAsked || !m_cover.Ended())
        return {};
    const TCoverImage image = m_cover.Image();
    if (image.Data.isEmpty())
        return Translate("MSG_COVER_NONSCARICATA", "non scaricata: %1").arg(m_cover.LogReason());
    return QStringLiteral("%1 (%2×%3)").arg(m_cover.FileName()).arg(image.Width).arg(image.Height);
}

QString TRipAlbum::CoverNotice() const {
    // The notice appears only when a cover was asked for and the fetch ended without an image.
    if (!m_coverAsked || !m_cover.Ended() || !m_cover.Image().Data.isEmpty())
        return {};
    return Translate("MSG_COVER_NONUSATA", "Copertina non usata: %1").arg(m_cover.Reason());
}

QString TRipAlbum::AlbumGainText() const {
    const std::lock_guard lock(m_mutex);
    return m_albumGainText;
}
