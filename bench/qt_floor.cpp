// The least a Qt Widgets player can be: one QLabel window (qt_floor) and,
// built as qt_floor_player, libmpv playing the file given (ao=null,
// vo=null). The start-up and playback benchmarks measure them beside Lorimel
// and its peers, so that every run shows how much of Lorimel's figure the
// toolkit and the playback library take before any of Lorimel's own code
// runs.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#ifdef LORIMEL_FLOOR_PLAYS
#include <clocale>
#include <cstdio>
#include <memory>
#include <mpv/client.h>

namespace {

struct TMpvDestroy {
    void operator()(mpv_handle* mpv) const { mpv_terminate_destroy(mpv); }
};

} // namespace
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Lorimel"));
    label.resize(252, 138);
    label.show();

#ifdef LORIMEL_FLOOR_PLAYS
    std::unique_ptr<mpv_handle, TMpvDestroy> mpv;
    if (argc > 1) {
        // libmpv parses numbers in the C locale.
        std::setlocale(LC_NUMERIC, "C");
        mpv.reset(mpv_create());
        if (!mpv) {
            std::fprintf(stderr, "qt_floor: mpv_create failed\n");
            return 1;
        }
        mpv_set_option_string(mpv.get(), "ao", "null");
        mpv_set_option_string(mpv.get(), "vo", "null");
        mpv_set_option_string(mpv.get(), "config", "no");
        if (mpv_initialize(mpv.get()) < 0) {
            std::fprintf(stderr, "qt_floor: mpv_initialize failed\n");
            return 1;
        }
        const char* command[] = {"loadfile", argv[1], nullptr};
        mpv_command(mpv.get(), command);
        // Events are drained so that libmpv's queue never fills.
        auto* drain = new QTimer(&app);
        QObject::connect(drain, &QTimer::timeout, [&mpv] {
            for (int i = 0; i < 100; ++i)
                if (mpv_wait_event(mpv.get(), 0)->event_id == MPV_EVENT_NONE)
                    break;
        });
        drain->start(100);
    }
#endif
    return app.exec();
}
