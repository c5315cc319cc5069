/*
 * The recorder window: the user picks a device and its input line, sets the line's volume and
 * mute, chooses a WAV format and file, a start and end time and saved presets, and starts or stops
 * the recording. Mixer work goes through a TMixerController and recording through a
 * TRecordingController that is handed the form itself; the display methods at the end
 * (ShowRecording, ShowProgress, ShowSchedule, ClearProgress, ShowRefusal) only update widgets,
 * reading the controller's state where they need it. The flags m_noMixer, m_mixerRefused and
 * m_shownSecond carry display state between these handlers. The constructor's order matters:
 * Controller must exist before the first destination is selected, and FormClose runs once however
 * the window goes.
 */
#include "recorder/formrecording.h"

#include "appearance/colorscheme.h"
#include "recorder/levelbar.h"
#include "recorder/recordingformat.h"
#include "recorder/recordingpresets.h"
#include "support/errors.h"
#include "support/supportlanguage.h"
#include "toolkit/dialogs.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/glyphs.h"
#include "toolkit/messages.h"
#include "toolkit/translation.h"

#include <QCloseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace {

// Layout constants in pixels for the fixed-size design; everything below the title bar sits on the
// working panel.
constexpr int kTitleBarHeight = 17;
constexpr int kMargin = 8;
constexpr int kLabelHeight = 14;
constexpr int kComboHeight = 20;
constexpr int kLeftWidth = 262;
// The x where the right column (the volume group) starts: 8 + 262 + 8 = 278, eight pixels right of
// the left column.
constexpr int kRightLeft = kMargin + kLeftWidth + 8;
// The width of a control that spans the whole window, leaving one margin at each side.
constexpr int kFullWidth = TFormRecording::DesignWidth - 2 * kMargin;
// How far the level meter falls back per update when the sound gets quieter:
// 60 points a second, so a loud second is still seen, lower, in the next.
constexpr int kMeterFall = 60 * TRecordingController::ProgressIntervalMs / 1000;

// Icons are square; ShowRecording calls this again to switch the record button between its record
// and stop glyphs.
void SetGlyph(TFlatButton* button, TGlyph glyph, int size) {
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(size, size));
}

// The entry equal to `text` without regard to case; -1 when none.
int IndexOfText(const QComboBox* combo, const QString& text) {
    // A linear scan where the first match wins; callers hand the -1 straight to setCurrentIndex,
    // which leaves the combo with no entry selected.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Takes any list of C strings (an abbreviated function template through the auto parameter); each
// is read as Latin-1.
QStringList Texts(const auto& list) {
    QStringList texts;
    for (const char* t : list)
        texts << QLatin1String(t);
    return texts;
}

} // namespace

// The ALSA mixer and recorder with no clock; a null clock makes the constructor fall back to
// SystemClock for the default file name.
TFormRecording::TFormRecording(QWidget* parent)
    : TFormRecording(CreateAlsaMixer(), CreateAlsaRecorder(), nullptr, parent) {}

// The mixer controller is made in the initialiser list and the recording controller in the body;
// both must exist before the combos are filled below.
TFormRecording::TFormRecording(std::unique_ptr<IAudioMixer> mixer,
                               std::unique_ptr<IAudioRecorder> recorder,
                               std::shared_ptr<IClock> clock, QWidget* parent)
    : TForm(parent, Qt::Window | Qt::FramelessWindowHint), TimeSeparator(LocaleTimeSeparator()),
      Mixer(std::make_unique<TMixerController>(std::move(mixer))) {
    setObjectName(QStringLiteral("FormRecording"));
    setCaption(QStringLiteral("Recorder"));
    // Closing destroys the window; the main window's reference clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    // Made before the first ComboDestinazioneChange, which asks Controller->Recording(); the order
    // cannot be swapped without dereferencing an empty pointer.
    Controller = std::make_unique<TRecordingController>(std::move(recorder), *this, clock);
    // Builds and wires every widget; the combos are empty until the steps below fill them.
    BuildControls();

    // Construction: the first destination and the initial format.
    ComboDestinazione->setItems(Mixer->Destinations());
    // Index 0 when there is any destination, -1 otherwise; the change handler is then called by
    // hand because setCurrentIndex does not emit activated, the only signal it is connected to.
    ComboDestinazione->setCurrentIndex(ComboDestinazione->count() > 0 ? 0 : -1);
    ComboDestinazioneChange();
    // The first channel and sample size texts and the initial rate are looked up by text; a text
    // not in its list leaves that combo with nothing selected.
    ComboCanali->setCurrentIndex(IndexOfText(ComboCanali, QLatin1String(ChannelTexts[0])));
    ComboBits->setCurrentIndex(IndexOfText(ComboBits, QLatin1String(SampleSizeTexts[0])));
    ComboFrequenza->setCurrentIndex(IndexOfText(ComboFrequenza, QLatin1String(InitialSampleRate)));
    // Runs after the combos are filled, since it may disable the source and volume groups and
    // translates the controls that now exist.
    FormCreate();
    // A destination to start from: the music folder, a name with the moment.
    EditFileDestinazione->setText(DefaultRecordingPath((clock ? clock : SystemClock())->Now()));
}

