#include "ripper/ripdiscdata.h"

#include "cddb/cddb.h"
#include "ripper/riptracks.h"
#include "support/supportlanguage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

void FillFromRelease(TRipTracks& tracks, const TMbRelease& release) {
    TCDInfo info;
    info.Artist = release.Artist;
    info.Title = release.Title;
    info.Year = release.Year;
    info.Genre = release.Genre;
    const int count = std::min<int>(int(release.Tracks.size()), int(info.TrackTitles.size()));
    for (int i = 0; i < count; ++i) {
        const QString& title = release.Tracks[i].Title;
        // A title "0" would end the list of a CDDB record; here it is a title.
        info.TrackTitles[std::size_t(i)] =
            title == QStringLiteral("0") ? QStringLiteral("0 ") : title;
    }
    tracks.FillFromDisc(info);
    for (int i = 0; i < tracks.Count() && i < count; ++i) {
        TTrackValues& values = tracks.Values(i);
        // The release's artist stays beside the track's own: the album's
        // folder and the album-artist tags take it.
        values.SetValue(TrackKey::AlbumArtist, release.Artist);
        // A disc of several: its number goes into the values, the names,
        // the tags, the sheet and the log.
        if (release.DiscCount > 1) {
            values.SetValue(TrackKey::DiscNumber, QString::number(release.DiscNumber));
            values.SetValue(TrackKey::DiscTotal, QString::number(release.DiscCount));
        }
        // The ids go into the files' tags, so that other programs find the
        // release and the recording without a look-up of their own.
        const QString& recording = release.Tracks[i].RecordingId;
        if (IsMbId(release.Id))
            values.SetValue(TrackKey::MbReleaseId, release.Id);
        if (IsMbId(recording))
            values.SetValue(TrackKey::MbRecordingId, recording);
        const QString& artist = release.Tracks[i].Artist;
        if (!artist.isEmpty())
            values.SetValue(TrackKey::CdArtist, artist);
    }
}

