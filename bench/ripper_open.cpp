// The time from a click on "Acquisisci CD" to the ripper window on screen:
// the encoder check, loading libSolcaro.so and its encoder, and the 692 x
// 622 window made, painted and exposed. Runs the real main window on the X
// server of $DISPLAY; prints the milliseconds on stdout. The ripper is then
// closed through its own button and unloaded, as the user would.
// Argument: time-out in milliseconds.
#include "app/formlorimel.h"
#include "app/ripperhost.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

bool Exposed(QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

} // namespace

int main(int argc, char** argv) {
    const qint64 timeoutMs = argc > 1 ? std::atoll(argv[1]) : 20000;
    TApplication app(argc, argv);
    TFormLorimel form;
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (!Exposed(&form) && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!Exposed(&form)) {
        std::fprintf(stderr, "ripper_open: the main window did not show\n");
        return 1;
    }
    TRipperHost& host = RipperHostOf(&form, form.AsyncDeinitTimer);
    clock.restart();
    form.PopupRipper->trigger();
    QWidget* ripper = host.RipperWindow();
    while (!Exposed(ripper) && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ripper = host.RipperWindow();
    }
    if (!Exposed(ripper)) {
        std::fprintf(stderr, "ripper_open: the ripper window did not show\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
    if (auto* close = ripper->findChild<QAbstractButton*>(QStringLiteral("ButtonClose")))
        close->click();
    QCoreApplication::processEvents();
    host.AsyncDeinitTimerTimer();
    return host.Loaded() ? 1 : 0;
}
