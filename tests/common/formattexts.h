#pragma once
// The ripper window's format choices as it starts, with the Ogg plug-in
// taken from the build, for tests that make encoders as the window does.
#include "encoders/formatsettings.h"

inline TRipFormatTexts WindowFormatTexts() {
    TRipFormatTexts texts;
    texts.BitRate = "128";
    texts.MaxBitRate = "320";
    texts.SampleRate = "44100";
    texts.FlacLevel = "5";
    texts.OpusBitRate = "160";
    texts.PluginFolders = {QStringLiteral(LORIMEL_BINARY_DIR "/bin/")};
    return texts;
}
