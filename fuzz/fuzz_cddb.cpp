// CDDB answers come from a server on the network: any bytes, read as a
// query answer and as a read answer, must leave the caps and the record's
// tables intact and never read past them.
#include "cddb/cddbparse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = SplitResponseLines(bytes);

    TCddbState state;
    state.Info.Toc.TrackStarts = {150, 10000};
    state.Info.Toc.LeadOut = 288 * 75;
    const int choice = size > 0 ? static_cast<int>(data[0]) - 100 : 0;
    TCddbEvents events;
    events.OnMatch = [choice](const TMatchArray&, int& rightOne) { rightOne = choice; };
    for (const QString& line : lines) {
        if (line.isEmpty() || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            __builtin_trap();
        ParseQuery(state, events, line);
    }
    for (const QString& line : lines)
        ParseRead(state, events, line);
    ParseCurrentEntry(state, events);
    if (state.Info.Toc.TrackCount() != 2)
        __builtin_trap();
    for (const QString& m : state.Matches)
        if (m != m.trimmed())
            __builtin_trap();
    return 0;
}
