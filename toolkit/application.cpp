/*
 * Keeps an error that escapes event dispatch from ending the program and routes its text to a
 * worker thread's window call, the innermost living error batch, or the dialog service (standard
 * error once the session ends). Batches form a stack through the global pointer and each batch's
 * outer link. A batch's destructor pops the batch and then either passes its messages to the outer
 * batch or reports them together.
 */
#include "toolkit/application.h"

#include "support/errors.h"
#include "toolkit/dialogs.h"

#include <cstdio>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    // Reached only after a caught exception, so the event counts as not handled.
    return false;
}

QString TApplication::ExceptionMessage(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ELorimelError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    // Reached for a null pointer and for thrown objects of any other type.
    return QStringLiteral("Unknown error.");
}

namespace {

TErrorBatch* g_batch = nullptr;
bool g_sessionEnding = false;

// Shows an error, or writes it to standard error once the session ends.
void ReportError(const QString& message) {
    if (g_sessionEnding) {
        std::fprintf(stderr, "lorimel: %s\n", qPrintable(message));
        return;
    }
    Dialogs().ShowException(message);
}

} // namespace

TErrorBatch::TErrorBatch() : m_outer(g_batch) {
    g_batch = this;
}

TErrorBatch::~TErrorBatch() {
    // Restores the outer batch first, so an error raised while this batch reports goes to the
    // outer batch or the dialog rather than to this ending batch.
    g_batch = m_outer;
    if (m_messages.isEmpty())
        return;
    if (m_outer) {
        for (const QString& message : std::as_const(m_messages))
            m_outer->Add(message);
        return;
    }
    try {
        // The distinct texts are separated by blank lines; the catch keeps a throwing dialog from
        // leaving the destructor.
        ReportError(m_messages.join(QStringLiteral("\n\n")));
    } catch (...) {
    }
}

void TErrorBatch::Add(const QString& message) {
    // Keeps first-seen order; the same text added twice is stored once.
    if (!m_messages.contains(message))
        m_messages.append(message);
}

TErrorBatch* TErrorBatch::Current() {
    return g_batch;
}

void TApplication::ShowCurrentException() {
    // On a worker the error is shown on the window's thread, where the
    // batch and the dialog live; the worker waits meanwhile.
    if (const TWindowCall* call = TWindowCallScope::Current(); call && *call) {
        // The exception is captured here on the worker, because no exception is current where the
        // lambda runs; rethrowing it there makes it current again for the recursive call.
        const std::exception_ptr error = std::current_exception();
        (*call)([error] {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                ShowCurrentException();
            }
        });
        return;
    }
    const QString message = ExceptionMessage(std::current_exception());
    if (TErrorBatch* batch = TErrorBatch::Current()) {
        batch->Add(message);
        return;
    }
    // The dialog itself must not end the program either.
    try {
        ReportError(message);
    } catch (...) {
    }
}

void TApplication::SetSessionEnding(bool ending) {
    g_sessionEnding = ending;
}

bool TApplication::SessionEnding() {
    return g_sessionEnding;
}
