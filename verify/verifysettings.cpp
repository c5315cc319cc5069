#include "verify/verifysettings.h"

#include "support/configurazione.h"

#include <algorithm>

TVerifySettings ReadVerifySettings() {
    TVerifySettings s;
    s.AccurateRipServer = ConfigReadString(QString::fromLatin1(Settings::AccurateRip),
                                           QString::fromLatin1(Settings::AccurateRipServer),
                                           QString::fromLatin1(kAccurateRipDefaultServer));
    bool ok = false;
    const int offset =
        ConfigReadString(QString::fromLatin1(Settings::Ripper),
                         QString::fromLatin1(Settings::ReadOffset), QStringLiteral("0"))
            .trimmed()
            .toInt(&ok);
    s.ReadOffset = ok ? std::clamp(offset, -kMaxReadOffset, kMaxReadOffset) : 0;
    return s;
}

void WriteVerifySettings(const TVerifySettings& settings) {
    ConfigWriteString(QString::fromLatin1(Settings::AccurateRip),
                      QString::fromLatin1(Settings::AccurateRipServer), settings.AccurateRipServer);
    ConfigWriteString(
        QString::fromLatin1(Settings::Ripper), QString::fromLatin1(Settings::ReadOffset),
        QString::number(std::clamp(settings.ReadOffset, -kMaxReadOffset, kMaxReadOffset)));
}