int ChooseReleaseDialog(const QList<TMbRelease>& releases, QWidget* parent) {
    // On the heap: the parent may go while the list is open (the program
    // ends), and takes the list with it.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(Translate("TTL_MB_EDIZIONI", "Scegli l'edizione del disco"));
    auto* list = new QTreeWidget(dialog);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({Translate("LBL_MB_TITOLO", "Titolo"),
                           Translate("LBL_MB_ARTISTA", "Artista"), Translate("LBL_MB_ANNO", "Anno"),
                           Translate("LBL_MB_PAESE", "Paese"), Translate("LBL_MB_TRACCE", "Tracce"),
                           Translate("LBL_MB_GENERE", "Genere")});
    for (const TMbRelease& r : releases)
        list->addTopLevelItem(new QTreeWidgetItem(
            {r.Title, r.Artist, r.Year, r.Country,
             r.TrackCount > 0 ? QString::number(r.TrackCount) : QString(), r.Genre}));
    list->setCurrentItem(list->topLevelItem(0));
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate("LBL_ANNULLA", "Annulla"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog->resize(520, 240);
    const int result = dialog->exec();
    if (!dialog)
        return -1;
    const int chosen =
        result == QDialog::Accepted ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    delete dialog.data();
    return chosen;
}

namespace {

// The matches of a CDDB query as the list of releases shows them: the
// category as the genre, the title line split at " / ".
QList<TMbRelease> MatchRows(const TMatchArray& matches) {
    QList<TMbRelease> rows;
    for (const QString& m : matches) {
        if (m.isEmpty())
            break;
        TMbRelease row;
        row.Genre = m.section(QLatin1Char(' '), 0, 0);
        row.Id = m.section(QLatin1Char(' '), 1, 1);
        const QString title = m.section(QLatin1Char(' '), 2);
        const qsizetype slash = title.indexOf(QLatin1String(" / "));
        row.Artist = slash < 0 ? QString() : title.left(slash);
        row.Title = slash < 0 ? title : title.mid(slash + 3);
        row.TrackCount = 0;
        rows << row;
    }
    return rows;
}

} // namespace

TRipDiscData::TRipDiscData(TCddb& cddb, TRipTracks& tracks, QWidget* window)
    : m_cddb(cddb), m_tracks(tracks), m_window(window) {
    // Of several matches the user chooses, once the answer has been handled.
    m_cddb.OnMatch = [](TCddb*, const TMatchArray& matches, int& rightOne) {
        if (!matches[1].isEmpty())
            rightOne = kCddbChooseLater;
    };
    ChooseRelease = [this](const QList<TMbRelease>& releases) {
        return ChooseReleaseDialog(releases, m_window);
    };
    m_mb.OnStatusMessage = [this](TMusicBrainz*, const QString& status) {
        if (OnStatus)
            OnStatus(status);
    };
    connect(&m_cddb, &TCddb::RequestDone, this, &TRipDiscData::CddbRequestDone);
    connect(&m_mb, &TMusicBrainz::LookupDone, this, &TRipDiscData::MusicBrainzDone);
}

void TRipDiscData::Lookup(const TDiscLayout& disc, std::function<int()> startCddb) {
    Cancel();
    m_disc = disc;
    m_startCddb = std::move(startCddb);
    m_cddbAsked = false;
    m_mbAsked = false;
    m_noneChosen = false;
    m_sourceFailed = false;
    m_cddbFailure.clear();
    m_mbFailure.clear();
    const TMusicBrainzSettings settings = ReadMusicBrainzSettings();
    m_mb.ServerUrl = settings.Server;
    if (settings.First)
        StartMusicBrainz();
    else
        StartCddb();
}

void TRipDiscData::StartCddb() {
    m_phase = TPhase::Cddb;
    m_cddbAsked = true;
    m_cddbFilled = false;
    Status(Translate("MSG_CDDB_RICERCA", "Ricerca del disco su CDDB"));
    if (!m_startCddb || m_startCddb() != 0)
        CddbEnded();
}

void TRipDiscData::Status(const QString& text) {
    if (OnStatus)
        OnStatus(text);
}

void TRipDiscData::StartMusicBrainz() {
    m_phase = TPhase::MusicBrainz;
    m_mbAsked = true;
    if (m_mb.Lookup(m_disc) != 0) {
        m_sourceFailed = true;
        m_mbFailure = m_mb.ErrorText();
        SourceEnded();
    }
}

void TRipDiscData::CddbStatus(const QString& status) {
    if (status == QLatin1String(CddbStatus::QueryParsed)) {
        if (m_phase != TPhase::Cddb)
            return;
        // Only a match taken is read; a list is offered once the answer's
        // handler has returned; anything else ends the CDDB look-up.
        if (m_cddb.RequestState() == TRequestState::QueryOK) {
            m_cddb.http_read();
        } else if (m_cddb.RequestState() == TRequestState::MatchesReceived) {
            m_cddbChoosing = true;
            QMetaObject::invokeMethod(
                this, [this, lookup = m_lookup] { TakeCddbChoice(lookup); }, Qt::QueuedConnection);
        }
        return;
    }
    // Found only when a read gave the disc's entry: a read the server
    // refused ("entry not found") is no answer, and the other source is
    // asked.
    if (status == QLatin1String(CddbStatus::ReadParsed))
        m_cddbFilled = m_cddb.RequestState() == TRequestState::EntryRead;
}

void TRipDiscData::CddbRequestDone() {
    // A read started after the query keeps the look-up going, and so does
    // a list of matches being offered.
    if (m_phase != TPhase::Cddb || m_cddb.Busy() || m_cddbChoosing)
        return;
    if (m_cddbFilled) {
        m_phase = TPhase::Idle;
        Status(Translate("MSG_CDDB_TROVATO", "CDDB: disco trovato"));
    } else {
        CddbEnded();
    }
}

void TRipDiscData::CddbEnded() {
    // The server said it has no entry of the disc, or something failed:
    // the network, the server, an answer that is no CDDB answer.
    if (!m_cddb.NotFound()) {
        m_sourceFailed = true;
        m_cddbFailure = m_cddb.ErrorText();
        if (m_cddbFailure.isEmpty())
            m_cddbFailure = Translate("MSG_CDDB_NONAVVIATA", "la richiesta non è partita");
    }
    SourceEnded();
}

void TRipDiscData::TakeCddbChoice(unsigned lookup) {
    if (m_phase != TPhase::Cddb || lookup != m_lookup || !m_cddbChoosing)
        return;
    if (Held && Held()) {
        m_choiceWaiting = true;
        return;
    }
    const QList<TMbRelease> rows = MatchRows(m_cddb.Matches());
    // The window (and this with it) may go while the user chooses.
    const QPointer<TRipDiscData> self(this);
    const int chosen = ChooseRelease ? ChooseRelease(rows) : -1;
    if (!self || lookup != m_lookup)
        return;
    m_cddbChoosing = false;
    if (chosen < 0 || chosen >= rows.size() || !m_cddb.TakeMatch(chosen)) {
        // None of them: as with the releases, the other source is asked and
        // the end says why the list stays as it was.
        m_noneChosen = true;
        SourceEnded();
        return;
    }
    if (m_cddb.http_read() != 0)
        CddbEnded();
}

void TRipDiscData::MusicBrainzDone() {
    if (m_phase != TPhase::MusicBrainz)
        return;
    if (m_mb.State() != TMbLookupState::Found || m_mb.Releases().isEmpty()) {
        if (m_mb.State() == TMbLookupState::Failed) {
            m_sourceFailed = true;
            m_mbFailure = m_mb.ErrorText();
        }
        SourceEnded();
        return;
    }
    // The choice waits for the network reply's handler to return.
    QMetaObject::invokeMethod(
        this, [this, lookup = m_lookup] { TakeChoice(lookup); }, Qt::QueuedConnection);
}

void TRipDiscData::Resume() {
    if (!std::exchange(m_choiceWaiting, false))
        return;
    if (m_phase == TPhase::Cddb)
        TakeCddbChoice(m_lookup);
    else
        TakeChoice(m_lookup);
}

void TRipDiscData::Cancel() {
    const bool dropped = m_phase != TPhase::Idle;
    ++m_lookup;
    m_cddb.Cancel();
    m_mb.Cancel();
    m_phase = TPhase::Idle;
    m_choiceWaiting = false;
    m_cddbChoosing = false;
    // The label no longer tells of a search that is not going on.
    if (dropped)
        Status(QString());
}

void TRipDiscData::TakeChoice(unsigned lookup) {
    if (m_phase != TPhase::MusicBrainz || lookup != m_lookup)
        return;
    if (Held && Held()) {
        m_choiceWaiting = true;
        return;
    }
    const QList<TMbRelease> releases = m_mb.Releases();
    // The window (and this with it) may go while the user chooses.
    const QPointer<TRipDiscData> self(this);
    const int chosen = releases.size() == 1 ? 0 : (ChooseRelease ? ChooseRelease(releases) : -1);
    // Gone, or the look-up dropped meanwhile (the window closed under the list).
    if (!self || lookup != m_lookup)
        return;
    if (chosen < 0 || chosen >= releases.size()) {
        // None of them: the other source is asked as if nothing had been
        // found, but the end says why the list stays as it was.
        m_noneChosen = true;
        SourceEnded();
        return;
    }
    m_phase = TPhase::Idle;
    FillFromRelease(m_tracks, releases[chosen]);
    emit Filled();
}

void TRipDiscData::SourceEnded() {
    if (m_phase == TPhase::Cddb && !m_mbAsked) {
        StartMusicBrainz();
        return;
    }
    if (m_phase == TPhase::MusicBrainz && !m_cddbAsked) {
        StartCddb();
        return;
    }
    m_phase = TPhase::Idle;
    if (m_noneChosen) {
        Status(Translate("MSG_MB_NESSUNA_SCELTA", "Nessuna edizione scelta"));
    } else if (m_sourceFailed) {
        // Each source asked, with what it said.
        const QString unknown = Translate("MSG_FONTE_NONPRESENTE", "disco non presente");
        QStringList sources;
        if (m_cddbAsked)
            sources << QStringLiteral("CDDB: ") +
                           (m_cddbFailure.isEmpty() ? unknown : m_cddbFailure);
        if (m_mbAsked)
            sources << QStringLiteral("MusicBrainz: ") +
                           (m_mbFailure.isEmpty() ? unknown : m_mbFailure);
        Status(Translate("MSG_DISCO_RICERCA_NONRIUSCITA", "Ricerca del disco non riuscita (%1)")
                   .arg(sources.join(QStringLiteral("; "))));
    } else {
        Status(Translate("MSG_DISCO_SCONOSCIUTO", "Nessuna fonte conosce questo disco"));
    }
}
