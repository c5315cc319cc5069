#pragma once
// Which files the player offers as media, and folders turned into the media
// files they hold. A folder given on the command line, handed over by a
// later start, enqueued, dropped or chosen with "add folder" joins the
// playlist as its media files: sorted by name (numbers in names compared as
// numbers, letters without regard to case), a folder's own files before
// those of its subfolders. The walk is bounded in depth, in the number of
// files and in the number of names it looks at, follows no link back into
// a folder it is already in, and skips hidden files and folders.
#include <QString>
#include <QStringList>

#include <array>

// The extensions (lower case, without the dot) of the files the engine
// plays and the open dialog offers.
inline constexpr std::array<const char*, 21> kMediaExtensions = {
    "mp3",  "mp2", "ogg", "oga", "opus", "flac", "m4a", "aac", "wma",  "wav", "avi",
    "mpeg", "mpg", "vob", "wmv", "mov",  "mp4",  "m4v", "mkv", "webm", "ogv"};

// True when the name's extension is one of kMediaExtensions, in any case.
bool IsMediaFileName(const QString& name);

struct TFolderLimits {
    // Folders below the one given that are still entered.
    int MaxDepth = 16;
    // Files taken from one folder given, at most.
    int MaxFiles = 10000;
    // Names looked at (files of any kind and folders) in one folder given,
    // at most: a large tree with little media in it (a home folder or the
    // root given by mistake) ends the walk early rather than holding the
    // window for minutes. A collection of MaxFiles tracks with its covers
    // and folders stays well within it.
    int MaxEntries = 30000;
};

// The media files under a folder (none when it is no folder).
QStringList MediaFilesInFolder(const QString& folder, const TFolderLimits& limits = {});

// Each path as it is, except folders, which give their media files in
// their place.
QStringList ExpandMediaPaths(const QStringList& paths, const TFolderLimits& limits = {});

// Natural order of names: digit runs compare as numbers, the rest without
// regard to case; equal names then compare exactly, so that the order is
// total.
bool NaturalLess(const QString& a, const QString& b);
