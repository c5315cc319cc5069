#include "encoders/tagsidefile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of one value that are kept.
constexpr std::size_t kMaxValueBytes = 4096;
// Bytes of a file that are read.
constexpr std::size_t kMaxFileBytes = 1 << 20;

struct TKey {
    const char* Name;
    std::string TTagSideValues::*Field;
};
constexpr std::array<TKey, 6> kKeys{{
    {"TRACKNUMBER", &TTagSideValues::TrackNumber},
    {"ARTIST", &TTagSideValues::Artist},
    {"ALBUM", &TTagSideValues::Album},
    {"GENRE", &TTagSideValues::Genre},
    {"YEAR", &TTagSideValues::Year},
    {"TITLE", &TTagSideValues::Title},
}};

bool SameKey(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

std::string OneLine(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

std::runtime_error WriteFailure(const std::string& path, int error) {
    return std::runtime_error("Unable to write to " + path + ": " + std::strerror(error));
}

} // namespace

std::string FormatTagSideFile(const TTagSideValues& values) {
    std::string text;
    for (const TKey& key : kKeys) {
        text += key.Name;
        text += '=';
        text += OneLine(values.*key.Field);
        text += "\r\n";
    }
    return text;
}

TTagSideValues ParseTagSideFile(std::string_view text) {
    TTagSideValues values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, equals);
        for (const TKey& key : kKeys)
            if (SameKey(name, key.Name))
                values.*key.Field = std::string(line.substr(equals + 1, kMaxValueBytes));
    }
    return values;
}

void WriteTagSideFile(const std::string& path, const TTagSideValues& values) {
    const std::string text = FormatTagSideFile(values);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw WriteFailure(path, errno);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; the side file is an ordinary one.
    if (error == 0 && ::fchmod(fd, 0644) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw WriteFailure(path, error);
    }
}

bool ReadTagSideFile(const std::string& path, TTagSideValues& values) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::string text(kMaxFileBytes, '\0');
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok)
        return false;
    text.resize(done);
    values = ParseTagSideFile(text);
    return true;
}
