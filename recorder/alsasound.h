#pragma once
// The ALSA classes themselves, which only the sound library links
// (soundlibrary.h); the program makes them through CreateAlsaMixer,
// CreateAlsaRecorder and CreateSystemVolumeControl.
#include "recorder/audiocapture.h"
#include "recorder/audiomixer.h"

#include <memory>

std::unique_ptr<IAudioMixer> NewAlsaMixer();
std::unique_ptr<IAudioMixer> NewAlsaMixer(const QString& device);
std::unique_ptr<IAudioCapture> NewAlsaCapture();
