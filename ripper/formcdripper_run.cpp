// The ripper window's workflow: scan, CDDB look-up, tag editing, presets,
// start and cancel, the progress display and the window's end during a run.
#include "ripper/formcdripper.h"

#include "cdaccess/cdripper.h"
#include "cdaccess/imagetexts.h"
#include "cddb/cddb.h"
#include "cddb/cddbsettings.h"
#include "encoders/formatregistry.h"
#include "encoders/tempnames.h"
#include "encoders/vorbis/ogghandoff.h"
#include "ripper/cdtocsource.h"
#include "ripper/formlistafiles.h"
#include "ripper/outputnames.h"
#include "ripper/ripalbum.h"
#include "ripper/ripdiscdata.h"
#include "ripper/ripencoders.h"
#include "ripper/riprun.h"
#include "ripper/riptexts.h"
#include "ripper/ripverify.h"
#include "ripper/trackprocesser.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/messages.h"

#include "support/safefile.h"
#include "support/systemerrortext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QTimer>

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The check list holds its marks by index for this many lines.
constexpr int MaxCheckMarks = 256;

bool IsNoDestination(const QString& text) {
    return text.isEmpty() || text == QStringLiteral("0");
}

// Makes the folder with its missing parents; 0 or the errno of the level
// that could not be made. The levels made here are added to `made`.
int MakePath(const QString& folder, QStringList& made) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path.at(at) != '/')
            continue;
        const QByteArray level = path.left(at);
        const bool madeHere = ::mkdir(level.constData(), 0777) == 0;
        if (madeHere)
            made << QFile::decodeName(level);
        if (madeHere || errno == EEXIST) {
            struct stat status {};
            if (::stat(level.constData(), &status) != 0)
                return errno;
            if (!S_ISDIR(status.st_mode))
                return ENOTDIR;
            continue;
        }
        return errno;
    }
    return 0;
}