// FormClose is guarded by m_closed, so a close through closeEvent followed by the deletion
// WA_DeleteOnClose causes closes the controller only once.
TFormRecording::~TFormRecording() {
    FormClose();
}

// Every control is placed at fixed coordinates inside the fixed-size window; the 8-point font is
// set first so that the children inherit it.
void TFormRecording::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(DesignWidth, DesignHeight);

    BarraTitolo = Create<TFlatTitlebar>(QStringLiteral("BarraTitolo"), this);
    BarraTitolo->setCaption(QStringLiteral("Recorder"));
    BarraTitolo->setGeometry(0, 0, DesignWidth, kTitleBarHeight);
    ButtonClose = Create<TFlatButton>(QStringLiteral("ButtonClose"), BarraTitolo);
    // At DesignWidth - 17 and 15 wide, the button ends two pixels from the right edge.
    ButtonClose->setGeometry(DesignWidth - 17, 2, 15, 14);
    SetGlyph(ButtonClose, TGlyph::Close, 9);
    ButtonClose->setHint(QStringLiteral("Chiudi"));
    ButtonClose->setFocusPolicy(Qt::NoFocus);

    PannelloRegistratore = Create<TFlatPanel>(QStringLiteral("PannelloRegistratore"), this);
    PannelloRegistratore->setGeometry(0, kTitleBarHeight, DesignWidth,
                                      DesignHeight - kTitleBarHeight);
    // The parent of every group and of the file, schedule, preset and level rows.
    QWidget* work = PannelloRegistratore;

    // The helper lambdas differ only in widget type; labels always take kLabelHeight and combos
    // kComboHeight, and buttons are positioned by the caller.
    auto label = [&](const char* name, const char* caption, QWidget* parent, int x, int y, int w) {
        auto* l = Create<TLabel>(QLatin1String(name), parent);
        l->setCaption(QString::fromUtf8(caption));
        l->setGeometry(x, y, w, kLabelHeight);
        return l;
    };
    auto combo = [&](const char* name, QWidget* parent, int x, int y, int w, const char* hint) {
        auto* c = Create<TFlatComboBox>(QLatin1String(name), parent);
        c->setGeometry(x, y, w, kComboHeight);
        c->setHint(QString::fromUtf8(hint));
        return c;
    };
    auto button = [&](const char* name, const char* caption, QWidget* parent, const char* hint) {
        auto* b = Create<TFlatButton>(QLatin1String(name), parent);
        b->setCaption(QString::fromUtf8(caption));
        b->setHint(QString::fromUtf8(hint));
        return b;
    };
    // Groups are always children of the working panel.
    auto group = [&](const char* name, const char* caption, int x, int y, int w, int h) {
        auto* g = Create<TFlatGroupBox>(QLatin1String(name), work);
        g->setCaption(QString::fromUtf8(caption));
        g->setGeometry(x, y, w, h);
        return g;
    };

    // Where the sound comes from.
    GrpSorgente = group("GrpSorgente", "Sorgente", kMargin, kMargin, kLeftWidth, 76);
    LblDestinazione = label("LblDestinazione", "Dispositivo", GrpSorgente, 8, 22, 70);
    ComboDestinazione = combo("ComboDestinazione", GrpSorgente, 80, 19, kLeftWidth - 88,
                              "Il dispositivo da cui registrare");
    LblSorgente = label("LblSorgente", "Linea", GrpSorgente, 8, 48, 70);
    ComboSorgente = combo("ComboSorgente", GrpSorgente, 80, 45, kLeftWidth - 88,
                          "L'ingresso da cui registrare e di cui regolare il volume");

    // The format of the file.
    GrpFormato = group("GrpFormato", "Formato", kMargin, kMargin + 82, kLeftWidth, 64);
    // Three equal columns inside the group: (262 - 16 - 12) / 3 = 78, with an 8-pixel inner margin
    // on each side and two 6-pixel gaps, so the columns start at 8, 92 and 176 and the last ends
    // at 254.
    const int third = (kLeftWidth - 16 - 12) / 3;
    LblCanali = label("LblCanali", "Canali", GrpFormato, 8, 18, third);
    ComboCanali = combo("ComboCanali", GrpFormato, 8, 34, third, "Stereo o mono");
    ComboCanali->setItems(Texts(ChannelTexts));
    LblBits = label("LblBits", "Bit", GrpFormato, 14 + third, 18, third);
    ComboBits = combo("ComboBits", GrpFormato, 14 + third, 34, third, "Bit per campione");
    ComboBits->setItems(Texts(SampleSizeTexts));
    LblFrequenza = label("LblFrequenza", "Frequenza", GrpFormato, 20 + 2 * third, 18, third);
    ComboFrequenza =
        combo("ComboFrequenza", GrpFormato, 20 + 2 * third, 34, third, "Campioni al secondo");
    ComboFrequenza->setItems(Texts(SampleRateTexts));

    // The line's volume and mute.
    GrpVolume =
        group("GrpVolume", "Volume", kRightLeft, kMargin, DesignWidth - kRightLeft - kMargin, 146);
    // The bars are centred on the group: the left spans centre-22 to centre-6 and the right
    // centre+6 to centre+22, so the 12-pixel gap sits symmetrically around the middle.
    const int volumeWidth = GrpVolume->width();
    LVolume = Create<TLevelBar>(QStringLiteral("LVolume"), GrpVolume);
    RVolume = Create<TLevelBar>(QStringLiteral("RVolume"), GrpVolume);
    LVolume->setGeometry(volumeWidth / 2 - 22, 20, 16, 96);
    RVolume->setGeometry(volumeWidth / 2 + 6, 20, 16, 96);
    // Vertical and draggable, so the user sets the volume on them directly.
    for (TLevelBar* bar : {LVolume, RVolume}) {
        bar->setVertical(true);
        bar->setInteractive(true);
    }
    GrpVolume->setHint(QStringLiteral("Volume di registrazione della linea"));
    CbMute = Create<TFlatCheckBox>(QStringLiteral("CbMute"), GrpVolume);
    CbMute->setTag(1);
    CbMute->setCaption(QStringLiteral("Muto"));
    CbMute->setCheckable(true);
    CbMute->setGeometry(8, 122, volumeWidth - 16, 16);
    CbMute->setHint(QStringLiteral("Esclude la linea dalla registrazione"));

    // The file.
    PnlTagTitolo = Create<TFlatPanel>(QStringLiteral("PnlTagTitolo"), work);
    PnlTagTitolo->setTag(1);
    PnlTagTitolo->setCaption(QStringLiteral("File di destinazione"));
    PnlTagTitolo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PnlTagTitolo->setGeometry(kMargin, 162, kFullWidth, 18);
    EditFileDestinazione = Create<TEdit>(QStringLiteral("EditFileDestinazione"), work);
    EditFileDestinazione->setGeometry(kMargin, 184, kFullWidth - 30, 21);
    EditFileDestinazione->setHint(QStringLiteral("Il file WAV in cui registrare"));
    // An empty caption: the button shows only its folder glyph.
    BtnFileDestinazione = button("BtnFileDestinazione", "", work, "Scegli il file di destinazione");
    SetGlyph(BtnFileDestinazione, TGlyph::Folder, 12);
    BtnFileDestinazione->setGeometry(DesignWidth - kMargin - 25, 184, 25, 21);

    // The schedule.
    FlatPanel2 = Create<TFlatPanel>(QStringLiteral("FlatPanel2"), work);
    FlatPanel2->setTag(1);
    FlatPanel2->setGeometry(kMargin, 212, kFullWidth, 50);
    LblOraInizio = label("LblOraInizio", "Inizio", FlatPanel2, 6, 8, 36);
    EditOraInizio = Create<TEdit>(QStringLiteral("EditOraInizio"), FlatPanel2);
    EditOraInizio->setGeometry(42, 5, 46, 20);
    EditOraInizio->setHint(QStringLiteral("Ora di inizio della registrazione"));
    LblOraFine = label("LblOraFine", "Fine", FlatPanel2, 96, 8, 30);
    EditOraFine = Create<TEdit>(QStringLiteral("EditOraFine"), FlatPanel2);
    EditOraFine->setGeometry(126, 5, 46, 20);
    EditOraFine->setHint(QStringLiteral("Ora di fine della registrazione"));
    // Hours (the first digit may be left out) and minutes, between them
    // the locale's time separator.
    const QString mask = QStringLiteral("09\\") + TimeSeparator + QStringLiteral("99;_");
    // The backslash makes the locale's separator a literal in Qt's input mask, and '_' is the
    // blank; five characters hold two hour digits, the separator and two minute digits.
    for (TEdit* edit : {EditOraInizio, EditOraFine}) {
        edit->setInputMask(mask);
        edit->setMaxLength(5);
    }
    BtnImpostaTimer =
        button("BtnImpostaTimer", "Programma", FlatPanel2, "Programma la registrazione");
    BtnImpostaTimer->setGeometry(182, 4, 90, 22);
    BtnAnnullaTimer =
        button("BtnAnnullaTimer", "Annulla", FlatPanel2, "Annulla la registrazione programmata");
    BtnAnnullaTimer->setGeometry(278, 4, kFullWidth - 284, 22);
    // Disabled until a schedule is set; ShowSchedule enables it from the controller's Scheduled().
    BtnAnnullaTimer->setEnabled(false);
    // Empty until ShowSchedule writes the schedule's text.
    LblProgrammazione = label("LblProgrammazione", "", FlatPanel2, 6, 31, kFullWidth - 12);

    // Presets.
    FlatPanel3 = Create<TFlatPanel>(QStringLiteral("FlatPanel3"), work);
    FlatPanel3->setTag(1);
    FlatPanel3->setGeometry(kMargin, 268, kFullWidth, 30);
    LblCombinazione = label("LblCombinazione", "Combinazione", FlatPanel3, 6, 8, 80);
    EditCombinazione = combo("EditCombinazione", FlatPanel3, 88, 5, kFullWidth - 152,
                             "Carica una combinazione salvata");
    BtnCombinazione =
        button("BtnCombinazione", "...", FlatPanel3, "Salva le impostazioni come combinazione");
    // The combo, from x 88 and kFullWidth - 152 wide, ends at kFullWidth - 64; the save button
    // follows 5 pixels on and the delete button 3 pixels after it, each 25 wide.
    BtnCombinazione->setGeometry(kFullWidth - 59, 4, 25, 22);
    BtnEliminaCombinazione =
        button("BtnEliminaCombinazione", "", FlatPanel3, "Elimina la combinazione scelta");
    SetGlyph(BtnEliminaCombinazione, TGlyph::Close, 9);
    BtnEliminaCombinazione->setGeometry(kFullWidth - 31, 4, 25, 22);

    // Recording and its level.
    ButtonRec = button("ButtonRec", "", work, "Avvia la registrazione");
    SetGlyph(ButtonRec, TGlyph::Record, 16);
    ButtonRec->setGeometry(kMargin, 306, 40, 34);
    LblLivello = label("LblLivello", "Livello", work, 56, 304, 60);
    LivelloSinistro = Create<TLevelBar>(QStringLiteral("LivelloSinistro"), work);
    // Two horizontal 8-pixel meters 3 pixels apart, left channel above right.
    LivelloSinistro->setGeometry(56, 320, kFullWidth - 48, 8);
    LivelloDestro = Create<TLevelBar>(QStringLiteral("LivelloDestro"), work);
    LivelloDestro->setGeometry(56, 331, kFullWidth - 48, 8);
    LblLivello->setHint(QStringLiteral("Livello del segnale registrato"));

    // The time and size recorded, above the level; the status line below
    // has the whole width and three lines, so that a cause is read whole.
    LblDurata = label("LblDurata", "", work, DesignWidth - kMargin - 160, 304, 160);
    LblDurata->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblErrore = label("LblErrore", "", work, kMargin, 344, kFullWidth);
    // The label takes whatever height is left under y 344 on the working panel, less 2 pixels.
    LblErrore->setFixedHeight(DesignHeight - kTitleBarHeight - 344 - 2);
    LblErrore->setWordWrap(true);
    LblErrore->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A cause longer than its three lines (a long file name) is cut there,
    // whole in the tooltip, instead of running past the window.
    LblErrore->setElided(true);

    // Every list is connected through activated, which Qt emits only for the user's choice, so
    // selections made in code (construction, presets) run none of these handlers.
    connect(ButtonClose, &QAbstractButton::clicked, this, &QWidget::close);
    connect(ComboDestinazione, &QComboBox::activated, this,
            &TFormRecording::ComboDestinazioneChange);
    connect(ComboSorgente, &QComboBox::activated, this, &TFormRecording::ComboSorgenteChange);
    for (QComboBox* c : {static_cast<QComboBox*>(ComboCanali), static_cast<QComboBox*>(ComboBits),
                         static_cast<QComboBox*>(ComboFrequenza)})
        connect(c, &QComboBox::activated, this, &TFormRecording::FormatChange);
    // Both bars show the line's one volume.
    connect(LVolume, &TLevelBar::changed, RVolume, &TLevelBar::setPosition);
    connect(RVolume, &TLevelBar::changed, LVolume, &TLevelBar::setPosition);
    // The volume is applied only when the bar is released, read from LVolume; the two bars are
    // kept equal, so either would do.
    connect(LVolume, &TLevelBar::released, this, &TFormRecording::LVolumeMouseUp);
    connect(RVolume, &TLevelBar::released, this, &TFormRecording::LVolumeMouseUp);
    connect(CbMute, &QAbstractButton::clicked, this, &TFormRecording::CbMuteClick);
    connect(BtnFileDestinazione, &QAbstractButton::clicked, this,
            &TFormRecording::BtnFileDestinazioneClick);
    connect(ButtonRec, &QAbstractButton::clicked, this, &TFormRecording::RecClick);
    connect(BtnImpostaTimer, &QAbstractButton::clicked, this,
            &TFormRecording::BtnImpostaTimerClick);
    connect(BtnAnnullaTimer, &QAbstractButton::clicked, this,
            &TFormRecording::BtnAnnullaTimerClick);
    connect(BtnCombinazione, &QAbstractButton::clicked, this,
            &TFormRecording::BtnCombinazioneClick);
    connect(EditCombinazione, &QComboBox::activated, this, &TFormRecording::EditCombinazioneChange);
    connect(BtnEliminaCombinazione, &QAbstractButton::clicked, this,
            &TFormRecording::BtnEliminaCombinazioneClick);
}

