#include "media/wavwriter.h"

bool TWavFormat::Valid() const {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 1000 && sampleRate <= 384000;
}

TWavWriter::~TWavWriter() = default;
TWavWriter::TWavWriter(TWavWriter&&) noexcept = default;
TWavWriter& TWavWriter::operator=(TWavWriter&&) noexcept = default;
bool TWavWriter::Open(const std::string&, const TWavFormat&, TWavWriterOptions) {
    return false;
}
bool TWavWriter::Write(std::span<const std::uint8_t>) {
    return false;
}
bool TWavWriter::UpdateHeader() {
    return false;
}
bool TWavWriter::Close() {
    return true;
}
