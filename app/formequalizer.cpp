#include "app/formequalizer.h"

#include "playback/mmcplayer.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <cmath>

namespace {

constexpr int kWidth = 408;
constexpr int kHeight = 300;
constexpr int kSliderTop = 44;
constexpr int kSliderHeight = 150;
constexpr int kColumn = 32;
constexpr int kBandsLeft = 64;
// Settings are written this long after the last change, so that dragging a
// slider does not rewrite the file at every step.
constexpr int kSaveDelayMs = 400;

// "31", "1k", "16k": the caption under a band.
QString BandCaption(int hz) {
    return hz >= 1000 ? QString::number(hz / 1000) + QLatin1Char('k') : QString::number(hz);
}

// "31 Hz", "1 kHz": the band in the slider's accessible name.
QString BandFrequency(int hz) {
    return hz >= 1000 ? QString::number(hz / 1000) + QStringLiteral(" kHz")
                      : QString::number(hz) + QStringLiteral(" Hz");
}

int SliderValue(double db) {
    return static_cast<int>(std::lround(ClampEqGain(db)));
}

QSlider* MakeSlider(TForm* form, const QString& name, int left) {
    auto* slider = new QSlider(Qt::Vertical, form);
    slider->setObjectName(name);
    form->AddComponent(slider);
    const int range = static_cast<int>(EqMaxGainDb);
    slider->setRange(-range, range);
    slider->setSingleStep(1);
    slider->setPageStep(3);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(range / 2);
    slider->setGeometry(left, kSliderTop, 24, kSliderHeight);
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
    setFixedSize(kWidth, kHeight);
    BuildControls();

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &TFormEqualizer::SaveSettings);
}

TFormEqualizer::~TFormEqualizer() {
    SaveSettings();
}

void TFormEqualizer::BuildControls() {
    CheckAttivo = Create<TCheckBox>(QStringLiteral("CheckAttivo"), this);
    CheckAttivo->setGeometry(12, 10, 130, 22);
    CheckAttivo->setCaption(QStringLiteral("Attivo"));

    LabelPreset = Create<TLabel>(QStringLiteral("LabelPreset"), this);
    LabelPreset->setGeometry(150, 13, 100, 18);
    LabelPreset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelPreset->setCaption(QStringLiteral("Preimpostazione"));
    ComboPreset = Create<TComboBox>(QStringLiteral("ComboPreset"), this);
    ComboPreset->setGeometry(256, 10, 140, 24);
    LabelPreset->setBuddy(ComboPreset);

    SliderPreamp = MakeSlider(this, QStringLiteral("SliderPreamp"), 16);
    LabelPreamp = Create<TLabel>(QStringLiteral("LabelPreamp"), this);
    LabelPreamp->setGeometry(0, kSliderTop + kSliderHeight + 4, 56, 18);
    LabelPreamp->setAlignment(Qt::AlignCenter);
    LabelPreamp->setCaption(QStringLiteral("Preampl."));
    connect(SliderPreamp, &QSlider::valueChanged, this, [this](int value) {
        m_equalizer.PreampDb = value;
        m_equalizer.Enabled = true;
        Changed();
    });

    for (int band = 0; band < EqBandCount; ++band) {
        const int left = kBandsLeft + band * kColumn;
        QSlider* slider = MakeSlider(this, QStringLiteral("SliderBand%1").arg(band + 1), left + 4);
        auto* label = Create<TLabel>(QStringLiteral("LabelBand%1").arg(band + 1), this);
        label->setGeometry(left - 2, kSliderTop + kSliderHeight + 4, kColumn, 18);
        label->setAlignment(Qt::AlignCenter);
        label->setCaption(BandCaption(EqBandFrequencies.at(band)));
        SliderBands << slider;
        LabelBands << label;
        connect(slider, &QSlider::valueChanged, this, [this, band](int value) {
            m_equalizer.GainsDb.at(band) = value;
            m_equalizer.Enabled = true;
            Changed();
        });
    }

    LabelIgnorato = Create<TLabel>(QStringLiteral("LabelIgnorato"), this);
    LabelIgnorato->setGeometry(12, 224, kWidth - 24, 32);
    LabelIgnorato->setWordWrap(true);
    LabelIgnorato->setCaption(
        QStringLiteral("Il modulo del player in uso ignora l'equalizzatore: vale solo per il "
                       "modulo standard."));
    LabelIgnorato->hide();

    LabelErrore = Create<TLabel>(QStringLiteral("LabelErrore"), this);
    LabelErrore->setGeometry(12, 224, kWidth - 24, 32);
    LabelErrore->setWordWrap(true);
    LabelErrore->hide();

    ButtonChiudi = Create<TBitBtn>(QStringLiteral("ButtonChiudi"), this);
    ButtonChiudi->setGeometry(kWidth - 87, kHeight - 37, 75, 25);
    ButtonChiudi->setCaption(QStringLiteral("Chiudi"));

    connect(CheckAttivo, &QCheckBox::clicked, this, [this](bool checked) {
        m_equalizer.Enabled = checked;
        Changed();
    });
    connect(ComboPreset, &QComboBox::activated, this, &TFormEqualizer::PresetChosen);
    connect(ButtonChiudi, &QPushButton::clicked, this, &QWidget::close);
}

