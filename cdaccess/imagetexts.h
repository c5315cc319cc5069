#pragma once
// The user's words for why a disc image cannot be read: the sheet's name,
// the line and the cause, in the language in force.
#include "cdaccess/discimage.h"

#include <QString>

#include <string>

// "riga 12: il file "CD1.wav" non esiste"
QString ImageErrorText(const TImageError& error);
// "Immagine del disco "x.cue" non utilizzabile: riga 12: ..."
QString ImageRefusalText(const TImageError& error, const std::string& sheet);
// The title of the box that shows it.
QString ImageRefusalTitle();
