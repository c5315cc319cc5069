// Lorimel's entry point: one player per user. A later start hands its file
// to the running player and ends; the first one creates the main window and
// runs until it is closed.
#include "app/commandline.h"
#include "app/formlorimel.h"
#include "app/startup.h"
#include "platform/singleinstance.h"
#include "support/contesto.h"
#include "toolkit/application.h"
#include "toolkit/terminationsignals.h"

#include <csignal>
#include <cstdio>

#include <malloc.h>

int main(int argc, char** argv) {
    // --help and --version answer here, before a display or a running
    // player is reached.
    if (const auto status =
            AnswerInformationRequest({argv, static_cast<std::size_t>(argc)}, stdout))
        return *status;
    // A write past the user's file-size limit fails with its error (every
    // file is replaced atomically or finalised by its writer) instead of
    // ending the program in the middle of a recording or a rip.
    std::signal(SIGXFSZ, SIG_IGN);
    // Two malloc arenas for all threads: the toolkit's and the playback
    // library's threads allocate little, and an arena of their own each
    // would keep its pages (a few hundred kB in all) for the whole run.
    mallopt(M_ARENA_MAX, 2);
    // The fonts are read by the window's first paint, on this thread. Read
    // on a second thread while the window was made, they slowed this one by
    // as much as they saved: the first paint came no sooner, the window
    // appeared later.
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(Contesto::Lorimel::AppName));
    QCoreApplication::setApplicationVersion(QLatin1String(Contesto::Lorimel::AppVersion));
    // The window hides into the tray: only closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    TSingleInstance instance;
    switch (instance.Start(arguments)) {
    case TStartAction::HandedOff:
    case TStartAction::EndQuietly:
        return 0;
    case TStartAction::HandOffFailed:
        std::fprintf(stderr, "lorimel: %s\n", qPrintable(instance.errorString()));
        return 1;
    case TStartAction::Run:
        break;
    }
    if (!instance.isListening())
        std::fprintf(stderr, "lorimel: %s\n", qPrintable(instance.errorString()));

    // From here on SIGTERM, SIGINT and SIGHUP close the program in order;
    // the event loop reads them (a later start that only hands its file
    // over keeps the default handling).
    try {
        InstallTerminationSignals();
    } catch (const ELorimelError& e) {
        std::fprintf(stderr, "lorimel: %s\n", qPrintable(e.message()));
    }
    TTerminationSignals signalWatch;
    TSessionEnd sessionEnd(signalWatch);
    sessionEnd.SetWatchdog(true);

    TFormLorimel form(arguments);
    // A signal that came while the window was being made (a box shown
    // during start-up) closes it now.
    sessionEnd.SetMainWindow(&form);
    if (sessionEnd.Requested())
        return 0;
    ConnectHandOff(instance, form);
    QObject::connect(&form, &TFormLorimel::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return TApplication::exec();
}
