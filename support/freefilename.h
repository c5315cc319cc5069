#pragma once
// A name for a new file that leaves existing files alone.
#include <QString>

// `path` itself when nothing exists there; else the first of
// "name (2).ext", "name (3).ext", ... in the same folder that is free.
// Nothing when no free name is found among the first thousand.
QString FreeFileName(const QString& path);
