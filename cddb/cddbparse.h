#pragma once
// The CDDB disc id and the parsing of the server's answers: plain functions
// over a look-up state, no network. TCddb (cddb.h) drives them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int kCddbFramesPerSecond = 75;
inline constexpr int kCddbMaxTracks = 100;
inline constexpr int kCddbMaxMatches = 100;
inline constexpr int kCddbMaxEntryLines = 512;

// What the look-up needs of a disc's table of contents: the start of each
// track and of the lead-out in frames (75 a second), absolute on the disc,
// so that a first track at the start of the program area lies at 150
// (0:02:00). The drive layer fills it from its own TOC.
struct TCddbToc {
    std::vector<int> TrackStarts; // at most kCddbMaxTracks are used
    int LeadOut = 0;

    int TrackCount() const;
    // Minute, second and frame of a frame count.
    static int Minute(int frames) { return frames / (60 * kCddbFramesPerSecond); }
    static int Second(int frames) { return (frames / kCddbFramesPerSecond) % 60; }
    static int Frame(int frames) { return frames % kCddbFramesPerSecond; }
};

// The disc record filled from an entry.
struct TCDInfo {
    QString DiscID;
    QString Artist;
    QString Title;
    QString Year;
    QString Genre;
    QString ExtendedData;
    std::array<QString, kCddbMaxTracks> TrackTitles;
    std::array<QString, kCddbMaxTracks> TrackExtendedData;
    QString Category;
    int Revision = 0;
    TCddbToc Toc;
};

enum class TRequestState {
    Idle,
    QuerySent,
    QueryOK,
    MatchesReceived,
    QueryFailed,
    ReadSent,
    EntryRead,
    ReadFailed,
    RequestError,
};

using TMatchArray = std::array<QString, kCddbMaxMatches>;
using TEntryArray = std::array<QString, kCddbMaxEntryLines>;

// Everything a look-up keeps between answer lines.
struct TCddbState {
    TRequestState RequestState = TRequestState::Idle;
    TMatchArray Matches;
    TEntryArray EntryLines;
    TCDInfo Info;
};

// What a match handler sets to choose later among a list of matches (see
// TakeMatch): the state stays MatchesReceived.
inline constexpr int kCddbChooseLater = -2;

// The owner's hooks; an empty one is skipped.
struct TCddbEvents {
    std::function<void(const QString& status)> OnStatusMessage;
    // The owner may set rightOne to the index of the match to take, to -1
    // to take none, or, for a list, to kCddbChooseLater.
    std::function<void(const TMatchArray& matches, int& rightOne)> OnMatch;
    // Re-reads the table of contents of the active drive into Info.Toc and
    // sets Info.DiscID from it. Without it DiscID is computed from the Toc
    // the record holds.
    std::function<void()> RefreshToc;
};

// The status texts the component sends; the owner drives its dialogue by
// them.
namespace CddbStatus {
inline constexpr const char* QueryParsed = "Query Parsed";
inline constexpr const char* ReadParsed = "Read Parsed";
inline constexpr const char* QueryLineParsed = "QueryLine Parsed";
inline constexpr const char* ReadLineParsed = "ReadLine Parsed";
inline constexpr const char* FoundExactMatch = "Found exact match";
inline constexpr const char* FoundExactMatches = "Found exact matches";
inline constexpr const char* FoundInexactMatches = "Found inexact matches";
inline constexpr const char* ReceivingMatches = "OK, receiving matches";
inline constexpr const char* NoMatch = "No match found";
inline constexpr const char* Corrupt = "Database entry is corrupt";
inline constexpr const char* NoHandshake = "No handshake";
inline constexpr const char* ReceivedMatches = "Received matches";
inline constexpr const char* EntryFollows = "OK, CDDB database entry follows";
inline constexpr const char* EntryNotFound = "Specified CDDB entry not found";
inline constexpr const char* ServerError = "Server error";
inline constexpr const char* EntryRead = "Entry read";
inline constexpr const char* CgiError = "CGI environment error";
inline constexpr const char* SyntaxError =
    "Command syntax error, command unknown, command unimplemented";
inline constexpr const char* ServerTimeout = "Server error, server timeout";
inline constexpr const char* Querying = "Querying CD";
inline constexpr const char* Reading = "Reading CD info";
inline constexpr const char* NotHttp = "Selected server not an HTTP server";
inline constexpr const char* ReadWithoutQuery =
    "Can't perform a CDDB READ without a successful CDDB QUERY!";
inline constexpr const char* NoInterface = "No CD-ROM interface detected!";
inline constexpr const char* NoDisc = "No CD in CD/DVD drive!";
// Followed by the reason in double quotes.
inline constexpr const char* RequestFailed =
    "CDDB Component Internal Error: THttpCli.GetAsync failed because of error ";
} // namespace CddbStatus

// The CDDB disc id: digit sums of the track starts in seconds, the playing
// time in seconds and the track count.
std::uint32_t ComputeDiscId(const TCddbToc& toc);
// The id as 8 hexadecimal digits.
QString DiscIdText(std::uint32_t id, bool upperCase);
// "cddb query <id> <count> <offsets...> <lead-out seconds>".
QString QueryCommand(const TCddbToc& toc);
// Letters and digits stay, a blank becomes '+', every other byte of the
// UTF-8 text becomes %XX.
QString UrlEncode(const QString& text);
// One field of the hello, encoded, its blanks (of any kind) made "_".
QString HelloField(const QString& text);
// "user+host" from "user@host" (split at the last '@'), each a hello field.
QString HelloUserHost(const QString& emailUser);

// Lines of an answer: ends CR LF, CR or LF; empty lines dropped. The bytes
// are read as UTF-8, or as Windows-1252 when they are not valid UTF-8.
QStringList SplitResponseLines(const QByteArray& body);

// "\n" becomes CR LF and "\t" a tab.
QString UnescapeEntryText(const QString& text);

// One line of a query answer, one line of a read answer, and the turning of
// the entry lines into the record.
void ParseQuery(TCddbState& state, const TCddbEvents& events, const QString& line);
void ParseRead(TCddbState& state, const TCddbEvents& events, const QString& line);
void ParseCurrentEntry(TCddbState& state, const TCddbEvents& events);
// Takes match rightOne of a list received (state MatchesReceived): its
// category and disc id, and the state QueryOK. An index outside the list, or
// of a slot no match arrived in, takes none: the state is QueryFailed.
bool TakeMatch(TCddbState& state, int rightOne);
// A numbered reply line whose code the callers above do not handle.
void ParseReplyCode(TCddbState& state, const TCddbEvents& events, const QString& line);
