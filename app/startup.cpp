#include "app/startup.h"

#include "app/formlorimel.h"
#include "platform/singleinstance.h"
#include "toolkit/application.h"
#include "toolkit/terminationsignals.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

void ConnectHandOff(TSingleInstance& instance, TFormLorimel& form) {
    QObject::connect(&instance, &TSingleInstance::messageReceived, &form,
                     &TFormLorimel::AppEventsMessage);
    QObject::connect(&instance, &TSingleInstance::raiseRequested, &form,
                     &TFormLorimel::BringToFront);
    // What arrived while the window was being built (a box shown at
    // start-up lets the socket serve later starts) reaches it now.
    instance.StartDelivery();
}

TSessionEnd::TSessionEnd(TTerminationSignals& watch, QObject* parent) : QObject(parent) {
    connect(&watch, &TTerminationSignals::received, this, &TSessionEnd::End);
}

void TSessionEnd::SetMainWindow(TFormLorimel* form) {
    m_form = form;
    if (m_requested)
        End();
}

void TSessionEnd::End() {
    if (!m_requested) {
        m_requested = true;
        TApplication::SetSessionEnding(true);
        if (m_watchdog)
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(WatchdogMs));
                std::fputs("lorimel: the program did not end in time after a termination "
                           "signal\n",
                           stderr);
                std::_Exit(0);
            }).detach();
    }
    if (m_form && !m_closed) {
        m_closed = true;
        // Playback stops and the settings are written, as when the user
        // closes the window.
        m_form->close();
    }
    // Every running event loop ends, a modal box's too, and none starts
    // any more: the main loop returns and the program ends in order.
    QCoreApplication::exit(0);
}
