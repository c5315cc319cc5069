#pragma once
// The equalizer window: an on/off switch, the presets, the pre-amplification
// and the ten bands, each a vertical slider from -12 to +12 dB. Every change
// goes at once to the engine in use and, shortly after (and when the window
// closes), to the settings. Moving a slider or choosing a preset switches
// the equalizer on. An engine other than the default one (a player
// library) ignores the equalizer, and the window says so.
//
// The main window opens it from its menu (and Alt+E); it frees itself when
// closed.
#include "playback/equalizer.h"
#include "toolkit/component.h"

#include <QList>
#include <functional>

class QGridLayout;
class QSlider;
class QTimer;
class TBasePlayer;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TLabel;

class TFormEqualizer : public TForm {
    Q_OBJECT
public:
    // `engine` gives the engine in use whenever the window needs it (null
    // before one is made).
    explicit TFormEqualizer(std::function<TBasePlayer*()> engine, QWidget* parent = nullptr);
    ~TFormEqualizer() override;

    // The equalizer as the window shows it.
    const TEqualizer& Equalizer() const { return m_equalizer; }
    // Shows or hides the note that the engine in use ignores the equalizer,
    // and the engine's failure to put it in place.
    void ShowEngineSupport();
    // The texts the window sets itself (the presets, the names screen
    // readers read) in the language in force; the main window calls it
    // when the language changes while the window is open.
    void ShowTranslatedTexts();
    // Shows why the engine could not put the equalizer in place, in the
    // window (no box at every change); an empty text hides it.
    void ShowEngineError(const QString& message);
    // Writes the equalizer to the settings now; errors are shown.
    void SaveSettings();

    TCheckBox* CheckAttivo = nullptr;
    TLabel* LabelPreset = nullptr;
    TComboBox* ComboPreset = nullptr;
    QSlider* SliderPreamp = nullptr;
    TLabel* LabelPreamp = nullptr;
    QList<QSlider*> SliderBands;
    QList<TLabel*> LabelBands;
    TLabel* LabelIgnorato = nullptr;
    TLabel* LabelErrore = nullptr;
    TBitBtn* ButtonChiudi = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls();
    void ShowEqualizer();
    void SetAccessibleNames();
    void FitNotes();
    void Changed();
    void PresetChosen(int index);

    std::function<TBasePlayer*()> m_engine;
    TEqualizer m_equalizer;
    QTimer* m_saveTimer = nullptr;
    QGridLayout* m_bands = nullptr;
    bool m_unsaved = false;
};
