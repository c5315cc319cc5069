#pragma once
// The starts of the temporary names the encoders give their output beside
// the target (six letters or digits follow, as mkstemp makes them). The
// ripper removes such files that a crash left behind.
inline constexpr const char* OggVorbisTempPrefix = ".oggvorbis-";
inline constexpr const char* TagSideFileTempPrefix = ".tag-";
