/*
 * Builds the CDDB query from a disc's table of contents and turns the server's answer lines into
 * look-up state. A caller splits an answer body with SplitResponseLines and feeds each line to
 * ParseQuery or ParseRead. These fill the fixed match and entry-line tables of TCddbState, move
 * RequestState along and report each step through the owner's TCddbEvents hooks. After a list of
 * matches, TakeMatch takes the chosen one, either at once from the match handler's answer or later
 * when the owner calls it. After a read ends with '.', ParseCurrentEntry turns the stored entry
 * lines into the TCDInfo record.
 */
#include "cddb/cddbparse.h"

#include "support/codepage.h"

#include <algorithm>

namespace {

// Reports a status text only when the owner set a handler; every status sent from this file goes
// through here.
void Status(const TCddbEvents& events, const QString& text) {
    if (events.OnStatusMessage)
        events.OnStatusMessage(text);
}

void Status(const TCddbEvents& events, const char* text) {
    Status(events, QString::fromLatin1(text));
}

// Sum of the decimal digits of n, and 0 for zero or negative n; for example 138 gives 1 + 3 + 8 =
// 12.
int DigitSum(int n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

// Track starts and lead-out before the disc's start are no times at all.
int Seconds(int frames) {
    // Frames are cut down to whole seconds, so 149 frames give 1 and 150 give 2.
    return std::max(frames, 0) / kCddbFramesPerSecond;
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The choice of the owner's match handler, starting from the first match.
int ChooseMatch(const TCddbState& state, const TCddbEvents& events) {
    // Without a handler, or when the handler leaves it, the first match (index 0) is the one
    // chosen.
    int rightOne = 0;
    if (events.OnMatch)
        events.OnMatch(state.Matches, rightOne);
    return rightOne;
}

template <std::size_t N> void Store(std::array<QString, N>& table, const QString& text) {
    // The first empty slot; a full table drops the line.
    for (QString& slot : table) {
        if (slot.isEmpty()) {
            slot = text;
            return;
        }
    }
}

// Track index of a "TTITLEn"/"EXTTn" key: one or two digits after the
// prefix; -1 when there are none or more.
int TrackIndex(const QString& key, int prefixLength) {
    // Counting digits rather than checking the value keeps the index at most 99, inside the
    // kCddbMaxTracks tables: "TTITLE7" gives 7, while "TTITLE123" and "TTITLE" give -1.
    const QString digits = key.mid(prefixLength);
    if (digits.isEmpty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), IsDigit))
        return -1;
    return digits.toInt();
}

} // namespace

int TCddbToc::TrackCount() const {
    // Starts past kCddbMaxTracks are ignored here, so every user of the count reads at most that
    // many entries of TrackStarts.
    return static_cast<int>(std::min<std::size_t>(TrackStarts.size(), kCddbMaxTracks));
}

std::uint32_t ComputeDiscId(const TCddbToc& toc) {
    const int count = toc.TrackCount();
    std::uint32_t n = 0;
    for (int i = 0; i < count; ++i)
        n += static_cast<std::uint32_t>(
            DigitSum(Seconds(toc.TrackStarts[static_cast<std::size_t>(i)])));
    // The playing time runs from the first track's start, not from the disc's start; with no
    // tracks it is the whole lead-out time.
    const int first = count > 0 ? Seconds(toc.TrackStarts.front()) : 0;
    const auto t = static_cast<std::uint32_t>(Seconds(toc.LeadOut) - first);
    // Worked example: one track at 150 frames and the lead-out at 15000 give n = digit sum of 2
    // seconds = 2, first = 2 and t = 200 - 2 = 198. The id is then 2<<24 | 198<<8 | 1 =
    // 0x0200C601.
    return ((n % 255U) << 24U) | (t << 8U) | static_cast<std::uint32_t>(count);
}

QString DiscIdText(std::uint32_t id, bool upperCase) {
    // Zero-padded to 8 lowercase hex digits, so 0x0200C601 gives "0200c601"; upperCase gives
    // "0200C601".
    QString text = QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
    return upperCase ? text.toUpper() : text;
}

QString QueryCommand(const TCddbToc& toc) {
    const int count = toc.TrackCount();
    QString command =
        QStringLiteral("cddb query %1 %2").arg(DiscIdText(ComputeDiscId(toc), false)).arg(count);
    // The track offsets are sent in frames, clamped at 0, while the lead-out goes in whole
    // seconds: the example disc gives "cddb query 0200c601 1 150 200".
    for (int i = 0; i < count; ++i)
        command += QLatin1Char(' ') +
                   QString::number(std::max(toc.TrackStarts[static_cast<std::size_t>(i)], 0));
    command += QLatin1Char(' ') + QString::number(Seconds(toc.LeadOut));
    return command;
}

