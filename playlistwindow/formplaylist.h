#pragma once
// The playlist window: a borderless window with its own title bar that shows
// the main window's playlist as a check list with columns (title, artist,
// album, length), adds files and folders, removes the checked entries, loads
// and saves playlist files, switches repeat, shuffle and the display of
// names, and plays an entry on double click or Enter. The playing entry is
// shown in bold, an entry that could not be played in grey with the reason
// as its hint. Delete removes the selected and checked entries, Ctrl+A
// selects all, and letters typed in the list select the first entry whose
// name contains them. A click on a column's title sorts the playlist by it
// (again: the other way), as does Space or Enter on the titles, which Tab
// reaches; a sort made while tags are still being read uses what is known
// and is made again once every row is read. Rows are moved by dragging
// them or with Ctrl+Up and Ctrl+Down, and files or folders dropped between
// rows go there. It
// keeps no copy of the playlist: the list is rebuilt from the main window's
// after every change. Names are read at once; the other columns fill in as
// a thread reads the files' tags, and a row's tags are read again when its
// file plays (a file changed since shows its new tags).
#include "playlist/playlistedit.h"
#include "playlist/playlistfiles.h"
#include "playlist/playlistmarks.h"
#include "toolkit/component.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

class QMimeData;

// Reads the columns of the entries, in order. Once `stop` is asked for it
// should read no further file; what it returns then is not used.
using TEntryColumnsReader =
    std::function<QList<TEntryColumns>(const QStringList& paths, std::stop_token stop)>;
class TFlatButton;
class TFlatCheckListBox;
class TFlatPanel;
class TFlatTitlebar;
class TFormPlacement;
class TLabel;
class TPanel;

// What the playlist window needs of the main window, which owns the
// playlist, the play modes and playback.
class IPlaylistWindowOwner {
public:
    virtual ~IPlaylistWindowOwner() = default;
    virtual TPlaylist& WindowPlaylist() = 0;
    // The names shown for entries, in order, as the display mode has it.
    virtual QStringList EntryDisplayNames(const QStringList& paths) const = 0;
    // What reads the columns of entries, in order (the title is the file
    // name with `fileNames`). The window runs it on a thread of its own: it
    // must hold nothing of the owner's, which may be gone while it runs.
    virtual TEntryColumnsReader EntryColumnsReader(bool fileNames) const = 0;
    virtual bool ShowFileNames() const = 0;
    virtual void SetShowFileNames(bool on) = 0;
    virtual bool RepeatMode() const = 0;
    virtual void SetRepeatMode(bool on) = 0;
    virtual bool ShuffleMode() const = 0;
    virtual void SetShuffleMode(bool on) = 0;
    // Plays the entry at the index once (double click, Enter): when it
    // cannot be played nothing else is tried.
    virtual void PlayEntry(quint32 index) = 0;
    // The entry that plays or is paused now; -1 when none.
    virtual int PlayingEntry() const = 0;
    // Why the entry could not be played the last time it was tried; empty
    // when it played or was not tried.
    virtual QString EntryFailure(const QString& path) const = 0;
    // Changes whenever any entry's failure changes (TEntryFailures::Version).
    virtual quint64 EntryFailuresVersion() const = 0;
    // Recent playlists and the refresh of the window after a load or save.
    virtual TPlaylistHooks PlaylistFileHooks() = 0;
    // The CD ripper, started as the main window's menu starts it.
    virtual void StartCdRipper() = 0;
    // Files dropped from the file manager.
    virtual void DropFiles(const QStringList& paths) = 0;
    // The entries were added, removed or reordered here.
    virtual void PlaylistEdited() {}
};

// The most addresses one drop is looked at for: a longer list (thousands
// of files picked by hand stay well within it) is cut there, so that no
// drop can hold the window for long or fill the playlist without end.
inline constexpr int kMaxDroppedAddresses = 10000;

// The local files and folders a drag from the file manager carries, in its
// order, from its first kMaxDroppedAddresses addresses and at most `wanted`
// of them; remote addresses, other schemes and lines that are no address
// are left out.
QStringList DroppedFiles(const QMimeData* data, int wanted = kMaxDroppedAddresses);

class TFormPlaylist : public TForm {
    Q_OBJECT
public:
    // Client size at design time.
    static constexpr int DesignWidth = 252;
    static constexpr int DesignHeight = 455;
    // A double click this close to the top or bottom of the list does
    // nothing: it falls on the list's scroll buttons.
    static constexpr int DblClickMargin = 12;

    explicit TFormPlaylist(IPlaylistWindowOwner& owner, QWidget* parent = nullptr);
    ~TFormPlaylist() override;

    // Rebuilds the list and the counter from the playlist; clears the marks.
    void RefreshPlaylistView();
    // Shows which entry plays and which could not be played; cheap when
    // nothing changed, so the main window calls it whenever playback may
    // have moved.
    void ShowEntryStates();
    // Repeat and shuffle buttons follow the main window's modes.
    void ShowPlayModeButtons();

