#pragma once
// The settings of the verification: the AccurateRip database's address and
// the drive's read offset. Need the store opened (ConfigInit); before that,
// the defaults.
#include <QString>

inline constexpr const char* kAccurateRipDefaultServer = "http://www.accuraterip.com";
// Drives are off by at most a few thousand samples; a stored value beyond
// this (a typo) is taken as this.
inline constexpr int kMaxReadOffset = 10000;

struct TVerifySettings {
    QString AccurateRipServer;
    int ReadOffset = 0; // samples
};

TVerifySettings ReadVerifySettings();
void WriteVerifySettings(const TVerifySettings& settings);