// Applies the colour scheme and, when a language is set, the translation, then fills the preset
// list with no name asked to be selected.
void TFormRecording::FormCreate() {
    ApplySchemeToForm(this, CurrentSchemePath());
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());
    FillPresetList({});
    // ShowRecording repeats this check when a recording ends, since it enables every group again.
    if (!Mixer->HasSoundCard()) {
        // Recording may still work through the capture's default device;
        // only the mixer's choices are out of reach.
        ShowStatus(Translate(QStringLiteral("MSG_NOSOUNDCARD"),
                             QStringLiteral("Nessuna scheda audio trovata")),
                   {});
        GrpSorgente->setEnabled(false);
        GrpVolume->setEnabled(false);
    }
}

// The controller is closed before the base handling, which with WA_DeleteOnClose leads to the
// window's deletion.
void TFormRecording::closeEvent(QCloseEvent* e) {
    FormClose();
    TForm::closeEvent(e);
}

// The same guard keeps the destructor's call from closing the controller a second time.
void TFormRecording::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    Controller->Close();
}

// indexOf gives -1 when `selected` is not among the names, which clears the selection; after a
// save this selects the new preset, after a failed delete it keeps the name selected.
void TFormRecording::FillPresetList(const QString& selected) {
    const QStringList names = PresetNames();
    EditCombinazione->setItems(names);
    EditCombinazione->setCurrentIndex(int(names.indexOf(selected)));
}

