#include "recorder/mixercontroller.h"

TMixerController::TMixerController(std::unique_ptr<IAudioMixer> mixer)
    : m_mixer(std::move(mixer)) {}

QStringList TMixerController::Destinations() const {
    return m_mixer ? m_mixer->Destinations() : QStringList{};
}

TMixerLineState TMixerController::ReadLine() const {
    if (!m_mixer)
        return {};
    return {m_mixer->Volume(), m_mixer->Mute()};
}

TMixerDestinationState TMixerController::DestinationChange(int index) {
    if (!m_mixer || index < 0)
        return {};
    // A destination whose mixer cannot be opened is selected with no
    // lines: the list then stays empty.
    m_mixer->SelectDestination(index);
    m_mixer->SelectLine(0);
    TMixerDestinationState state;
    state.lines = m_mixer->Lines();
    state.line = SourceChange(0);
    return state;
}

TMixerLineState TMixerController::SourceChange(int index) {
    if (!m_mixer)
        return {};
    if (index >= 0)
        m_mixer->SelectLine(index);
    return ReadLine();
}

QString TMixerController::VolumeChange(int percent) {
    if (!m_mixer || m_mixer->SetVolume(percent))
        return {};
    return m_mixer->LastError();
}

QString TMixerController::MuteChange(bool mute) {
    if (!m_mixer || m_mixer->SetMute(mute))
        return {};
    return m_mixer->LastError();
}

QString TMixerController::Device() const {
    if (!m_mixer || m_mixer->Destination() < 0)
        return {};
    return m_mixer->DestinationDevice(m_mixer->Destination());
}
