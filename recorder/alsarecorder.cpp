#include "recorder/audiorecorder.h"

bool IAudioRecorder::SetFormatIndex(int index) {
    return SetFormat(PcmFormatFromIndex(index));
}

std::unique_ptr<IAudioRecorder> CreateAlsaRecorder(QObject*) {
    return nullptr;
}