// ---- the mixer ------------------------------------------------------------

void TFormRecording::ShowLine(const TMixerLineState& line) {
    // Both bars show the one volume of the line.
    CbMute->setChecked(line.mute);
    LVolume->setPosition(line.volume);
    RVolume->setPosition(line.volume);
}

// Switches the mixer controller to the chosen destination and shows its lines, selected line and
// that line's volume and mute; the constructor calls it with -1 when there are no destinations.
void TFormRecording::ComboDestinazioneChange() {
    const TMixerDestinationState state =
        Mixer->DestinationChange(ComboDestinazione->currentIndex());
    ComboSorgente->setItems(state.lines);
    ComboSorgente->setCurrentIndex(state.selected);
    ShowLine(state.line);
    // Without a mixer the device still records (a sound server's default
    // device has none); only the line and its volume are out of reach.
    m_noMixer = !state.error.isEmpty();
    // While recording, the line and volume stay disabled whatever the mixer says; ShowRecording
    // applies m_noMixer again when the recording ends.
    const bool free = !Controller->Recording();
    LblSorgente->setEnabled(free && !m_noMixer);
    ComboSorgente->setEnabled(free && !m_noMixer);
    GrpVolume->setEnabled(free && !m_noMixer);
    // The mixer's own error goes to the tooltip while the caption names the device; a working
    // mixer clears the status line, which also drops any refusal shown.
    if (m_noMixer)
        ShowStatus(Translate(QStringLiteral("MSG_NOMIXER"),
                             QStringLiteral("Nessun mixer per \"%1\": si registra senza "
                                            "scegliere la linea né il volume"))
                       .arg(ComboDestinazione->currentText()),
                   state.error);
    else
        ShowStatus({}, {});
}

