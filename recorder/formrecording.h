#pragma once
// The recorder window: records the sound card's input to a WAV file, at
// once (the record button) or between a start and an end time of day. The
// user picks the mixer destination and its line (which the card then
// records from, and whose volume and mute the window shows and sets), the
// channels, sample size and rate, and the file; the choices can be kept as
// named presets, and deleted. While recording it shows the level of each
// channel, the time recorded and the file's size. An existing file is never
// replaced unless the user chose it in the save dialog: a take gets a free
// name beside it. Closing it stops the recording (the file is finalised)
// and drops any schedule; the window is then destroyed.
#include "recorder/mixercontroller.h"
#include "recorder/recordingcontroller.h"
#include "toolkit/component.h"

#include <memory>

class TEdit;
class TFlatButton;
class TFlatCheckBox;
class TFlatComboBox;
class TFlatGroupBox;
class TFlatPanel;
class TFlatTitlebar;
class TLabel;
class TLevelBar;

class TFormRecording : public TForm, public IRecordingView {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 400;
    static constexpr int DesignHeight = 406;

    // The window on the sound card (ALSA).
    explicit TFormRecording(QWidget* parent = nullptr);
    // The window on the mixer and recorder given (either may be null: no
    // sound card); the alarms read `clock` (the system's time when null).
    TFormRecording(std::unique_ptr<IAudioMixer> mixer, std::unique_ptr<IAudioRecorder> recorder,
                   std::shared_ptr<IClock> clock = nullptr, QWidget* parent = nullptr);
    ~TFormRecording() override;

    // Event handlers, as the controls raise them.
    void ComboDestinazioneChange();
    void ComboSorgenteChange();
    // A format list changed: the line is shown as it is.
    void FormatChange();
    void LVolumeMouseUp();
    void CbMuteClick();
    void BtnFileDestinazioneClick();
    void RecClick() { Controller->RecClick(); }
    void BtnImpostaTimerClick() { Controller->BtnImpostaTimerClick(TimeSeparator); }
    void BtnAnnullaTimerClick() { Controller->CancelSchedule(); }
    void BtnCombinazioneClick();
    void EditCombinazioneChange();
    void BtnEliminaCombinazioneClick();

    // IRecordingView
    TRecordingChoice Choice() const override;
    void ShowStatus(const QString& text, const QString& hint) override;
    void ShowRecording(bool recording) override;
    void ShowSchedule(const QString& text) override;
    void ShowProgress(const TRecordingStatus& status) override;
    void ClearProgress() override;
    void ShowRefusal(const QString& text, const QString& title) override;

    // Between the hours and the minutes of the time fields.
    QChar TimeSeparator;

    std::unique_ptr<TMixerController> Mixer;
    std::unique_ptr<TRecordingController> Controller;

    TFlatTitlebar* BarraTitolo = nullptr;
    TFlatButton* ButtonClose = nullptr;
    TFlatPanel* PannelloRegistratore = nullptr;
    TFlatGroupBox* GrpSorgente = nullptr;
    TLabel* LblDestinazione = nullptr;
    TFlatComboBox* ComboDestinazione = nullptr;
    TLabel* LblSorgente = nullptr;
    TFlatComboBox* ComboSorgente = nullptr;
    TFlatGroupBox* GrpFormato = nullptr;
    TLabel* LblCanali = nullptr;
    TFlatComboBox* ComboCanali = nullptr;
    TLabel* LblBits = nullptr;
    TFlatComboBox* ComboBits = nullptr;
    TLabel* LblFrequenza = nullptr;
    TFlatComboBox* ComboFrequenza = nullptr;
    TFlatGroupBox* GrpVolume = nullptr;
    TLevelBar* LVolume = nullptr;
    TLevelBar* RVolume = nullptr;
    TFlatCheckBox* CbMute = nullptr;
    TFlatPanel* PnlTagTitolo = nullptr;
    TEdit* EditFileDestinazione = nullptr;
    TFlatButton* BtnFileDestinazione = nullptr;
    TFlatPanel* FlatPanel2 = nullptr;
    TLabel* LblOraInizio = nullptr;
    TEdit* EditOraInizio = nullptr;
    TLabel* LblOraFine = nullptr;
    TEdit* EditOraFine = nullptr;
    TFlatButton* BtnImpostaTimer = nullptr;
    TFlatButton* BtnAnnullaTimer = nullptr;
    TLabel* LblProgrammazione = nullptr;
    TFlatPanel* FlatPanel3 = nullptr;
    TLabel* LblCombinazione = nullptr;
    TFlatComboBox* EditCombinazione = nullptr;
    TFlatButton* BtnCombinazione = nullptr;
    TFlatButton* BtnEliminaCombinazione = nullptr;
    TFlatButton* ButtonRec = nullptr;
    TLabel* LblLivello = nullptr;
    TLevelBar* LivelloSinistro = nullptr;
    TLevelBar* LivelloDestro = nullptr;
    TLabel* LblErrore = nullptr;
    TLabel* LblDurata = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void FormCreate();
    void FormClose();
    void FillPresetList(const QString& selected);
    void ShowLine(const TMixerLineState& line);
    // After a change of the line: a refusal shows in the status.
    void MixerChanged(const QString& error);
    bool m_mixerRefused = false; // the status shows a refused mixer change
    bool m_noMixer = false;      // the destination's mixer could not be opened
    bool m_closed = false;
    // The recorded second the duration label shows; -1 before the first.
    qint64 m_shownSecond = -1;
};
