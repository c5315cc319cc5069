#pragma once
// A private sound server for tests that must hear what was played in real
// time: a PulseAudio daemon of the test's own (its socket, runtime folder
// and home in a temporary folder), whose one sink is a null sink that keeps
// time like a sound card, and a recorder of that sink's monitor writing raw
// PCM (signed 16-bit stereo, 44.1 kHz) to a file. A pause in the output is
// recorded as the silence a listener would hear. Programs started with
// Environment() (or the variables set by Use) play into it.
#include "common/pcmcapture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TSoundServer {
public:
    TSoundServer() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (daemon.isEmpty() || recorder.isEmpty()) {
            m_why = QStringLiteral("pulseaudio or parec is missing (scripts/install-deps.sh)");
            return;
        }
        m_recorderPath = recorder;
        m_server.setProcessEnvironment(Environment());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
        m_server.start(daemon,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                        QStringLiteral("module-null-sink sink_name=capture rate=%1 channels=%2")
                            .arg(kCaptureRate)
                            .arg(kCaptureChannels),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
                            .arg(Socket())});
        for (int i = 0;
             i < 250 && !QFileInfo::exists(Socket()) && m_server.state() != QProcess::NotRunning;
             ++i)
            QTest::qWait(20);
        if (!QFileInfo::exists(Socket()))
            m_why = QStringLiteral("the sound server did not start");
    }
    ~TSoundServer() {
        StopRecording();
        Finish(m_server);
    }
    TSoundServer(const TSoundServer&) = delete;
    TSoundServer& operator=(const TSoundServer&) = delete;

    // Empty when the server runs, else why not.
    QString Why() const { return m_why; }
    QString Socket() const { return m_dir.filePath(QStringLiteral("native")); }
    QString RecordingPath() const { return m_dir.filePath(QStringLiteral("monitor.pcm")); }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Socket());
        return env;
    }
    // Points this process's sound (libmpv's pulse output) at the server.
    void Use() const {
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + Socket()));
    }

    // Starts recording the monitor and returns once it records.
    bool StartRecording() {
        m_recorder.setProcessEnvironment(Environment());
        m_recorder.setStandardOutputFile(RecordingPath());
        m_recorder.start(m_recorderPath,
                         {QStringLiteral("-d"), QStringLiteral("capture.monitor"),
                          QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=%1").arg(kCaptureRate),
                          QStringLiteral("--channels=%1").arg(kCaptureChannels),
                          QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")});
        return WaitForGrowth(0);
    }
    // Waits until the recording has gone on past what has been played, and
    // stops it.
    void StopRecording() {
        if (m_recorder.state() == QProcess::NotRunning)
            return;
        WaitForGrowth(QFileInfo(RecordingPath()).size() + kTailBytes);
        Finish(m_recorder);
    }

private:
    // Half a second of sound: longer than the player's and the server's
    // buffers hold.
    static constexpr qint64 kTailBytes = kCaptureRate * kCaptureChannels * 2 / 2;

    bool WaitForGrowth(qint64 beyond) {
        for (int i = 0; i < 250; ++i) {
            if (QFileInfo(RecordingPath()).size() > beyond)
                return true;
            if (m_recorder.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return false;
    }
    static void Finish(QProcess& process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_recorder;
    QString m_recorderPath;
    QString m_why;
};
