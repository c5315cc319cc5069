#pragma once
// The ripper's window: a borderless 692 x 622 window with its own title bar,
// the tool bar (scan, CDDB look-up), the track list, the options panel with
// the encoder and naming settings and the tag edits, and the progress panel.
// It lives in the host's process and event loop. Its own close button only
// tells the host (through the close handler the host gave); the host closes
// and releases the window. Its minimise button hides it until the host
// restores it. Its position (not its size) is kept between runs in the
// settings file.
//
// The workflow: the scan fills the track list from the disc's table of
// contents, the CDDB look-up replaces it with the disc's titles, the tag
// edits change one track's values, the presets keep the settings, and the
// start button confirms the output names and runs the worker (or cancels
// the run going). The device and the CDDB e-mail address are chosen in the
// tool bar. The disc's own fields (album artist, album, year, genre) sit
// above the track list and are edited once for every track; the encoder
// and naming settings are kept between sessions, with an example of the
// names under the patterns; a run that made every track may show its
// album's folder and eject the disc.
#include "cdaccess/cdextractor.h"
#include "ripper/albumfields.h"
#include "ripper/rippresets.h"
#include "ripper/riprun.h"
#include "ripper/riptracks.h"
#include "toolkit/component.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <thread>

class TEdit;
class TFlatButton;
class TFlatCheckBox;
class TFlatCheckListBox;
class TFlatComboBox;
class TFlatGroupBox;
class TFlatPanel;
class TFlatProgressBar;
class TFlatTitlebar;
class TFormPlacement;
class TLabel;
class TPanel;
class TCddb;
class TCdRipper;
class TCdTocSource;
class TRipEncoderSet;
class TRipDiscData;
class TRipRun;
class TRipAlbum;
class TRipVerify;
class TTrackProcesser;
struct TOutputNaming;

// The host's close handler: no arguments, no result.
using TRipperCloseHandler = void (*)();

