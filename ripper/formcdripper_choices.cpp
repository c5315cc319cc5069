// The ripper window's choices: the disc's fields edited once for every
// track, the settings kept between sessions with the example of the names
// they give, and what follows a run that made every track.
#include "ripper/formcdripper.h"

#include "cdaccess/cdripper.h"
#include "ripper/outputnames.h"
#include "ripper/riprun.h"
#include "ripper/ripsettings.h"
#include "ripper/riptexts.h"
#include "support/errors.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

QString ExampleText(const QString& path) {
    return Translate(QStringLiteral("LBL_ESEMPIO_NOMI"), QStringLiteral("Esempio: %1")).arg(path);
}

// What the example shows before there is a disc.
QStringList SampleValues() {
    return {QStringLiteral("TRACKNUMBER=1"),
            QStringLiteral("TRACKTITLE=") +
                Translate(QStringLiteral("LBL_ESEMPIO_TITOLO"), QStringLiteral("Titolo")),
            QStringLiteral("CDARTIST=") +
                Translate(QStringLiteral("LBL_ESEMPIO_ARTISTA"), QStringLiteral("Artista")),
            QStringLiteral("CDTITLE=") +
                Translate(QStringLiteral("LBL_ESEMPIO_ALBUM"), QStringLiteral("Album")),
            QStringLiteral("CDYEAR=2000"),
            QStringLiteral("CDGENRE=Rock")};
}

QString OpenFolderFailed(const QString& folder) {
    return Translate(QStringLiteral("MSG_APRI_CARTELLA_FALLITA"),
                     QStringLiteral("Impossibile aprire la cartella %1"))
        .arg(folder);
}

QString SettingsNotKept(const QString& cause) {
    return Translate(QStringLiteral("MSG_IMPOSTAZIONI_NON_SALVATE"),
                     QStringLiteral("Impostazioni del ripper non salvate: %1"))
        .arg(cause);
}

QString EjectFailed() {
    return Translate(QStringLiteral("MSG_ESPELLI_FALLITO"),
                     QStringLiteral("Impossibile espellere il CD"));
}

QString Ejected() {
    return Translate(QStringLiteral("MSG_CD_ESPULSO"), QStringLiteral("CD espulso"));
}

// The deepest folder that holds all of them (the album's, when the names
// put the tracks in one).
QString CommonFolder(const QStringList& folders) {
    QStringList common;
    bool first = true;
    for (const QString& folder : folders) {
        const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'));
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        qsizetype n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common = common.mid(0, n);
    }
    const QString joined = common.join(QLatin1Char('/'));
    return joined.isEmpty() && !common.isEmpty() ? QStringLiteral("/") : joined;
}

} // namespace

void TFormCdRipper::AlbumFieldChanged() {
    if (m_fillingAlbum)
        return;
    m_album.Set({TagArtistaAlbum->Text(), TagAlbum->Text(), TagAnno->Text(), TagGenere->Text()});
    // The selected track's artist may have followed the album's.
    CheckListTracceClick();
    UpdateExample();
}

TOutputNaming TFormCdRipper::Naming() const {
    const QString format = EditFormato->currentText();
    TOutputNaming naming;
    naming.destination = ExpandDestination(EditDirectory->Text());
    naming.folderPattern = EditFormatoFolder->currentText();
    naming.filePattern = EditFormatoFile->currentText();
    // No format makes the WAV alone.
    naming.format = format.isEmpty() ? QStringLiteral("Wav") : format;
    naming.keepWav = !IsEncodedFormat(format) || !ChkDeleteWav->Checked();
    naming.placeholders = {RipText::TrackPrefix(), RipText::UnknownArtist(),
                           RipText::UnknownAlbum()};
    return naming;
}

void TFormCdRipper::UpdateExample() {
    // The first track with sound on it, as the disc's values name it; a
    // sample before there is one.
    QStringList values = SampleValues();
    for (int i = 0; i < m_tracks.Count(); ++i)
        if (!m_tracks.IsData(i)) {
            values = m_tracks.Values(i).Lines();
            break;
        }
    const TOutputNaming naming = Naming();
    // The file as the run names it: the format's own extension, lower case.
    const QString path =
        OutputBase(OutputPath(naming, values)) + QLatin1Char('.') + naming.format.toLower();
    LblEsempio->setCaption(ExampleText(path));
}

