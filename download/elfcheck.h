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
    // Symbols the library takes from the libraries it links.
    std::vector<std::string> UndefinedSymbols;
};

// The dynamic section's facts of an ELF shared object of this machine.
// Raises EMediaError with the reason when the bytes are anything else or
// are cut short.
TElfLibraryInfo ReadElfSharedLibrary(std::span<const std::uint8_t> data);

// The name the ripper's encoder is linked by, and every entry point of it
// the ripper calls: a library lacking one of them cannot serve the ripper.
inline constexpr const char* EncoderSoName = "libmp3lame.so.0";
inline constexpr const char* EncoderRequiredSymbols[] = {
    "get_lame_version_numerical",
    "lame_close",
    "lame_encode_buffer",
    "lame_encode_buffer_interleaved",
    "lame_encode_flush",
    "lame_get_lametag_frame",
    "lame_get_out_samplerate",
    "lame_init",
    "lame_init_params",
    "lame_set_VBR",
    "lame_set_VBR_hard_min",
    "lame_set_VBR_max_bitrate_kbps",
    "lame_set_VBR_min_bitrate_kbps",
    "lame_set_VBR_q",
    "lame_set_bWriteVbrTag",
    "lame_set_brate",
    "lame_set_copyright",
    "lame_set_emphasis",
    "lame_set_error_protection",
    "lame_set_extension",
    "lame_set_in_samplerate",
    "lame_set_mode",
    "lame_set_num_channels",
    "lame_set_original",
    "lame_set_out_samplerate",
    "lame_set_quality",
    "lame_set_write_id3tag_automatic",
};

// Why bytes cannot stand for the encoder library.
enum class TEncoderProblem {
    None,
    NotALibrary,     // not an ELF shared object of this machine, or damaged
    WrongName,       // another library (Detail: its name)
    MissingFunction, // Detail: the first entry point it lacks
};

struct TEncoderCheck {
    TEncoderProblem Problem = TEncoderProblem::None;
    std::string Detail;
};

// What the bytes lack to be an encoder library the ripper can load.
TEncoderCheck CheckEncoderLibraryBytes(std::span<const std::uint8_t> data);

// Empty when the bytes are an encoder library the ripper can load; else
// the reason they are not.
std::string EncoderLibraryProblem(std::span<const std::uint8_t> data);