class TFormCdRipper : public TForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 692;
    static constexpr int ClientHeight = 622;
    static constexpr int TitleBarHeight = 17;
    // The title bar's colour before any scheme paints it (0x00BBGGRR).
    static constexpr unsigned DesignTitleColor = 10053171;

    explicit TFormCdRipper(QWidget* parent = nullptr);
    ~TFormCdRipper() override;

    // What the start remembers: the host's handler (null for none) and the
    // scheme file, which the confirmation window is painted with later.
    void SetCloseHandler(TRipperCloseHandler handler) { m_closeHandler = handler; }
    TRipperCloseHandler CloseHandler() const { return m_closeHandler; }
    void SetSchemeFile(const QString& path) { m_schemeFile = path; }
    const QString& SchemeFile() const { return m_schemeFile; }

    // The title bar's buttons.
    void ButtonCloseClick();
    void ButtonMinimizeClick();
    void ButtonMaximizeClick();

    // The modal run's result: set when the window closes.
    int ModalResult() const { return m_modalResult; }

    // The workflow's handlers.
    void BtnScanCDClick();
    void BtnCdDbInfoClick();
    // Fills the tag edits from the selected track, or empties and disables
    // them when none is selected.
    void CheckListTracceClick();
    void BtnSelezionaTuttoClick();
    void BtnNessunaClick();
    // A tag edit changed: the selected track's values follow, unless the
    // edits are being filled.
    void TagChanged();
    // A disc field changed: every track's values follow.
    void AlbumFieldChanged();
    // The example of the names under the patterns, for the settings now.
    void UpdateExample();
    void EditCombinazioneChange();
    void BtnSalvaCombinazioneClick();
    void BtnSelezionaDirectoryClick();
    void BtnProcessaCDClick();
    void EditDeviceChange();
    void EditEmailChanged();
    // The format rule: the maximum bit rate follows VBR, the delete-WAV box
    // follows the format.
    void ApplyFormatRule();

    // The settings of the controls, and setting them (a preset's load).
    TRipOptions Options() const;
    void SetOptions(const TRipOptions& options);

    const TRipTracks& Tracks() const { return m_tracks; }
    const QStringList& OutputList() const { return m_outputList; }
    int CurrentTrack = 0;
    bool FillingTags = false;
    // Whether a run is going, and its worker (null before the first).
    bool Running() const;
    // Stops the run going as soon as it can (the start button while a run
    // goes): the track in hand is dropped with its files.
    void CancelRun();
    TTrackProcesser* Worker() const { return m_worker.get(); }
    TCddb* Cddb() const { return m_cddb.get(); }
    // The look-up over CDDB and MusicBrainz, and the verification of a run.
    TRipDiscData* DiscData() const { return m_discData.get(); }
    TRipVerify* Verify() const { return m_verify.get(); }
    // ReplayGain and the front cover of a run.
    TRipAlbum* Album() const { return m_albumWork; }
    // The drives (or images) found at the start, in the device list's order.
    QStringList Devices() const;
    // Where each run looks for the Ogg encoder plug-in.
    QStringList OggLibraryFolders;
    // Opens the extraction of the chosen drive or image for a scan or a run
    // (a run's is used on its worker's thread only); a test puts a slower
    // drive in its place.
    std::function<std::unique_ptr<ICdExtractor>(const std::string& device)> OpenExtractor =
        MakeCdExtractor;
    // Shows a folder in the desktop's file manager; a test records it.
    std::function<bool(const QUrl&)> OpenUrl;

    TFlatTitlebar* TitleBar = nullptr;
    TFlatButton *ButtonMinimize = nullptr, *ButtonMaximize = nullptr, *ButtonClose = nullptr;
    TFlatPanel* PannelloPrincipale = nullptr;
    TFlatPanel* PnlToolBar = nullptr;
    TFlatButton *BtnScanCD = nullptr, *BtnCdDbInfo = nullptr;
    TLabel *LblDevice = nullptr, *LblEmail = nullptr;
    TFlatComboBox* EditDevice = nullptr;
    TFlatPanel* CntEditEmail = nullptr;
    TEdit* EditEmail = nullptr;
    // The disc's fields, above the track list.
    TFlatPanel* PnlDisco = nullptr;
    TLabel* LblArtistaAlbum = nullptr;
    TFlatPanel* PannelloTagArtistaAlbum = nullptr;
    TEdit* TagArtistaAlbum = nullptr;
    TFlatCheckListBox* CheckListTracce = nullptr;
    TFlatButton *BtnSelezionaTutto = nullptr, *BtnNessuna = nullptr;
    TFlatPanel* PannelloOpzioni = nullptr;
    TFlatPanel *PannelloGruppoOpzioni = nullptr, *PannelloChecks = nullptr;
    TLabel *LblCombinazione = nullptr, *LblFormato = nullptr, *LblBitRate = nullptr,
           *LblFrequenza = nullptr, *LblBitRateMassimo = nullptr;
    TFlatComboBox *EditCombinazione = nullptr, *EditFormato = nullptr, *EditBitRate = nullptr,
                  *EditFrequenza = nullptr, *EditBitRateMassimo = nullptr;
    TFlatButton* BtnSalvaCombinazione = nullptr;
    TFlatCheckBox *ChkVBR = nullptr, *ChkOriginale = nullptr, *ChkPrivato = nullptr,
                  *ChkCopyright = nullptr, *ChkDeleteWav = nullptr;
    // The options of FLAC and Opus, shown in the bit rate's place when
    // their format is chosen.
    TLabel *LblLivelloFlac = nullptr, *LblBitRateOpus = nullptr;
    TFlatComboBox *EditLivelloFlac = nullptr, *EditBitRateOpus = nullptr;
    TFlatGroupBox* GrpNomi = nullptr;
    TLabel *LblFormatoFile = nullptr, *LblFormatoFolder = nullptr, *LblDirectory = nullptr;
    TFlatComboBox *EditFormatoFile = nullptr, *EditFormatoFolder = nullptr;
    TFlatPanel* CntEditDirectory = nullptr;
    TEdit* EditDirectory = nullptr;
    TFlatButton* BtnSelezionaDirectory = nullptr;
    TLabel* LblEsempio = nullptr;
    // What follows a run that made every track; usable during the run.
    TFlatPanel* PnlAlTermine = nullptr;
    TFlatCheckBox *ChkApriCartella = nullptr, *ChkEspelli = nullptr;
    TFlatPanel* PnlBordoTags = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel *LblTitolo = nullptr, *LblArtista = nullptr, *LblAlbum = nullptr, *LblTraccia = nullptr,
           *LblGenere = nullptr, *LblAnno = nullptr, *LblCommento = nullptr;
    TFlatPanel *PannelloTagTitolo = nullptr, *PannelloTagArtista = nullptr,
               *PannelloTagAlbum = nullptr, *PannelloTagTraccia = nullptr,
               *PannelloTagGenere = nullptr, *PannelloTagAnno = nullptr,
               *PannelloTagCommento = nullptr;
    TEdit *TagTitolo = nullptr, *TagArtista = nullptr, *TagAlbum = nullptr, *TagTraccia = nullptr,
          *TagGenere = nullptr, *TagAnno = nullptr, *TagCommento = nullptr;
    TFlatPanel* PnlProgress = nullptr;
    TLabel* LblProgress = nullptr;
    TFlatProgressBar* ProgressBar = nullptr;
    TFlatButton* BtnProcessaCD = nullptr;
    TFormPlacement* FormPlacement = nullptr;

