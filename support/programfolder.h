#pragma once
// Where the program's settings and data live. Paths use "/" and folders end
// with "/".
//   1. $LORIMEL_HOME when set (created when missing);
//   2. else the running executable's folder when it is writable (a build
//      tree, a portable copy) and not an installed program's (one with
//      <prefix>/share/lorimel beside its <prefix>/bin);
//   3. else $XDG_DATA_HOME/lorimel/ (~/.local/share/lorimel/), seeded at the
//      first start with the shipped files (Langs, Colors, Demo, ...) copied
//      from the installed share folder (<prefix>/share/lorimel/).
// Whichever it is, a program folder that lacks a shipped folder (missing or
// empty) or file gets it from the installed share folder, or from the
// executable's folder when that holds the shipped files (a build tree);
// what the folder has is never overwritten.
#include <QString>
#include <QStringList>

QString ProgramFolder();

// ProgramFolder() + name + "/"; the folder is created, with any missing
// parents, when it does not exist.
QString ProgramSubfolder(const QString& name);

// The folders where the program's libraries (the ripper, the encoders) are
// looked for, in order: the executable's folder (a build tree, a portable
// copy), then <prefix>/lib/lorimel/ beside the executable's <prefix>/bin,
// wherever the installed tree was put. Each ends with "/".
QStringList LibraryFolders();

// LibraryFolders(), then the folder the build installs the libraries in
// (when it is not one of them), so that a program run from elsewhere still
// finds an installed copy.
QStringList LibraryFoldersAnd(const QString& installedFolder);

// The folders that hold the player plug-ins, in order: the program
// folder's "Players" (created when missing), then an installed program's
// <prefix>/lib/lorimel/Players/ when it exists.
QStringList PlayerFolders();

// "<name>.so" in the first of PlayerFolders() that holds it; in the program
// folder's "Players" when none does (loading it then fails with the cause).
QString PlayerLibraryPath(const QString& name);
