/*
 * Puts the window's mixer actions behind an optional IAudioMixer. With no mixer, every call
 * returns an empty list, state or string. DestinationChange selects the destination and a line,
 * and the line, volume, mute and device calls act on that selection. Failures come back as the
 * mixer's LastError text, and success as an empty string.
 */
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
    // lines: the list then stays empty, and the state says why.
    TMixerDestinationState state;
    if (!m_mixer->SelectDestination(index))
        state.error = m_mixer->LastError();
    state.lines = m_mixer->Lines();
    const int source = m_mixer->Source();
    state.selected = source >= 0 ? source : (state.lines.isEmpty() ? -1 : 0);
    if (state.selected >= 0)
        m_mixer->SelectLine(state.selected);
    state.line = ReadLine();
    return state;
}

QString TMixerController::SourceChange(int index) {
    if (!m_mixer || index < 0)
        return {};
    // If SelectLine fails, the short-circuit leaves the card's recording source unchanged.
    if (!m_mixer->SelectLine(index) || !m_mixer->SelectSource(index))
        return m_mixer->LastError();
    return {};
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
    // Device stays empty until a destination has been selected.
    if (!m_mixer || m_mixer->Destination() < 0)
        return {};
    return m_mixer->DestinationDevice(m_mixer->Destination());
}