void TFormCdRipper::ConnectSettings() {
    for (TFlatComboBox* combo :
         {EditFormato, EditBitRate, EditFrequenza, EditBitRateMassimo, EditLivelloFlac,
          EditBitRateOpus, EditFormatoFile, EditFormatoFolder})
        connect(combo, &QComboBox::currentIndexChanged, this, &TFormCdRipper::SettingChanged);
    for (TFlatCheckBox* box : {ChkVBR, ChkOriginale, ChkPrivato, ChkCopyright, ChkDeleteWav,
                               ChkApriCartella, ChkEspelli})
        connect(box, &QAbstractButton::toggled, this, &TFormCdRipper::SettingChanged);
    // Typed text is kept once it is done with, not at every key.
    for (QLineEdit* edit : {EditFormatoFile->lineEdit(), EditFormatoFolder->lineEdit(),
                            static_cast<QLineEdit*>(EditDirectory)})
        if (edit)
            connect(edit, &QLineEdit::editingFinished, this, &TFormCdRipper::SettingChanged);
}

void TFormCdRipper::SettingChanged() {
    if (!m_settingsTaken)
        return;
    try {
        SaveSettings();
    } catch (const EWriteError& e) {
        LblProgress->setCaption(SettingsNotKept(e.cause().isEmpty() ? e.message() : e.cause()));
    }
}

void TFormCdRipper::LoadSettings() {
    const TRipWindowSettings settings = ReadRipWindowSettings();
    SetOptions(settings.Options);
    ChkApriCartella->setChecked(settings.OpenFolder);
    ChkEspelli->setChecked(settings.Eject);
    m_settingsTaken = true;
    UpdateExample();
}

void TFormCdRipper::SaveSettings() {
    // Before the last session's settings are taken, the controls hold only
    // the defaults: nothing to keep.
    if (!m_settingsTaken)
        return;
    WriteRipWindowSettings({Options(), ChkApriCartella->Checked(), ChkEspelli->Checked()});
}

void TFormCdRipper::AfterCompleteRun() {
    // Only a run that made every ticked track: after a stop or a failure
    // the user has something to see to first, on this disc.
    if (!m_run || m_run->Stopped() || !m_run->Failures().isEmpty() ||
        !m_run->LastFailure().isEmpty() || m_run->CompletedTracks().isEmpty())
        return;
    if (ChkApriCartella->Checked()) {
        QStringList folders;
        for (int number : m_run->CompletedTracks())
            if (number >= 1 && number <= int(m_outputList.size()))
                folders << QFileInfo(m_outputList.at(number - 1)).path();
        const QString folder = CommonFolder(folders);
        if (!folder.isEmpty() && !OpenUrl(QUrl::fromLocalFile(folder))) {
            m_afterRunTexts << OpenFolderFailed(folder);
            ShowRunEnd();
        }
    }
    // A disc image has no tray.
    if (ChkEspelli->Checked() && m_runRipper && !m_runRipper->IsImage())
        StartEject();
}

void TFormCdRipper::ShowRunEnd() {
    QStringList parts;
    for (const QString& part : {m_cancelledText, m_verifyText})
        if (!part.isEmpty())
            parts << part;
    // Before the check says anything, the line the run ended with stays.
    if (parts.isEmpty() && !m_runEndText.isEmpty())
        parts << m_runEndText;
    m_runEndShown = (parts + m_afterRunTexts).join(QStringLiteral(" - "));
    LblProgress->setCaption(m_runEndShown);
}

void TFormCdRipper::StartEject() {
    JoinEject();
    const int serial = ++m_ejectSerial;
    // The run's ripper is no longer read from; it stays until a new run,
    // which waits for this first, or the window's end, which does too.
    TCdRipper* const ripper = m_runRipper.get();
    m_ejecting = true;
    m_ejectThread = std::thread([this, ripper, serial] {
        const bool ejected = ripper->Eject();
        m_ejecting = false;
        PostToWindow([this, serial, ejected] {
            // A run started since has texts of its own.
            if (serial != m_ejectSerial)
                return;
            m_afterRunTexts << (ejected ? Ejected() : EjectFailed());
            // A newer text (a look-up's) stays in view.
            if (LblProgress->Caption() == m_runEndShown)
                ShowRunEnd();
        });
    });
}

void TFormCdRipper::JoinEject() {
    if (m_ejectThread.joinable())
        m_ejectThread.join();
}