    // Event handlers (the buttons call them; tests may too).
    void BtnAggiungiTracciaClick();
    // Adds the media files of a chosen folder (subfolders included).
    void BtnAggiungiCartellaClick();
    void BtnEliminaTracciaClick();
    void BtnCaricaPlaylistClick();
    void BtnSalvaPlaylistClick();
    void BtnRipCDClick();
    void BtnViewModeClick();
    void BtnRepeatClick();
    void BtnShuffleClick();
    // A double click at `pos` in the list's coordinates.
    void PlaylistViewDblClick(const QPoint& pos);
    // Removes the checked entries from the list and the playlist, then saves
    // the autosaved playlist and rebuilds the view.
    void DeleteCheckedTracks();
    // The Delete key: removes the selected entries and the checked ones.
    void DeleteSelectedTracks();
    // Enter in the list: plays the selected entry once.
    void PlaySelectedTrack();
    // Letters typed in the list at `nowMs`.
    void TypeAhead(const QString& typed, qint64 nowMs);
    // The texts the window sets itself (the column titles, the list's name
    // for screen readers, the counter) in the language in force.
    void ShowTranslatedTexts();
    // A click on a column's title: sorts the playlist by the column,
    // ascending, or the other way when it was sorted by it last.
    void SortByColumn(int column);
    // Moves the rows (in their order) before the row at `before`.
    void MoveRows(const QList<int>& rows, int before);
    // Ctrl+Up and Ctrl+Down: the selected rows one place up or down.
    void MoveSelectedRows(int step);
    // Something dropped on the list before the row at `before`: rows of
    // the list itself move there, files and folders are inserted there
    // (playlist files are loaded as on the window). True when taken.
    bool DropOnList(int before, const QMimeData* data);
    // True once every row shows its columns.
    bool ColumnsComplete() const;

    TFlatTitlebar* BarraTitolo = nullptr;
    TFlatButton* BtnClose = nullptr;
    TFlatPanel* PannelloPlaylist = nullptr;
    TFlatPanel* FlatPanel1 = nullptr;
    TLabel* LblNumeroTracce = nullptr;
    TFlatButton* BtnViewMode = nullptr;
    TFlatCheckListBox* PlaylistView = nullptr;
    TFlatButton *BtnAggiungiTraccia = nullptr, *BtnEliminaTraccia = nullptr;
    TFlatButton* BtnAggiungiCartella = nullptr;
    TFlatButton *BtnRepeat = nullptr, *BtnShuffle = nullptr;
    TFlatButton *BtnRipCD = nullptr, *BtnCaricaPlaylist = nullptr, *BtnSalvaPlaylist = nullptr;
    TPanel* PnlResizer = nullptr;
    TFormPlacement* FormPlacement = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void LayoutControls();
    void UpdateCounter();
    void PlaceResizer();
    void AppendAndSave(const QStringList& files);
    void RemoveRows(const QList<int>& rows);
    void SaveAuto();
    void SetColumnTitles();
    // The length column as wide as its title with the sort arrow.
    void FitLengthColumn();
    // Fills the list from the names, with the columns known so far.
    void FillRows(const QStringList& names);
    void ShowRowColumns(int row);
    // Columns a reader thread read for the rows, for the list built at
    // `generation`.
    void ShowColumns(quint64 generation, const QList<int>& rows,
                     const QList<TEntryColumns>& columns);
    void StartColumnsReading();
    void StopColumnsReading();
    // The tags of the row playing now are read again when its file changed
    // since they were read (the cache knows it by the file's stamp).
    void RecheckPlayingRow(int playing);
    // Puts the playlist and the rows in the order (entry k: old entry
    // order[k]); checks, selection and the current entry follow.
    void Reorder(const QList<int>& order);

    IPlaylistWindowOwner& m_owner;
    // Where a resize with the corner panel started.
    QPoint m_resizeStart;
    QSize m_resizeStartSize;
    bool m_resizing = false;
    TTypeAhead m_typeAhead;
    QElapsedTimer m_clock; // the times of typed letters
    // What ShowEntryStates last showed: the bold row, the reason on each
    // row (empty: none) and the failures' version it was read at.
    int m_shownPlaying = -1;
    QStringList m_shownFailures;
    quint64 m_shownVersion = 0;
    // The entries the rows were built from, their columns and which of
    // them were read; the reader's results count only for the generation
    // they were asked for.
    QStringList m_rowPaths;
    QList<TEntryColumns> m_columns;
    QList<bool> m_columnsKnown;
    quint64 m_columnsGeneration = 0;
    std::jthread m_columnsReader;
    std::shared_ptr<std::atomic<bool>> m_columnsReaderDone;
    // Readers asked to stop and not waited for: each ends after the file it
    // is reading. Joined once ended, and with the window.
    struct TRetiredReader {
        std::jthread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TRetiredReader> m_retiredReaders;
    // The column the playlist was last sorted by (-1: none) and how; true
    // while rows sorted by it were not all read yet, so that the sort is
    // made again once they are.
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_sortAwaitsColumns = false;
    // The file last seen playing; empty after a stop.
    QString m_lastPlayedPath;
};