QString UrlEncode(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    // The encoding works on UTF-8 bytes, so a non-ASCII character becomes one %XX group per byte,
    // for example two groups for a two-byte character.
    for (const char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QLatin1Char(static_cast<char>(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // The high and the low nibble each index the table, giving uppercase hex digits.
            out += QLatin1Char(kHex[b >> 4U]);
            out += QLatin1Char(kHex[b & 0x0FU]);
        }
    }
    return out;
}

QString HelloField(const QString& text) {
    // The server splits the hello at its blanks: one inside a field would
    // shift every field after it.
    QString field = text;
    // isSpace also catches tabs and other blanks, not only ' '. The '_' is then percent-encoded by
    // UrlEncode like any other punctuation.
    for (QChar& ch : field) {
        if (ch.isSpace())
            ch = QLatin1Char('_');
    }
    return UrlEncode(field);
}

QString HelloUserHost(const QString& emailUser) {
    // The split is at the last '@', so "a@b@c" gives user "a@b" and host "c". Without an '@' the
    // host is empty and the result ends in '+'.
    const qsizetype at = emailUser.lastIndexOf(QLatin1Char('@'));
    const QString user = at < 0 ? emailUser : emailUser.left(at);
    const QString host = at < 0 ? QString() : emailUser.mid(at + 1);
    return HelloField(user) + QLatin1Char('+') + HelloField(host);
}

QStringList SplitResponseLines(const QByteArray& body) {
    const QString text = DecodeText(body);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // The loop runs one past the end so that the last line is flushed even when the body has no
    // final line break.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        // Two breaks in a row leave i equal to start, so empty lines are never appended;
        // "a\r\nb\n\nc" gives "a", "b" and "c".
        if (i > start)
            lines.append(text.mid(start, i - start));
        // CR LF counts as one break: i steps over the LF so that it is not read as a second, empty
        // line.
        if (i + 1 < size && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return lines;
}

QString UnescapeEntryText(const QString& text) {
    QString out = text;
    // Only these two escapes are replaced; a backslash before any other character stays as it is.
    out.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    out.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return out;
}

void ParseReplyCode(TCddbState& state, const TCddbEvents& events, const QString& line) {
    // Only the first three characters are looked at; lines where they are not all digits are
    // ignored without a status.
    const QString digits = line.left(3);
    if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return;
    const int code = digits.toInt();
    // These four codes get their own texts and stop here; 530 also ends the request by going back
    // to Idle.
    switch (code) {
    case 402:
        Status(events, CddbStatus::ServerError);
        return;
    case 408:
        Status(events, CddbStatus::CgiError);
        return;
    case 500:
        Status(events, CddbStatus::SyntaxError);
        return;
    case 530:
        state.RequestState = TRequestState::Idle;
        Status(events, CddbStatus::ServerTimeout);
        return;
    default:
        break;
    }
    QString suffix;
    // The last two digits say what comes next. Among the codes that get this far, only an x30 code
    // closes the connection, so it returns the state to Idle as 530 does.
    switch (code % 100) {
    case 0:
        suffix = QStringLiteral(", ready for further commands");
        break;
    case 10:
        suffix = QStringLiteral(", more server-to-client output follows");
        break;
    case 20:
        suffix = QStringLiteral(", more client-to-server input follows");
        break;
    case 30:
        suffix = QStringLiteral(", connection will close");
        state.RequestState = TRequestState::Idle;
        break;
    default:
        break;
    }
    static constexpr std::array<const char*, 6> kClass = {
        "",
        "Informative message",
        "Command OK",
        "Command OK so far",
        "Command OK, but cannot be performed",
        "Command unimplemented, incorrect, or program error"};
    // The first digit picks the class text, and slot 0 is never read. A first digit outside 1 to 5
    // leaves only the suffix; for example 210 gives "Command OK, more server-to-client output
    // follows".
    const int first = code / 100;
    const QString head = first >= 1 && first <= 5
                             ? QString::fromLatin1(kClass[static_cast<std::size_t>(first)])
                             : QString();
    Status(events, head + suffix);
}

// The first line's code decides between a single match (200), a list that follows (210, 211) and a
// failure. List lines are stored until the '.' that ends the list, and every line, whatever it
// holds, ends with a QueryLineParsed status.
void ParseQuery(TCddbState& state, const TCddbEvents& events, const QString& line) {
    const QString code = line.left(3);
    if (code == QLatin1String("200")) {
        state.RequestState = TRequestState::QueryOK;
        Status(events, CddbStatus::FoundExactMatch);
        // Clearing every slot first keeps the matches of an earlier look-up from passing for
        // matches of this answer.
        state.Matches.fill(QString());
        // mid(4) drops the code and its blank, so "200 rock 0200c601 Artist / Title" stores "rock
        // 0200c601 Artist / Title".
        state.Matches[0] = line.mid(4).trimmed();
        // One match: a choice put off is this one.
        if (ChooseMatch(state, events) == -1) {
            state.RequestState = TRequestState::QueryFailed;
        } else {
            const QString& m = state.Matches[0];
            // The category is the match's first word. The disc id is computed from the record's
            // own table of contents, not read from the line.
            state.Info.Category = m.section(QLatin1Char(' '), 0, 0).trimmed();
            state.Info.DiscID = DiscIdText(ComputeDiscId(state.Info.Toc), true);
        }
    } else if (code == QLatin1String("210") || code == QLatin1String("211")) {
        Status(events, code == QLatin1String("210") ? CddbStatus::FoundExactMatches
                                                    : CddbStatus::FoundInexactMatches);
        // The matches arrive on the lines after this one; RequestState stays as it is until the
        // closing '.'.
        state.Matches.fill(QString());
        Status(events, CddbStatus::ReceivingMatches);
    } else if (code == QLatin1String("202") || code == QLatin1String("403") ||
               code == QLatin1String("409")) {
        state.RequestState = TRequestState::QueryFailed;
        Status(events, code == QLatin1String("202")   ? CddbStatus::NoMatch
                       : code == QLatin1String("403") ? CddbStatus::Corrupt
                                                      : CddbStatus::NoHandshake);
    } else if (!line.isEmpty() && IsDigit(line[0])) {
        // Any other numbered line is reported by its code class. This test comes before the '.'
        // and match branches, so a line starting with a digit is never stored as a match.
        ParseReplyCode(state, events, line);
    } else if (line.startsWith(QLatin1Char('.'))) {
        state.RequestState = TRequestState::MatchesReceived;
        Status(events, CddbStatus::ReceivedMatches);
        // The handler sees the whole list. kCddbChooseLater leaves the state MatchesReceived for a
        // later TakeMatch. Any other value, -1 included, goes to TakeMatch now, which turns an
        // index it cannot use into QueryFailed.
        const int rightOne = ChooseMatch(state, events);
        if (rightOne != kCddbChooseLater)
            TakeMatch(state, rightOne);
    } else {
        // Blank lines are not stored; once all kCddbMaxMatches slots are used, Store drops further
        // matches.
        const QString match = line.trimmed();
        if (!match.isEmpty())
            Store(state.Matches, match);
    }
    Status(events, CddbStatus::QueryLineParsed);
}

bool TakeMatch(TCddbState& state, int rightOne) {
    // Acts only on a list that has fully arrived; in any other state it changes nothing.
    if (state.RequestState != TRequestState::MatchesReceived)
        return false;
    // A choice outside the list, or of a slot no match arrived in, takes no
    // match rather than reading past it or reading nothing.
    if (rightOne < 0 || rightOne >= kCddbMaxMatches ||
        state.Matches[static_cast<std::size_t>(rightOne)].isEmpty()) {
        state.RequestState = TRequestState::QueryFailed;
        return false;
    }
    const QString& m = state.Matches[static_cast<std::size_t>(rightOne)];
    // The id is the 8 characters after the first blank, for example "0200c601" from "rock 0200c601
    // A / B". With no blank, the whole line is the category and the id is empty.
    const qsizetype blank = m.indexOf(QLatin1Char(' '));
    state.Info.Category = blank < 0 ? m : m.left(blank + 1);
    state.Info.DiscID = blank < 0 ? QString() : m.mid(blank + 1, 8);
    state.RequestState = TRequestState::QueryOK;
    return true;
}

// 210 starts the entry, four error codes fail it, '.' ends it, and the lines in between are kept
// for ParseCurrentEntry.
void ParseRead(TCddbState& state, const TCddbEvents& events, const QString& line) {
    const QString code = line.left(3);
    const QChar first = line.isEmpty() ? QChar() : line[0];
    if (code == QLatin1String("210")) {
        Status(events, CddbStatus::EntryFollows);
        // Clearing the table at the start of each entry keeps the lines of an earlier read out of
        // this record.
        state.EntryLines.fill(QString());
    } else if (code == QLatin1String("401") || code == QLatin1String("402") ||
               code == QLatin1String("403") || code == QLatin1String("409")) {
        state.RequestState = TRequestState::ReadFailed;
        Status(events, code == QLatin1String("401")   ? CddbStatus::EntryNotFound
                       : code == QLatin1String("402") ? CddbStatus::ServerError
                       : code == QLatin1String("403") ? CddbStatus::Corrupt
                                                      : CddbStatus::NoHandshake);
    } else if (first == QLatin1Char('.')) {
        state.RequestState = TRequestState::EntryRead;
        Status(events, CddbStatus::EntryRead);
    } else if (first == QLatin1Char('#') || first == QLatin1Char('T') ||
               first == QLatin1Char('D') || first == QLatin1Char('E') ||
               first == QLatin1Char('P')) {
        // Only lines whose first character is one of these five are kept, which covers comments
        // and keys such as DTITLE, TTITLE and EXTD. Lines past kCddbMaxEntryLines are dropped by
        // Store.
        const QString entry = line.trimmed();
        if (!entry.isEmpty())
            Store(state.EntryLines, entry);
    } else if (code.size() == 3 && std::all_of(code.begin(), code.end(), IsDigit)) {
        // Set before ParseReplyCode, which may still change it to Idle for 530 or for an x30 code.
        state.RequestState = TRequestState::ReadFailed;
        ParseReplyCode(state, events, line);
    }
    Status(events, CddbStatus::ReadLineParsed);
}

// Reads only the stored EntryLines, so it belongs after a read has ended with EntryRead.
void ParseCurrentEntry(TCddbState& state, const TCddbEvents& events) {
    // The category came from the query, not from the entry, so it is saved here and put back after
    // the record is reset.
    const QString category = state.Info.Category;
    TCDInfo fresh;
    // The table of contents is the drive's, not the entry's: it stays for
    // the refresh to replace.
    fresh.Toc = std::move(state.Info.Toc);
    // The reset clears every field the earlier entry filled, so a key missing from this entry
    // leaves its field empty.
    state.Info = std::move(fresh);
    // With RefreshToc the owner supplies both Toc and DiscID; otherwise the id is recomputed, in
    // lowercase, from the Toc that was kept.
    if (events.RefreshToc)
        events.RefreshToc();
    else
        state.Info.DiscID = DiscIdText(ComputeDiscId(state.Info.Toc), false);
    state.Info.Category = category;

    TCDInfo& info = state.Info;
    // Continued values are joined first and unescaped once at the end: the
    // unescaping of a text is the same whether done once on the whole or
    // again after every piece, and once keeps the work linear in the entry.
    bool unescapeArtist = false;
    static const QLatin1String kRevision("# Revision: ");
    for (const QString& line : state.EntryLines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            // Matched case-insensitively; a revision that is not a number leaves Revision at 0.
            if (line.startsWith(kRevision, Qt::CaseInsensitive)) {
                bool ok = false;
                const int revision = line.mid(kRevision.size()).trimmed().toInt(&ok);
                if (ok)
                    info.Revision = revision;
            }
            continue;
        }
        // Lines without '=' are skipped; only the first '=' splits the line, so a value may
        // contain more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Keys are upper-cased, so "dtitle" and "DTITLE" are the same key.
        const QString key = line.left(eq).toUpper();
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("DTITLE")) {
            // A DTITLE line with " / " splits the artist from the title. Later lines without it
            // are added to the title, and a first line without it is the artist alone.
            const qsizetype slash = value.indexOf(QLatin1String(" / "));
            if (slash >= 0) {
                info.Artist += value.left(slash);
                unescapeArtist = true;
                info.Title = UnescapeEntryText(value.mid(slash + 3));
            } else if (!info.Artist.isEmpty()) {
                info.Title += value;
            } else {
                info.Artist = value;
            }
        } else if (key == QLatin1String("DYEAR")) {
            info.Year = UnescapeEntryText(value);
        } else if (key == QLatin1String("DGENRE")) {
            info.Genre = UnescapeEntryText(value);
        } else if (key == QLatin1String("EXTD")) {
            info.ExtendedData += value;
        } else if (key.startsWith(QLatin1String("TTITLE"))) {
            // A suffix that is not one or two digits gives -1 and the value is dropped. Repeated
            // keys for the same track are joined, as for a long title split over several lines.
            const int n = TrackIndex(key, 6);
            if (n >= 0)
                info.TrackTitles[static_cast<std::size_t>(n)] += value;
        } else if (key.startsWith(QLatin1String("EXTT"))) {
            const int n = TrackIndex(key, 4);
            if (n >= 0)
                info.TrackExtendedData[static_cast<std::size_t>(n)] += value;
        }
    }
    // The artist is unescaped only when a " / " split has set it.
    if (unescapeArtist)
        info.Artist = UnescapeEntryText(info.Artist);
    info.ExtendedData = UnescapeEntryText(info.ExtendedData);
    for (QString& title : info.TrackTitles)
        title = UnescapeEntryText(title);
    for (QString& text : info.TrackExtendedData)
        text = UnescapeEntryText(text);
}
