#pragma once
// The application object. An error that escapes an event handler does not
// end the program: it is shown in the application's error dialog and event
// processing goes on, so a fault in one command leaves the others usable.
#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The text shown for an error: the message of ELorimelError, what() of
    // any other standard exception, a fixed text for anything else.
    static QString ExceptionMessage(std::exception_ptr error);
    // Shows the current exception (call from a catch block) in the error
    // dialog of the dialog service; while a TErrorBatch lives, hands it to
    // the batch instead.
    static void ShowCurrentException();

    // While the session ends (a termination signal), nobody is there to
    // answer a box: errors go to standard error instead of a dialog.
    static void SetSessionEnding(bool ending);
    static bool SessionEnding();
};

// One user action that runs several steps, each reporting its error and
// going on, shows one error dialog: while the batch lives, the errors that
// TApplication::ShowCurrentException would show are gathered, and when it
// ends each distinct text is shown once, all in one dialog. A batch made
// inside another hands its errors to the outer one.
//
//     { TErrorBatch batch; StepOne(); StepTwo(); }   // at most one dialog
class TErrorBatch {
public:
    TErrorBatch();
    ~TErrorBatch();
    TErrorBatch(const TErrorBatch&) = delete;
    TErrorBatch& operator=(const TErrorBatch&) = delete;

    void Add(const QString& message);

    // The innermost batch alive, or null.
    static TErrorBatch* Current();

private:
    TErrorBatch* m_outer;
    QStringList m_messages;
};