signals:
    // The window closes with this modal result (it is freed afterwards).
    void closing(int modalResult);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildControls();
    void BuildOptions();
    // A labelled edit box in a panel of its own, per row, under `parent`.
    struct TEditRow {
        const char* label;
        const char* caption;
        const char* panel;
        const char* edit;
        TLabel** labelSlot;
        TFlatPanel** panelSlot;
        TEdit** editSlot;
    };
    void BuildEditRows(QWidget* parent, std::span<const TEditRow> rows);
    void BuildTags();
    void BuildDiscFields();
    void LayoutDiscFields(int width);
    void SetHints();
    void ConnectControls();
    // Places the bands and the title bar's buttons for the current size.
    void LayoutControls();
    // Centres the window on the primary screen; a stored position replaces
    // this when the window is first shown.
    void CentreOnScreen();
    void FormShow();
    void BuildToolBarExtras();
    void SetUpDisc();
    // Shows the track list's lines, keeping the check marks by index, and
    // the disc's fields as the tracks now hold them.
    void RefillTrackList();
    // The kept settings: taken when the window is first shown, kept at once
    // when the user changes one, when the window closes and when a run
    // starts.
    void ConnectSettings();
    void LoadSettings();
    void SaveSettings();
    // A change of the user's: kept at once, a failure told in the status.
    void SettingChanged();
    // The naming of a run with the settings now.
    TOutputNaming Naming() const;
    // After a run that made every ticked track: the album's folder shown,
    // the disc ejected, as chosen.
    void AfterCompleteRun();
    // Ticks (or unticks) every track that can be ticked, as a click on
    // each would.
    void SetAllTicks(bool checked);
    void CddbStatus(const QString& status);
    // The track list from the CDDB record.
    void FillFromCddb();
    // The start after the confirmation: encoder set-up and the worker.
    void StartRun();
    // Makes the folders of the confirmed output list; false after telling
    // the user why one could not be made.
    bool CreateOutputFolders();
    // Removes the folders the last start made (the deepest first) that are
    // still empty; a folder that was there before is never touched.
    void RemoveEmptyMadeFolders();
    QStringList m_madeFolders;
    // Removes the temporary files a crashed run left in the output folders.
    void RemoveLeftTempFiles();
    void OnWorkerFinished();
    // Hands the run's end to the verification: its failures, its stop.
    void EndVerification();
    // The run's album work at its end: the cover saved, the log's lines.
    void EndAlbum();
    // The run's progress, from the worker's thread: shown on the window's
    // thread by queued calls, the bar's at most one queued at a time.
    void ConnectProgress(TCdRipper& ripper);
    void PostToWindow(std::function<void()> show);
    void PostPercent(int percent);
    std::unique_ptr<TCdRipper> MakeRipper() const;
    // Stops the run and waits for its end (its remaining steps run
    // meanwhile), with the sheet and the log of the tracks made whole.
    void WaitForRun();
    // A release (the host's, or the close's) that came while the window's
    // own code was under way: the window hides, drops its dialogs, the
    // look-up and the run, and goes once nothing of it is running.
    void HoldRelease();
    void TryRelease();
    class TRunView;
    friend class TRunView;
    // Marks the window's own code under way for its lifetime: a handler
    // that may run an event loop of its own (a dialog, a box, a wait).
    class TBusyScope {
    public:
        explicit TBusyScope(TFormCdRipper& form) : m_form(form) { ++m_form.m_busy; }
        ~TBusyScope() {
            if (--m_form.m_busy == 0)
                m_form.TryRelease();
        }
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TFormCdRipper& m_form;
    };

    TRipperCloseHandler m_closeHandler = nullptr;
    QString m_schemeFile;
    int m_modalResult = 0;
    bool m_shown = false;
    bool m_inCloseHandler = false;

    TRipTracks m_tracks;
    TAlbumFields m_album{m_tracks};
    bool m_fillingAlbum = false;
    // The last session's settings are in the controls: only from then on
    // are the controls' values kept.
    bool m_settingsTaken = false;
    QStringList m_outputList;
    // Per line: the user chose in the file list to replace existing files.
    QList<bool> m_replace;
    // The number of the scanned disc's first track.
    int m_firstTrack = 1;
    std::unique_ptr<TCdTocSource> m_tocSource;
    std::unique_ptr<TCddb> m_cddb;
    std::unique_ptr<TRipDiscData> m_discData;
    std::unique_ptr<TRipVerify> m_verify;
    TRipAlbum* m_albumWork = nullptr; // a child of the window
    std::unique_ptr<TRipEncoderSet> m_encoders;
    std::unique_ptr<IRipRunView> m_runView;
    // The run's ripper and its drive handle: made here before the worker
    // starts, then used by the worker's thread only (the window's scans and
    // look-ups open handles of their own), and freed once the worker has
    // ended.
    std::unique_ptr<TCdRipper> m_runRipper;
    std::unique_ptr<TRipRun> m_run;
    std::unique_ptr<TTrackProcesser> m_worker;
    // The worker's steps are queued calls to this object.
    QObject* m_stepContext = nullptr;
    bool m_running = false;
    // From the worker's start until its end has been handled here.
    bool m_workerActive = false;
    // A close or a release asked for while a step was under way: done
    // after it.
    bool m_closeAfterStep = false;
    // Handlers of the window under way (TBusyScope).
    int m_busy = 0;
    // A release held back until they are over and the run has ended.
    bool m_releasePending = false;
    bool m_destroying = false;
    // What a cancelled run did, shown before the check's news after it.
    QString m_cancelledText;
    // The check's latest news, and what came of the steps after a run (the
    // folder that did not open, the eject): the label shows them together.
    QString m_verifyText;
    QStringList m_afterRunTexts;
    // The label as the run's worker ended (how the run ended), and as the
    // run's end was last shown: a later text there (a look-up's) is newer.
    QString m_runEndText;
    QString m_runEndShown;
    void ShowRunEnd();
    // The tray opens on a thread of its own, as a drive may take seconds;
    // its end is told on the window. A later eject or run waits for it.
    std::thread m_ejectThread;
    int m_ejectSerial = 0;
    // Set while the tray is being opened: no run starts until it is done.
    std::atomic<bool> m_ejecting{false};
    void StartEject();
    void JoinEject();
    // A CDDB answer that came during the run, shown after it.
    bool m_cddbFillPending = false;
    // The bar's position the queued call is to show.
    static constexpr int NoPercent = -1;
    std::atomic<int> m_pendingPercent{NoPercent};
};
