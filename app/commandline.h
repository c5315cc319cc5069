#pragma once
// The command-line requests that the program answers by itself, before any
// window, display connection or hand-off to a running player: --help and
// --version, and a mistyped option. Everything else on the command line is
// files for the player.
#include <cstdio>
#include <optional>
#include <span>

// When the first argument after the program's name asks for the usage or
// the version, writes it to `out` and returns the exit status; otherwise
// returns nothing and writes nothing. An argument that starts with "-" and
// is neither one of the options nor an existing file writes a one-line
// usage to standard error and returns 2.
std::optional<int> AnswerInformationRequest(std::span<char* const> arguments, std::FILE* out);
