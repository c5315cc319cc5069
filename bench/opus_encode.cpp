// Encodes a generated 10-minute WAV to Opus at 160 kbit/s through
// TOpusEncoder and, in the same run, with opusenc at the same bit rate on the
// same file; prints the processor times and their ratio.
#include "encoders/opus/opusencoder.h"
#include "fileencodebench.h"

int main() {
    TOpusEncoder encoder;
    encoder.Bitrate = 160;
    return encodebench::CompareEncoders(
        "opus-encode", encoder, "opusenc", [](const std::string& in, const std::string& out) {
            return "opusenc --quiet --bitrate 160 '" + in + "' '" + out + "'";
        });
}