void TFormRecording::ComboSorgenteChange() {
    // The line is read back whether or not the change was accepted, so the controls show the new
    // line's real volume and mute.
    const QString error = Mixer->SourceChange(ComboSorgente->currentIndex());
    ShowLine(Mixer->ReadLine());
    MixerChanged(error);
}

void TFormRecording::FormatChange() {
    // Only refreshes the line's controls; the format itself reaches the recorder at the next start
    // through Choice.
    ShowLine(Mixer->ReadLine());
}

void TFormRecording::LVolumeMouseUp() {
    MixerChanged(Mixer->VolumeChange(LVolume->Position()));
}

void TFormRecording::CbMuteClick() {
    MixerChanged(Mixer->MuteChange(CbMute->Checked()));
}

// On success the status line is cleared only when it shows a mixer refusal, so a message such as
// the missing mixer stays.
void TFormRecording::MixerChanged(const QString& error) {
    if (error.isEmpty()) {
        // A refusal shown before is over.
        if (std::exchange(m_mixerRefused, false))
            ShowStatus({}, {});
        return;
    }
    // The controls show the line as it is, and the status why.
    ShowLine(Mixer->ReadLine());
    ShowStatus(Translate(QStringLiteral("MSG_MIXERREFUSED"),
                         QStringLiteral("Il mixer non ha accettato la modifica")) +
                   QStringLiteral(": ") + error,
               error);
    // Set after ShowStatus, because ShowStatus resets the flag to false.
    m_mixerRefused = true;
}

