#pragma once
// Canned answers of the MusicBrainz web service for the tests (kept apart
// from the test class: moc does not read raw string literals).
#include <QByteArray>
#include <QList>

inline constexpr const char* kExampleId = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";

inline QByteArray Track(const QByteArray& title, const QByteArray& artist) {
    QByteArray t = R"({"position":1,"title":")" + title + '"';
    if (!artist.isEmpty())
        t += R"(,"artist-credit":[{"name":")" + artist + R"(","joinphrase":""}])";
    return t + R"(,"recording":{"title":"rec"}})";
}

// A release with one medium holding the example disc and another without.
inline QByteArray Release(const QByteArray& title, const QByteArray& date, const QByteArray& tracks,
                          int trackCount = 6) {
    return R"({"id":"r-)" + title + R"(","title":")" + title + R"(","date":")" + date +
           R"(","country":"GB","artist-credit":[{"name":"Band","joinphrase":" & "},)"
           R"({"artist":{"name":"Friend"}}],"genres":[{"name":"pop","count":1},)"
           R"({"name":"rock","count":5}],"media":[{"position":1,"track-count":12,"discs":[],"tracks":[]},)"
           R"({"position":2,"track-count":)" +
           QByteArray::number(trackCount) + R"(,"discs":[{"id":")" + kExampleId +
           R"("}],"tracks":[)" + tracks + "]}]}";
}

inline QByteArray Answer(const QList<QByteArray>& releases) {
    return R"({"id":")" + QByteArray(kExampleId) + R"(","releases":[)" + releases.join(',') + "]}";
}

// A compilation: the first track credited as the release, the second to a
// guest, the third only through its recording.
inline QByteArray CompilationTracks() {
    return Track("One", "") + ',' + Track("Two", "Guest") + ',' +
           R"({"recording":{"title":"From the recording",)"
           R"("artist-credit":[{"name":"Rec Artist"}]}})";
}

// A look-up by table of contents: releases without disc ids.
inline QByteArray FuzzyAnswer() {
    return R"({"releases":[{"title":"T","date":"20","media":[{"position":1,"track-count":5},)"
           R"({"position":2,"track-count":12,"tracks":[]}]}]})";
}

// Releases whose title is a number, each with tracks+1 tracks.
inline QByteArray ManyReleases(int releases, int tracks) {
    QByteArray many = R"({"releases":[)";
    for (int i = 0; i < releases; ++i)
        many += QByteArray(i ? "," : "") + R"({"title":7,"media":[{"tracks":[)" +
                QByteArray(R"({"title":"t"},)").repeated(tracks) + R"({}]}]})";
    return many + "]}";
}
