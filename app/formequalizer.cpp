/*
 * Edits the equalizer's preamplification, band gains, on/off state and preset. Each change goes to
 * the player engine when it is the standard one, and the settings are saved after a pause. Slider,
 * checkbox and preset changes update m_equalizer and lead to Changed. Changed syncs the checkbox
 * and preset list, hands the settings to the engine, shows any engine error and restarts a
 * single-shot save timer. SaveSettings writes only when something is unsaved; it runs from the
 * timer, on close and in the destructor. Each show the program asks for reloads texts and controls
 * with signals blocked, so filling them is not counted as a change.
 */
#include "app/formequalizer.h"

#include "playback/mmcplayer.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliderHeight = 150;
// Each band's column: the slider in the middle, its caption beneath.
constexpr int kColumn = 26;
// Between the pre-amplification and the bands.
constexpr int kPreampGap = 6;
// Settings are written this long after the last change, so that dragging a
// slider does not rewrite the file at every step.
constexpr int kSaveDelayMs = 400;

// "31", "1k", "16k": the caption under a band.
QString BandCaption(int hz) {
    // Integer division drops the fraction: 16000 gives "16k", and 1500 would give "1k".
    return hz >= 1000 ? QString::number(hz / 1000) + QLatin1Char('k') : QString::number(hz);
}

// "31 Hz", "1 kHz": the band in the slider's accessible name.
QString BandFrequency(int hz) {
    return hz >= 1000 ? QString::number(hz / 1000) + QStringLiteral(" kHz")
                      : QString::number(hz) + QStringLiteral(" Hz");
}

// Clamps to the equalizer's range and rounds to whole decibels; lround rounds halves away from
// zero, so 2.5 gives 3 and -2.5 gives -3.
int SliderValue(double db) {
    return static_cast<int>(std::lround(ClampEqGain(db)));
}

QSlider* MakeSlider(TForm* form, const QString& name) {
    auto* slider = new QSlider(Qt::Vertical, form);
    slider->setObjectName(name);
    form->AddComponent(slider);
    // A slider counts whole decibels from -EqMaxGainDb to +EqMaxGainDb, with a tick at each half
    // of the range.
    const int range = static_cast<int>(EqMaxGainDb);
    slider->setRange(-range, range);
    slider->setSingleStep(1);
    slider->setPageStep(3);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(range / 2);
    slider->setMinimumHeight(kSliderHeight);
    return slider;
}

} // namespace

