#pragma once
// The player's reading of a file's tags (filetags.h) through
// libLorimelTags.so, opened at the first read: a session that reads no tags
// never loads TagLib. Callable from any thread.
//
// Without the library (missing, or of another build) the tags TagLib would
// give are empty, and only the ID3v1 fields asked for are read, by the
// program's own reader; TagsLibraryError() then tells why.
#include "media/filetags.h"

#include <QString>

TFileTags ReadTagsOf(const std::string& path, const TFileTagsRequest& request = {});
// Why the tag library is not in use (it is opened first when it was not
// yet); empty while it is.
QString TagsLibraryError();
