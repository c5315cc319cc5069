#pragma once
// Checks a downloaded file before it may stand for the MP3 encoder library:
// an ELF shared object of this machine (class, byte order, architecture)
// whose dynamic symbol table defines the encoder's entry points. Reads the
// bytes only; nothing is loaded. Plain C++, no Qt.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TElfLibraryInfo {
    std::string SoName; // DT_SONAME; empty when the library has none
    // Functions and objects the library defines and exports.
    std::vector<std::string> DefinedSymbols;
};

// The dynamic section's facts of an ELF shared object of this machine.
// Raises EMediaError with the reason when the bytes are anything else or
// are cut short.
TElfLibraryInfo ReadElfSharedLibrary(std::span<const std::uint8_t> data);

// The entry points the ripper's encoder needs, and the name it is linked by.
inline constexpr const char* EncoderSoName = "libmp3lame.so.0";
inline constexpr const char* EncoderRequiredSymbols[] = {"lame_init",
                                                         "lame_encode_buffer_interleaved"};

// Empty when the bytes are an encoder library the ripper can load; else
// the reason they are not.
std::string EncoderLibraryProblem(std::span<const std::uint8_t> data);