TFormEqualizer::TFormEqualizer(std::function<TBasePlayer*()> engine, QWidget* parent)
    : TForm(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_engine(std::move(engine)),
      m_equalizer(ReadEqualizerSettings()) {
    setObjectName(QStringLiteral("FormEqualizer"));
    setCaption(QStringLiteral("Equalizzatore"));
    // Closing destroys the window; the main window's reference clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &TFormEqualizer::SaveSettings);
}

TFormEqualizer::~TFormEqualizer() {
    // Writes any change still waiting on the timer when the form is destroyed.
    SaveSettings();
}

void TFormEqualizer::BuildControls() {
    // Laid out rather than placed: the captions take the room their
    // language and the font ask for, and the window fits around them.
    CheckAttivo = Create<TCheckBox>(QStringLiteral("CheckAttivo"), this);
    CheckAttivo->setCaption(QStringLiteral("Attivo"));
    LabelPreset = Create<TLabel>(QStringLiteral("LabelPreset"), this);
    LabelPreset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelPreset->setCaption(QStringLiteral("Preimpostazione"));
    ComboPreset = Create<TComboBox>(QStringLiteral("ComboPreset"), this);
    ComboPreset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    LabelPreset->setBuddy(ComboPreset);
    auto* top = new QHBoxLayout;
    top->addWidget(CheckAttivo);
    top->addStretch(1);
    top->addWidget(LabelPreset);
    top->addWidget(ComboPreset);

    auto* bands = new QGridLayout;
    // Captions wider than a column (a large font) widen it, a gap apart.
    bands->setHorizontalSpacing(6);
    SliderPreamp = MakeSlider(this, QStringLiteral("SliderPreamp"));
    LabelPreamp = Create<TLabel>(QStringLiteral("LabelPreamp"), this);
    LabelPreamp->setAlignment(Qt::AlignCenter);
    LabelPreamp->setCaption(QStringLiteral("Preampl."));
    bands->addWidget(SliderPreamp, 0, 0, Qt::AlignHCenter);
    bands->addWidget(LabelPreamp, 1, 0);
    bands->setColumnMinimumWidth(0, kColumn);
    bands->setColumnMinimumWidth(1, kPreampGap);
    // Moving any slider switches the equalizer on.
    connect(SliderPreamp, &QSlider::valueChanged, this, [this](int value) {
        m_equalizer.PreampDb = value;
        m_equalizer.Enabled = true;
        Changed();
    });

    // Band columns start at 2, because column 0 holds the preamplification and column 1 is the
    // gap.
    for (int band = 0; band < EqBandCount; ++band) {
        QSlider* slider = MakeSlider(this, QStringLiteral("SliderBand%1").arg(band + 1));
        auto* label = Create<TLabel>(QStringLiteral("LabelBand%1").arg(band + 1), this);
        label->setAlignment(Qt::AlignCenter);
        label->setCaption(BandCaption(EqBandFrequencies.at(band)));
        bands->addWidget(slider, 0, band + 2, Qt::AlignHCenter);
        bands->addWidget(label, 1, band + 2);
        bands->setColumnMinimumWidth(band + 2, kColumn);
        SliderBands << slider;
        LabelBands << label;
        connect(slider, &QSlider::valueChanged, this, [this, band](int value) {
            m_equalizer.GainsDb.at(band) = value;
            m_equalizer.Enabled = true;
            Changed();
        });
    }

    LabelIgnorato = Create<TLabel>(QStringLiteral("LabelIgnorato"), this);
    LabelIgnorato->setWordWrap(true);
    LabelIgnorato->setCaption(
        QStringLiteral("Il modulo del player in uso ignora l'equalizzatore: vale solo per il "
                       "modulo standard."));
    // Hidden until ShowEngineSupport finds an engine that is not the standard one.
    LabelIgnorato->hide();

    LabelErrore = Create<TLabel>(QStringLiteral("LabelErrore"), this);
    LabelErrore->setWordWrap(true);
    LabelErrore->hide();

    ButtonChiudi = Create<TBitBtn>(QStringLiteral("ButtonChiudi"), this);
    ButtonChiudi->setCaption(QStringLiteral("Chiudi"));
    ButtonChiudi->setMinimumWidth(75);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonChiudi);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(12, 10, 12, 12);
    window->addLayout(top);
    window->addSpacing(4);
    window->addLayout(bands);
    window->addWidget(LabelIgnorato);
    window->addWidget(LabelErrore);
    window->addLayout(bottom);
    // The window is as large as its controls need, no more.
    window->setSizeConstraint(QLayout::SetFixedSize);
    // Kept so that FitNotes can measure the sliders' width.
    m_bands = bands;

    // clicked, unlike toggled, comes only from the user, so Changed's own setChecked does not call
    // back here.
    connect(CheckAttivo, &QCheckBox::clicked, this, [this](bool checked) {
        m_equalizer.Enabled = checked;
        Changed();
    });
    // activated comes only from the user's choice, not from the setCurrentIndex calls that show
    // the matching preset.
    connect(ComboPreset, &QComboBox::activated, this, &TFormEqualizer::PresetChosen);
    connect(ButtonChiudi, &QPushButton::clicked, this, &QWidget::close);
}

void TFormEqualizer::showEvent(QShowEvent* e) {
    // Only a show the program requests reloads the texts, the controls and the engine's state.
    if (!e->spontaneous()) {
        if (!CurrentLanguage().isEmpty())
            TranslateForLanguage(this, CurrentLanguage());
        ShowTranslatedTexts();
        ShowEqualizer();
        ShowEngineSupport();
    }
    TForm::showEvent(e);
}

void TFormEqualizer::ShowTranslatedTexts() {
    // The presets' names and the sliders' names follow the language.
    QStringList presets;
    for (const TEqPreset& preset : EqPresets)
        presets << Translate(preset.key, preset.name);
    // Refilling the list resets its selection, so the preset matching the settings is selected
    // again.
    ComboPreset->setItems(presets);
    ComboPreset->setCurrentIndex(MatchingEqPreset(m_equalizer));
    SetAccessibleNames();
    FitNotes();
}