void TFormEqualizer::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) {
        if (!CurrentLanguage().isEmpty())
            TranslateForLanguage(this, CurrentLanguage());
        // The presets' names and the sliders' names follow the language.
        QStringList presets;
        for (const TEqPreset& preset : EqPresets)
            presets << Translate(preset.key, preset.name);
        ComboPreset->setItems(presets);
        SetAccessibleNames();
        ShowEqualizer();
        ShowEngineSupport();
    }
    TForm::showEvent(e);
}

void TFormEqualizer::SetAccessibleNames() {
    SliderPreamp->setAccessibleName(Translate("LBL_EQ_PREAMP", "Preamplificazione"));
    for (int band = 0; band < EqBandCount; ++band)
        SliderBands.at(band)->setAccessibleName(
            Translate("LBL_EQ_BANDA", "Banda %1").arg(BandFrequency(EqBandFrequencies.at(band))));
    ComboPreset->setAccessibleName(LabelPreset->Caption());
}

void TFormEqualizer::ShowEqualizer() {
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
    TBasePlayer* engine = m_engine ? m_engine() : nullptr;
    LabelIgnorato->setVisible(engine && !dynamic_cast<TMMCPlayer*>(engine));
}

void TFormEqualizer::PresetChosen(int index) {
    if (index < 0 || index >= static_cast<int>(EqPresets.size()))
        return;
    m_equalizer.GainsDb = EqPresets.at(static_cast<std::size_t>(index)).gainsDb;
    m_equalizer.Enabled = true;
    ShowEqualizer();
    Changed();
}

void TFormEqualizer::Changed() {
    CheckAttivo->setChecked(m_equalizer.Enabled);
    ComboPreset->setCurrentIndex(MatchingEqPreset(m_equalizer));
    ShowEngineSupport();
    LabelErrore->hide();
    if (auto* engine = dynamic_cast<TMMCPlayer*>(m_engine ? m_engine() : nullptr)) {
        try {
            engine->SetEqualizer(m_equalizer);
        } catch (const EPlayerError& e) {
            // Shown in the window: a box at every step of a slider would
            // be in the way.
            LabelErrore->setCaption(e.message());
            LabelErrore->show();
        }
    }
    m_unsaved = true;
    m_saveTimer->start();
}

void TFormEqualizer::SaveSettings() {
    if (!m_unsaved)
        return;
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
    if (DialogKey(
            e, [this] { close(); }, [this] { close(); }))
        return;
    TForm::keyPressEvent(e);
}
