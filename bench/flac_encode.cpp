// Encodes a generated 10-minute WAV to FLAC at level 5 through TFlacEncoder
// and, in the same run, with the flac command at the same level on the same
// file; prints the processor times and their ratio. Both verify what they
// encode: ours always does, the command is asked to. The command without
// verification is timed as well, for information ("ratio-unverified"): it
// does some 30 % less work.
#include "encoders/flac/flacencoder.h"
#include "fileencodebench.h"

int main() {
    TFlacEncoder encoder;
    encoder.CompressionLevel = 5;
    return encodebench::CompareEncoders(
        "flac-encode", encoder, "flac",
        [](const std::string& in, const std::string& out) {
            return "flac -s -f -5 --verify -o '" + out + "' '" + in + "'";
        },
        "unverified",
        [](const std::string& in, const std::string& out) {
            return "flac -s -f -5 -o '" + out + "' '" + in + "'";
        });
}
