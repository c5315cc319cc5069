#pragma once
// Names for new files that leave existing files alone.
#include <QString>

#include <functional>
#include <limits>

// The longest file or folder name the file systems take, in bytes of UTF-8.
inline constexpr int MaxFileNameBytes = 255;

// A file or folder name that is not hidden: "." and ".." have their dots
// made "_", and a leading "." becomes "_".
QString VisibleName(const QString& name);

// The longest start of the text that fits in maxBytes of UTF-8, cut between
// two characters as the user sees them (an accent stays on its letter), or
// between two code points when not even one such character fits.
QString CutToBytes(const QString& text, int maxBytes);

// The first stem (a path without its extension) that `taken` refuses not:
// `stem` itself, else "stem (2)", "stem (3)"... The numbered names have the
// stem's last name cut first so that, with the number and extensionBytes
// of extension after it, they still fit in MaxFileNameBytes. Nothing when
// every number up to lastNumber is taken.
QString FreeNumberedStem(const QString& stem, int extensionBytes,
                         const std::function<bool(const QString& stem)>& taken,
                         int lastNumber = std::numeric_limits<int>::max());

// `path` itself when nothing exists there; else the first of
// "name (2).ext", "name (3).ext", ... in the same folder that is free.
// Nothing when no free name is found among the first thousand.
QString FreeFileName(const QString& path);
