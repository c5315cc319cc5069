#include "recorder/audiomixer.h"

std::unique_ptr<IAudioMixer> CreateAlsaMixer() {
    return nullptr;
}
