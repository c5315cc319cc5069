/*
 * Reads a file's tags through an entry point taken once from a shared tag library, and falls back
 * to the program's own ID3v1 reader when that library fails its build check or lacks the symbol.
 * The outcome of that first lookup, the entry or the error text, is kept for the rest of the
 * process.
 */
#include "app/tagreader.h"

#include "media/filetagsplugin.h"
#include "media/mediastream.h"
#include "media/mp3tag.h"
#include "playback/programlibrary.h"

#include <exception>

namespace {

struct TTagsEntries {
    TReadFileTagsFn Read = nullptr;
    QString Error;
};

TProgramLibrary& TagsLibrary() {
    static TProgramLibrary library(kTagsLibraryFileName);
    return library;
}

const TTagsEntries& Entries() {
    // Function-local static: the lookup runs once, at the first call of either public function,
    // and the language makes that initialisation thread-safe.
    static const TTagsEntries entries = [] {
        TTagsEntries found;
        TProgramLibrary& library = TagsLibrary();
        if (!library.CheckBuild(kTagsAbiSymbol, kTagsAbi) ||
            !library.Resolve(kReadFileTagsSymbol, found.Read)) {
            found.Read = nullptr;
            found.Error = library.Error();
        }
        return found;
    }();
    return entries;
}

// The ID3v1 fields alone, as the library's reader gives them.
void ReadId3v1Only(const std::string& path, TFileTags& tags) {
    try {
        TFileStream file(path, TFileStream::TMode::Read);
        Tmp3Tag tag;
        tag.LoadFromStream(file, file.Size());
        tags.Id3v1Title = tag.Title();
        tags.Id3v1Artist = tag.Artist();
        tags.Id3v1Album = tag.Album();
    } catch (const std::exception&) {
        // A failing read leaves every field empty rather than a partly filled tag.
        tags = TFileTags{};
    }
}

} // namespace

TFileTags ReadTagsOf(const std::string& path, const TFileTagsRequest& request) {
    TFileTags tags;
    // With no entry, only a request for the ID3v1 title starts the fallback, which then fills
    // title, artist and album together.
    if (const TReadFileTagsFn read = Entries().Read)
        read(path.data(), path.size(), &request, &tags);
    else if (request.Id3v1Title)
        ReadId3v1Only(path, tags);
    return tags;
}

QString TagsLibraryError() {
    return Entries().Error;
}