void TFormRecording::BtnFileDestinazioneClick() {
    // The current file name, trimmed, is the dialog's starting point; the only filter is WAV.
    TSaveDialogRequest request;
    request.title = Translate(QStringLiteral("TTL_FILEREGISTRAZIONE"),
                              QStringLiteral("File di destinazione della registrazione"));
    request.fileName = EditFileDestinazione->Text().trimmed();
    request.filters = {{QStringLiteral("File WAV (*.WAV)"), QStringLiteral("*.WAV")}};
    request.defaultExtension = QStringLiteral("wav");
    const TSaveDialogResult result = Dialogs().SaveFile(request);
    // A cancelled dialog changes neither the file name nor the replace confirmation.
    if (!result.accepted())
        return;
    EditFileDestinazione->setText(result.fileName);
    // The dialog asked before a file there was chosen: that one take may
    // replace it.
    Controller->ConfirmReplace(result.fileName);
}

// ---- presets --------------------------------------------------------------

void TFormRecording::BtnCombinazioneClick() {
    const std::optional<QString> answer =
        Dialogs().InputBox(Translate(QStringLiteral("TTL_COMBINAZIONE"),
                                     QStringLiteral("Inseririre identificativo combinazione")),
                           Translate(QStringLiteral("LBL_COMBINAZIONE"),
                                     QStringLiteral("Identificativo combinazione")),
                           QString());
    // A cancelled box or a name of only spaces does nothing; otherwise the name is kept as typed
    // and PresetNameProblem judges it.
    if (!answer || answer->trimmed().isEmpty())
        return;
    const QString name = *answer;
    const QString problem = PresetNameProblem(name);
    if (!problem.isEmpty()) {
        ShowError(problem, Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
        return;
    }
    TRecordingPreset preset;
    // The preset stores the lists' texts, not their indexes, and EditCombinazioneChange finds them
    // again by text.
    preset.sorgente = ComboSorgente->currentText();
    preset.destinazione = ComboDestinazione->currentText();
    preset.canali = ComboCanali->currentText();
    preset.bits = ComboBits->currentText();
    preset.frequenza = ComboFrequenza->currentText();
    preset.fileDestinazione = EditFileDestinazione->Text();
    preset.oraInizio = EditOraInizio->Text();
    preset.oraFine = EditOraFine->Text();
    // EWriteError is caught first, showing its cause when it has one and its message otherwise;
    // any other ELorimelError shows its message.
    try {
        WritePreset(name, preset);
    } catch (const EWriteError& e) {
        ShowError(Translate(QStringLiteral("MSG_PRESETWRITE"),
                            QStringLiteral("Impossibile salvare la combinazione \"%1\": %2"))
                      .arg(name, e.cause().isEmpty() ? e.message() : e.cause()),
                  Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
    } catch (const ELorimelError& e) {
        ShowError(e.message(), Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
    }
    // Runs after a failure too; the name is selected only if it is now among the presets,
    // otherwise the list has no selection.
    FillPresetList(name);
}

void TFormRecording::BtnEliminaCombinazioneClick() {
    // With no preset selected there is nothing to delete.
    if (EditCombinazione->currentIndex() < 0)
        return;
    const QString name = EditCombinazione->currentText();
    if (ShowMessageBox(
            TMsgKind::Confirmation,
            Translate(QStringLiteral("MSG_PRESETDELETE"),
                      QStringLiteral("Eliminare la combinazione \"%1\"?"))
                .arg(name),
            Translate(QStringLiteral("TTL_PRESETDELETE"), QStringLiteral("Elimina combinazione")),
            mbYesNo) != mrYes)
        return;
    // An empty cause means the preset was deleted.
    const QString cause = DeletePreset(name);
    if (!cause.isEmpty())
        ShowError(Translate(QStringLiteral("MSG_PRESETDELETEFAILED"),
                            QStringLiteral("Impossibile eliminare la combinazione \"%1\": %2"))
                      .arg(name, cause),
                  Translate(QStringLiteral("TTL_ERRORE"), QStringLiteral("Errore")));
    // After a deletion nothing is selected; after a failure the preset stays selected.
    FillPresetList(cause.isEmpty() ? QString() : name);
}

void TFormRecording::EditCombinazioneChange() {
    // With no preset selected the lists and fields stay as they are.
    if (EditCombinazione->currentIndex() < 0)
        return;
    const TRecordingPreset preset = ReadPreset(EditCombinazione->currentText());
    // Selecting entries here runs none of the lists' actions: the mixer
    // keeps its destination and line, the format counts at the next start.
    const std::pair<QComboBox*, QString> lists[] = {
        {ComboSorgente, preset.sorgente},   {ComboDestinazione, preset.destinazione},
        {ComboCanali, preset.canali},       {ComboBits, preset.bits},
        {ComboFrequenza, preset.frequenza},
    };
    for (const auto& [combo, text] : lists) {
        // The blocker silences the combo for this step only; ComboSorgente is matched against the
        // lines of the destination already selected, since the destination's action does not run,
        // and a text not found clears that combo.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(IndexOfText(combo, text));
    }
    EditFileDestinazione->setText(preset.fileDestinazione);
    EditOraInizio->setText(preset.oraInizio);
    EditOraFine->setText(preset.oraFine);
}

// ---- what the recording shows ---------------------------------------------

TRecordingChoice TFormRecording::Choice() const {
    // A snapshot of what the window shows, for the controller; the device comes from the mixer
    // controller, not from the destination's text.
    TRecordingChoice choice;
    choice.channels = ComboCanali->currentText();
    choice.bits = ComboBits->currentText();
    choice.rate = ComboFrequenza->currentText();
    choice.destination = EditFileDestinazione->Text();
    choice.device = Mixer->Device();
    choice.startTime = EditOraInizio->Text();
    choice.endTime = EditOraFine->Text();
    return choice;
}

// Every new status ends a refusal; MixerChanged sets the flag again after calling this.
void TFormRecording::ShowStatus(const QString& text, const QString& hint) {
    m_mixerRefused = false;
    LblErrore->setCaption(text);
    LblErrore->setHint(hint);
}

// The mixer and format choices, the file and the schedule are locked while recording and all
// enabled again afterwards, before the restrictions below are put back.
void TFormRecording::ShowRecording(bool recording) {
    SetGlyph(ButtonRec, recording ? TGlyph::Stop : TGlyph::Record, 16);
    const bool free = !recording;
    for (QWidget* w :
         std::initializer_list<QWidget*>{GrpSorgente, GrpFormato, GrpVolume, EditFileDestinazione,
                                         BtnFileDestinazione, FlatPanel2})
        w->setEnabled(free);
    // Without a sound card or a mixer its choices stay out of reach.
    if (free && !Mixer->HasSoundCard()) {
        GrpSorgente->setEnabled(false);
        GrpVolume->setEnabled(false);
    } else if (free && m_noMixer) {
        LblSorgente->setEnabled(false);
        ComboSorgente->setEnabled(false);
        GrpVolume->setEnabled(false);
    }
    // A new recording shows zero time; m_shownSecond at -1 makes the first progress, at second 0,
    // differ and be shown.
    if (recording) {
        LblDurata->setCaption(ElapsedText(0));
        m_shownSecond = -1;
    }
}

void TFormRecording::ShowSchedule(const QString& text) {
    LblProgrammazione->setCaption(text);
    // Controller is tested because the pointer is empty until the make_unique in the constructor
    // has returned.
    BtnAnnullaTimer->setEnabled(Controller && Controller->Scheduled());
}

// Empties the time and size and drops both meters to zero.
void TFormRecording::ClearProgress() {
    LblDurata->setCaption(QString());
    LivelloSinistro->setPosition(0);
    LivelloDestro->setPosition(0);
}

// A refusal goes to a message box rather than the status line.
void TFormRecording::ShowRefusal(const QString& text, const QString& title) {
    ShowError(text, title);
}

void TFormRecording::ShowProgress(const TRecordingStatus& status) {
    // Read once, so the label and meter decisions below agree.
    const bool live = Controller && Controller->Recording();
    // The time and size move on once a second while recording (the size
    // with the time): a showing within the same second (a stalled device)
    // leaves the label alone; the last call shows the final figures.
    const qint64 second = status.elapsedMs / 1000;
    // For example elapsedMs 2500 gives second 2; if second 2 is already shown the label stays,
    // while a call after the recording ended always writes the final figures.
    if (!live || second != m_shownSecond) {
        m_shownSecond = second;
        LblDurata->setCaption(ElapsedText(status.elapsedMs) + QStringLiteral("  ") +
                              FileSizeText(status.fileBytes));
    }
    const std::pair<TLevelBar*, float> meters[] = {{LivelloSinistro, status.peak[0]},
                                                   {LivelloDestro, status.peak[1]}};
    for (const auto& [bar, peak] : meters) {
        // A quieter level falls back gradually: a bar at 80 with a new level of 30 shows 80 -
        // kMeterFall when that is above 30; once not recording both bars drop to 0.
        const int level = live ? MeterPosition(peak) : 0;
        bar->setPosition(live ? std::max(level, bar->Position() - kMeterFall) : 0);
    }
}
