/*
 * Answers help, version and mistyped-option requests before the program does anything else. Only
 * the first argument is checked for -h/--help or -V/--version. Otherwise UnknownOption scans every
 * argument for one that starts with "-" and is neither a known option nor an existing path; it is
 * reported on standard error with status 2. Any other command line yields no value, and the caller
 * goes on with it.
 */
#include "app/commandline.h"

#include "support/contesto.h"

#include <cstring>
#include <filesystem>
#include <system_error>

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

constexpr const char* kShortUsage =
    "usage: lorimel [FILE...] | --enqueue FILE... | --help | --version";

// True when the argument equals either spelling; strcmp needs non-null strings, which both callers
// check first.
bool Is(const char* argument, const char* shortForm, const char* longForm) {
    return std::strcmp(argument, shortForm) == 0 || std::strcmp(argument, longForm) == 0;
}

// --enqueue has no short form, hence its single comparison.
bool IsKnownOption(const char* argument) {
    return Is(argument, "-h", "--help") || Is(argument, "-V", "--version") ||
           std::strcmp(argument, "--enqueue") == 0;
}

// An argument that looks like an option and names neither one of ours nor
// a file: a mistyped option, which no player should be handed as a file.
const char* UnknownOption(std::span<char* const> arguments) {
    // Starts at 1 to skip the program's name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const char* argument = arguments[i];
        if (argument == nullptr || argument[0] != '-' || IsKnownOption(argument))
            continue;
        std::error_code error;
        // A check that fails with an error also counts as not existing. So "-x" is reported unless
        // a file literally named "-x" exists.
        if (!std::filesystem::exists(std::filesystem::path(argument), error))
            return argument;
    }
    return nullptr;
}

} // namespace

std::optional<int> AnswerInformationRequest(std::span<char* const> arguments, std::FILE* out) {
    // No argument besides the program's name, or a null one: nothing to answer.
    if (arguments.size() < 2 || arguments[1] == nullptr)
        return std::nullopt;
    const char* first = arguments[1];
    if (Is(first, "-h", "--help")) {
        std::fputs(kUsage, out);
    } else if (Is(first, "-V", "--version")) {
        std::fprintf(out, "%s %s\n", Contesto::Lorimel::AppName, Contesto::Lorimel::AppVersion);
    } else if (const char* unknown = UnknownOption(arguments)) {
        // Only the first unknown argument is named.
        std::fprintf(stderr, "lorimel: unknown option '%s'; %s\n", unknown, kShortUsage);
        return 2;
    } else {
        return std::nullopt;
    }
    // A closed or full standard output is an error the caller should see.
    return std::fflush(out) == 0 && std::ferror(out) == 0 ? 0 : 1;
}
