#pragma once
// A disc image on disk: its sheet read, the files it names found beside it
// and described, and its sectors read as a drive would give them.
#include "cdaccess/discimage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The file a sheet names: relative names are taken from the sheet's folder
// (never the working folder), backslashes are separators, a name that is
// not there is looked for without regard to letter case (sheets written on
// other systems), and a drive letter's path ("D:\rips\a.wav") is looked for
// by its last name in the sheet's folder. Empty when none is found.
std::string FindSheetFile(const std::string& sheetFolder, std::string_view name);

// Describes a file as a sheet asks for it to be read: a WAVE file's data
// chunk (44.1 kHz, 16-bit, stereo PCM), a FLAC file's decoded length, or
// raw bytes.
TImageError ProbeImageFile(const std::string& path, EFileRequest request, TImageFileInfo& info);

// Reads the sheet at `path` (.cue or .toc) and finds its files.
TImageResult OpenDiscImage(const std::string& path);

// The disc's sectors from its files. Not for more than one thread at once.
class TImageReader {
public:
    explicit TImageReader(TDiscImage disc);
    ~TImageReader();
    TImageReader(const TImageReader&) = delete;
    TImageReader& operator=(const TImageReader&) = delete;

    const TDiscImage& Disc() const { return m_disc; }

    // Reads `count` sectors from `first` as 16-bit little-endian stereo
    // samples. Sectors before the disc's start or past its end, and those
    // of data tracks, come as zeros; `unheld` counts the sectors past the
    // end. False with the cause when a file cannot be read.
    bool Read(std::int32_t first, std::int32_t count, std::uint8_t* out, long& unheld,
              std::string& error);

    // One file's data, read by position.
    class TSource;

private:
    TSource& Source(int file);

    TDiscImage m_disc;
    std::vector<std::unique_ptr<TSource>> m_sources;
};
