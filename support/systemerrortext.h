#pragma once
// What the system said when a file or a device refused, as a text in the
// language in force: the common causes a user can act on (no permission,
// no space, a name too long, a missing folder) have texts of their own;
// any other error number reads as the C library gives it.
#include <QString>

QString SystemErrorText(int errorNumber);
