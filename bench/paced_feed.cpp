// Feeds a FIFO with stereo 16-bit audio at the real rate, one period at a
// time as a sound card hands it over, so that ALSA's file plug-in reading
// the FIFO behaves like a capture device. Two tones, changing in loudness,
// so that a level meter has something to show.
// Arguments: FIFO, seconds, rate, period in milliseconds.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: paced_feed FIFO SECONDS RATE PERIOD_MS\n");
        return 2;
    }
    const long seconds = std::atol(argv[2]);
    const long rate = std::atol(argv[3]);
    const long periodMs = std::max(1L, std::atol(argv[4]));
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const long frames = rate * periodMs / 1000;
    std::vector<std::int16_t> block(std::size_t(frames) * 2);
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    long done = 0;
    for (long period = 0; period * periodMs < seconds * 1000; ++period) {
        for (long i = 0; i < frames; ++i) {
            const double t = double(done + i) / double(rate);
            const double loudness = 0.5 + 0.45 * std::sin(2 * M_PI * 0.7 * t);
            block[std::size_t(2 * i)] =
                std::int16_t(20000.0 * loudness * std::sin(2 * M_PI * 440.0 * t));
            block[std::size_t(2 * i + 1)] =
                std::int16_t(15000.0 * loudness * std::sin(2 * M_PI * 660.0 * t));
        }
        done += frames;
        next.tv_nsec += periodMs * 1000000L;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        const auto* p = reinterpret_cast<const char*>(block.data());
        std::size_t left = block.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // the reader is gone
                return 0;
            p += n;
            left -= std::size_t(n);
        }
    }
    ::close(fd);
    return 0;
}
