#pragma once
// The disc data of the ripper window from two sources, CDDB and
// MusicBrainz: the first source (a setting) is asked, and when it finds
// nothing or fails, the other. Of several MusicBrainz releases, or several
// CDDB matches, the user picks one in a small list; a single one is taken
// at once. A look-up that finds nothing names each source and its reason.
#include "cdaccess/disclayout.h"
#include "musicbrainz/musicbrainz.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class TCddb;
class TRipTracks;

// Rebuilds the track list from a release like a CDDB record (at most as
// many lines as there were): the release's values in every track, the
// track's own artist where it is credited to another (a compilation), and
// the release's artist as every track's album artist.
void FillFromRelease(TRipTracks& tracks, const TMbRelease& release);

// The list of releases the user picks from: its index, or -1 for none.
int ChooseReleaseDialog(const QList<TMbRelease>& releases, QWidget* parent);

class TRipDiscData : public QObject {
    Q_OBJECT
public:
    TRipDiscData(TCddb& cddb, TRipTracks& tracks, QWidget* window);

    // Starts a look-up of the disc (the layout read from the drive now);
    // startCddb sends the CDDB query (0 when sent, as TCddb::http_query).
    // A look-up still under way is dropped first: nothing of its answers
    // reaches the list.
    void Lookup(const TDiscLayout& disc, std::function<int()> startCddb);
    // The window's CDDB status texts: reads the match a query gave, offers
    // a list of matches, tells a read that gave the disc's entry.
    void CddbStatus(const QString& status);
    bool Busy() const { return m_phase != TPhase::Idle; }

    TMusicBrainz& MusicBrainz() { return m_mb; }
    // The user's pick among several releases, or several CDDB matches (the
    // dialog unless replaced).
    std::function<int(const QList<TMbRelease>&)> ChooseRelease;
    // A status text for the window's progress label.
    std::function<void(const QString&)> OnStatus;
    // Whether the track list must not change now (a run is going): a
    // release found meanwhile is offered and taken on Resume.
    std::function<bool()> Held;
    void Resume();
    // Drops the look-up under way, both sources' requests with it (a new
    // scan, the window closes); its progress text is cleared.
    void Cancel();

signals:
    // The track list was filled from one of the sources.
    void Filled();

private:
    enum class TPhase { Idle, Cddb, MusicBrainz };
    void StartCddb();
    void StartMusicBrainz();
    void CddbRequestDone();
    void MusicBrainzDone();
    void TakeChoice(unsigned lookup);
    void TakeCddbChoice(unsigned lookup);
    // The CDDB look-up ended without the disc's entry.
    void CddbEnded();
    // The source asked last found nothing: the other one, if not asked yet.
    void SourceEnded();
    void Status(const QString& text);

    TCddb& m_cddb;
    TRipTracks& m_tracks;
    QWidget* m_window;
    TMusicBrainz m_mb;
    TDiscLayout m_disc;
    std::function<int()> m_startCddb;
    TPhase m_phase = TPhase::Idle;
    bool m_cddbAsked = false;
    bool m_mbAsked = false;
    bool m_cddbFilled = false;
    bool m_choiceWaiting = false;
    // A list of CDDB matches is offered (or waits for the run's end).
    bool m_cddbChoosing = false;
    // The user closed the list of releases without taking one.
    bool m_noneChosen = false;
    // A source could not be asked or gave no answer (the network, the
    // server): the end does not call the disc unknown.
    bool m_sourceFailed = false;
    // Why each source found nothing, when it failed (empty: it does not
    // know the disc, or was not asked).
    QString m_cddbFailure;
    QString m_mbFailure;
    // Counts the look-ups: a choice queued by one is not offered in another.
    unsigned m_lookup = 0;
};
