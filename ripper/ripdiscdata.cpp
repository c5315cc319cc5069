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
                           Translate("LBL_MB_PAESE", "Paese"),
                           Translate("LBL_MB_TRACCE", "Tracce")});
    for (const TMbRelease& r : releases)
        list->addTopLevelItem(new QTreeWidgetItem(
            {r.Title, r.Artist, r.Year, r.Country, QString::number(r.TrackCount)}));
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

TRipDiscData::TRipDiscData(TCddb& cddb, TRipTracks& tracks, QWidget* window)
    : m_cddb(cddb), m_tracks(tracks), m_window(window) {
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
    if (!m_startCddb || m_startCddb() != 0) {
        m_sourceFailed = true;
        SourceEnded();
    }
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
        SourceEnded();
    }
}

void TRipDiscData::CddbStatus(const QString& status) {
    // Found only when a read gave the disc's entry: a list of inexact
    // matches, or a read the server refused ("entry not found"), is no
    // answer, and the other source is asked.
    if (status == QLatin1String(CddbStatus::ReadParsed))
        m_cddbFilled = m_cddb.RequestState() == TRequestState::EntryRead;
}

void TRipDiscData::CddbRequestDone() {
    // A read started after the query keeps the look-up going.
    if (m_phase != TPhase::Cddb || m_cddb.Busy())
        return;
    if (m_cddbFilled) {
        m_phase = TPhase::Idle;
        Status(Translate("MSG_CDDB_TROVATO", "CDDB: disco trovato"));
    } else {
        // No answer at all (the network, the server) is not "unknown".
        if (m_cddb.RequestState() == TRequestState::RequestError)
            m_sourceFailed = true;
        SourceEnded();
    }
}

void TRipDiscData::MusicBrainzDone() {
    if (m_phase != TPhase::MusicBrainz)
        return;
    if (m_mb.State() != TMbLookupState::Found || m_mb.Releases().isEmpty()) {
        if (m_mb.State() == TMbLookupState::Failed)
            m_sourceFailed = true;
        SourceEnded();
        return;
    }
    // The choice waits for the network reply's handler to return.
    QMetaObject::invokeMethod(
        this, [this, lookup = m_lookup] { TakeChoice(lookup); }, Qt::QueuedConnection);
}

void TRipDiscData::Resume() {
    if (std::exchange(m_choiceWaiting, false))
        TakeChoice(m_lookup);
}

void TRipDiscData::Cancel() {
    const bool dropped = m_phase != TPhase::Idle;
    ++m_lookup;
    m_cddb.Cancel();
    m_mb.Cancel();
    m_phase = TPhase::Idle;
    m_choiceWaiting = false;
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
    if (m_noneChosen)
        Status(Translate("MSG_MB_NESSUNA_SCELTA", "Nessuna edizione scelta"));
    else if (m_sourceFailed)
        Status(Translate("MSG_DISCO_RICERCA_FALLITA",
                         "Ricerca del disco non riuscita: una fonte non ha risposto"));
    else
        Status(Translate("MSG_DISCO_SCONOSCIUTO", "Nessuna fonte conosce questo disco"));
}