// Fills a field so that it shows the beginning of a text too long for it,
// as a long album or track title is read.
void ShowText(TEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace

// What a run reads from the window and shows in it.
class TFormCdRipper::TRunView : public IRipRunView {
public:
    explicit TRunView(TFormCdRipper& form) : m_form(form) {}
    bool TrackChecked(int index) override { return m_form.CheckListTracce->Checked(index); }
    void SetRunning(bool running) override {
        m_form.m_running = running;
        m_form.BtnProcessaCD->setCaption(running ? RipText::CancelCaption()
                                                 : RipText::StartCaption());
        m_form.PnlToolBar->setEnabled(!running);
        m_form.PannelloOpzioni->setEnabled(!running);
        m_form.BtnSelezionaTutto->setEnabled(!running);
        m_form.BtnNessuna->setEnabled(!running);
        // The run reads the disc's fields from the tracks' values.
        m_form.PnlDisco->setEnabled(!running && m_form.m_tracks.Count() > 0);
    }
    void SetProgressText(const QString& text) override { m_form.LblProgress->setCaption(text); }
    void SetCurrentTrack(int index) override { m_form.CurrentTrack = index; }

private:
    TFormCdRipper& m_form;
};

void TFormCdRipper::SetUpDisc() {
    OggLibraryFolders = TOggHandOff::DefaultLibraryFolders();
    m_runView = std::make_unique<TRunView>(*this);
    m_stepContext = new QObject(this);
    m_tocSource = std::make_unique<TCdTocSource>();
    m_cddb = std::make_unique<TCddb>(m_tocSource.get());
    m_cddb->OnStatusMessage = [this](TCddb*, const QString& status) { CddbStatus(status); };
    m_discData = std::make_unique<TRipDiscData>(*m_cddb, m_tracks, this);
    // The list of releases runs an event loop of its own.
    m_discData->ChooseRelease =
        [this, choose = m_discData->ChooseRelease](const QList<TMbRelease>& releases) {
            const TBusyScope busy(*this);
            return choose(releases);
        };
    m_discData->OnStatus = [this](const QString& text) { LblProgress->setCaption(text); };
    // A release found during a run is offered and shown once the run is over.
    m_discData->Held = [this] { return m_running || Running(); };
    connect(m_discData.get(), &TRipDiscData::Filled, this, [this] {
        RefillTrackList();
        CheckListTracceClick();
    });
    m_verify = std::make_unique<TRipVerify>();
    m_albumWork = new TRipAlbum(this);
    m_albumWork->OnLateFailures = [this](const QStringList& failures) {
        ShowMessageBox(TMsgKind::Error, failures.join(QLatin1Char('\n')), RipText::FailureTitle(),
                       mbOK);
    };
    // After a cancelled run the check's news follow what the run did.
    m_verify->OnStatus = [this](const QString& text) {
        m_verifyText = text;
        ShowRunEnd();
    };
    const TCddbSettings settings = ReadCddbSettings();
    EditEmail->setText(settings.Email);
    const QStringList devices = m_tocSource->DriveNames();
    EditDevice->setItems(devices);
    EditDevice->setCurrentIndex(devices.isEmpty() ? -1 : 0);
    // A choice only when there is one to make.
    const bool choose = devices.size() > 1;
    LblDevice->setVisible(choose);
    EditDevice->setVisible(choose);
}

QStringList TFormCdRipper::Devices() const {
    return EditDevice->Items();
}

std::unique_ptr<TCdRipper> TFormCdRipper::MakeRipper() const {
    const QString device = m_tocSource->DevicePath(EditDevice->currentIndex());
    if (device.isEmpty())
        return std::make_unique<TCdRipper>();
    return std::make_unique<TCdRipper>(OpenExtractor(QFile::encodeName(device).toStdString()));
}

void TFormCdRipper::EditDeviceChange() {
    if (EditDevice->currentIndex() >= 0)
        m_cddb->ChangeActiveDrive(EditDevice->currentIndex());
}

void TFormCdRipper::EditEmailChanged() {
    TCddbSettings settings = ReadCddbSettings();
    const QString email = EditEmail->Text().trimmed();
    if (email.isEmpty() || email == settings.Email)
        return;
    settings.Email = email;
    WriteCddbSettings(settings);
}

void TFormCdRipper::RefillTrackList() {
    std::array<bool, MaxCheckMarks> marks{};
    for (int i = 0; i < MaxCheckMarks; ++i)
        marks[std::size_t(i)] = CheckListTracce->Checked(i);
    QStringList lines;
    for (int i = 0; i < m_tracks.Count(); ++i)
        lines << (m_tracks.IsUnreadable(i) ? RipText::UnreadableTrack(i + m_firstTrack)
                  : m_tracks.IsData(i)     ? RipText::DataTrack(i + m_firstTrack)
                                           : m_tracks.Lines().at(i).trimmed());
    CheckListTracce->setItems(lines);
    for (int i = 0; i < std::min<int>(int(lines.size()), MaxCheckMarks); ++i)
        CheckListTracce->setChecked(i, marks[std::size_t(i)] && !m_tracks.IsData(i));
    // A data track holds no sound: it is shown, but cannot be ticked.
    for (int i = 0; i < int(lines.size()); ++i)
        if (m_tracks.IsData(i))
            if (QListWidgetItem* item = CheckListTracce->item(i))
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
    // The disc's fields as the tracks now hold them.
    const TAlbumValues album = m_album.Reset();
    m_fillingAlbum = true;
    ShowText(TagArtistaAlbum, album.AlbumArtist);
    ShowText(TagAlbum, album.Album);
    ShowText(TagAnno, album.Year);
    ShowText(TagGenere, album.Genre);
    m_fillingAlbum = false;
    PnlDisco->setEnabled(m_tracks.Count() > 0 && !m_running);
    UpdateExample();
}

void TFormCdRipper::BtnScanCDClick() {
    const TBusyScope busy(*this);
    std::unique_ptr<TCdRipper> ripper = MakeRipper();
    TRipToc toc;
    if (ripper->ReadToc(toc) != CdTocRead || !ripper->HasAudio(toc)) {
        // An image is no drive without a disc: it says what is wrong with it.
        if (const QString image = ImageUnusableText(*ripper); !image.isEmpty())
            ShowMessageBox(TMsgKind::Error, image, ImageRefusalTitle(), mbOK);
        else
            ShowMessageBox(TMsgKind::Error, RipText::NoCd(), RipText::NoCdTitle(), mbOK);
        return;
    }
    // The disc may be another one: an answer still awaited, or one held
    // back until a run's end, is not for it.
    m_discData->Cancel();
    m_cddbFillPending = false;
    QList<int> data;
    QList<int> unreadable;
    for (int i = 0; i < std::min<int>(toc.TrackCount, int(toc.Entries.size())); ++i) {
        if (StartsPastEnd(toc, i))
            unreadable << toc.Entries[std::size_t(i)].Track;
        else if (!toc.Entries[std::size_t(i)].Audio)
            data << toc.Entries[std::size_t(i)].Track;
    }
    m_firstTrack = toc.FirstTrack;
    m_tracks.FillFromScan(toc.FirstTrack, toc.LastTrack, RipText::TrackPrefix(), data, unreadable);
    // The disc's own text fills what a look-up would; one asked for later
    // replaces it.
    m_tracks.FillFromDiscText(ripper->Extras());
    RefillTrackList();
    // A new disc: every track with sound on it is to be ripped.
    SetAllTicks(true);
}

void TFormCdRipper::SetAllTicks(bool checked) {
    // A data track, or one past the image's end, keeps no tick.
    for (int i = 0; i < std::min<int>(CheckListTracce->count(), MaxCheckMarks); ++i)
        CheckListTracce->setChecked(i, checked && !m_tracks.IsData(i));
    CheckListTracceClick();
}

void TFormCdRipper::BtnSelezionaTuttoClick() {
    SetAllTicks(true);
}

void TFormCdRipper::BtnNessunaClick() {
    SetAllTicks(false);
}

void TFormCdRipper::BtnCdDbInfoClick() {
    // One look-up at a time: a click while one is going is taken as
    // impatience, and the look-up under way goes on (a scan drops it).
    if (m_discData->Busy())
        return;
    EditEmailChanged();
    TCddbSettings settings = ReadCddbSettings();
    if (!EditEmail->Text().trimmed().isEmpty())
        settings.Email = EditEmail->Text().trimmed();
    ApplyCddbSettings(settings, *m_cddb);
    m_cddb->ChangeActiveDrive(std::max(0, EditDevice->currentIndex()));
    TRipToc toc;
    const std::unique_ptr<TCdRipper> ripper = MakeRipper();
    const bool read = ripper->ReadToc(toc) == CdTocRead;
    // An image that cannot be used says why instead of asking about no disc.
    if (!read && ripper->IsImage()) {
        if (const QString image = ImageUnusableText(*ripper); !image.isEmpty()) {
            ShowMessageBox(TMsgKind::Error, image, ImageRefusalTitle(), mbOK);
            return;
        }
    }
    m_cddbFillPending = false; // an earlier answer held back is replaced
    m_discData->Lookup(read ? DiscLayoutOf(toc) : TDiscLayout{},
                       [this] { return m_cddb->http_query(); });
}

void TFormCdRipper::CddbStatus(const QString& status) {
    // The look-up reads the match of a query (or offers a list of them).
    m_discData->CddbStatus(status);
    if (status == QLatin1String(CddbStatus::ReadParsed)) {
        // Only a read that gave the disc's entry fills the list: after a
        // refused read, or a list of inexact matches before its read, the
        // record still holds what an earlier look-up (maybe of another disc)
        // put there.
        if (m_cddb->RequestState() != TRequestState::EntryRead)
            return;
        // An answer that comes while a run is going would change the tracks
        // and values under it: it is shown once the run is over.
        if (m_running || Running()) {
            m_cddbFillPending = true;
            return;
        }
        FillFromCddb();
    }
}

void TFormCdRipper::FillFromCddb() {
    m_cddbFillPending = false;
    m_tracks.FillFromDisc(*m_cddb->GetCDInfo());
    RefillTrackList();
    CheckListTracceClick();
}

void TFormCdRipper::CheckListTracceClick() {
    const std::optional<TTagFields> tags = m_tracks.Tags(CheckListTracce->currentRow());
    PnlBordoTags->setEnabled(tags.has_value());
    const TTagFields fields = tags.value_or(TTagFields{});
    // The album, year and genre are the disc's, above the list.
    FillingTags = true;
    ShowText(TagTitolo, fields.Title);
    ShowText(TagArtista, fields.Artist);
    ShowText(TagTraccia, fields.Track);
    FillingTags = false;
}

void TFormCdRipper::TagChanged() {
    if (FillingTags)
        return;
    const int row = CheckListTracce->currentRow();
    if (row < 0)
        return;
    m_album.SetTrack(row, TagTitolo->Text(), TagArtista->Text(), TagTraccia->Text());
    UpdateExample();
}

TRipOptions TFormCdRipper::Options() const {
    TRipOptions o;
    o.Formato = EditFormato->currentText();
    o.BitRate = EditBitRate->currentText();
    o.Frequenza = EditFrequenza->currentText();
    o.VBR = ChkVBR->Checked();
    o.BitRateMassimo = EditBitRateMassimo->currentText();
    o.Originale = ChkOriginale->Checked();
    o.Copyright = ChkCopyright->Checked();
    o.Privato = ChkPrivato->Checked();
    o.FormatoFile = EditFormatoFile->currentText();
    o.FormatoFolder = EditFormatoFolder->currentText();
    o.Directory = EditDirectory->Text();
    o.DeleteWav = ChkDeleteWav->Checked();
    o.LivelloFlac = EditLivelloFlac->currentText();
    o.BitRateOpus = EditBitRateOpus->currentText();
    return o;
}

void TFormCdRipper::SetOptions(const TRipOptions& o) {
    // A value that is not in the list selects nothing.
    EditFormato->setCurrentIndex(EditFormato->findText(o.Formato));
    EditBitRate->setCurrentIndex(EditBitRate->findText(o.BitRate));
    EditFrequenza->setCurrentIndex(EditFrequenza->findText(o.Frequenza));
    ChkVBR->setChecked(o.VBR);
    EditBitRateMassimo->setCurrentIndex(EditBitRateMassimo->findText(o.BitRateMassimo));
    ChkOriginale->setChecked(o.Originale);
    ChkCopyright->setChecked(o.Copyright);
    ChkPrivato->setChecked(o.Privato);
    EditFormatoFile->setCurrentText(o.FormatoFile);
    EditFormatoFolder->setCurrentText(o.FormatoFolder);
    EditDirectory->setText(o.Directory);
    EditLivelloFlac->setCurrentIndex(EditLivelloFlac->findText(o.LivelloFlac));
    EditBitRateOpus->setCurrentIndex(EditBitRateOpus->findText(o.BitRateOpus));
    ApplyFormatRule();
    // The format rule decides whether the box can be ticked at all; where it
    // can, the preset's own choice stands.
    if (ChkDeleteWav->isEnabled())
        ChkDeleteWav->setChecked(o.DeleteWav);
}

void TFormCdRipper::EditCombinazioneChange() {
    const QString name = EditCombinazione->currentText();
    if (name.isEmpty())
        return;
    SetOptions(LoadPreset(PresetFolder(), name, Options()));
}

void TFormCdRipper::BtnSalvaCombinazioneClick() {
    const TBusyScope busy(*this);
    const std::optional<QString> name =
        Dialogs().InputBox(RipText::PresetTitle(), RipText::PresetPrompt(), QString());
    if (!name || !IsPresetName(*name))
        return;
    const QString folder = PresetFolder();
    SavePreset(folder, *name, Options());
    const QSignalBlocker quiet(EditCombinazione);
    EditCombinazione->setItems(PresetNames(folder));
    EditCombinazione->setCurrentIndex(EditCombinazione->findText(*name));
}

void TFormCdRipper::BtnSelezionaDirectoryClick() {
    const TBusyScope busy(*this);
    const QString folder =
        Dialogs().ChooseFolder(RipText::ChooseFolderTitle(), EditDirectory->Text());
    if (!folder.isEmpty()) {
        EditDirectory->setText(folder);
        SettingChanged();
    }
}

bool TFormCdRipper::Running() const {
    return m_worker && m_workerActive;
}

void TFormCdRipper::CancelRun() {
    if (!Running())
        return;
    m_worker->Cancel();
    if (m_run && !m_run->Stopped()) {
        LblProgress->setCaption(RipText::Cancelling());
        m_run->Stop();
    }
}

void TFormCdRipper::BtnProcessaCDClick() {
    const TBusyScope busy(*this);
    if (BtnProcessaCD->Caption() == RipText::CancelLabel() || Running()) {
        CancelRun();
        return;
    }
    // Nothing to make: no chooser, no list, no run.
    bool anyTicked = false;
    for (int i = 0; i < m_tracks.Count() && !anyTicked; ++i)
        anyTicked = CheckListTracce->Checked(i) && !m_tracks.IsData(i);
    if (!anyTicked) {
        LblProgress->setCaption(RipText::NoTrackSelected());
        return;
    }
    // The window does not wait for the drive's tray.
    if (m_ejecting) {
        LblProgress->setCaption(RipText::EjectUnderWay());
        return;
    }
    if (IsNoDestination(EditDirectory->Text()))
        BtnSelezionaDirectoryClick();
    if (IsNoDestination(EditDirectory->Text()))
        return;
    const TOutputNaming naming = Naming();
    QList<TOutputTrack> tracks;
    for (int i = 0; i < m_tracks.Count(); ++i)
        tracks.append(
            {CheckListTracce->Checked(i) && !m_tracks.IsData(i), m_tracks.Values(i).Lines()});
    TOutputPlan plan = BuildOutputPlan(naming, tracks);
    m_outputList = plan.Lines;
    TListChoices choices{plan.Existing, QList<bool>(plan.Lines.size(), false), naming.keepWav};
    if (ConfirmOutputList(m_outputList, naming.format.toUpper(), SchemeFile(), this, &choices) !=
        mrOk)
        return;
    m_replace = choices.Replace;
    // The choices of a confirmed run are kept at once.
    try {
        SaveSettings();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
    // The folders are made only now that the run is confirmed.
    if (!CreateOutputFolders())
        return;
    RemoveLeftTempFiles();
    LblProgress->setCaption(RipText::InitProcess());
    // A setting the encoder cannot take (a combo without a number) stops the
    // start with the error; the folders it made go while empty.
    try {
        StartRun();
    } catch (...) {
        RemoveEmptyMadeFolders();
        TApplication::ShowCurrentException();
    }
}

bool TFormCdRipper::CreateOutputFolders() {
    m_madeFolders.clear();
    for (const QString& line : std::as_const(m_outputList)) {
        if (line == QLatin1String(NotSelectedLine))
            continue;
        const QString folder = QFileInfo(line).path();
        if (const int error = MakePath(folder, m_madeFolders); error != 0) {
            RemoveEmptyMadeFolders();
            const QString text = RipText::FolderFailed(folder, SystemErrorText(error));
            LblProgress->setCaption(text);
            ShowMessageBox(TMsgKind::Error, text, RipText::FailureTitle(), mbOK);
            return false;
        }
    }
    return true;
}

void TFormCdRipper::RemoveEmptyMadeFolders() {
    // rmdir takes only an empty folder: one that holds anything stays.
    for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
    m_madeFolders.clear();
}

void TFormCdRipper::RemoveLeftTempFiles() {
    const QStringList prefixes{QString::fromLatin1(SafeFileTempPrefix),
                               QString::fromLatin1(OggVorbisTempPrefix),
                               QString::fromLatin1(TagSideFileTempPrefix)};
    QStringList folders;
    for (const QString& line : std::as_const(m_outputList))
        if (line != QLatin1String(NotSelectedLine) && !line.isEmpty())
            if (const QString folder = QFileInfo(line).path(); !folders.contains(folder))
                folders << folder;
    for (const QString& folder : std::as_const(folders))
        RemoveStaleTempFiles(folder, prefixes);
}

void TFormCdRipper::PostToWindow(std::function<void()> show) {
    QMetaObject::invokeMethod(m_stepContext, std::move(show), Qt::QueuedConnection);
}

void TFormCdRipper::PostPercent(int percent) {
    // A call already queued shows the latest value when it comes.
    if (m_pendingPercent.exchange(percent) != NoPercent)
        return;
    PostToWindow([this] {
        ProgressBar->setPosition(m_pendingPercent.exchange(NoPercent));
        CheckListTracce->viewport()->update();
    });
}

void TFormCdRipper::ConnectProgress(TCdRipper& ripper) {
    // Called on the worker's thread.
    // While an earlier track is encoded the window shows that encoding; the
    // run shows the extraction's texts itself.
    ripper.OnRipProgress = [this](std::uint16_t percent) {
        if (!m_run || m_run->ExtractionShown())
            PostPercent(percent);
    };
    ripper.OnRipDone = [this] {
        if (!m_run || m_run->ExtractionShown())
            PostPercent(0);
    };
}

void TFormCdRipper::StartRun() {
    // The encoders report on the worker's thread.
    TEncoderProgress progress;
    progress.Progress = [this](int percent) { PostPercent(percent); };
    progress.FileBegins = [this] {
        PostToWindow([this] { LblProgress->setCaption(RipText::EncoderBusy(CurrentTrack + 1)); });
    };
    progress.FileEnds = [this] {
        PostPercent(0);
        PostToWindow([this] { LblProgress->setCaption(RipText::EncoderDone(CurrentTrack + 1)); });
    };
    auto encoders = std::make_unique<TRipEncoderSet>(std::move(progress));
    const TRipFormat& format = RipFormatOf(EditFormato->currentText());
    TRipFormatTexts texts;
    texts.BitRate = EditBitRate->currentText();
    texts.MaxBitRate = EditBitRateMassimo->currentText();
    texts.SampleRate = EditFrequenza->currentText();
    texts.VBR = ChkVBR->Checked();
    texts.Original = ChkOriginale->Checked();
    texts.Private = ChkPrivato->Checked();
    texts.Copyright = ChkCopyright->Checked();
    texts.FlacLevel = EditLivelloFlac->currentText();
    texts.OpusBitRate = EditBitRateOpus->currentText();
    texts.PluginFolders = OggLibraryFolders;
    encoders->Configure(format, texts);
    if (IsNoDestination(EditDirectory->Text()))
        BtnSelezionaDirectoryClick();
    if (IsNoDestination(EditDirectory->Text()))
        return;
    // The last run's pieces go only now: nothing of them is in use any more
    // (an eject of its drive is waited for).
    JoinEject();
    ++m_ejectSerial;
    m_worker.reset();
    m_run.reset();
    m_encoders = std::move(encoders);
    m_cancelledText.clear();
    m_verifyText.clear();
    m_afterRunTexts.clear();
    m_runEndText.clear();
    m_runEndShown.clear();
    m_runRipper = MakeRipper();
    ConnectProgress(*m_runRipper);
    m_verify->Attach(*m_runRipper);
    m_albumWork->Attach(*m_runRipper);
    // A WAV is the disc's audio as it is: no bit rate or frequency of an
    // encoder applies to it.
    QList<QPair<QString, QString>> settings{{LblFormato->Caption(), EditFormato->currentText()}};
    if (format.Options.FlacLevel)
        settings += {{LblLivelloFlac->Caption(), EditLivelloFlac->currentText()}};
    if (format.Options.OpusBitRate)
        settings += {{LblBitRateOpus->Caption(), EditBitRateOpus->currentText()}};
    if (format.Options.BitRate)
        settings += {{LblBitRate->Caption(), EditBitRate->currentText()}};
    if (format.Options.SampleRate)
        settings += {{LblFrequenza->Caption(), EditFrequenza->currentText()}};
    m_verify->BeginRun(EditDevice->currentText(), settings);
    m_run = std::make_unique<TRipRun>(
        *m_runView, m_tracks, m_outputList, *m_runRipper, m_encoders->Encoders(),
        EditFormato->currentText(),
        IsEncodedFormat(EditFormato->currentText()) && ChkDeleteWav->Checked(), m_replace);
    m_run->AfterStep = [this] {
        if (std::exchange(m_closeAfterStep, false))
            QMetaObject::invokeMethod(this, &TFormCdRipper::ButtonCloseClick, Qt::QueuedConnection);
    };
    m_run->BeforeExtract = [this](const TRipToc& toc, int index) {
        m_verify->BeginTrack(toc, index);
        m_albumWork->BeginTrack(index);
    };
    m_run->AfterTrack = [this](int index, const QString& file, long readErrors) {
        m_verify->EndTrack(index, file, readErrors, m_tracks.Values(index));
        m_albumWork->TrackPlaced(index, file);
    };
    // A disc whose data came from MusicBrainz has its release's cover.
    QString release;
    for (int i = 0; i < m_tracks.Count() && release.isEmpty(); ++i)
        if (CheckListTracce->Checked(i) && !m_tracks.IsData(i))
            release = m_tracks.Values(i).Value(TrackKey::MbReleaseId).trimmed();
    m_albumWork->BeginRun(format.Tags, release);
    m_run->CompleteTags = [this, run = m_run.get()](int index, TRipTagFields& fields) {
        m_albumWork->CompleteTags(index, fields, [run] { return run->Stopped(); });
    };
    m_run->AfterLastTrack = [this] {
        if (!m_albumWork->HasAlbumWork())
            return;
        // The label says what is under way, then what it said before (a
        // track's failure stays in view).
        QString before;
        m_worker->OnWindowThread([&] {
            before = LblProgress->Caption();
            LblProgress->setCaption(RipText::AlbumGain());
        });
        const QStringList failures = m_albumWork->FinishAlbum();
        m_worker->OnWindowThread([&] { LblProgress->setCaption(before); });
        if (!failures.isEmpty())
            ShowMessageBox(TMsgKind::Error, failures.join(QLatin1Char('\n')),
                           RipText::FailureTitle(), mbOK);
    };
    // A track is encoded on the other core while the next one is read.
    m_run->Overlap = true;
    m_run->WantsSecondRead = [this](int index) { return m_verify->WantsSecondRead(index); };
    m_run->SecondReadDone = [this](int index, std::uint32_t crc) {
        m_verify->SecondRead(index, crc);
    };
    m_run->ExtrasRead = [this](const TDiscExtras& extras) { m_verify->DiscExtras(extras); };
    m_run->ImageRead = [this](const QString& sheet, const QList<TRipLogImageFile>& files) {
        m_verify->ImageRead(sheet, files);
    };
    m_worker = std::make_unique<TTrackProcesser>(*m_run, m_stepContext);
    m_run->WindowCall = [worker = m_worker.get()](const std::function<void()>& piece) {
        return worker->OnWindowThread(piece);
    };
    m_pendingPercent = NoPercent;
    connect(m_worker.get(), &QThread::finished, this, &TFormCdRipper::OnWorkerFinished);
    m_workerActive = true;
    m_worker->start();
    LblProgress->setCaption(RipText::DoneProcess());
}

void TFormCdRipper::OnWorkerFinished() {
    const TBusyScope busy(*this);
    m_workerActive = false;
    // Nothing is under way any more, whatever the run stopped in.
    ProgressBar->setPosition(0);
    m_runEndText = LblProgress->Caption();
    m_runEndShown = m_runEndText;
    m_cancelledText = m_run && m_run->Stopped() ? m_runEndText : QString();
    EndAlbum();
    EndVerification();
    // A run that left no file behind leaves none of the folders it made.
    RemoveEmptyMadeFolders();
    AfterCompleteRun();
    if (m_cddbFillPending && !Running())
        FillFromCddb();
    // Queued: a close that waited for this run drops the look-up first.
    if (!Running() && !m_releasePending && !m_destroying)
        QMetaObject::invokeMethod(m_discData.get(), &TRipDiscData::Resume, Qt::QueuedConnection);
}

void TFormCdRipper::EndAlbum() {
    if (!m_run)
        return;
    // The cover goes where the run's files went, over one already there
    // only when the user chose to replace every file the run made: a cover
    // the user put there stays when one track alone was replaced.
    QStringList folders;
    bool replace = true;
    for (const int number : m_run->CompletedTracks()) {
        const QString line = m_outputList.value(number - 1);
        if (line.isEmpty() || line == QLatin1String(NotSelectedLine))
            continue;
        if (const QString folder = QFileInfo(line).path(); !folders.contains(folder))
            folders << folder;
        replace = replace && m_replace.value(number - 1);
    }
    const QStringList failures = m_albumWork->EndRun(folders, replace);
    if (const QString cover = m_albumWork->CoverText(); !cover.isEmpty())
        m_verify->AddSetting(RipText::CoverLabel(), cover);
    // A stopped run says so; its cover is no news.
    if (const QString notice = m_albumWork->CoverNotice(); !notice.isEmpty() && !m_run->Stopped())
        m_afterRunTexts << notice;
    if (const QString gain = m_albumWork->AlbumGainText(); !gain.isEmpty())
        m_verify->AddSetting(RipText::AlbumGainLabel(), gain);
    if (!failures.isEmpty())
        ShowMessageBox(TMsgKind::Error, failures.join(QLatin1Char('\n')), RipText::FailureTitle(),
                       mbOK);
}

void TFormCdRipper::EndVerification() {
    if (!m_run) {
        m_verify->EndRun();
        return;
    }
    // The sheet and the log name the tracks that failed, and those a stop
    // left unmade, by their numbers on the disc.
    QList<int> failed;
    for (const auto& [index, cause] : m_run->Failures()) {
        m_verify->TrackFailed(index + m_firstTrack, cause);
        failed << index;
    }
    QList<int> notMade;
    for (int i = 0; i < int(m_outputList.size()); ++i)
        if (m_outputList.at(i) != QLatin1String(NotSelectedLine) &&
            !m_run->CompletedTracks().contains(i + 1) && !failed.contains(i))
            notMade << i + m_firstTrack;
    m_verify->EndRun(m_run->LastFailure(), m_run->Stopped(), notMade);
}

void TFormCdRipper::WaitForRun() {
    if (!Running())
        return;
    CancelRun();
    // Polled, not a loop of its own: the program's end, which ends every
    // event loop, must not leave the worker waiting for a step that nobody
    // runs. The steps stop at once, so this is short.
    // The worker's calls are delivered by name: this may run inside the
    // delivery of another posted call, where the event loop does not
    // deliver them again.
    while (!m_worker->wait(QDeadlineTimer(5))) {
        QCoreApplication::sendPostedEvents(m_stepContext, QEvent::MetaCall);
        QCoreApplication::processEvents();
    }
    // The run's end (the sheet and the log) is a queued call: it is made
    // now, in case the window is going.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TFormCdRipper::HoldRelease() {
    const bool first = !m_releasePending;
    m_releasePending = true;
    if (!first)
        return;
    // Nobody waits for a window that is going: it hides at once (so the
    // program's end does not count it as open), and what it has open ends.
    hide();
    m_discData->Cancel();
    CancelRun();
    // Its dialogs: those it owns, and while its own code runs a loop, the
    // modal ones that belong to no window (its boxes, when no window was
    // active to own them).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        bool ours = m_busy > 0 && !w->parentWidget() && w->isModal();
        for (QWidget* p = w->parentWidget(); p && !ours; p = p->parentWidget())
            ours = p == this;
        if (!ours)
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }
}

void TFormCdRipper::TryRelease() {
    if (!m_releasePending || m_destroying || m_busy > 0 || Running() || (m_run && m_run->InStep()))
        return;
    // Queued on a child, so that it goes with the window (and this
    // library's code is never left queued behind an unload); a second
    // release through deleteLater could be dropped while other events for
    // the window wait.
    QMetaObject::invokeMethod(
        m_stepContext,
        [this] {
            if (m_busy > 0 || Running() || (m_run && m_run->InStep()))
                return; // the next end of a handler or of the run comes back
            delete this;
        },
        Qt::QueuedConnection);
}

bool TFormCdRipper::event(QEvent* e) {
    // The host releases the window after closing it, and without closing it
    // when the program ends. It never goes from under its own code: a
    // release during a handler that runs an event loop (a dialog, a box),
    // a step of the run or the run itself is held until they are over,
    // which the release makes quick.
    if (e->type() == QEvent::DeferredDelete) {
        if (m_destroying)
            return true;
        if (m_busy > 0 || Running() || (m_run && m_run->InStep())) {
            HoldRelease();
            return true;
        }
    }
    return TForm::event(e);
}
