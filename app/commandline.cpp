#include "app/commandline.h"

#include "support/contesto.h"

#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: lorimel [FILE...]\n"
    "       lorimel --enqueue FILE...\n"
    "       lorimel --help | --version\n"
    "\n"
    "Plays audio and video files and playlists. A file given to a second start\n"
    "is handed to the player already running, which opens it; a playlist file\n"
    "(.m3u, .lpl) replaces the playlist.\n"
    "\n"
    "  FILE...             open the first file and queue the others after it\n"
    "  --enqueue FILE...   add the files to the end of the playlist\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Settings and data are kept in $LORIMEL_HOME when set, otherwise in\n"
    "$XDG_DATA_HOME/lorimel (~/.local/share/lorimel) for an installed program.\n"
    "See lorimel(1).\n";

bool Is(const char* argument, const char* shortForm, const char* longForm) {
    return std::strcmp(argument, shortForm) == 0 || std::strcmp(argument, longForm) == 0;
}

} // namespace

std::optional<int> AnswerInformationRequest(std::span<char* const> arguments, std::FILE* out) {
    if (arguments.size() < 2 || arguments[1] == nullptr)
        return std::nullopt;
    const char* first = arguments[1];
    if (Is(first, "-h", "--help")) {
        std::fputs(kUsage, out);
    } else if (Is(first, "-V", "--version")) {
        std::fprintf(out, "%s %s\n", Contesto::Lorimel::AppName, Contesto::Lorimel::AppVersion);
    } else {
        return std::nullopt;
    }
    // A closed or full standard output is an error the caller should see.
    return std::fflush(out) == 0 && std::ferror(out) == 0 ? 0 : 1;
}