void TFormEqualizer::SetAccessibleNames() {
    SliderPreamp->setAccessibleName(Translate("LBL_EQ_PREAMP", "Preamplificazione"));
    for (int band = 0; band < EqBandCount; ++band)
        SliderBands.at(band)->setAccessibleName(
            Translate("LBL_EQ_BANDA", "Banda %1").arg(BandFrequency(EqBandFrequencies.at(band))));
    ComboPreset->setAccessibleName(LabelPreset->Caption());
}

void TFormEqualizer::FitNotes() {
    // A note takes the width of the sliders and as many lines as its text
    // needs there, so it neither widens the window nor is cut.
    const int width = m_bands->sizeHint().width();
    // A negative height from heightForWidth is taken as 0.
    for (TLabel* note : {LabelIgnorato, LabelErrore})
        note->setFixedSize(width, std::max(0, note->heightForWidth(width)));
}

void TFormEqualizer::ShowEqualizer() {
    // Signals are blocked so that loading the values does not run the slider lambdas. Those would
    // switch the equalizer on and start a save.
    const QSignalBlocker blockPreamp(SliderPreamp);
    SliderPreamp->setValue(SliderValue(m_equalizer.PreampDb));
    for (int band = 0; band < EqBandCount; ++band) {
        const QSignalBlocker block(SliderBands.at(band));
        SliderBands.at(band)->setValue(SliderValue(m_equalizer.GainsDb.at(band)));
    }
    CheckAttivo->setChecked(m_equalizer.Enabled);
    ComboPreset->setCurrentIndex(MatchingEqPreset(m_equalizer));
}

void TFormEqualizer::ShowEngineSupport() {
    // The engine is asked afresh each time, because it can change while the window is open. With
    // no callback or no engine, the note stays hidden.
    TBasePlayer* engine = m_engine ? m_engine() : nullptr;
    LabelIgnorato->setVisible(engine && !dynamic_cast<TMMCPlayer*>(engine));
    // The equalizer the engine could not put in place when it started, or
    // before the file now playing; cleared by the next change it takes.
    if (auto* player = dynamic_cast<TMMCPlayer*>(engine))
        ShowEngineError(player->EqualizerError());
}

void TFormEqualizer::ShowEngineError(const QString& message) {
    LabelErrore->setCaption(message);
    LabelErrore->setVisible(!message.isEmpty());
    FitNotes();
}

void TFormEqualizer::PresetChosen(int index) {
    // An index outside the presets, such as -1 for no selection, is ignored.
    if (index < 0 || index >= static_cast<int>(EqPresets.size()))
        return;
    // A preset sets only the band gains; the preamplification stays as it was.
    m_equalizer.GainsDb = EqPresets.at(static_cast<std::size_t>(index)).gainsDb;
    m_equalizer.Enabled = true;
    // Slider signals are blocked while loading the preset, so Changed runs only once, below.
    ShowEqualizer();
    Changed();
}

void TFormEqualizer::Changed() {
    CheckAttivo->setChecked(m_equalizer.Enabled);
    ComboPreset->setCurrentIndex(MatchingEqPreset(m_equalizer));
    // Only a TMMCPlayer takes the settings; for any other engine only the notes are refreshed.
    if (auto* engine = dynamic_cast<TMMCPlayer*>(m_engine ? m_engine() : nullptr)) {
        try {
            engine->SetEqualizer(m_equalizer);
            // After a successful change, the engine's error state is read again, replacing the
            // message of an earlier failure.
            ShowEngineSupport();
        } catch (const EPlayerError& e) {
            // The rejected change still stays in m_equalizer and is saved like any other.
            ShowEngineError(e.message());
        }
    } else {
        ShowEngineSupport();
    }
    m_unsaved = true;
    // Restarting the timer postpones the write. Ten slider steps each under 400 ms apart give one
    // write, 400 ms after the last step.
    m_saveTimer->start();
}

void TFormEqualizer::SaveSettings() {
    if (!m_unsaved)
        return;
    // Cleared before writing, so a failed write is reported once and is not tried again until the
    // next change.
    m_unsaved = false;
    m_saveTimer->stop();
    try {
        WriteEqualizerSettings(m_equalizer);
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

void TFormEqualizer::closeEvent(QCloseEvent* e) {
    SaveSettings();
    TForm::closeEvent(e);
}

void TFormEqualizer::keyPressEvent(QKeyEvent* e) {
    // Both of DialogKey's actions close the window; a key it handles stops here, and any other key
    // goes to the base form.
    if (DialogKey(
            e, [this] { close(); }, [this] { close(); }))
        return;
    TForm::keyPressEvent(e);
}
