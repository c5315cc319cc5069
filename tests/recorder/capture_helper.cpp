// Records from the default capture device until it is killed:
//     recorder_capture_helper <file.wav> <format index>
// Prints "recording" once capture runs; exits 2 with the error when it
// cannot start, 3 when the recording fails later.
#include "recorder/audiorecorder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.wav> <format index>\n", argv[0]);
        return 1;
    }
    std::unique_ptr<IAudioRecorder> recorder = CreateAlsaRecorder();
    if (!recorder->SetFormatIndex(QString::fromLocal8Bit(argv[2]).toInt()) ||
        !recorder->Start(QString::fromLocal8Bit(argv[1]))) {
        std::printf("%s\n", qPrintable(recorder->LastError()));
        return 2;
    }
    QObject::connect(recorder.get(), &IAudioRecorder::Failed, [](const QString& error) {
        std::printf("%s\n", qPrintable(error));
        std::fflush(stdout);
        QCoreApplication::exit(3);
    });
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
